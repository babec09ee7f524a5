# Shared settings for every target of the project.

# Warnings as errors, the same set under g++ and clang.
function(kly_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

if(KLY_SANITIZE)
  add_compile_options(-fsanitize=${KLY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KLY_SANITIZE})
endif()

# kly_library(NAME SOURCES... [DEPS ...]): a library whose include root is the repository root.
function(kly_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  add_library(kly::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:include>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_features(${name} PUBLIC cxx_std_20)
  kly_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY KLY_INSTALLED_TARGETS ${name})
endfunction()

# kly_test(NAME SOURCES... DEPS ...): one GoogleTest program, each test run by CTest on its own.
# With KLY_PRECOMPILE_HEADERS (the sanitizer builds) the framework's headers are parsed once per
# program; the default build leaves them out, so that every file must include what it uses.
function(kly_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  if(KLY_PRECOMPILE_HEADERS)
    target_precompile_headers(${name} PRIVATE
      <gtest/gtest.h> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
  endif()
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
