# cmake -DCXX=<compiler> -DINCLUDE=<platform/include> -DDIR=<this folder> -P check32.cmake
execute_process(COMMAND ${CXX} -m32 -std=c++17 -fsyntax-only ${DIR}/probe32.cpp
                RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
if(NOT probe EQUAL 0)
  message("-m32 unavailable: 32-bit layout check skipped")
  return()
endif()
execute_process(COMMAND ${CXX} -m32 -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I${INCLUDE} ${DIR}/layout32.cpp
                RESULT_VARIABLE check)
if(NOT check EQUAL 0)
  message(FATAL_ERROR "the platform structures do not keep their 32-bit layout")
endif()
