include(GoogleTest)

# tessalune_embed(<target> <symbol> <file>)
# Compiles <file> into <target> as `extern const std::string_view <symbol>` (namespace tessalune::embedded),
# so data packets, SQL scripts and language texts travel inside the binary.
function(tessalune_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${abs} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# tessalune_add_test(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable, its cases registered with ctest one by one.
# Label "core" marks tests of the Qt-free layers, which CI also runs under the sanitizers.
function(tessalune_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/StationLocaleCheck.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  # Test code itself is compiled for a fast build (-Og is about 2.5 times quicker than -O2 on the template-heavy
  # test sources); the libraries it tests keep the release optimisation.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-Og>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TESSALUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TESSALUNE_DIST_DIR="${TESSALUNE_DIST_DIR}"
    TESSALUNE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tessalune_station_locale_tests(<name> FILTER <gtest filter> [LOCALE <language_COUNTRY>] [LABELS ...])
# Runs the chosen cases of a test program once more under the locale of a French (or the LOCALE given) station,
# a decimal comma in every C library conversion, as ctest tests of their own named "fr_FR.<suite>.<case>" with
# LC_ALL set. The argument --station-locale makes the program check first that the locale is really active
# (tests/StationLocaleCheck.cpp) and fail when it is not installed (scripts/install-deps generates fr_FR.UTF-8 and
# de_DE.UTF-8). The test properties take one value each: the module flattens their lists.
function(tessalune_station_locale_tests name)
  cmake_parse_arguments(T "" "FILTER;LOCALE;LABELS" "" ${ARGN})
  if(NOT T_LOCALE)
    set(T_LOCALE fr_FR)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_LOCALE}."
    TEST_FILTER "${T_FILTER}"
    EXTRA_ARGS "--station-locale=${T_LOCALE}.UTF-8"
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "LC_ALL=${T_LOCALE}.UTF-8"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tessalune_client_pch(<target>)
# Precompiles the heavy headers every client source includes (Qt Widgets, Qt Charts, nlohmann-json). The header is
# built once for the client libraries and once for the test programs (their flags differ), each by a small target
# of its own, and every client target reuses it: a header per target was about 300 MB, over 5 GB in all, and filled
# a build machine's disk.
function(tessalune_client_pch target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(owner tessalune_client_pch_programs)
  else()
    set(owner tessalune_client_pch_libraries)
  endif()
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
    if(type STREQUAL "EXECUTABLE")
      file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
      add_executable(${owner} ${source})
      # As the test programs are compiled (tessalune_add_test).
      target_compile_options(${owner} PRIVATE $<$<CONFIG:Release>:-Og>)
      set_target_properties(${owner} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    else()
      file(CONFIGURE OUTPUT ${source} CONTENT "\n")
      add_library(${owner} STATIC ${source})
    endif()
    target_link_libraries(${owner} PRIVATE Qt6::Widgets Qt6::Charts nlohmann_json::nlohmann_json)
    target_precompile_headers(${owner} PRIVATE
      <QtWidgets/QtWidgets>
      <nlohmann/json.hpp>
      <string>
      <vector>
      <memory>
      <functional>)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()
