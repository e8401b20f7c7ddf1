# Install rules and the Debian package (scripts/package: cpack -G DEB).
#
#   <prefix>/bin/quorvix
#   <prefix>/lib/quorvix/libquorvix_webengine.so   the program looks for it there,
#                                                  relative to itself (common/paths.h)
#   <prefix>/share/applications, icons/hicolor, metainfo, doc/quorvix
#
# The artwork the windows draw is built into the program as resources.
include(GNUInstallDirs)

# The app id, home page and maintainer come from packaging/published.cmake.

install(TARGETS quorvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's private library folder is its run path, relative to the program: the
# module there needs no entry in the system's library cache (no ldconfig).
set_target_properties(quorvix PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/quorvix")
install(TARGETS quorvix_webengine LIBRARY DESTINATION lib/quorvix
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The module calls nothing of libc itself, so --as-needed leaves libc out of its needed
# libraries; a shared object without it looks broken to Debian's checks.
target_link_options(quorvix_webengine PRIVATE LINKER:--push-state,--no-as-needed,-lc,--pop-state)

# The program icon at the theme's sizes, drawn by the artwork tool from the same drawing
# as the window icon.
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND icon_files ${icon_dir}/${size}x${size}/apps/quorvix.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:make_artwork> --icons ${icon_dir}
  DEPENDS make_artwork
  COMMENT "Drawing the program icon for the icon theme"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${icon_files})
install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${QUORVIX_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${QUORVIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUORVIX_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian keeps a package's copyright and change log under /usr/share/doc/<package>, and
# its manual pages compressed; compressed without a time stamp, so that rebuilds give the
# same bytes.
find_program(GZIP_COMMAND gzip REQUIRED)
# The manual page names the home page (packaging/published.cmake) and the README that
# goes with it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvix.1 ${CMAKE_BINARY_DIR}/packaging/quorvix.1 @ONLY)
set(compressed)
foreach(source ${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/quorvix.1
        ${PROJECT_SOURCE_DIR}/README.md)
  get_filename_component(file ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${file}.gz
    COMMAND ${GZIP_COMMAND} -9 -n -c ${source} > ${CMAKE_BINARY_DIR}/packaging/${file}.gz
    DEPENDS ${source})
  list(APPEND compressed ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${compressed})
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  ${CMAKE_BINARY_DIR}/packaging/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorvix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvix)
set(CPACK_PACKAGE_VENDOR "${QUORVIX_DEVELOPERS}")
set(CPACK_PACKAGE_CONTACT "${QUORVIX_DEVELOPERS} <${QUORVIX_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "coupon pictures and buyer reviews for Taobao sellers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvix (淘宝Quorvix) is a desktop assistant for sellers and promoters on
the Taobao and Tmall shopping sites. From a product page address it
collects the title, shop, main picture and price, lays out a coupon card
picture, collects buyer reviews and review photos through an embedded
browser and composes review photos with the coupon picture into animated
GIFs. The interface is in Chinese.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVIX_HOMEPAGE})
# The libraries come from the binaries; these are what the program starts or reads
# without linking it: a font with Chinese glyphs (the web engine's helper process comes
# with the engine's library, through its shlibs).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
# Qt's own Chinese texts for the standard dialogs; without them those stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The version is known only at build time (cmake/write_version.cmake): cpack reads it then.
set(CPACK_QUORVIX_VERSION_TEXT ${QUORVIX_VERSION_TEXT})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_version.cmake)
include(CPack)
