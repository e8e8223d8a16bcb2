#pragma once
// The JSON form of the player command: how input recordings and plug-in command queues carry
// commands, and the compact form the cheat plug-in writes.

#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/json.hpp"

namespace engine_sim {

// Reads one command at the reader's position inside an enclosing document, consuming exactly
// that value. Errors found while building the command's fields come back without a position;
// the enclosing reader places them (`JsonReader::read_object` does so).
JsonResult<Command> read_command_json(JsonReader& reader);

// One command as a whole byte string: exactly one JSON value, then only blanks.
JsonResult<Command> command_from_json_bytes(std::string_view bytes);

// The canonical compact form: "kind" first, the fields in declaration order. A coordinate that
// is not finite is refused (INVALID_ARGUMENT), since no reader could take it back.
engine_core::Result<void> write_command_json(JsonWriter& writer, const Command& command);
engine_core::Result<std::string> command_to_json(const Command& command);

// The sentence of a record refusal in the JSON form's words ("missing field `y`").
std::string json_message(const CommandError& error);

}  // namespace engine_sim
