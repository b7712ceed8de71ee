# Fails when a suite that links libcorvane.so (corvane_tests) includes an internal header,
# directly or through tests/support or tests/fixtures: such a suite belongs with
# corvane_internal_tests, which link the internals' archive. A call into an internal function
# would fail to link anyway; this also catches what is inline or a constant.
#
# Called with CXX, SOURCE_DIR and FILES (the suites' sources, separated by ",").
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" files "${FILES}")
set(violations "")
foreach(file IN LISTS files)
  execute_process(COMMAND ${CXX} -std=c++20 -MM -I${SOURCE_DIR} -I${SOURCE_DIR}/tests ${file}
                  OUTPUT_VARIABLE dependencies ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "cannot list what ${file} includes:\n${error}")
  endif()
  string(REGEX MATCHALL "[^ \\\n]*/internal/[^ \\\n]*" internal "${dependencies}")
  foreach(header IN LISTS internal)
    string(APPEND violations "\n  ${file}: ${header}")
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "suites of the public API that include internal headers (move them to "
                      "corvane_internal_tests):${violations}")
endif()
list(LENGTH files count)
message(STATUS "the ${count} suites of the public API include no internal header")
