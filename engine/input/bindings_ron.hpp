#pragma once
// The RON text form of key bindings: an `ActionMap` record of `Binding` records, read by every
// reader of bindings alike and written in the one pretty layout (CR LF).

#include <string>
#include <string_view>

#include "engine/input/action_map.hpp"
#include "platform/ron/error.hpp"

namespace platform_ron {
class Reader;
class Writer;
}  // namespace platform_ron

namespace engine_input {

// Readers of the values, for records that embed them (the settings file's `controls`).
engine_core::Result<Key, platform_ron::Error> read_key(platform_ron::Reader& r);
engine_core::Result<RawInput, platform_ron::Error> read_raw_input(platform_ron::Reader& r);
engine_core::Result<ActionMap, platform_ron::Error> read_action_map(platform_ron::Reader& r);

// A whole binding text: nesting limit 128, no extensions unless the text enables them. The
// bindings come back as written, neither sorted nor deduplicated.
engine_core::Result<ActionMap, platform_ron::Error> parse_action_map(std::string_view text);

// Writers: the map as the current value of `w` (record names on, as the layout wants them).
void write_key(platform_ron::Writer& w, const Key& key);
void write_raw_input(platform_ron::Writer& w, const RawInput& input);
void write_action_map(platform_ron::Writer& w, const ActionMap& map);
// A standalone binding file in the pretty layout with CR LF line ends.
std::string action_map_to_ron(const ActionMap& map);

// The editor's recognition of a binding file: the first line that is neither blank nor a "//"
// comment opens an `ActionMap` record.
bool is_binding_file(std::string_view text);

}  // namespace engine_input
