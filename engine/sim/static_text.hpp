#pragma once
// Text kept by reference for the life of the program: system names and event kinds. It can be
// made only from a string literal (or another array with static storage) at compile time, so a
// stored one can never dangle.

#include <cstddef>
#include <string_view>

namespace engine_sim {

class StaticText {
public:
    template <std::size_t N>
    consteval StaticText(const char (&text)[N]) : data_(text), size_(N - 1) {}

    constexpr std::string_view view() const { return {data_, size_}; }
    constexpr operator std::string_view() const { return view(); }
    constexpr std::size_t size() const { return size_; }

    friend constexpr bool operator==(StaticText a, StaticText b) { return a.view() == b.view(); }
    friend constexpr bool operator==(StaticText a, std::string_view b) { return a.view() == b; }

private:
    const char* data_;
    std::size_t size_;
};

}  // namespace engine_sim
