#pragma once
// The reply of every cheat service, `Outcome`, with its compact RON form
// (ok:true,meldung:"...",daten:[]) and the reader offered to those who receive it; and the
// library's one-text error value.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/error.hpp"

namespace cheatbox {

// Displays as its message.
struct CheatError {
    std::string message;
    const std::string& to_string() const { return message; }
    bool operator==(const CheatError&) const = default;
};

struct Outcome {
    bool ok = false;
    std::string meldung;
    std::vector<std::string> daten;

    // Compact RON, no record name; the fixed text (ok:false,meldung:"",daten:[]) should the
    // writer ever refuse.
    std::vector<std::uint8_t> bytes() const;
    bool operator==(const Outcome&) const = default;
};

// "result is not UTF-8", or "result RON unreadable: " and the reader's message.
engine_core::Result<Outcome, CheatError> read_outcome(std::span<const std::uint8_t> bytes);

}  // namespace cheatbox
