# Builds the fixture project, whose lower component includes a header of the
# upper one: the build must fail, and name that include.
#   cmake -DFIXTURE=<dir> -DTARGETS=<NvxTargets.cmake> -DWORK=<dir> -P BuildAgainstTheMap.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${WORK} -G Ninja -DNVX_TARGETS=${TARGETS}
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the fixture did not configure:\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK})
if(built EQUAL 0)
  message(FATAL_ERROR "a component that includes against the map built")
endif()
if(NOT "${out}${err}" MATCHES "lower/Lower.cpp includes \"upper/Upper.h\": upper is not a component that lower uses")
  message(FATAL_ERROR "the build failed for another reason:\n${out}${err}")
endif()
