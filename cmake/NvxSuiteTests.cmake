# One CTest test per GoogleTest suite of a test program: the cases of a suite
# share a process, which saves a program start (about half a second under the
# sanitizers) per case. The suites are listed when CTest loads the tests, and
# listed again only after the program changed.
set(NVX_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/NvxSuiteTestsList.cmake)
# Suites whose cases each run for minutes (kill and power-loss rounds) are one
# CTest test per case instead: each case gets the whole timeout, and the cases
# spread over the jobs.
set(NVX_SUITES_RUN_PER_CASE "^(Places/)?TableJournalGroupTest$")

# nvx_add_suite_tests(<target> [ENVIRONMENT var=value...]
#                     [ENVIRONMENT_MODIFICATION var=op:value...])
function(nvx_add_suite_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT;ENVIRONMENT_MODIFICATION" ${ARGN})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(working_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(suite_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(environment [==[${ARG_ENVIRONMENT}]==])
set(per_case_suites [==[${NVX_SUITES_RUN_PER_CASE}]==])
set(environment_modification [==[${ARG_ENVIRONMENT_MODIFICATION}]==])
include([==[${NVX_SUITE_TESTS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
