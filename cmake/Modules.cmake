# gh_module(<target> [DEPS <targets or libraries>...] [TEST_DEPS <...>] [TEST_MAIN <target>])
#
# One library per folder: every *.cpp of the folder except *_test.cpp forms the
# library, every *_test.cpp goes into one test binary "<target>_test" that is
# registered with CTest. Headers are included as "os/base/Value.h" from the
# project root. TEST_MAIN names the target that provides main() for the tests
# (default: os_testing_plain_main; both test mains of os/testing give the
# process a temporary home, container and device folder).
#
# Every test runs with HOME and the XDG folders pointed at GH_TEST_USER_HOME,
# an empty folder of the build tree that os/testing checks is still empty
# after the tests (fixture gh_user_home).
set(GH_TEST_USER_HOME ${PROJECT_BINARY_DIR}/test-user-home)

# gh_add_test(<name> <target>): registers a test binary with CTest.
function(gh_add_test name target)
  add_test(NAME ${name} COMMAND ${target})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    FIXTURES_REQUIRED gh_user_home
    ENVIRONMENT "GH_SOURCE_DIR=${PROJECT_SOURCE_DIR};GH_BINARY_DIR=${PROJECT_BINARY_DIR};HOME=${GH_TEST_USER_HOME};XDG_DATA_HOME=${GH_TEST_USER_HOME}/data;XDG_CACHE_HOME=${GH_TEST_USER_HOME}/cache;XDG_CONFIG_HOME=${GH_TEST_USER_HOME}/config")
endfunction()

# gh_test_headers(<target>): GoogleTest and GoogleMock precompiled once and
# shared by every test binary (they are the heaviest headers of each test
# file). Off under the fuzz build, which builds no tests.
function(gh_test_headers target)
  if(NOT TARGET gh_test_pch)
    add_library(gh_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/TestHeaders.cpp)
    target_link_libraries(gh_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(gh_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM gh_test_pch)
endfunction()

function(gh_module target)
  cmake_parse_arguments(M "" "TEST_MAIN" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(lib_sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM lib_sources ${test_sources})
  endif()
  if(lib_sources)
    add_library(${target} STATIC ${lib_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
  if(GH_BUILD_TESTS AND test_sources)
    add_executable(${target}_test ${test_sources})
    if(M_TEST_MAIN)
      set(main ${M_TEST_MAIN})
    else()
      set(main os_testing_plain_main)
    endif()
    target_link_libraries(${target}_test PRIVATE ${target} ${M_TEST_DEPS} ${main} GTest::gtest GTest::gmock)
    gh_test_headers(${target}_test)
    gh_add_test(${target} ${target}_test)
  endif()
endfunction()
