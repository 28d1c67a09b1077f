# Lists the tests of one GoogleTest program and writes the ctest file that
# runs them a suite to a process: one ctest test per suite, named
# "<suite>.*", that runs every test of the suite but those named alone,
# each of which is a ctest test of its own ("<suite>.<test>") in a process
# of its own. Run as a script after the program is linked:
#   cmake -DPROGRAM=<program> -DCOMMAND=<how to start it> -DOUTPUT=<file>
#         -DTIMEOUT=<s> -DALONE=<pattern;...> -DWORKING_DIRECTORY=<dir>
#         -P test-groups.cmake
# COMMAND is the program itself, or what starts it under an emulator.
# ALONE holds full test names ("suite.test"), where "*" stands for any
# text; a pattern that names no test of the program fails the script, so
# that a renamed test does not quietly lose its own process.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${COMMAND} --gtest_list_tests
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                TIMEOUT 300
                RESULT_VARIABLE result
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

list(LENGTH ALONE count)
set(indices)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET ALONE ${i} pattern)
    # Test names hold letters, digits, "_", "/" and the one ".".
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    set(regex_${i} "^${regex}$")
    set(used_${i} FALSE)
    list(APPEND indices ${i})
  endforeach()
endif()

# The listing: a suite's name at the line's start ending in ".", its
# tests indented below it; typed and value-parameterised ones carry a
# comment after the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
foreach(line ${lines})
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(together_${suite})
    set(alone_${suite})
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(name "${suite}.${CMAKE_MATCH_1}")
    set(alone FALSE)
    foreach(i ${indices})
      if(name MATCHES "${regex_${i}}")
        set(alone TRUE)
        set(used_${i} TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND alone_${suite} ${name})
    else()
      list(APPEND together_${suite} ${name})
    endif()
  endif()
endforeach()
foreach(i ${indices})
  if(NOT used_${i})
    list(GET ALONE ${i} pattern)
    message(FATAL_ERROR "${PROGRAM}: no test is named ${pattern}, which should run alone")
  endif()
endforeach()

# A group's outer bound is TIMEOUT, a test's, and a quarter of it for
# each further test: it only ends a broken run. Its cost, the number of its
# tests, lets ctest start the big groups first, so that a fresh build
# (which has no times of earlier runs) does not end on one of them alone.
set(text "")
function(add_one name filter tests)
  set(line "add_test([==[${name}]==]")
  foreach(word ${COMMAND} "--gtest_filter=${filter}")
    string(APPEND line " [==[${word}]==]")
  endforeach()
  math(EXPR timeout "${TIMEOUT} + (${tests} - 1) * ${TIMEOUT} / 4")
  string(APPEND text "${line})\nset_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout} "
                     "COST ${tests} WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
  set(text "${text}" PARENT_SCOPE)
endfunction()
foreach(suite ${suites})
  if(together_${suite})
    set(filter "${suite}.*")
    if(alone_${suite})
      list(JOIN alone_${suite} ":" others)
      string(APPEND filter "-${others}")
    endif()
    list(LENGTH together_${suite} tests)
    add_one("${suite}.*" "${filter}" ${tests})
  endif()
  foreach(name ${alone_${suite}})
    add_one("${name}" "${name}" 1)
  endforeach()
endforeach()
file(WRITE ${OUTPUT} "${text}")
