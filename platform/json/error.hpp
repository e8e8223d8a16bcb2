#pragma once
// The JSON layer's error value: the exact sentence and, where known, the line and column.

#include <cstdint>
#include <optional>
#include <string>

namespace platform_json {

struct JsonPosition {
    std::uint64_t line = 1;    // from 1
    std::uint64_t column = 0;  // bytes of that line up to and including the byte meant
    bool operator==(const JsonPosition&) const = default;
};

struct JsonError {
    std::string message;
    std::optional<JsonPosition> position;  // absent for errors found after the text was read

    // "{message} at line {} column {}", or the message alone.
    std::string to_text() const;
    bool operator==(const JsonError&) const = default;
};

}  // namespace platform_json
