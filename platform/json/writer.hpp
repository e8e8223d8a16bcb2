#pragma once
// The one JSON writer: compact (no blanks between tokens) or pretty (two spaces per level, each
// member and element on its own line, ": " after keys, empty containers as {} and []).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace platform_json {

enum class JsonStyle : std::uint8_t { Compact, Pretty };

// Keys and values are written in the order called; the caller pairs every begin with its end.
class JsonWriter {
public:
    explicit JsonWriter(JsonStyle style = JsonStyle::Compact) : style_(style) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void unsigned_number(std::uint64_t v);
    void signed_number(std::int64_t v);
    void boolean(bool v);
    void null();
    // The shortest decimal that this system's reader gives back as the same 32-bit float.
    // A float that is not finite cannot be read back, so it is refused.
    engine_core::Result<void> f32(float v);
    // The shortest decimal that gives the float back (std::to_chars), or null for a float that is
    // not finite: the form of reports that are only read by people and tools.
    void f32_or_null(float v);
    // The shortest decimal that gives the double back (of two equally near, the upper), in the
    // form of general document writers:
    // an integral value keeps ".0", one below 1e-4 or from 1e15 on is written "1e-05", "1e+15";
    // null for a double that is not finite.
    void f64(double v);
    // A number the caller has already written out as JSON digits (its own float form).
    void number_text(std::string_view digits);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void close(char bracket);
    void newline();

    JsonStyle style_;
    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

}  // namespace platform_json
