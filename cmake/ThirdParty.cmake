# Third-party libraries, all from Debian packages that scripts/setup installs.
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
if(ENGINE_BENCH)
    find_package(benchmark REQUIRED)
endif()
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
# TLS for the launcher's HTTPS client (OpenSSL::SSL, OpenSSL::Crypto).
find_package(OpenSSL 3 REQUIRED)

# BLAKE3: the official C implementation as Debian ships it inside librust-blake3-dev, compiled
# here into a static library (portable code plus the SSE2, SSE4.1, AVX2 and AVX-512 assembly,
# chosen at run time by its dispatcher). The sources stay in the package.
file(GLOB BLAKE3_C_DIRS LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(SORT BLAKE3_C_DIRS)
list(POP_BACK BLAKE3_C_DIRS BLAKE3_C_DIR)
if(NOT BLAKE3_C_DIR OR NOT EXISTS ${BLAKE3_C_DIR}/blake3.h)
    message(FATAL_ERROR "the BLAKE3 C sources are missing: install librust-blake3-dev (scripts/setup does)")
endif()
enable_language(ASM)
add_library(blake3 STATIC
    ${BLAKE3_C_DIR}/blake3.c
    ${BLAKE3_C_DIR}/blake3_dispatch.c
    ${BLAKE3_C_DIR}/blake3_portable.c
    ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S
)
# Third-party code: our warning flags are not its concern.
target_compile_options(blake3 PRIVATE -w)
target_include_directories(blake3 SYSTEM PUBLIC ${BLAKE3_C_DIR})

# freetype, ICU and libsodium as the engine's libraries link them: shared, or from their static
# archives in a program that sets the target property ENGINE_STATIC_THIRD_PARTY (the game's
# program): it then maps and relocates none of their shared libraries at each start, only the
# parts of them it calls. OpenSSL's libcrypto, whose tables alone would bring twenty thousand
# relocations to every start, is opened by the pack cipher when it is first used.
function(engine_static_or_shared name shared)
    set(archives "")
    foreach(archive IN LISTS ARGN)
        find_library(ENGINE_ARCHIVE_${archive} NAMES lib${archive}.a)
        if(NOT ENGINE_ARCHIVE_${archive})
            message(FATAL_ERROR "lib${archive}.a is missing: install the -dev package of ${name} (scripts/setup does)")
        endif()
        list(APPEND archives ${ENGINE_ARCHIVE_${archive}})
    endforeach()
    list(APPEND archives m ${CMAKE_DL_LIBS})
    list(JOIN archives "$<SEMICOLON>" archives)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE
        "$<IF:$<BOOL:$<TARGET_PROPERTY:ENGINE_STATIC_THIRD_PARTY>>,${archives},${shared}>")
endfunction()
engine_static_or_shared(engine_freetype Freetype::Freetype freetype png16 brotlidec brotlicommon z)
engine_static_or_shared(engine_icu_uc PkgConfig::ICU_UC icuuc icudata)
engine_static_or_shared(engine_sodium PkgConfig::SODIUM sodium)

# `engine_static_runtime` puts the C++ runtime and fmt inside a program (the game's): its start
# then maps and relocates neither libstdc++.so, with its five thousand relocations, nor libfmt.so,
# and it depends on no C++ library at run time. The outside libraries it still loads (libpng, libspng, SDL
# or epoxy, each on first call) are C libraries. Sanitizer builds keep the shared runtime, whose
# allocator the sanitizers replace.
add_library(engine_fmt_objects OBJECT ${PROJECT_SOURCE_DIR}/cmake/fmt_library.cpp)
target_link_libraries(engine_fmt_objects PRIVATE fmt::fmt)
function(engine_static_runtime target)
    if(ENGINE_SANITIZE OR ENGINE_FUZZ)
        return()
    endif()
    # The object's definitions come before libfmt.so's, which --as-needed then leaves out.
    target_link_libraries(${target} PRIVATE engine_fmt_objects)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
endfunction()
