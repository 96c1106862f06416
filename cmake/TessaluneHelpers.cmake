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
  add_executable(${name} ${T_SOURCES})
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

# tessalune_client_pch(<target>)
# Precompiles the heavy headers every client source includes (Qt Widgets, Qt Charts, nlohmann-json), once a target.
function(tessalune_client_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtWidgets/QtWidgets>
    <nlohmann/json.hpp>
    <string>
    <vector>
    <memory>
    <functional>)
endfunction()
