#pragma once
// A small JSON pull reader and compact writer for the texts whose messages and positions users
// see (commands, input recordings, run records). Repeated keys are kept in written order, every
// error carries its exact sentence and, where known, the line and column where it was found.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/sim/command.hpp"

namespace engine_sim {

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

template <class T>
using JsonResult = std::expected<T, JsonError>;

// Reads one JSON document (or a value inside one) from the front. Blanks are space, tab, line
// feed and carriage return. Strings must be valid UTF-8. Every array or object opened takes one
// unit of the nesting allowance; opening one while it stands at 1 fails.
class JsonReader {
public:
    static constexpr std::uint32_t DEFAULT_ALLOWANCE = 128;

    explicit JsonReader(std::string_view text, std::uint32_t allowance = DEFAULT_ALLOWANCE);

    // Skips blanks; the next byte, or nullopt at the end of the text.
    std::optional<char> peek();
    // Consumes one byte (after `peek` said which).
    void advance() { ++pos_; }
    std::size_t offset() const { return pos_; }

    // The last consumed byte, and the byte about to be read.
    JsonPosition position() const;
    JsonPosition peek_position() const;
    JsonError error(std::string message) const { return {std::move(message), position()}; }
    JsonError peek_error(std::string message) const { return {std::move(message), peek_position()}; }
    // Gives an error without a position the position reached now.
    JsonError locate(JsonError e) const;

    // Any value, read whole into a tree: objects as maps with text keys (repeats kept), arrays
    // as sequences, null as unit, integers as U64 or I64, other numbers as F64.
    JsonResult<TextValue> read_value();
    // A string token (blanks before it skipped); fails with "expected value" etc. otherwise.
    JsonResult<std::string> read_string();
    // The next token as a scalar value: string, number or literal. Callers peek first: an
    // opening bracket or brace is not a scalar.
    JsonResult<TextValue> read_scalar();

    // Objects: `begin_object` consumes the brace (nesting counted). `next_key` gives the next key
    // with its colon consumed, or nullopt once the closing brace is consumed.
    JsonResult<void> begin_object();
    JsonResult<std::optional<std::string>> next_key();
    // Reads a key's string (the quote is next) without its colon; `expect_colon` then reads it.
    JsonResult<std::optional<std::string>> next_key_before_colon();
    JsonResult<void> expect_colon();
    // Arrays: `next_element` says whether an element follows, or consumes the closing bracket.
    JsonResult<void> begin_array();
    JsonResult<bool> next_element();

    // For an error met inside an object, before its closing brace was reached: consumes the
    // closing brace when only blanks stand before it, then positions the error there.
    JsonError fail_in_object(JsonError e);

    // Only blanks may follow the value read.
    JsonResult<void> finish();

    // Walks an object: `on_key(key)` is called with the reader before each value and must read
    // it. An error from it without a position is placed as `fail_in_object` says.
    template <class F>
    JsonResult<void> read_object(F&& on_key) {
        auto open = begin_object();
        if (!open) return open;
        for (;;) {
            auto key = next_key();
            if (!key) return std::unexpected(std::move(key.error()));
            if (!*key) return {};
            JsonResult<void> r = on_key(**key);
            if (!r) return std::unexpected(fail_in_object(std::move(r.error())));
        }
    }

private:
    JsonResult<TextValue> read_number();
    JsonResult<TextValue> read_literal();
    JsonResult<std::string> read_string_token();
    JsonResult<char32_t> read_hex_escape();
    void close_level() { ++allowance_; }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t allowance_;
    // Per open container: whether an element or entry was read yet.
    std::vector<bool> first_;
};

// The number grammar's value: U64, I64 or F64, or the syntax error's message. `text` must be
// exactly one number token; exposed so that writers can check what a reader will make of them.
std::expected<TextValue, std::string> json_number_value(std::string_view text);

// How messages name a value that was found: "integer `5`", "string \"x\"", "map".
std::string describe_value(const TextValue& v);

// Compact JSON: no blanks between tokens. Keys and values are written in the order called.
class JsonWriter {
public:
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

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

}  // namespace engine_sim
