#include "engine/core/lazy_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using engine_core::library_function;
using engine_core::open_library;

TEST(LazyLibrary, FindsAFunctionOfAnOpenedLibrary) {
    void* c = open_library("libc.so.6", "the C library");
    const auto length = library_function<decltype(&std::strlen)>(c, "strlen", "the C library");
    EXPECT_EQ(length("kalmor"), 6u);
}

// A library the program was built against that is missing, or lacks a function, stops the
// program with a text that names both.
TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionIsAFaultThatNamesIt) {
    EXPECT_DEATH(open_library("libkeine-solche.so.9", "libkeine"),
                 "libkeine cannot be loaded: .*libkeine-solche");
    EXPECT_DEATH(library_function<void (*)()>(open_library("libc.so.6", "libc"), "keine_funktion", "libc"),
                 "libc lacks keine_funktion");
}

}  // namespace
