# The Qt-free cores, in one place: the folders that hold one, the libraries, and the
# GoogleTest suites that test them with no Qt linked. With QUORVIX_CORES_ONLY (the Windows
# cross-build, scripts/test-windows) only these are built; a core added to the project
# joins the cross-build by joining these lists.
set(QUORVIX_CORE_FOLDERS common coupon collect batch library reviews gifanim)
set(QUORVIX_CORE_LIBRARIES common coupon_core collect_core batch_core library_core reviews_core gifanim_core)
set(QUORVIX_CORE_SUITES common_tests coupon_tests collect_tests batch_tests library_tests reviews_tests review_buttons_tests gifanim_tests)
# The product fields read pictures through the transport: without it their suite cannot link.
if(NOT QUORVIX_HTTP)
  list(REMOVE_ITEM QUORVIX_CORE_SUITES collect_tests batch_tests)
endif()

# Where the suites find the sample files of tests/support. A program run by an emulator
# (wine) sees the build machine's root as drive Z:.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(QUORVIX_TEST_SUPPORT_DIR "Z:${PROJECT_SOURCE_DIR}/tests/support")
else()
  set(QUORVIX_TEST_SUPPORT_DIR "${PROJECT_SOURCE_DIR}/tests/support")
endif()
