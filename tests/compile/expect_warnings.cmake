# Compiles SOURCE (syntax only) with COMPILER and the public headers under INCLUDE, and
# fails unless each line marked "// dropped" draws a warning about an ignored return value
# and no other line does. Run as a test: cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... -P
foreach(var COMPILER INCLUDE SOURCE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${COMPILER} -std=c++23 -fsyntax-only -I${INCLUDE} ${SOURCE}
                RESULT_VARIABLE status ERROR_VARIABLE diagnostics OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the snippet does not compile:\n${diagnostics}")
endif()

get_filename_component(name ${SOURCE} NAME)
file(STRINGS ${SOURCE} lines)
set(number 0)
set(expected "")
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "// dropped$")
    list(APPEND expected ${number})
  endif()
endforeach()

# Line numbers of the warnings about ignored return values (g++ and clang word them alike).
string(REGEX MATCHALL "${name}:[0-9]+:[0-9]+: warning: ignoring return value" warnings
       "${diagnostics}")
set(warned "")
foreach(warning IN LISTS warnings)
  string(REGEX REPLACE "^${name}:([0-9]+):.*" "\\1" at "${warning}")
  list(APPEND warned ${at})
endforeach()
list(REMOVE_DUPLICATES warned)

if(NOT warned STREQUAL expected)
  message(FATAL_ERROR "expected warnings on lines ${expected}, got them on lines ${warned}:\n"
                      "${diagnostics}")
endif()
list(LENGTH expected count)
message(STATUS "${count} dropped Results, ${count} warnings")
