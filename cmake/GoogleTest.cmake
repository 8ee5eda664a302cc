# GoogleTest for the tests on a Mac: a pinned release, its archive checked against its SHA-256, built
# in this build with the tests' own flags (CMAKE_OSX_ARCHITECTURES, CMAKE_OSX_DEPLOYMENT_TARGET,
# the sanitizers), so that nothing comes from a package manager and every slice and sanitizer build
# links a GoogleTest made for it. It gives the targets GTest::gtest and GTest::gtest_main.
# (On Linux the tests use the distribution's package: tests/CMakeLists.txt.)
include(FetchContent)
if(POLICY CMP0135)
  cmake_policy(SET CMP0135 NEW)  # the archive's files dated when extracted: rebuilt on a new pin
endif()

set(VELOQUIN_GOOGLETEST_URL
    "https://github.com/google/googletest/releases/download/v1.15.2/googletest-1.15.2.tar.gz"
    CACHE STRING "GoogleTest's release archive for the tests on a Mac (a URL or a local file)")
set(VELOQUIN_GOOGLETEST_SHA256
    "7b42b4d6ed48810c5362c265a17faebe90dc2373c885e5216439d37927f02926"
    CACHE STRING "The SHA-256 of VELOQUIN_GOOGLETEST_URL")

FetchContent_Declare(googletest
  URL "${VELOQUIN_GOOGLETEST_URL}"
  URL_HASH "SHA256=${VELOQUIN_GOOGLETEST_SHA256}")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
FetchContent_MakeAvailable(googletest)

# Our warnings are errors, GoogleTest's are not ours to mend: its own build drops -Werror and keeps
# everything else, and the tests include its headers as system headers (-isystem), so that a
# warning a newer compiler finds in them does not fail every test. (CMake 3.25's SYSTEM option of
# FetchContent_Declare does the latter; the project takes CMake 3.22.)
foreach(target gtest gtest_main)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -Werror)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}")
  endif()
endforeach()
