# Shared settings for every target of the project.
include(GenerateExportHeader)
include(GNUInstallDirs)

# Libraries show only what their headers mark for export.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
# The interface may change with every minor version before 1.0, as the package version file says.
set(KLY_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(KLY_EXPORT_HEADERS ${PROJECT_BINARY_DIR}/exports)

# Warnings as errors, the same set under g++ and clang.
function(kly_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

if(KLY_SANITIZE)
  add_compile_options(-fsanitize=${KLY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KLY_SANITIZE})
endif()

# kly_library(NAME SOURCES... [DEPS ...] [PRIVATE_DEPS ...]): a library whose include root is the
# repository root; shared unless BUILD_SHARED_LIBS is off, named and versioned by the project.
# Only what its headers mark NAME_EXPORT (from "FOLDER/Export.h", generated) is visible outside
# a shared library. Its objects are also the object library NAME_objects: a test that reaches
# inside the library links that instead, and nothing else that links NAME.
function(kly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  add_library(${name} $<TARGET_OBJECTS:${name}_objects>)
  add_library(kly::${name} ALIAS ${name})
  foreach(target ${name}_objects ${name})
    target_include_directories(${target} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
      $<BUILD_INTERFACE:${KLY_EXPORT_HEADERS}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_features(${target} PUBLIC cxx_std_20)
  endforeach()
  kly_warnings(${name}_objects)

  string(REGEX REPLACE "^platform_" "kly_platform_" output_name ${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${output_name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${KLY_SOVERSION})

  set(export_header ${KLY_EXPORT_HEADERS}/${folder}/Export.h)
  generate_export_header(${name} BASE_NAME ${name} EXPORT_FILE_NAME ${export_header})
  set_property(GLOBAL APPEND PROPERTY KLY_INSTALLED_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY KLY_EXPORT_HEADERS ${export_header})
endfunction()

# kly_test(NAME SOURCES... DEPS ...): one GoogleTest program, each test run by CTest on its own.
function(kly_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  kly_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# kly_benchmark(NAME SOURCES... DEPS ...)
function(kly_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  kly_warnings(${name})
endfunction()
