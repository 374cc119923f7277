# Build conventions shared by every folder.

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
# Everywhere, not only where a package asks for it: a precompiled header is shared only between
# files built with the same thread macros.
add_compile_options(-pthread)
# Every build keeps frame records: the watchdog reads a sleeping main thread's stack from its
# memory by them, and without them (an optimised build's default) it may skip the very frame that
# sleeps.
add_compile_options(-fno-omit-frame-pointer)
if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(ZV_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/resources)

# A build on few cores spends its time parsing the same standard, JSON and test-framework headers
# in every file and linking large static libraries into many test programs: those headers are
# precompiled once per kind of target (libraries, tests) and shared, each folder's sources are
# compiled in batches, and the faster linker is used where the machine has it.
option(ZV_PCH "Precompiled headers for the libraries and the tests" ON)
option(ZV_UNITY "Compile each folder's sources in batches" ON)
# Each batch parses the shared headers and compiles the templates its sources use once more: a
# folder in few large batches costs a third less than in batches of eight.
set(ZV_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity build")
find_program(ZV_LLD ld.lld)
if(ZV_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  add_link_options(-fuse-ld=lld)
endif()

# The tests' own code is compiled without optimisation: it is most of what a build compiles
# (assertion and mock templates), gains nothing at run time from the optimiser, and the code it
# tests keeps the build's own level. Empty keeps the build's flags for the tests too.
set(ZV_TEST_CODE_OPTIONS "-O0" CACHE STRING "Compile options added to the test programs' own sources")

set(ZV_PCH_STD <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
    <thread> <vector> <nlohmann/json.hpp>)
include(${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake)
if(ZV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A batch includes its sources the way a header is included, and the compiler then warns about
  # every class that holds a file-local type, as it would in a header.
  add_compile_options(-Wno-subobject-linkage)
endif()

# The header set `kind` (lib or test) precompiled once in a target of its own, for the others to
# reuse (they compile with the same flags).
function(zv_pch_donor kind)
  set(donor zv_pch_${kind})
  if(TARGET ${donor})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The precompiled headers' own translation unit.\n")
  endif()
  add_library(${donor} OBJECT ${src})
  set(headers ${ZV_PCH_STD})
  target_link_libraries(${donor} PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
  if(kind STREQUAL "test")
    target_compile_options(${donor} PRIVATE ${ZV_TEST_CODE_OPTIONS})
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock)
    # The macros every user of the set defines, so the compiler accepts the shared header.
    target_compile_definitions(${donor} PRIVATE ZV_RESOURCES_DIR="${ZV_RESOURCES_DIR}"
      ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  endif()
  target_precompile_headers(${donor} PRIVATE ${headers})
endfunction()

# Precompiled headers and batches for a target built by the functions below.
function(zv_speed_up name kind)
  if(ZV_PCH)
    zv_pch_donor(${kind})
    target_precompile_headers(${name} REUSE_FROM zv_pch_${kind})
  endif()
  if(ZV_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZV_UNITY_BATCH})
    get_target_property(srcs ${name} SOURCES)
    foreach(src IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      cmake_path(RELATIVE_PATH src BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
      if(rel IN_LIST ZV_UNITY_ALONE)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# Every folder holding sources (recursively, without nested folders that have their own
# CMakeLists.txt) becomes one library. Include paths are rooted at the repository, so code
# includes "platform/base/settings.h", "protocol/danma_md5.h", ...
# No folder of the checkout or the build is named on a library's command line (the one source
# that needs such a path gets it as a definition of its own), so that a checkout elsewhere
# compiles the libraries and their precompiled headers from the compiler cache.
#   zv_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
function(zv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    zv_speed_up(${name} lib)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# An executable from the given sources, or from every *.cpp of the current folder, with the
# repository's include paths and the source/binary/resources folders defined. Sets <out> to
# FALSE when there is nothing to build.
function(zv_folder_executable name out)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${name} PRIVATE
    ZV_RESOURCES_DIR="${ZV_RESOURCES_DIR}"
    ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# ctest runs the tests by the resource file scripts/test hands it, of two kinds:
# - "cpu": the machine's cores in quarters (ZV_TEST_CORES, which scripts/test sets to the cores
#   it may use). Every test takes the quarters it keeps busy on average (ZV_TEST_CPU, set by
#   tests/: "name=quarters"; a whole core where not given): a suite that mostly waits on a
#   server, a process or a timer leaves room for others beside it, one that computes does not,
#   so ctest may start more tests than there are cores without their sum passing the cores.
# - "engine": tests that run the media engine (software GL, encoders, several threads each)
#   take one of its slots as well, so that only a few of them run at once however many cores
#   ctest may use. The software GL driver keeps to two threads in every test: the pictures are
#   small.
cmake_host_system_information(RESULT zv_host_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(ZV_TEST_CORES ${zv_host_cores} CACHE STRING "Cores the tests may use (ctest's cpu resource)")
math(EXPR ZV_CPU_QUARTERS "4 * ${ZV_TEST_CORES}")
set(ZV_ENGINE_SLOTS 2)
file(WRITE ${PROJECT_BINARY_DIR}/ctest_resources.json
     "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"engine\": [{\"id\": \"0\", \"slots\": ${ZV_ENGINE_SLOTS}}], "
     "\"cpu\": [{\"id\": \"0\", \"slots\": ${ZV_CPU_QUARTERS}}]}]}\n")
set(ZV_TEST_ENV LP_NUM_THREADS=2)
# The quarters of a core test `name` takes, never more than there are, and its cost: ctest
# starts the long tests first (ZV_TEST_CPU entries "name=quarters:seconds", the seconds it ran
# under the sanitizers on 8 cores), so that none of them is left to run alone at the end.
function(zv_test_share name)
  set(quarters 4)
  set(seconds 0)
  foreach(entry IN LISTS ZV_TEST_CPU)
    if(entry MATCHES "^${name}=([0-9]+):([0-9]+)$")
      set(quarters ${CMAKE_MATCH_1})
      set(seconds ${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(quarters GREATER ZV_CPU_QUARTERS)
    set(quarters ${ZV_CPU_QUARTERS})
  endif()
  set(zv_quarters ${quarters} PARENT_SCOPE)
  set_tests_properties(${name} PROPERTIES COST ${seconds})
endfunction()
function(zv_engine_test name)
  zv_test_share(${name})
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "engine:1,cpu:${zv_quarters}")
endfunction()
function(zv_cpu_test name)
  zv_test_share(${name})
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "cpu:${zv_quarters}")
endfunction()
# The bound of a test named in ZV_ENGINE_TESTS ("name=seconds" entries, set by tests/), which
# replaces the folder's own; empty for other tests.
function(zv_engine_timeout name out)
  set(${out} "" PARENT_SCOPE)
  foreach(entry IN LISTS ZV_ENGINE_TESTS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# One test executable per tests/ folder: every *.cpp in it, linked with GoogleTest's main. A
# test in ZV_ENGINE_TESTS takes an engine slot and the bound given there.
#   zv_tests(<name> DEPS <targets>... [ENV VAR=value...] [TIMEOUT seconds] [LABELS ...])
function(zv_tests name)
  cmake_parse_arguments(ARG "NO_MAIN" "TIMEOUT" "DEPS;ENV;LABELS;SOURCES" ${ARGN})
  if(ARG_NO_MAIN)
    set(gtest GTest::gtest)
  else()
    set(gtest GTest::gtest_main)
  endif()
  zv_folder_executable(${name} built SOURCES ${ARG_SOURCES} LIBS ${ARG_DEPS} ${gtest} GTest::gmock)
  if(NOT built)
    return()
  endif()
  target_compile_options(${name} PRIVATE ${ZV_TEST_CODE_OPTIONS})
  zv_speed_up(${name} test)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  zv_engine_timeout(${name} engine)
  if(engine)
    set(ARG_TIMEOUT ${engine})
    zv_engine_test(${name})
  else()
    zv_cpu_test(${name})
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 300)
    endif()
  endif()
  set(env "ZVLIVE_HOME=${PROJECT_BINARY_DIR}/testhome/${name}" ${ZV_TEST_ENV} ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# Test code that several test programs share, compiled once as the tests' own code is; a test
# program takes it by naming <name> among its DEPS (the DEPS given here come along).
#   zv_test_objects(<name> SOURCES <files>... DEPS <targets>...)
function(zv_test_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${name} PRIVATE
    ZV_RESOURCES_DIR="${ZV_RESOURCES_DIR}"
    ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_compile_options(${name} PRIVATE ${ZV_TEST_CODE_OPTIONS})
  zv_speed_up(${name} test)
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, in name order.
function(zv_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
