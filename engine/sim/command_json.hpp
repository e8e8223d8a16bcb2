#pragma once
// The JSON form of the player command: how input recordings and plug-in command queues carry
// commands, and the compact form the cheat plug-in writes.

#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/sim/command.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace engine_sim {

using platform_json::JsonError;
using platform_json::JsonReader;
using platform_json::JsonWriter;

// Reads one command at the reader's position inside an enclosing document, consuming exactly
// that value. Errors found while building the command's fields come back without a position;
// the enclosing reader places them (`JsonReader::read_object` does so).
engine_core::Result<Command, JsonError> read_command_json(JsonReader& reader);

// One command as a whole byte string: exactly one JSON value, then only blanks.
engine_core::Result<Command, JsonError> command_from_json_bytes(std::string_view bytes);

// Whether the command can be written: every coordinate finite, else INVALID_ARGUMENT naming it.
engine_core::Result<void> check_command_json(const Command& command);

// The canonical compact form: "kind" first, the fields in declaration order. A coordinate that
// is not finite is refused (INVALID_ARGUMENT), since no reader could take it back.
engine_core::Result<void> write_command_json(JsonWriter& writer, const Command& command);
engine_core::Result<std::string> command_to_json(const Command& command);

// The sentence of a record refusal in the JSON form's words ("missing field `y`").
std::string json_message(const CommandError& error);

}  // namespace engine_sim
