# Small helpers so that a library, its tests, a benchmark or a fuzz target is a few lines.
include(GoogleTest)

# Determinism: no fused multiply-add and no fast-math, whatever the build type or machine.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -ffp-contract=off -fno-fast-math)
# CI builds with warnings as errors; a local build only shows them.
if(ENGINE_WERROR)
    add_compile_options(-Werror)
endif()

# ccache with paths taken relative to the source tree, so that fresh clones in other folders (as
# CI makes them) still hit the cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(ENGINE_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${ENGINE_COMPILER_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ENGINE_COMPILER_LAUNCHER})
endif()

if(ENGINE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 warns falsely about overlapping copies in "text" + std::string (GCC bug 105651).
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>")
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # libstdc++ 12 hides <expected> from clang unless the concepts level is raised; clang 16 has
    # the features it needs.
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined;-D__cpp_concepts=202002L>")
endif()

if(ENGINE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address)
    add_link_options(-fsanitize=address)
endif()

# engine_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(engine_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARIES ${name})
endfunction()

# engine_tests(LIBRARY SOURCES ... [DEPS ...]) makes LIBRARY_tests and registers it with CTest.
# Tests find committed fixtures through ENGINE_SOURCE_DIR.
function(engine_tests lib)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(exe ${lib}_tests)
    add_executable(${exe} ${ARG_SOURCES})
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE ENGINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                              ENGINE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 600)
endfunction()

# engine_bench(NAME SOURCES ... DEPS ...)
function(engine_bench name)
    if(NOT ENGINE_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    set_property(GLOBAL APPEND PROPERTY ENGINE_BENCHMARKS ${name})
endfunction()

# engine_fuzz(NAME SOURCES ... DEPS ...): a libFuzzer target, built only with ENGINE_FUZZ.
function(engine_fuzz name)
    if(NOT ENGINE_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ENGINE_FUZZERS ${name})
endfunction()
