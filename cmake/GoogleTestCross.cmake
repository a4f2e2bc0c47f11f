# GoogleTest for the test suites.
#
# A native build uses the installed package. A cross build compiles GoogleTest
# from its sources (RENOVA_GTEST_SOURCE_DIR, Debian's googletest package by
# default) for the target, and runs the test programs through the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR. Their tests are listed when CTest starts
# (DISCOVERY_MODE PRE_TEST), so building runs nothing under the emulator.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(RENOVA_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${RENOVA_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${RENOVA_GTEST_SOURCE_DIR} "
                      "(install the googletest package or set RENOVA_GTEST_SOURCE_DIR)")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The Win32 threading of GoogleTest, not winpthreads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)

# GoogleTest brings its own warning flags; ours are not applied to it.
get_directory_property(_renova_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${RENOVA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_renova_compile_options}")
unset(_renova_compile_options)

foreach(_renova_gtest_target gtest gtest_main gmock gmock_main)
  if(TARGET ${_renova_gtest_target} AND NOT TARGET GTest::${_renova_gtest_target})
    add_library(GTest::${_renova_gtest_target} ALIAS ${_renova_gtest_target})
  endif()
endforeach()
unset(_renova_gtest_target)

set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
