# Writes a script file as a C++ header holding its text in one raw string
# literal: cmake -DINPUT=<file.js> -DOUTPUT=<header> -DNAME=<identifier> -P
# EmbedScript.cmake. The text is kept as written (its trailing white space
# dropped), so what runs is what was reviewed.
file(READ "${INPUT}" text)
string(REGEX REPLACE "[ \t\r\n]+$" "" text "${text}")
string(FIND "${text}" ")script\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the literal's closing sequence )script\"")
endif()
get_filename_component(source "${INPUT}" NAME)
set(header "// Generated from ${source} by cmake/EmbedScript.cmake: do not edit.\n#pragma once\n\n")
string(APPEND header "inline constexpr char ${NAME}[] = R\"script(${text})script\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL header)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${header}")
