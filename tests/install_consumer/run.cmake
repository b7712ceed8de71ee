# Installs the built library into a scratch prefix, then configures, builds and runs a program
# that finds it with find_package(Corvane) as any other project would.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
foreach(f include/corvane/corvane.h lib/pkgconfig/corvane.pc lib/cmake/Corvane/CorvaneConfig.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
# Only the public interface is installed, and each installed header compiles on its own against
# the installed headers alone, warning-free.
file(GLOB_RECURSE installed_headers RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(header ${installed_headers})
  if(header MATCHES "(^|/)internal/")
    message(FATAL_ERROR "an internal header was installed: ${header}")
  endif()
  string(MAKE_C_IDENTIFIER ${header} unit)
  set(unit ${WORK_DIR}/headers/${unit}.cpp)
  file(WRITE ${unit} "#include <${header}>\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
                          -I${prefix}/include ${unit}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "the installed ${header} does not compile on its own:\n${err}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build
                -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the consumer failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the consumer failed: ${rc}")
endif()
execute_process(COMMAND ${WORK_DIR}/build/compose_query RESULT_VARIABLE rc
                OUTPUT_VARIABLE out)
message(STATUS "consumer printed: ${out}")
if(rc)
  message(FATAL_ERROR "the consumer failed: ${rc}")
endif()
string(STRIP "${out}" out)
set(expected "12 34 01 00 00 01 00 00 00 00 00 00 02 61 62 03 63 64 65 00 00 01 00 01")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "consumer composed\n  ${out}\nexpected\n  ${expected}")
endif()

execute_process(COMMAND ${WORK_DIR}/build/public_api RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "the program over every public header failed: ${rc}\n${out}")
endif()
message(STATUS "public_api printed: ${out}")

# The same program built with only what pkg-config says about the installed library.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs corvane
                OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config does not know corvane: ${rc}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
execute_process(COMMAND ${CXX} ${CONSUMER_SOURCE}/compose_query.cpp ${pc_flags}
                        -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/compose_query_pc
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building with the pkg-config flags failed: ${rc}")
endif()
execute_process(COMMAND ${WORK_DIR}/compose_query_pc OUTPUT_VARIABLE pc_out RESULT_VARIABLE rc)
string(STRIP "${pc_out}" pc_out)
if(rc OR NOT pc_out STREQUAL expected)
  message(FATAL_ERROR "the pkg-config build composed\n  ${pc_out}\nexpected\n  ${expected}")
endif()
