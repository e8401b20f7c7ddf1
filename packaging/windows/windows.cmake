# The Windows program: a windowed executable (no console window behind it) with its icon
# and version resource. quorvix.ico is packed from the icon the artwork tool draws
# (make_artwork --icons <dir>, then make_ico.py <dir> quorvix.ico).
set_target_properties(quorvix PROPERTIES WIN32_EXECUTABLE ON)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvix.rc.in ${CMAKE_BINARY_DIR}/packaging/windows/quorvix.rc @ONLY)
target_sources(quorvix PRIVATE ${CMAKE_BINARY_DIR}/packaging/windows/quorvix.rc)
# The installer's publisher, home page, app id and version (makensis /DPUBLISHED=<this file>).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/windows/published.nsh CONTENT
  "!define PUBLISHER \"@QUORVIX_DEVELOPERS@\"\n!define HOMEPAGE \"@QUORVIX_HOMEPAGE@\"\n!define APP_ID \"@QUORVIX_APP_ID@\"\n!define VERSION \"@PROJECT_VERSION@\"\n"
  @ONLY)
