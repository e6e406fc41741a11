# Fuzz target for the save-file reader: built with clang++ and libFuzzer in a
# sub-build, and run for a few seconds by ctest. Without a clang that can link
# libFuzzer nothing is added, so the tests still pass everywhere else.
find_program(TARVELLE_CLANGXX NAMES clang++ clang++-14)
find_program(TARVELLE_CLANG NAMES clang clang-14)

set(_fuzz_ok FALSE)
if(TARVELLE_CLANGXX AND TARVELLE_CLANG)
  set(_probe_dir ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(MAKE_DIRECTORY ${_probe_dir})
  file(WRITE ${_probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${TARVELLE_CLANGXX} -fsanitize=fuzzer,address ${_probe_dir}/probe.cpp -o ${_probe_dir}/probe
    RESULT_VARIABLE _probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(_probe_rc EQUAL 0)
    set(_fuzz_ok TRUE)
  endif()
endif()

if(NOT _fuzz_ok)
  message(STATUS "fuzz: clang++ with libFuzzer not found; the save reader fuzz test is skipped")
  return()
endif()

include(ExternalProject)
ExternalProject_Add(fuzz_save_reader_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TARVELLE_CLANGXX} -DCMAKE_C_COMPILER=${TARVELLE_CLANG}
             -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLE_ROOT=${CMAKE_SOURCE_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 8
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  EXCLUDE_FROM_ALL ON)

set(_fuzz_bin ${CMAKE_BINARY_DIR}/fuzz/fuzz_save_reader)
set(_fuzz_work ${CMAKE_BINARY_DIR}/fuzz_work)
file(MAKE_DIRECTORY ${_fuzz_work}/corpus ${_fuzz_work}/artifacts)

# Built on demand by the test run, so ordinary builds do not pay for it; started
# early (COST), as it is one of the longest.
add_test(NAME fuzz_save_reader_build
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target fuzz_save_reader_build)
set_tests_properties(fuzz_save_reader_build PROPERTIES FIXTURES_SETUP fuzz_save_reader COST 900 TIMEOUT 600)

add_test(NAME fuzz_save_reader
  COMMAND ${_fuzz_bin} -max_total_time=5 -artifact_prefix=${_fuzz_work}/artifacts/
          ${_fuzz_work}/corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus_save)
set_tests_properties(fuzz_save_reader PROPERTIES FIXTURES_REQUIRED fuzz_save_reader TIMEOUT 120)
