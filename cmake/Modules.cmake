# gh_module(<target> [DEPS <targets or libraries>...] [TEST_DEPS <...>] [TEST_MAIN <target>]
#           [UNBATCHED <file names>...] [SHARDS <n>])
#
# One library per folder: every *.cpp of the folder except *_test.cpp forms the
# library, every *_test.cpp goes into one test binary "<target>_test" that is
# registered with CTest (in SHARDS entries, see gh_add_test). Headers are
# included as "os/base/Value.h" from the project root. TEST_MAIN names the
# target that provides main() for the tests (default: os_testing_plain_main;
# both test mains of os/testing give the process a temporary home, container
# and device folder).
#
# With GH_UNITY on (scripts/test.sh and fuzz.sh turn it on), the library's
# sources are compiled a few at a time, and so are the test sources: each
# generated unit includes up to GH_UNITY_SIZE of them, so the heavy headers
# they share are parsed once per unit instead of once per source. A folder's
# file-local names (anonymous namespaces, static functions and constants,
# file-scope using-directives and macros) must therefore differ between its
# library sources and between its test sources; UNBATCHED lists the sources
# of the folder (names or patterns such as "MVPing*.cpp", library or test)
# that are still compiled on their own.
#
# Every test runs with HOME and the XDG folders pointed at GH_TEST_USER_HOME,
# and TMPDIR at GH_TEST_TMP, empty folders of the build tree that os/testing
# checks are still empty after the tests (fixture gh_user_home): a test
# process keeps its files in a folder of its own in GH_TEST_TMP and removes
# it when it exits (os/testing/TemporaryHome.h). GH_TEST_USER_ENVIRONMENT is
# that environment, for tests registered with add_test.
set(GH_TEST_USER_HOME ${PROJECT_BINARY_DIR}/test-user-home)
set(GH_TEST_TMP ${PROJECT_BINARY_DIR}/test-tmp)
set(GH_TEST_USER_ENVIRONMENT
  "HOME=${GH_TEST_USER_HOME};XDG_DATA_HOME=${GH_TEST_USER_HOME}/data;XDG_CACHE_HOME=${GH_TEST_USER_HOME}/cache;XDG_CONFIG_HOME=${GH_TEST_USER_HOME}/config;TMPDIR=${GH_TEST_TMP}")

# gh_add_test(<name> <target> [SHARDS <n>]): registers a test binary with
# CTest. With SHARDS, the binary's tests are dealt out to <n> entries,
# <name>_1 .. <name>_<n>, each running every n-th test (GoogleTest's own
# sharding): a binary whose tests together near the time-out on a busy
# machine shares CTest's slots instead of running one test after another in
# one entry. The global property GH_TEST_ENTRIES_<name> lists the entries, for
# properties set on all of them.
function(gh_add_test name target)
  cmake_parse_arguments(T "" "SHARDS" "" ${ARGN})
  set(environment
    "GH_SOURCE_DIR=${PROJECT_SOURCE_DIR};GH_BINARY_DIR=${PROJECT_BINARY_DIR};${GH_TEST_USER_ENVIRONMENT}")
  if(NOT T_SHARDS OR T_SHARDS EQUAL 1)
    set(entries ${name})
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  else()
    set(entries)
    math(EXPR last "${T_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(entry ${name}_${number})
      list(APPEND entries ${entry})
      add_test(NAME ${entry} COMMAND ${target})
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT
        "${environment};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
  set_tests_properties(${entries} PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED gh_user_home)
  set_property(GLOBAL PROPERTY GH_TEST_ENTRIES_${name} ${entries})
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

# The project root (this file is in cmake/): the fuzz build includes this file
# from its own project in fuzz/.
get_filename_component(GH_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Off: every source is a unit of its own (what finds a source that misses an
# include it needs, which a batch can hide; scripts/tsan.sh builds so).
option(GH_UNITY "Compile each folder's library sources a few to a unit" OFF)
set(GH_UNITY_SIZE 8 CACHE STRING "Most library sources in one batched unit")

# gh_unity_sources(<target> <out variable> <sources>...): the units that
# compile <sources> in batches, written to the build folder. Each unit names
# its sources by their path from the project root ("os/base/URL.cpp"), so its
# text is the same in every checkout and build folder and the compiler cache
# (keyed to paths relative to the checkout, scripts/ccache-env.sh) hits across
# them. The sources are split in sorted order into the fewest units of at most
# GH_UNITY_SIZE sources, of nearly equal size. A unit is rewritten only when
# its text changes (a source added to or removed from the folder: the globs
# re-run CMake), so the others keep their objects.
# What every unit says before its sources. GCC warns of a class with a base
# or member from an anonymous namespace when the class comes from an included
# file, taking it for a header that several units could include; a source of
# a unit is included by that unit alone, so the warning does not apply there.
set(GH_UNITY_PROLOGUE "#if defined(__GNUC__) && !defined(__clang__)\n#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"\n#endif\n")

function(gh_unity_sources target out)
  set(sources ${ARGN})
  list(SORT sources)
  list(LENGTH sources count)
  math(EXPR units "(${count} + ${GH_UNITY_SIZE} - 1) / ${GH_UNITY_SIZE}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  set(written)
  set(index 0)
  set(unit 0)
  while(unit LESS units)
    # Units [0, extra) take one source more than the rest.
    math(EXPR size "${count} / ${units}")
    math(EXPR extra "${count} % ${units}")
    if(unit LESS extra)
      math(EXPR size "${size} + 1")
    endif()
    set(text "// Generated by gh_module (cmake/Modules.cmake) for ${target}: do not edit.\n${GH_UNITY_PROLOGUE}")
    set(taken 0)
    while(taken LESS size)
      list(GET sources ${index} source)
      file(RELATIVE_PATH relative ${GH_SOURCE_ROOT} ${source})
      string(APPEND text "#include \"${relative}\"\n")
      math(EXPR index "${index} + 1")
      math(EXPR taken "${taken} + 1")
    endwhile()
    set(file ${dir}/${target}_${unit}.cpp)
    set(old "")
    if(EXISTS ${file})
      file(READ ${file} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${file} "${text}")
    endif()
    list(APPEND written ${file})
    math(EXPR unit "${unit} + 1")
  endwhile()
  # Units left from a larger file list would only confuse a reader.
  file(GLOB stale ${dir}/${target}_[0-9]*.cpp)
  foreach(file IN LISTS stale)
    if(NOT file IN_LIST written)
      file(REMOVE ${file})
    endif()
  endforeach()
  set(${out} ${written} PARENT_SCOPE)
endfunction()

function(gh_module target)
  cmake_parse_arguments(M "" "TEST_MAIN;SHARDS" "DEPS;TEST_DEPS;UNBATCHED" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(lib_sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM lib_sources ${test_sources})
  endif()
  if(lib_sources)
    set(alone)
    foreach(pattern IN LISTS M_UNBATCHED)
      file(GLOB matches ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
      if(NOT matches AND NOT pattern MATCHES "[*?]")
        message(WARNING "gh_module(${target}): UNBATCHED names ${pattern}, which is not in the folder")
      endif()
      list(APPEND alone ${matches})
    endforeach()
    if(alone)
      list(REMOVE_DUPLICATES alone)
    endif()
    set(compiled ${lib_sources})
    if(GH_UNITY)
      set(batched ${lib_sources})
      if(alone)
        list(REMOVE_ITEM batched ${alone})
      endif()
      list(LENGTH batched batched_count)
      if(batched_count GREATER 1)
        gh_unity_sources(${target} units ${batched})
        set(compiled ${units} ${alone})
      endif()
    endif()
    add_library(${target} STATIC ${compiled})
    target_include_directories(${target} PUBLIC ${GH_SOURCE_ROOT})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${GH_SOURCE_ROOT})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
  if(GH_BUILD_TESTS AND test_sources)
    set(compiled_tests ${test_sources})
    if(GH_UNITY)
      set(batched ${test_sources})
      set(alone)
      foreach(pattern IN LISTS M_UNBATCHED)
        file(GLOB matches ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND alone ${matches})
      endforeach()
      if(alone)
        list(REMOVE_ITEM batched ${alone})
        if(lib_sources)
          list(REMOVE_ITEM alone ${lib_sources})
        endif()
      endif()
      list(LENGTH batched batched_count)
      if(batched_count GREATER 1)
        gh_unity_sources(${target}_test units ${batched})
        set(compiled_tests ${units} ${alone})
      endif()
    endif()
    add_executable(${target}_test ${compiled_tests})
    if(M_TEST_MAIN)
      set(main ${M_TEST_MAIN})
    else()
      set(main os_testing_plain_main)
    endif()
    target_link_libraries(${target}_test PRIVATE ${target} ${M_TEST_DEPS} ${main} GTest::gtest GTest::gmock)
    gh_test_headers(${target}_test)
    gh_add_test(${target} ${target}_test SHARDS ${M_SHARDS})
  endif()
endfunction()
