#pragma once
// Free-form JSON documents as `TextValue` trees: for texts whose shape is not fixed (another
// program's reports, events passed on as they came). Objects are maps with text keys, arrays are
// sequences, null is unit. Records of a fixed shape go through field tables instead.
//
//     TextValue event = json_object({{"kind", TextValue::of_text("editor")}, {"n",
//     TextValue::of_unsigned(2)}}); json_text(event, JsonStyle::Compact, KeyOrder::Sorted);  //
//     {"kind":"editor","n":2} const TextValue* kind = member(event, "kind");

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/json/error.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"

namespace platform_json {

// Keys as the map holds them, or in ascending byte order at every depth with only the last of
// repeated keys kept (what a reader that lets later keys win makes of the object).
enum class KeyOrder : std::uint8_t { AsGiven, Sorted };

// Writes a tree: maps as objects (keys must be text), sequences as arrays, unit and none as
// null, Some and Newtype as their inner value, floats as `JsonWriter::f64` writes them, chars and
// bytes as strings.
void write_tree(JsonWriter& w, const TextValue& value, KeyOrder order = KeyOrder::AsGiven);
std::string json_text(const TextValue& value, JsonStyle style = JsonStyle::Compact,
                      KeyOrder order = KeyOrder::AsGiven);

// One whole document read into a tree (see `JsonReader::read_value`); only blanks may follow.
Result<TextValue, JsonError> parse_tree(std::string_view text,
                                        std::uint32_t allowance = JsonReader::DEFAULT_ALLOWANCE);

// An object of the given members, in the order given.
TextValue json_object(std::initializer_list<std::pair<std::string, TextValue>> members);
// A string, or null for nothing.
TextValue text_or_null(const std::optional<std::string>& text);

bool is_object(const TextValue& v);
bool is_string(const TextValue& v);
bool is_null(const TextValue& v);
// Whether the value is the string `text`.
bool is_text(const TextValue& v, std::string_view text);

// The entries of an object in ascending byte order of their keys, of repeated keys only the last:
// the indexes `KeyOrder::Sorted` writes.
std::vector<std::size_t> sorted_entries(const TextValue& object);

// The value of the last entry named `key` of an object; nullptr for a missing key or a value that
// is no object.
const TextValue* member(const TextValue& object, std::string_view key);
TextValue* member(TextValue& object, std::string_view key);

}  // namespace platform_json
