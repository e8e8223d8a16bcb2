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

}  // namespace engine_core
