# Checks that tests leave the user's folders alone.
#
#   cmake -DMODE=clear -DFOLDER=<dir> -P CheckUntouchedHome.cmake
#       empties <dir> (makes it when missing)
#   cmake -DMODE=check -DFOLDER=<dir> -P CheckUntouchedHome.cmake
#       fails, naming what it found, unless <dir> is empty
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
