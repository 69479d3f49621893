# Run by CTest before the tests of one test program: lists the program's test cases and
# writes a CTest test per test suite, each running that suite's cases in one process and
# labelled with the program's name.
# Starting a sanitizer-built program that links the runtime and Qt costs about half a
# CPU-second, so a process per case would spend more on starting than on testing. Suites
# whose cases rely on a process of their own (process-wide state that starts fresh) are
# named in ISOLATED and keep a process per case.
#
# With WHOLE set, one more test, named and labelled after the program and labelled
# "whole", runs every suite but the isolated ones in one process, so that a case meets what
# the cases before it left behind (freed objects, process-wide tables), as a user's
# session does.
#
# Called with: PROGRAM, OUTPUT (the file to write), NAME (the program's name), ENVIRONMENT
# (a list of NAME=VALUE), ISOLATED (a list of suite names), CASE_TIMEOUT (seconds per case),
# SUITE_TIMEOUT (the most a suite may take) and WHOLE (true or false).

cmake_policy(VERSION 3.25)

function(kv_write_suite_tests)
  cmake_parse_arguments(KV "" "PROGRAM;OUTPUT;NAME;CASE_TIMEOUT;SUITE_TIMEOUT;WHOLE" "ENVIRONMENT;ISOLATED" ${ARGN})
  execute_process(COMMAND "${KV_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    # Leave a test that fails with the reason, rather than silently running nothing.
    file(WRITE "${KV_OUTPUT}" "add_test([==[${KV_NAME}.ListingFailed]==] \"${CMAKE_COMMAND}\" -E false)\n")
    message(WARNING "${KV_PROGRAM} --gtest_list_tests failed (${rc}): ${errors}")
    return()
  endif()

  # The listing is "Suite." lines, each followed by indented "Case" lines; parameterised
  # suites and cases carry a "  # GetParam() = ..." comment after the name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" name)
    if(name STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^[ \t]")
      list(APPEND cases_${suite} "${name}")
    else()
      string(REGEX REPLACE "\\.$" "" suite "${name}")
      list(APPEND suites "${suite}")
      set(cases_${suite})
    endif()
  endforeach()

  set(environment "${KV_ENVIRONMENT}")
  set(out "")
  set(whole_cases 0)
  set(left_out)
  foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    if(suite IN_LIST KV_ISOLATED)
      list(APPEND left_out "${suite}.*")
      foreach(case IN LISTS cases_${suite})
        string(APPEND out "add_test([==[${suite}.${case}]==] \"${KV_PROGRAM}\" [==[--gtest_filter=${suite}.${case}]==])\n"
               "set_tests_properties([==[${suite}.${case}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] "
               "LABELS ${KV_NAME} TIMEOUT ${KV_CASE_TIMEOUT})\n")
      endforeach()
    else()
      math(EXPR whole_cases "${whole_cases} + ${count}")
      math(EXPR timeout "${KV_CASE_TIMEOUT} * ${count}")
      if(timeout GREATER KV_SUITE_TIMEOUT)
        set(timeout ${KV_SUITE_TIMEOUT})
      endif()
      string(APPEND out "add_test([==[${suite}]==] \"${KV_PROGRAM}\" [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] "
             "LABELS ${KV_NAME} TIMEOUT ${timeout})\n")
    endif()
  endforeach()
  if(KV_WHOLE AND whole_cases GREATER 0)
    # Twice a suite's bound at most: the whole program runs its suites one after another.
    math(EXPR timeout "${KV_CASE_TIMEOUT} * ${whole_cases}")
    math(EXPR most "${KV_SUITE_TIMEOUT} * 2")
    if(timeout GREATER most)
      set(timeout ${most})
    endif()
    set(filter "*")
    if(left_out)
      list(JOIN left_out ":" joined)
      set(filter "*-${joined}")
    endif()
    string(APPEND out "add_test([==[${KV_NAME}]==] \"${KV_PROGRAM}\" [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${KV_NAME}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] "
           "LABELS [==[${KV_NAME};whole]==] TIMEOUT ${timeout})\n")
  endif()
  file(WRITE "${KV_OUTPUT}" "${out}")
endfunction()
