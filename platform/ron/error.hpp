#pragma once
// Positions, spans and the one error value of the RON reader.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace platform_ron {

// Line and column, both counted from 1; the column counts characters, not bytes.
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
    bool operator==(const Position&) const = default;
};

// Where an error was found: `start` is where the reader last began skipping whitespace and
// comments (or the token after it when there was none), `end` where the reader stood.
struct Span {
    Position start;
    Position end;
    bool operator==(const Span&) const = default;
};

// "L:C" when both ends agree, else "L:C-L:C".
std::string to_string(const Span& span);

// The kinds that callers may re-word or complete; all other errors are `Other`.
enum class ErrorKind : std::uint8_t {
    Other,
    MissingField,    // name; outer
    DuplicateField,  // name; outer
    UnknownField,    // name; outer; expected
    UnknownVariant,  // name; outer (the enum); expected
};

// A reader or writer failure. The message is composed from the fields, so that an enclosing
// record can still add its name to a field error (`with_outer`), the way readers of nested
// records report "... in `Record`".
struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::optional<Span> span;  // absent for writer errors
    std::string text;          // the whole message for Other; the field or variant name else
    std::optional<std::string> outer;
    std::vector<std::string> expected;

    // The reader's description, without the position.
    std::string message() const;
    // "L:C: message" or "L:C-L:C: message" (the message alone without a span).
    std::string to_string() const;
    // Sets the enclosing record or enum name of a field or variant error that has none yet.
    Error& with_outer(std::string_view name);
};

using engine_core::Result;

}  // namespace platform_ron
