#pragma once
// A C library opened at its first use instead of linked in: a process that never calls it never
// maps or relocates it. The libraries opened so are ones the program was built against, so one
// that is missing, or lacks a function, is a fault, not an error value.
//
//     void* library = open_library("libspng.so.0", "libspng");
//     auto decode = library_function<decltype(&spng_decode_image)>(library, "spng_decode_image", "libspng");

#include <string_view>

namespace engine_core {

// Opens `file` (a soname) for the process's life; "{name} cannot be loaded: ..." when it cannot.
void* open_library(const char* file, std::string_view name);

// The address of `symbol` in `library`; "{owner} lacks {symbol}" when it has none.
void* library_symbol(void* library, const char* symbol, std::string_view owner);

template <class F>
F library_function(void* library, const char* symbol, std::string_view owner) {
    return reinterpret_cast<F>(library_symbol(library, symbol, owner));
}

// OpenSSL's libcrypto (the pack cipher, the editor's file hashes), opened by its first use: linked
// in, its tables made every start copy and relocate a third of a megabyte, also in the many runs
// that never call it. A process that already holds it (the launcher, for TLS) gets that one.
void* crypto_library();

template <class F>
F crypto_function(const char* symbol) {
    return library_function<F>(crypto_library(), symbol, "OpenSSL's library");
}

}  // namespace engine_core
