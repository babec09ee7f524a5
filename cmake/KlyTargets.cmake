# Shared settings for every target of the project.
include(GenerateExportHeader)
include(GNUInstallDirs)

# Libraries show only what their headers mark for export.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
# The interface may change with every minor version before 1.0, as the package version file says.
set(KLY_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(KLY_EXPORT_HEADERS ${PROJECT_BINARY_DIR}/exports)

# Installed outside the system's library folders, the libraries find each other and kly finds
# them relative to where they are.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} system_libdir)
if(system_libdir EQUAL -1)
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(KLY_LIBRARY_RPATH "$ORIGIN")
  set(KLY_PROGRAM_RPATH "$ORIGIN/${bin_to_lib}")
endif()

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
# Its headers are those of the folders its sources are in; the ones under an internal/ folder
# are its own and are not installed.
# Only what its headers mark NAME_EXPORT (from "FOLDER/Export.h", generated) is visible outside
# a shared library. The sources are compiled once, into the object library NAME_objects; beside
# a shared NAME the same objects also make the static NAME_static (an alias of a static NAME),
# which a test links to reach what the library does not export.
function(kly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^platform_" "kly_platform_" output_name ${name})

  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  kly_warnings(${name}_objects)
  add_library(${name} $<TARGET_OBJECTS:${name}_objects>)
  add_library(kly::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${output_name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${KLY_SOVERSION}
    INSTALL_RPATH "${KLY_LIBRARY_RPATH}")
  set(forms ${name}_objects ${name})
  if(BUILD_SHARED_LIBS)
    add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
    # Installed beside the shared library under the same names.
    set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${output_name} EXPORT_NAME ${name})
    list(APPEND forms ${name}_static)
    set_property(GLOBAL APPEND PROPERTY KLY_STATIC_TARGETS ${name}_static)
    set_property(GLOBAL APPEND PROPERTY KLY_SHARED_TARGETS ${name})
  else()
    add_library(${name}_static ALIAS ${name})
    set_property(GLOBAL APPEND PROPERTY KLY_STATIC_TARGETS ${name})
  endif()

  foreach(form ${forms})
    target_include_directories(${form} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
      $<BUILD_INTERFACE:${KLY_EXPORT_HEADERS}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_compile_features(${form} PUBLIC cxx_std_20)
    # The static form links the static form of the project's libraries it depends on.
    set(deps "")
    foreach(dep ${ARG_DEPS})
      if(form STREQUAL ${name}_static AND TARGET ${dep}_static)
        set(dep ${dep}_static)
      endif()
      list(APPEND deps ${dep})
    endforeach()
    target_link_libraries(${form} PUBLIC ${deps} PRIVATE ${ARG_PRIVATE_DEPS})
  endforeach()

  set(export_header ${KLY_EXPORT_HEADERS}/${folder}/Export.h)
  generate_export_header(${name} BASE_NAME ${name} EXPORT_FILE_NAME ${export_header})
  set_property(GLOBAL APPEND PROPERTY KLY_LIBRARIES ${name})
endfunction()

# kly_test(NAME SOURCES... [DEPS ...] [DEFINES ...] [RUNS ...] [TIMEOUT SECONDS]): one GoogleTest
# program, each test run by CTest on its own, within TIMEOUT when given. DEFINES are compile
# definitions (a binary's path, ...); RUNS are the programs of this build the tests start, built
# before them. With KLY_PRECOMPILE_HEADERS (the sanitizer builds) the framework's headers are
# parsed once per program; the default build leaves them out, so that every file must include
# what it uses.
function(kly_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;DEFINES;RUNS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  if(ARG_RUNS)
    add_dependencies(${name} ${ARG_RUNS})
  endif()
  if(KLY_PRECOMPILE_HEADERS)
    target_precompile_headers(${name} PRIVATE
      <gtest/gtest.h> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
  endif()
  kly_warnings(${name})
  if(ARG_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# kly_benchmark(NAME SOURCES... DEPS ...)
function(kly_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  kly_warnings(${name})
endfunction()
