# libcapnp built from our schema files, for the code that holds our wire layer to libcapnp:
# the oracle tests, the differential fuzz target and the benchmarks' peer. The library
# itself never links libcapnp. Included by each of them; defines
#
#   quarn_package_capnp_conversions(<target> [COMPILE_OPTIONS <option>...])
#
# which adds the static library <target>: the code `capnp compile` generates from
# schema/ (target <target>_schema) and tests/oracle/convert.cpp, the conversions between
# our records and libcapnp's readers and builders. Link it and include "convert.hpp".
# COMPILE_OPTIONS reach everything compiled against it, the generated code included.

# CapnProto's package config probes for libatomic with a C test program.
enable_language(C)
find_package(CapnProto CONFIG REQUIRED)

function(quarn_package_capnp_conversions target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "COMPILE_OPTIONS")
  set(CAPNPC_SRC_PREFIX ${PROJECT_SOURCE_DIR}/schema)
  set(CAPNPC_IMPORT_DIRS ${PROJECT_SOURCE_DIR}/schema)
  set(CAPNPC_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${CAPNPC_OUTPUT_DIR})
  capnp_generate_cpp(sources headers
                     ${PROJECT_SOURCE_DIR}/schema/profile_common.capnp
                     ${PROJECT_SOURCE_DIR}/schema/application.capnp
                     ${PROJECT_SOURCE_DIR}/schema/profile.capnp)

  # Generated code is not ours to hold to our warnings: no warning flags, and its headers
  # come in as SYSTEM.
  add_library(${target}_schema OBJECT ${sources})
  target_include_directories(${target}_schema SYSTEM PUBLIC ${CAPNPC_OUTPUT_DIR})
  target_compile_options(${target}_schema PUBLIC ${ARG_COMPILE_OPTIONS})
  target_link_libraries(${target}_schema PUBLIC CapnProto::capnp)

  # The conversions need the records only, not the library.
  add_library(${target} STATIC ${PROJECT_SOURCE_DIR}/tests/oracle/convert.cpp)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/tests/oracle
                             ${PROJECT_SOURCE_DIR}/include)
  target_compile_features(${target} PUBLIC cxx_std_23)
  target_link_libraries(${target} PUBLIC ${target}_schema PRIVATE quarn_package_warnings)
endfunction()
