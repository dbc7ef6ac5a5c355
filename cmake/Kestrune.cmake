# Shared build helpers. Every area is one static library; folders are discovered, so a new area
# needs only its own CMakeLists.txt.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)

# Precompiled standard library and JSON headers, shared by every C++ target.
add_library(kestrune_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(kestrune_pch PUBLIC nlohmann_json::nlohmann_json)
# Every test runs through this: a HOME and XDG folders of its own, so none reads or writes the user's.
set(KESTRUNE_TEST_LAUNCHER ${CMAKE_SOURCE_DIR}/tests/with_own_home)

set(KESTRUNE_PCH_HEADERS
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory>
  <mutex> <optional> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp> ${CMAKE_SOURCE_DIR}/cmake/json_instances.h)
target_precompile_headers(kestrune_pch PUBLIC ${KESTRUNE_PCH_HEADERS})

# The same with GoogleTest's headers, for the test programs: every test file includes them.
if(KESTRUNE_TESTS)
  find_package(GTest REQUIRED)
  add_library(kestrune_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(kestrune_test_pch PUBLIC nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
  target_precompile_headers(kestrune_test_pch PUBLIC ${KESTRUNE_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# kestrune_use_pch(TARGET [PCH]): TARGET's files start from the shared precompiled header (or
# PCH), whose JSON classes are compiled once, in kestrune_json_instances.
function(kestrune_use_pch target)
  set(pch kestrune_pch)
  if(ARGC GREATER 1)
    set(pch ${ARGV1})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  target_link_libraries(${target} PRIVATE kestrune_json_instances)
endfunction()

# kestrune_unity(TARGET): with KESTRUNE_UNITY, TARGET's C++ files are compiled a few at a time, each
# group as one file that includes them: most of a small file's compile time is loading the
# precompiled header and generating the inline functions that every file uses. Names in anonymous
# namespaces and static functions are then shared within a group: a file defining a name that
# another file of its target also defines is listed in cmake/unity_alone.cmake and compiled alone.
# Generated files are compiled alone too, so a change to one rebuilds only itself.
include(${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake)
function(kestrune_unity target)
  if(NOT KESTRUNE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRUNE_UNITY_BATCH})
  # Included into the group's file, a file's own types count as a header's for g++, which then warns
  # of every template of theirs on a type in an anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} alone)
    if(source MATCHES "\\.c$" OR relative IN_LIST KESTRUNE_UNITY_ALONE)
      set(alone ON)
    endif()
    # The fuzz targets link the uninstrumented objects of these files by their names.
    if(DEFINED KESTRUNE_FUZZ_PLAIN AND path MATCHES "${KESTRUNE_FUZZ_PLAIN}$")
      set(alone ON)
    endif()
    if(alone)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# kestrune_drop_pthread(IMPORTED_TARGET): pkg-config's -pthread defines _REENTRANT, which would
# keep the shared precompiled header out of every file using the package; threads are linked
# anyway and glibc no longer looks at that macro. Done for every package a library names.
function(kestrune_drop_pthread target)
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -pthread)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# kestrune_library(NAME SOURCES... [DEPS libs...] [PRIVATE_DEPS libs...])
# A static library; with KESTRUNE_SHARED_LIBS a shared one, plus NAME_static made of the same
# objects for the programs that must stay static (see kestrune_link_static).
function(kestrune_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(KESTRUNE_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
    add_library(${name}_static STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}>)
    # A thin archive: it names the shared library's objects instead of holding copies.
    set_target_properties(${name}_static PROPERTIES STATIC_LIBRARY_OPTIONS --thin)
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_LIBRARIES ${name})
  foreach(dep ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    if(dep MATCHES "^PkgConfig::")
      kestrune_drop_pthread(${dep})
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC nlohmann_json::nlohmann_json ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(NOT name STREQUAL kestrune_json_instances)
    # Public, so the static forms of the libraries carry it too.
    target_link_libraries(${name} PUBLIC kestrune_json_instances)
    target_precompile_headers(${name} REUSE_FROM kestrune_pch)
  endif()
  kestrune_unity(${name})
endfunction()

# kestrune_link_static(TARGET libs...)
# Links the app's libraries into TARGET statically in every flavour. A program with WebKit in it
# must export none of our code (see src/shell/gtk/CMakeLists.txt), which shared libraries would.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KESTRUNE_HAVE_LLD)
function(kestrune_link_static target)
  # Such a program is most of the test build's longest link: lld makes it in a fraction of GNU ld's
  # time. The optimised programs keep the linker they are measured with.
  if(KESTRUNE_SANITIZE AND KESTRUNE_HAVE_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
  foreach(lib ${ARGN})
    if(KESTRUNE_SHARED_LIBS)
      target_link_libraries(${target} PRIVATE ${lib}_static)
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()

# Gives each NAME_static the usage requirements of NAME, with the app's libraries among its
# dependencies replaced by their static forms. Called once every library is declared.
function(kestrune_static_variants)
  if(NOT KESTRUNE_SHARED_LIBS)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY KESTRUNE_LIBRARIES)
  foreach(name ${libraries})
    get_target_property(all_deps ${name} LINK_LIBRARIES)
    get_target_property(public_deps ${name} INTERFACE_LINK_LIBRARIES)
    if(NOT all_deps)
      set(all_deps "")
    endif()
    if(NOT public_deps)
      set(public_deps "")
    endif()
    set(links "")
    foreach(dep ${all_deps})
      set(item ${dep})
      if(dep IN_LIST libraries)
        set(item ${dep}_static)
      endif()
      if(NOT dep IN_LIST public_deps)
        set(item "$<LINK_ONLY:${item}>")
      endif()
      list(APPEND links "${item}")
    endforeach()
    set_target_properties(${name}_static PROPERTIES
      INTERFACE_LINK_LIBRARIES "${links}"
      INTERFACE_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>"
      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${name},INTERFACE_SYSTEM_INCLUDE_DIRECTORIES>"
      INTERFACE_COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${name},INTERFACE_COMPILE_DEFINITIONS>"
      INTERFACE_COMPILE_OPTIONS "$<TARGET_PROPERTY:${name},INTERFACE_COMPILE_OPTIONS>")
  endforeach()
endfunction()

# kestrune_test(NAME SOURCES... [DEPS libs...] [LABELS labels...] [TIMEOUT s] [RESOURCE_LOCK name]
#               [RUN_SERIAL])
# One GoogleTest executable; every case is registered with CTest.
function(kestrune_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  kestrune_use_pch(${name} kestrune_test_pch)
  kestrune_unity(${name})
  if(KESTRUNE_SHARED_LIBS)
    # A test names the areas it tests; what their libraries use privately (a test's fixture often
    # reaches into it too) is found through them, as the static archives' link lines do.
    target_link_options(${name} PRIVATE -Wl,--copy-dt-needed-entries)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  # A lock serialises the tests that need one fixed resource, such as a service's own port.
  if(ARG_RESOURCE_LOCK)
    set(properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK} ${properties})
  endif()
  # Alone: for tests bound to fixed ports inside the ephemeral range, where another test's
  # connection may sit, or to a service's short time limits.
  if(ARG_RUN_SERIAL)
    set(properties RUN_SERIAL TRUE ${properties})
  endif()
  # Both the listing of the cases and each case's run go through the launcher.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KESTRUNE_TEST_LAUNCHER})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

kestrune_library(kestrune_json_instances SOURCES ${CMAKE_SOURCE_DIR}/cmake/json_instances.cpp)

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(kestrune_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()
