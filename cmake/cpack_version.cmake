# Read by cpack: the package takes the version the program was built with.
file(STRINGS "${CPACK_QUORVIX_VERSION_TEXT}" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)
set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}")
