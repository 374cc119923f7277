# Build conventions shared by every folder.

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(ZV_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/resources)

# Every folder holding sources (recursively, without nested folders that have their own
# CMakeLists.txt) becomes one library. Include paths are rooted at the repository, so code
# includes "platform/base/settings.h", "protocol/danma_md5.h", ...
#   zv_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
function(zv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_definitions(${name} PRIVATE ZV_RESOURCES_DIR="${ZV_RESOURCES_DIR}")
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

# One test executable per tests/ folder: every *.cpp in it, linked with GoogleTest's main.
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
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "ZVLIVE_HOME=${PROJECT_BINARY_DIR}/testhome/${name}" ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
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
