# Small helpers so that a library, its tests, a benchmark or a fuzz target is a few lines.
include(GoogleTest)

# Determinism: no fused multiply-add and no fast-math, whatever the build type or machine. The
# exported libraries carry them to a game built on them (engine_library), whose rules they shape
# as much as the engine's.
set(ENGINE_FP_OPTIONS -ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow ${ENGINE_FP_OPTIONS})
# The link line carries the compile flags (CXXFLAGS) too, and a -ffast-math or
# -funsafe-math-optimizations there that nothing after it takes back links crtfastmath.o, which
# flushes subnormal floats to zero in the whole process, the simulation included. Every program
# and every game built on the exported libraries links with these last.
set(ENGINE_FP_LINK_OPTIONS -fno-fast-math -fno-unsafe-math-optimizations)
add_link_options(${ENGINE_FP_LINK_OPTIONS})
# CI builds with warnings as errors; a local build only shows them.
if(ENGINE_WERROR)
    add_compile_options(-Werror)
endif()

# Precompiled headers where no ccache serves the build (none installed, or CCACHE_DISABLE set when
# the build folder is first configured): g++ writes a different binary header on every build, even
# from the same inputs, and ccache hashes it into the key of every compile that uses it, so in a
# fresh build folder (every CI clone) each of those would miss the cache. Without a cache they
# spare a cold build an eighth of its CPU time (the sanitizer build's), a twelfth of it (the
# normal build's, whose libraries go without; below).
find_program(CCACHE_PROGRAM ccache)
# ccache reads any value of CCACHE_DISABLE as true but 0, false, disable and no.
string(TOLOWER "$ENV{CCACHE_DISABLE}" ccache_disable)
if(CCACHE_PROGRAM AND (NOT DEFINED ENV{CCACHE_DISABLE} OR ccache_disable MATCHES "^(0|false|disable|no)$"))
    set(engine_pch_default OFF)
else()
    set(engine_pch_default ON)
endif()
option(ENGINE_PCH "Compile the libraries and test programs with precompiled headers" ${engine_pch_default})
# The libraries' shared header only with clang, g++ 13 or later, or unoptimised: g++ 12 loses the
# system-header mark of libstdc++'s code read from a precompiled header, and at -O2 and above then
# reports its false -Warray-bounds findings inside std::string's operator+ against files of ours.
# The test programs, compiled at -Og, keep theirs.
set(ENGINE_LIBRARY_PCH ${ENGINE_PCH})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(ENGINE_LIBRARY_PCH OFF)
endif()

# Unity builds: each target's sources are compiled a few files at a time as one translation
# unit, so the engine's own headers and the templates they instantiate are compiled once per batch
# instead of once per file (about half the build's CPU time). Files that cannot join a batch say so
# with SKIP_UNITY_BUILD_INCLUSION beside their target. -DENGINE_UNITY=OFF compiles file by file
# (e.g. to check that every file includes what it uses). The batches are ours, not CMake's: a
# batch includes its files by their path in the tree, so its text is the same in every clone and
# ccache finds it without preprocessing it (CMake's own batches name each file by its absolute
# path).
option(ENGINE_UNITY "Compile the libraries and test programs as unity builds" ON)
set(ENGINE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity translation unit")
# Test files go in batches twice as large: compiled at -Og, their time is mostly the parsing and
# the gtest and matcher instantiations that a batch shares (a quarter less CPU than batches of 8).
set(ENGINE_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test files per unity translation unit")

# lld where present: it links the test programs several times faster than GNU ld, and links are
# what ccache cannot spare a warm rebuild.
find_program(ENGINE_LLD ld.lld)
if(ENGINE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# __FILE__ and std::source_location (the test macros' file names, fault reports) name a file as it
# stands in the tree, not by the absolute path a unity batch includes it by.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# ccache with paths taken relative to the source tree, so that fresh clones in other folders (as
# CI makes them) still hit the cache; neither a compile line nor the preprocessed text may hold an
# absolute path for that (the map above, engine_build_paths below). With a precompiled header
# (-DENGINE_PCH=ON) ccache hashes the header's binary form; the sloppiness lets it cache such
# compiles at all.
if(CCACHE_PROGRAM)
    set(ENGINE_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${ENGINE_COMPILER_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ENGINE_COMPILER_LAUNCHER})
endif()

if(ENGINE_SANITIZE)
    set(ENGINE_SANITIZE_COMPILE_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    set(ENGINE_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)
    # Each of the two thousand test processes (and each program a process test starts) pays the
    # sanitizers' start, which grows with the globals and string literals a program holds: an
    # empty run of the game's test program took 1.1 s (0.07 s unsanitized). Two costs of it go:
    # - Registering every global and string literal with its red zones took half of a start.
    #   Without it AddressSanitizer no longer sees an overrun of a global through a pointer; an
    #   index past a fixed-size array, global or not, is still caught by the bounds check of
    #   UndefinedBehaviorSanitizer.
    # - As a position-independent executable such a program held two million relative
    #   relocations (the sanitizers' records of those globals), applied at every start: programs
    #   link at fixed addresses.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND ENGINE_SANITIZE_COMPILE_OPTIONS --param=asan-globals=0)
    else()
        # clang 16 has no macro of its own for AddressSanitizer; g++'s name serves the tests that
        # allow for it.
        list(APPEND ENGINE_SANITIZE_COMPILE_OPTIONS "SHELL:-mllvm -asan-globals=0" -D__SANITIZE_ADDRESS__=1)
    endif()
    add_compile_options(${ENGINE_SANITIZE_COMPILE_OPTIONS})
    add_link_options(${ENGINE_SANITIZE_LINK_OPTIONS})
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

# A loadable library (a plug-in, the game's render library) must find every symbol it uses at its
# link, not when a host opens it. clang links the sanitizers' runtime into the program alone, which
# exports it to the libraries it opens: a sanitized library leaves those symbols to its host.
set(ENGINE_MODULE_LINK_OPTIONS -Wl,--no-undefined)
if(ENGINE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(ENGINE_MODULE_LINK_OPTIONS)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 warns falsely about overlapping copies in "text" + std::string (GCC bug 105651).
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>")
endif()

# libstdc++ 12 hides <expected> from clang unless the concepts level is raised; clang 16 has the
# features it needs. The exported libraries pass it on to a game compiled with clang
# (engine_library), whatever compiler built the engine: the engine's headers need it there too.
set(ENGINE_CLANG_STDLIB_OPTIONS -Wno-macro-redefined -D__cpp_concepts=202002L)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${ENGINE_CLANG_STDLIB_OPTIONS}>")
endif()

if(ENGINE_FUZZ)
    # UndefinedBehaviorSanitizer beside AddressSanitizer, stopping at the first finding: a signed
    # overflow, a bad shift or an enum value out of range in a reader is a crash the fuzzer keeps.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

function(engine_unity target)
    if(NOT ENGINE_UNITY)
        return()
    endif()
    set(batch ${ENGINE_UNITY_BATCH_SIZE})
    if(ARGN)
        set(batch ${ARGN})
    endif()
    # Batched once the folder's CMakeLists.txt is read, so that sources and properties set after
    # the target's line count.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL engine_write_unity [[${target}]] [[${batch}]])")
endfunction()

function(engine_write_unity target batch)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(members "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE in_build)
        # Generated files (in the build folder) and files with flags of their own compile alone.
        get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
        get_source_file_property(options ${source} COMPILE_OPTIONS)
        if(NOT in_tree OR in_build OR skip OR definitions OR options)
            continue()
        endif()
        list(APPEND members ${path})
    endforeach()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.unity)
    set(count 0)
    foreach(path IN LISTS members)
        math(EXPR index "${count} / ${batch}")
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        string(APPEND content_${index} "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
    endforeach()
    if(count GREATER 0)
        math(EXPR last "(${count} - 1) / ${batch}")
        foreach(index RANGE ${last})
            file(GENERATE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content_${index}}")
            target_sources(${target} PRIVATE ${dir}/unity_${index}.cpp)
        endforeach()
    endif()
    # The files stay the target's sources (for IDEs and the layer check); the batches compile them.
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# engine_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(engine_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    engine_unity(${name})
    # The shared header is C++ only; a library with C sources goes without.
    list(FILTER ARG_SOURCES INCLUDE REGEX "\\.c$")
    if(ENGINE_LIBRARY_PCH AND NOT ARG_SOURCES)
        target_precompile_headers(${name} REUSE_FROM engine_library_pch)
    endif()
    target_compile_options(${name} INTERFACE ${ENGINE_FP_OPTIONS}
                           "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:${ENGINE_CLANG_STDLIB_OPTIONS}>")
    target_link_options(${name} INTERFACE ${ENGINE_FP_LINK_OPTIONS})
    # A game built against the exported libraries of a sanitized tree is sanitized too: it needs
    # the sanitizer runtime they call into.
    if(ENGINE_SANITIZE)
        target_compile_options(${name} INTERFACE ${ENGINE_SANITIZE_COMPILE_OPTIONS})
        target_link_options(${name} INTERFACE ${ENGINE_SANITIZE_LINK_OPTIONS})
    endif()
    set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARIES ${name})
endfunction()

# SDL's flags define _REENTRANT for the code that includes it; a precompiled header serves a
# translation unit only if both define the same macros, so everything defines it (with glibc it
# changes nothing).
add_compile_definitions(_REENTRANT)

# What every test program is compiled with. The code under test is in the libraries, built at
# the build type's level; the test files themselves, a third of all compiling, are run once per
# test and need no more than -Og, which halves their code generation.
set(ENGINE_TEST_OPTIONS $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)

# engine_build_paths(TARGET NAME VALUE [NAME VALUE ...]): absolute paths of this build that
# TARGET's code names (the source and build folders, a program its tests start), as constants.
# Its files include "build_paths.hpp" and use each NAME as a `const char*`; one small source file
# of the target holds the values. A compile line that carried them (a -D of a path) would differ
# in every clone, and ccache could serve it to no other. VALUE may be a generator expression; a
# target may be named in several calls, or in one with no names for a header that declares none.
function(engine_build_paths target)
    get_target_property(dir ${target} ENGINE_BUILD_PATHS_DIR)
    if(NOT dir)
        set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.paths)
        set_target_properties(${target} PROPERTIES ENGINE_BUILD_PATHS_DIR ${dir} ENGINE_BUILD_PATHS "")
        target_sources(${target} PRIVATE ${dir}/build_paths.cpp)
        set_source_files_properties(${dir}/build_paths.cpp PROPERTIES GENERATED ON
            SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
        target_include_directories(${target} PRIVATE ${dir})
        # Written once the folder's CMakeLists.txt is read, with every name given by then.
        cmake_language(EVAL CODE "cmake_language(DEFER CALL engine_write_build_paths [[${target}]] [[${dir}]])")
    endif()
    get_target_property(pairs ${target} ENGINE_BUILD_PATHS)
    list(APPEND pairs ${ARGN})
    set_target_properties(${target} PROPERTIES ENGINE_BUILD_PATHS "${pairs}")
endfunction()

function(engine_write_build_paths target dir)
    get_target_property(pairs ${target} ENGINE_BUILD_PATHS)
    # A namespace of the target's own: a program that links a library with paths of its own
    # never sees two definitions of one name.
    string(MAKE_C_IDENTIFIER "build_paths_${target}" space)
    set(declarations "")
    set(macros "")
    set(definitions "")
    list(LENGTH pairs left)
    while(left GREATER 1)
        list(POP_FRONT pairs name value)
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        string(APPEND declarations "extern const char ${name}[];\n")
        string(APPEND macros "#define ${name} (::${space}::${name})\n")
        string(APPEND definitions "extern const char ${name}[] = \"${value}\";\n")
        list(LENGTH pairs left)
    endwhile()
    set(head "// Written by CMake: the paths of this build that ${target} names.\n")
    file(GENERATE OUTPUT ${dir}/build_paths.hpp CONTENT
        "${head}#pragma once\n\nnamespace ${space} {\n${declarations}}  // namespace ${space}\n\n${macros}")
    file(GENERATE OUTPUT ${dir}/build_paths.cpp CONTENT
        "${head}namespace ${space} {\n${definitions}}  // namespace ${space}\n")
endfunction()

# engine_pch(): the precompiled headers. Each is made once and reused by every target of its kind
# (libraries; test programs), so the heavy standard headers, gtest, gmock and nlohmann/json are
# parsed once per build instead of once per file. A stand-in target of each kind makes it, so it
# is compiled with exactly their flags. Only headers from outside the tree and the bottom
# library's error type are in them, so an edit of the engine's own headers rebuilds no more than
# before.
function(engine_pch)
    if(NOT ENGINE_PCH)
        return()
    endif()
    # Not <filesystem>: it brings std::quoted, which argument lookup would then prefer to the
    # engine's own `quoted` in files that never include it.
    set(std_headers
        <algorithm> <array> <chrono> <cmath> <cstdint> <cstring> <expected> <fstream> <functional>
        <limits> <map> <memory> <optional> <set> <sstream> <string> <string_view> <unordered_map>
        <utility> <variant> <vector>)

    if(ENGINE_LIBRARY_PCH)
        file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/engine_library_pch.cpp CONTENT "\n")
        add_library(engine_library_pch STATIC ${PROJECT_BINARY_DIR}/engine_library_pch.cpp)
        target_include_directories(engine_library_pch PRIVATE ${PROJECT_SOURCE_DIR})
        target_precompile_headers(engine_library_pch PRIVATE ${std_headers}
            "${PROJECT_SOURCE_DIR}/engine/core/error.hpp")
    endif()

    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/engine_test_pch.cpp CONTENT "int main() { return 0; }\n")
    add_executable(engine_test_pch ${PROJECT_BINARY_DIR}/engine_test_pch.cpp)
    target_include_directories(engine_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(engine_test_pch PRIVATE GTest::gmock GTest::gtest nlohmann_json::nlohmann_json)
    target_compile_options(engine_test_pch PRIVATE ${ENGINE_TEST_OPTIONS})
    target_precompile_headers(engine_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
        <thread> ${std_headers} "${PROJECT_SOURCE_DIR}/engine/test_support/error_matchers.hpp")
endfunction()

# engine_tests(LIBRARY SOURCES ... [DEPS ...]) makes LIBRARY_tests and registers it with CTest.
# Tests find committed fixtures through ENGINE_SOURCE_DIR and make their folders under
# ENGINE_BINARY_DIR ("build_paths.hpp").
function(engine_tests lib)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(exe ${lib}_tests)
    add_executable(${exe} ${ARG_SOURCES})
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    engine_build_paths(${exe} ENGINE_SOURCE_DIR "${PROJECT_SOURCE_DIR}" ENGINE_BINARY_DIR "${PROJECT_BINARY_DIR}")
    target_compile_options(${exe} PRIVATE ${ENGINE_TEST_OPTIONS})
    engine_unity(${exe} ${ENGINE_TEST_UNITY_BATCH_SIZE})
    if(ENGINE_PCH)
        target_precompile_headers(${exe} REUSE_FROM engine_test_pch)
    endif()
    engine_register_tests(${exe})
endfunction()

# CTest runs each test case in a process of its own (`ctest -R` picks single cases, and no case
# can disturb the next), or with ENGINE_TESTS_PER_PROGRAM each test program once, all its cases in
# one process. The sanitizer build takes the latter: each of its processes pays the sanitizers'
# start and leak scan (0.1 to 0.2 s), which over two thousand cases cost more than the cases did.
option(ENGINE_TESTS_PER_PROGRAM "One CTest test per test program instead of one per test case" OFF)

# engine_register_tests(TARGET): the gtest program TARGET's tests in CTest.
function(engine_register_tests exe)
    if(ENGINE_TESTS_PER_PROGRAM)
        # The cases engine_test_costs labels are tests of their own (below).
        add_test(NAME ${exe} COMMAND ${exe}
            "--gtest_filter=*-$<JOIN:$<TARGET_PROPERTY:${exe},ENGINE_TESTS_APART>,:>")
        # Its number of files stands for its cost, so that in a fresh build folder the larger
        # programs start first and none runs alone at the end.
        get_target_property(sources ${exe} SOURCES)
        list(LENGTH sources cost)
        set_tests_properties(${exe} PROPERTIES TIMEOUT 1800 COST ${cost})
    else()
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 600)
    endif()
endfunction()

# engine_test_costs(TARGET COST SECONDS [LABELS LABEL...] FILTER PATTERNS): the tests of TARGET
# that PATTERNS name (gtest's filter: names with * and ?, separated by colons) take about SECONDS
# each. CTest starts the costliest tests first, but it learns the costs only from a run in the same
# build folder; in a fresh one (CI's) the long tests would otherwise start where they are listed,
# and the last of them would run alone at the end. LABELS gives them CTest labels too, for a run
# that leaves them out (`ctest -LE LABEL`). PROCESSORS tells CTest how many of its parallel slots
# each takes (a test that runs a build of its own: engine_test_support's GAME_BUILD_JOBS), so that
# `ctest -j N` runs no more than N jobs. With ENGINE_TESTS_PER_PROGRAM the labelled ones are a
# CTest test of their own and the others run, uncosted, within their program's.
function(engine_test_costs target)
    cmake_parse_arguments(ARG "" "COST;FILTER;PROCESSORS" "LABELS" ${ARGN})
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    if(ENGINE_TESTS_PER_PROGRAM)
        if(ARG_LABELS)
            # Apart from their program's test, so that a run can still leave them out.
            set_property(TARGET ${target} APPEND PROPERTY ENGINE_TESTS_APART ${ARG_FILTER})
            list(GET ARG_LABELS 0 first)
            add_test(NAME ${target}.${first} COMMAND ${target} --gtest_filter=${ARG_FILTER})
            set_tests_properties(${target}.${first} PROPERTIES COST ${ARG_COST} LABELS "${ARG_LABELS}"
                TIMEOUT 1800 PROCESSORS ${ARG_PROCESSORS})
        endif()
        return()
    endif()
    string(REPLACE "." "\\." regex "${ARG_FILTER}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    string(REPLACE ":" "|" regex "^(${regex})$")
    set(properties "COST ${ARG_COST} PROCESSORS ${ARG_PROCESSORS}")
    if(ARG_LABELS)
        list(JOIN ARG_LABELS ";" labels)
        string(APPEND properties " LABELS \"${labels}\"")
    endif()
    # Read by CTest after the tests of the folder are discovered, from the list the discovery
    # leaves in ${target}_TESTS.
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_costs_${ARG_COST}.cmake)
    file(WRITE ${file}
        "foreach(test IN LISTS ${target}_TESTS)\n"
        "    if(test MATCHES [==[${regex}]==])\n"
        "        set_tests_properties(\"\${test}\" PROPERTIES ${properties})\n"
        "    endif()\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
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

# engine_fuzz(NAME SOURCES ... DEPS ...): a libFuzzer target with ENGINE_FUZZ; otherwise the
# same entry linked with the seed driver, and a test that runs every file of fuzz/seeds/NAME
# through it.
function(engine_fuzz name)
    if(NOT ENGINE_FUZZ AND NOT ENGINE_FUZZ_SEEDS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(ENGINE_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        # The driver is compiled once for all targets.
        if(NOT TARGET engine_fuzz_seed_driver)
            add_library(engine_fuzz_seed_driver OBJECT ${PROJECT_SOURCE_DIR}/fuzz/seed_driver.cpp)
            target_compile_options(engine_fuzz_seed_driver PRIVATE ${ENGINE_TEST_OPTIONS})
        endif()
        add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:engine_fuzz_seed_driver>)
        # A seed run is a test like the others: its entry, like a test file, runs once per seed
        # and is compiled at -Og (a third of its compile time less); the code it checks is in the
        # libraries, built at the build type's level.
        target_compile_options(${name} PRIVATE ${ENGINE_TEST_OPTIONS})
        add_test(NAME ${name}.seeds COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/seeds/${name})
        set_tests_properties(${name}.seeds PROPERTIES TIMEOUT 120)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY ENGINE_FUZZERS ${name})
endfunction()

# engine_refusal_test(<name> <script> <out>): a test that runs <script> (cmake -P) with the
# compiler, its C++23 option and the source folder, to compile planted code that must not compile;
# <out> is the path in the binary folder the script writes to. Labelled a script test.
function(engine_refusal_test name script out)
    set(flags "")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(flags "${ENGINE_CLANG_STDLIB_OPTIONS}")
    endif()
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -D CXX=${CMAKE_CXX_COMPILER} -D STD=${CMAKE_CXX23_STANDARD_COMPILE_OPTION}
            "-D FLAGS=${flags}" -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -D OUT=${out} -P ${script})
    set_tests_properties(${name} PROPERTIES LABELS script)
endfunction()
