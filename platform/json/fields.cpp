/*
 * Reads one JSON record, written as an array or as an object, and hands each value to a callback
 * by its field's index. `read_record` picks the form from the first byte; both forms share the one
 * reader and take their error positions from it, so an error is built before anything further is
 * read.
 */
#include "platform/json/fields.hpp"

#include <fmt/format.h>

#include "engine/core/text.hpp"

namespace platform_json {
namespace {

std::string expected_keys(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", keys[i]);
    }
    return out;
}

std::string field_name(const RecordSpec& spec, std::string_view name) {
    if (spec.options.quote_field_names) return engine_core::quoted(name);
    return fmt::format("`{}`", name);
}

// Fields go by position and all must be there, whatever `required` says. With three fields and two
// elements the error reads "invalid length 2, expected struct … with 3 elements". The callback
// must consume exactly one value.
Result<void, JsonError> read_array_form(JsonReader& reader, const RecordSpec& spec,
                                        const FieldReader& field) {
    const std::size_t n = spec.fields.size();
    ENGINE_TRY(reader.begin_array());
    for (std::size_t i = 0; i < n; ++i) {
        if (!ENGINE_TRY(reader.next_element()))
            return std::unexpected(reader.error(
                fmt::format("invalid length {}, expected struct {} with {} elements", i, spec.name, n)));
        if (auto r = field(reader, i); !r) return std::unexpected(reader.locate(std::move(r.error())));
    }
    if (ENGINE_TRY(reader.next_element())) return std::unexpected(reader.peek_error("trailing characters"));
    return {};
}

// Takes the fields in any order. `spec.required` must be as long as `spec.fields`, as both are
// read with the same index.
Result<void, JsonError> read_object_form(JsonReader& reader, const RecordSpec& spec,
                                         const FieldReader& field) {
    const std::size_t n = spec.fields.size();
    std::vector<bool> seen(n, false);
    ENGINE_TRY(reader.begin_object());
    // Keys are judged before their colon is read, so that a refusal points at the key itself.
    while (std::optional<std::string> key = ENGINE_TRY(reader.next_key_before_colon())) {
        std::size_t index = 0;
        while (index < n && spec.fields[index] != *key) ++index;
        // The value is still read, to reach the next key. Skipped keys are not recorded, so a
        // repeated one is no duplicate.
        if (index == n && spec.options.skip_unknown_fields) {
            ENGINE_TRY(reader.expect_colon());
            if (auto skipped = reader.read_value(); !skipped)
                return std::unexpected(reader.fail_in_object(std::move(skipped.error())));
            continue;
        }
        if (index == n)
            return std::unexpected(reader.error(fmt::format(
                "unknown field {}, expected one of {}", field_name(spec, *key), expected_keys(spec.fields))));
        // Refused before the value is read, so the callback runs at most once per field.
        if (seen[index])
            return std::unexpected(reader.error(fmt::format("duplicate field {}", field_name(spec, *key))));
        seen[index] = true;
        ENGINE_TRY(reader.expect_colon());
        if (auto r = field(reader, index); !r)
            return std::unexpected(reader.fail_in_object(std::move(r.error())));
    }
    // Reports the first gap in the order of the spec. For an absent optional field the callback is
    // never called, so any default must be in place beforehand.
    for (std::size_t i = 0; i < n; ++i)
        if (!seen[i] && spec.required[i])
            return std::unexpected(
                reader.error(fmt::format("missing field {}", field_name(spec, spec.fields[i]))));
    return {};
}

}  // namespace

JsonError invalid_type(const JsonReader& reader, const TextValue& found, std::string_view expected) {
    return reader.error(fmt::format("invalid type: {}, expected {}", describe_value(found), expected));
}

// Consumes the offending value in order to describe it. If that value is itself malformed, its own
// error is returned instead.
JsonError wrong_type(JsonReader& reader, std::string_view expected) {
    auto v = reader.read_value();
    if (!v) return std::move(v.error());
    return invalid_type(reader, *v, expected);
}

// Only arrays and objects are refused here; the end of the input is left to `read_scalar`.
Result<TextValue, JsonError> read_scalar_for(JsonReader& reader, std::string_view expected) {
    const auto b = reader.peek();
    if (b == '[' || b == '{') return std::unexpected(wrong_type(reader, expected));
    return reader.read_scalar();
}

Result<void, JsonError> read_record(JsonReader& reader, const RecordSpec& spec, const FieldReader& field) {
    const auto b = reader.peek();
    if (b == '[') return read_array_form(reader, spec, field);
    if (b == '{') return read_object_form(reader, spec, field);
    // An empty `b` equals neither bracket, so the end of the input gets this far.
    if (!b) return std::unexpected(reader.peek_error("EOF while parsing a value"));
    return std::unexpected(wrong_type(reader, "struct " + spec.name));
}

}  // namespace platform_json
