# Builds a fixture project with one include against the component map: the
# build must fail, and its message must hold EXPECTED.
#   cmake -DFIXTURE=<dir> -DTARGETS=<NvxTargets.cmake> -DWORK=<dir> -DEXPECTED=<text> -P BuildAgainstTheMap.cmake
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
string(FIND "${out}${err}" "${EXPECTED}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the build failed for another reason:\n${out}${err}")
endif()
