# gh_module(<target> [DEPS <targets or libraries>...] [TEST_DEPS <...>] [TEST_MAIN <target>])
#
# One library per folder: every *.cpp of the folder except *_test.cpp forms the
# library, every *_test.cpp goes into one test binary "<target>_test" that is
# registered with CTest. Headers are included as "os/base/Value.h" from the
# project root. TEST_MAIN names the target that provides main() for the tests
# (default: GTest's own main).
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
      set(main GTest::gtest_main)
    endif()
    target_link_libraries(${target}_test PRIVATE ${target} ${M_TEST_DEPS} ${main} GTest::gtest GTest::gmock)
    add_test(NAME ${target} COMMAND ${target}_test)
    set_tests_properties(${target} PROPERTIES TIMEOUT 600
      ENVIRONMENT "GH_SOURCE_DIR=${PROJECT_SOURCE_DIR};GH_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
endfunction()
