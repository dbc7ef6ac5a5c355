# libFuzzer targets, built with KESTRUNE_FUZZ=ON.
#
# kestrune_fuzz_target(NAME SOURCES... INSTRUMENT libs... [DEPS libs...] [CORPUS dirs...] [SECONDS s])
# builds NAME from SOURCES plus an instrumented copy of the sources of each INSTRUMENT library,
# and registers a ctest that fuzzes for SECONDS (20 by default) from the seed CORPUS folders. Run the
# executable by hand for longer, e.g. `build/test/.../NAME -max_total_time=600 corpus seeds`.
#
# With clang this is -fsanitize=fuzzer. With g++ the code is instrumented with trace-pc and
# trace-cmp and fed to clang's libFuzzer runtime through cmake/fuzz_coverage.cpp; the runtime's
# own trace-pc stub (which refuses to run) is made weak in a private copy of the archive.

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(KESTRUNE_FUZZ_FLAGS -fsanitize=fuzzer-no-link)
  set(KESTRUNE_FUZZ_LINK -fsanitize=fuzzer)
else()
  find_program(KESTRUNE_CLANG NAMES clang clang-14 REQUIRED)
  find_program(KESTRUNE_OBJCOPY NAMES objcopy REQUIRED)
  execute_process(COMMAND ${KESTRUNE_CLANG} --print-runtime-dir OUTPUT_VARIABLE runtime_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(runtime ${runtime_dir}/libclang_rt.fuzzer-x86_64.a)
  if(NOT EXISTS ${runtime})
    message(FATAL_ERROR "KESTRUNE_FUZZ needs the libFuzzer runtime (libclang-rt-14-dev): ${runtime} not found")
  endif()
  set(weakened ${CMAKE_BINARY_DIR}/libfuzzer_for_gcc.a)
  add_custom_command(OUTPUT ${weakened}
    COMMAND ${KESTRUNE_OBJCOPY} -W __sanitizer_cov_trace_pc ${runtime} ${weakened}
    DEPENDS ${runtime} COMMENT "libFuzzer runtime for g++ coverage")
  add_custom_target(kestrune_libfuzzer DEPENDS ${weakened})
  add_library(kestrune_fuzz_coverage OBJECT ${CMAKE_SOURCE_DIR}/cmake/fuzz_coverage.cpp)
  set(KESTRUNE_FUZZ_FLAGS -fsanitize-coverage=trace-pc,trace-cmp)
  set(KESTRUNE_FUZZ_LINK ${weakened} $<TARGET_OBJECTS:kestrune_fuzz_coverage>)
endif()

# The shared precompiled header with the coverage instrumentation's flags, for the fuzz targets and
# the instrumented copies of the libraries.
add_library(kestrune_fuzz_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(kestrune_fuzz_pch PUBLIC nlohmann_json::nlohmann_json)
target_compile_options(kestrune_fuzz_pch PRIVATE ${KESTRUNE_FUZZ_FLAGS})
target_precompile_headers(kestrune_fuzz_pch PUBLIC ${KESTRUNE_PCH_HEADERS})

# Sources that no fuzz target reaches and that cost the most to compile (Beast's WebSocket code):
# a fuzz target links them as their library compiled them instead of instrumenting them again.
# The server's frame reader is fuzzed (the bridge's frames fuzzer), so it is instrumented.
set(KESTRUNE_FUZZ_PLAIN "/websocket_(client|stream|transport)\\.cpp")

# kestrune_fuzz_objects(LIB): LIB's sources compiled once with the coverage instrumentation, as
# the library itself is compiled (its definitions and include folders), for every fuzz target
# that instruments LIB.
function(kestrune_fuzz_objects lib)
  if(TARGET ${lib}_fuzz_objects)
    return()
  endif()
  get_target_property(lib_sources ${lib} SOURCES)
  get_target_property(lib_dir ${lib} SOURCE_DIR)
  set(sources)
  foreach(source ${lib_sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${lib_dir}/${source})
    endif()
    if(NOT source MATCHES "${KESTRUNE_FUZZ_PLAIN}$")
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_library(${lib}_fuzz_objects OBJECT EXCLUDE_FROM_ALL ${sources})
  get_target_property(lib_definitions ${lib} COMPILE_DEFINITIONS)
  if(lib_definitions)
    target_compile_definitions(${lib}_fuzz_objects PRIVATE ${lib_definitions})
  endif()
  target_include_directories(${lib}_fuzz_objects PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>
                             ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${lib}_fuzz_objects PRIVATE ${KESTRUNE_FUZZ_FLAGS})
  kestrune_use_pch(${lib}_fuzz_objects kestrune_fuzz_pch)
  kestrune_unity(${lib}_fuzz_objects)
  get_target_property(lib_links ${lib} LINK_LIBRARIES)
  if(lib_links)
    target_link_libraries(${lib}_fuzz_objects PRIVATE ${lib_links})
  endif()
endfunction()

function(kestrune_fuzz_target name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;INSTRUMENT;DEPS;CORPUS" ${ARGN})
  set(instrumented)
  set(fuzz_includes)
  foreach(lib ${ARG_INSTRUMENT})
    kestrune_fuzz_objects(${lib})
    list(APPEND instrumented $<TARGET_OBJECTS:${lib}_fuzz_objects>
         "$<FILTER:$<TARGET_OBJECTS:${lib}>,INCLUDE,${KESTRUNE_FUZZ_PLAIN}\\.o$>")
    # The target's own files reach into the library as its tests do.
    list(APPEND fuzz_includes $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
    get_target_property(lib_links ${lib} LINK_LIBRARIES)
    if(lib_links)
      list(APPEND ARG_DEPS ${lib_links})
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES} ${instrumented})
  target_compile_options(${name} PRIVATE ${KESTRUNE_FUZZ_FLAGS})
  kestrune_use_pch(${name} kestrune_fuzz_pch)
  target_include_directories(${name} PRIVATE ${fuzz_includes} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${KESTRUNE_FUZZ_LINK})
  if(TARGET kestrune_libfuzzer)
    add_dependencies(${name} kestrune_libfuzzer)
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  # libFuzzer runs every seed before its time limit counts, which takes minutes on a busy or small
  # machine once the declared records' seeds are in the corpus.
  math(EXPR timeout "${ARG_SECONDS} + 300")
  add_test(NAME ${name}
    COMMAND ${KESTRUNE_TEST_LAUNCHER} $<TARGET_FILE:${name}> -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${work} ${ARG_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS fuzz)
endfunction()
