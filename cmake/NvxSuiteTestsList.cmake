# Run by CTest while it loads the tests (see NvxSuiteTests.cmake): writes one
# add_test per suite of `program` into `suite_file` when the program is newer,
# then includes that file.
if(NOT EXISTS "${program}")
  add_test([==[${program}_NOT_BUILT]==] [==[${program}_NOT_BUILT]==])
  return()
endif()

if(NOT EXISTS "${suite_file}" OR "${program}" IS_NEWER_THAN "${suite_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${suite_file}")
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${working_directory}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listing_result)
  if(NOT listing_result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${listing_result}):\n${listing_errors}")
  endif()

  # A suite line is "Suite." with an optional "  # TypeParam = ..." after it;
  # a case line starts with two blanks. A suite whose cases are all disabled
  # runs nothing and is left out.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_"
           AND NOT suite MATCHES "(^|/)DISABLED_")
      list(FIND suites "${suite}" known)
      if(known EQUAL -1)
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
      string(REGEX MATCH "^  ([^ ]+)" case_line "${line}") # the test above cleared the match
      list(APPEND names_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  # One add_test of Name running the cases Filter.
  function(append_test name filter cost)
    string(APPEND content
      "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${working_directory}]==]"
      " COST ${cost}")
    if(environment)
      string(APPEND content " ENVIRONMENT [==[${environment}]==]")
    endif()
    if(environment_modification)
      string(APPEND content " ENVIRONMENT_MODIFICATION [==[${environment_modification}]==]")
    endif()
    string(APPEND content ")\n")
    set(content "${content}" PARENT_SCOPE)
  endfunction()

  # Without recorded times CTest starts the costliest first: the suites with
  # the most cases, and before them the long cases run one by one.
  set(content "")
  foreach(suite IN LISTS suites)
    if(per_case_suites AND suite MATCHES "${per_case_suites}")
      foreach(case IN LISTS names_${suite})
        append_test("${suite}.${case}" "${suite}.${case}" 1000)
      endforeach()
    else()
      append_test("${suite}" "${suite}.*" ${cases_${suite}})
    endif()
  endforeach()
  file(WRITE "${suite_file}" "${content}")
endif()

include("${suite_file}")
