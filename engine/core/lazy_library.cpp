/*
 * Opens shared libraries with dlopen and finds their functions with dlsym, turning a failure of
 * either into a fault that names the library.
 */
#include "engine/core/lazy_library.hpp"

#include <dlfcn.h>

#include <string>

#include "engine/core/fault.hpp"

namespace engine_core {

void* open_library(const char* file, std::string_view name) {
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) fault(std::string(name) + " cannot be loaded: " + dlerror());
    return library;
}

void* library_symbol(void* library, const char* symbol, std::string_view owner) {
    void* address = dlsym(library, symbol);
    if (!address) fault(std::string(owner) + " lacks " + symbol);
    return address;
}

void* crypto_library() {
    // A static local is initialised once, even when several threads make the first call together.
    static void* const library = open_library("libcrypto.so.3", "OpenSSL");
    return library;
}

}  // namespace engine_core
