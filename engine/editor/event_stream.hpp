#pragma once
// The assistant's event stream: one JSON object a line, written compactly with the keys of every
// object in byte order, each line written whole and flushed at once so that the page sees every
// step while a turn runs. One stream has one writer, the thread of its turn.
//
//     emit(out, platform_json::json_object({{"event", TextValue::of_text("error")},
//                                           {"message", TextValue::of_text("the prompt is empty")}}));
//
// Also the two text shortenings the assistant shows texts with.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/error.hpp"
#include "platform/json/value.hpp"

namespace engine_editor::claude {

// No blanks, keys in ascending byte order at every depth (of repeated keys the last), non-ASCII as
// UTF-8 (invalid sequences become U+FFFD), the solidus unescaped, floats as
// `platform_json::JsonWriter::f64` writes them.
std::string compact_json(const platform_json::TextValue& value);
// The same rules, one member a line, two spaces a level, ": " after keys, {} and [] when empty.
std::string pretty_json(const platform_json::TextValue& value);

// Writes the value's compact form and a line feed to the file descriptor with one write, retried
// until every byte is out. A failure (the page went away) is returned; callers go on.
engine_core::Result<void, std::error_code> emit(int out, const platform_json::TextValue& value);

// The text when it is at most `limit` bytes; else "…" and the end of the text, at most `limit`
// bytes of it, begun on a character boundary.
std::string truncate(std::string_view text, std::size_t limit);
// The text when it holds at most `count` characters; else its last `count` characters.
std::string tail(std::string_view text, std::size_t count);

}  // namespace engine_editor::claude
