# Checks that tests leave the user's folders alone.
#
#   cmake -DMODE=clear -DFOLDER=<dir> -P CheckUntouchedHome.cmake
#       empties <dir> (makes it when missing)
#   cmake -DMODE=check -DFOLDER=<dir> -P CheckUntouchedHome.cmake
#       fails, naming what it found, unless <dir> is empty; a test process's
#       own temporary home ("gamehost-test-<pid>-...") whose process is gone
#       is removed and named, not failed: a process that ends removes its
#       home, so one left behind belongs to a process that was killed (a
#       time-out, a crash), which its own CTest entry already reports
#   cmake -DMODE=run -DFOLDER=<dir> -DBINARY=<test binary> [-DARGS=<args>] -P ...
#       runs the binary with HOME=<dir>/home, TMPDIR=<dir>/tmp and no XDG_*
#       folders, then fails unless it passed and both folders are empty again
#       (nothing written into the home, the temporary home removed at exit)
cmake_minimum_required(VERSION 3.25)

function(expect_empty folder)
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${folder}/*")
  if(left)
    list(JOIN left "\n  " text)
    message(FATAL_ERROR "Tests left files in ${folder}:\n  ${text}")
  endif()
endfunction()

if(MODE STREQUAL "clear")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
elseif(MODE STREQUAL "check")
  file(GLOB homes LIST_DIRECTORIES true "${FOLDER}/gamehost-test-*")
  foreach(home IN LISTS homes)
    get_filename_component(name "${home}" NAME)
    # (The match is read in an if of its own: ${CMAKE_MATCH_1} in the same
    # condition would be expanded before the match is made.)
    if(name MATCHES "^gamehost-test-([0-9]+)-")
      if(NOT EXISTS "/proc/${CMAKE_MATCH_1}")
        message(STATUS "Removed the temporary home of a test process that was killed: ${home}")
        file(REMOVE_RECURSE "${home}")
      endif()
    endif()
  endforeach()
  expect_empty("${FOLDER}")
elseif(MODE STREQUAL "run")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}/home" "${FOLDER}/tmp")
  separate_arguments(args UNIX_COMMAND "${ARGS}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
      --unset=XDG_DATA_HOME --unset=XDG_CACHE_HOME --unset=XDG_CONFIG_HOME --unset=GH_TEST_HOME
      "HOME=${FOLDER}/home" "TMPDIR=${FOLDER}/tmp"
      "${BINARY}" ${args}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${BINARY} ${ARGS} failed: ${result}")
  endif()
  expect_empty("${FOLDER}/home")
  expect_empty("${FOLDER}/tmp")
  file(REMOVE_RECURSE "${FOLDER}")
else()
  message(FATAL_ERROR "MODE must be clear, check or run")
endif()
