#pragma once
// The positioned pull reader for JSON texts whose messages and positions users see (commands,
// input recordings, run files). Repeated keys are kept in written order, every error carries its
// exact sentence and, where known, the line and column where it was found.
//
//     JsonReader reader(text);
//     ENGINE_TRY(reader.read_object([&](const std::string& key) -> Result<void, JsonError> {
//         ... read the value of `key` ...
//     }));
//     ENGINE_TRY(reader.finish());  // only blanks may follow
//
// Records are best read through a field table (`platform/json/fields.hpp`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/json/error.hpp"
#include "platform/json/value.hpp"

namespace platform_json {

using engine_core::Result;

// Reads one JSON document (or a value inside one) from the front. Blanks are space, tab, line
// feed and carriage return. Strings must be valid UTF-8. Every array or object opened takes one
// unit of the nesting allowance; opening one while it stands at 1 fails. A larger allowance than
// MAX_ALLOWANCE is taken as MAX_ALLOWANCE: the tree reader and its callers recurse once per level,
// and 256 open levels, as many as the RON reader ever allows, fit any thread's stack.
class JsonReader {
public:
    static constexpr std::uint32_t DEFAULT_ALLOWANCE = 128;
    static constexpr std::uint32_t MAX_ALLOWANCE = 257;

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
    Result<TextValue, JsonError> read_value();
    // A string token (blanks before it skipped); fails with "expected value" etc. otherwise.
    Result<std::string, JsonError> read_string();
    // The next token as a scalar value: string, number or literal. Callers peek first: an
    // opening bracket or brace is not a scalar.
    Result<TextValue, JsonError> read_scalar();

    // Objects: `begin_object` consumes the brace (nesting counted). `next_key` gives the next key
    // with its colon consumed, or nullopt once the closing brace is consumed.
    Result<void, JsonError> begin_object();
    Result<std::optional<std::string>, JsonError> next_key();
    // Reads a key's string (the quote is next) without its colon; `expect_colon` then reads it.
    Result<std::optional<std::string>, JsonError> next_key_before_colon();
    Result<void, JsonError> expect_colon();
    // Arrays: `next_element` says whether an element follows, or consumes the closing bracket.
    Result<void, JsonError> begin_array();
    Result<bool, JsonError> next_element();

    // For an error met inside an object, before its closing brace was reached: consumes the
    // closing brace when only blanks stand before it, then positions the error there.
    JsonError fail_in_object(JsonError e);

    // Only blanks may follow the value read.
    Result<void, JsonError> finish();

    // Walks an object: `on_key(key)` is called with the reader before each value and must read
    // it. An error from it without a position is placed as `fail_in_object` says.
    template <class F>
    Result<void, JsonError> read_object(F&& on_key) {
        ENGINE_TRY(begin_object());
        for (;;) {
            std::optional<std::string> key = ENGINE_TRY(next_key());
            if (!key) return {};
            Result<void, JsonError> r = on_key(*key);
            if (!r) return std::unexpected(fail_in_object(std::move(r.error())));
        }
    }

private:
    Result<TextValue, JsonError> read_number();
    Result<TextValue, JsonError> read_literal();
    Result<std::string, JsonError> read_string_token();
    Result<char32_t, JsonError> read_hex_escape();
    void close_level() { ++allowance_; }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t allowance_;
    // Per open container: whether an element or entry was read yet.
    std::vector<bool> first_;
};

// The number grammar's value: U64, I64 or F64, or the syntax error without a position. `text`
// must be exactly one number token; exposed so that writers can check what a reader will make of them.
Result<TextValue, JsonError> json_number_value(std::string_view text);

}  // namespace platform_json
