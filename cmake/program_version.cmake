# The program's version, from one place: project(VERSION) plus the commit
# (see write_version.cmake). Rewritten at every build, so that a commit shows up
# in `quorvix --version` without configuring again; only version.cpp recompiles.
set(QUORVIX_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/version.cpp)
set(QUORVIX_VERSION_TEXT ${CMAKE_BINARY_DIR}/generated/version.txt)
set(write_version_args
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBASE_VERSION=${PROJECT_VERSION} -DAPP_ID=${QUORVIX_APP_ID}
  -DOUTPUT_SOURCE=${QUORVIX_VERSION_SOURCE} -DOUTPUT_TEXT=${QUORVIX_VERSION_TEXT}
  -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
execute_process(COMMAND ${CMAKE_COMMAND} ${write_version_args})
add_custom_target(quorvix_version_stamp
  COMMAND ${CMAKE_COMMAND} ${write_version_args}
  BYPRODUCTS ${QUORVIX_VERSION_SOURCE} ${QUORVIX_VERSION_TEXT}
  COMMENT "Checking the program's version"
  VERBATIM)
add_library(quorvix_version STATIC ${PROJECT_SOURCE_DIR}/common/version.h ${QUORVIX_VERSION_SOURCE})
target_link_libraries(quorvix_version PUBLIC quorvix_options)
add_dependencies(quorvix_version quorvix_version_stamp)
