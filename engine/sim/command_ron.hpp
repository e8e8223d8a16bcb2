#pragma once
// The RON form of the player command, as playthrough scripts name commands in the `command`
// field of their records. The command is read in its three shapes (named fields, braces map,
// list or tuple) through the project's RON reader; missing and duplicate field errors end with
// the enclosing record's name, which the caller hands in (" in `InputStep`").

#include <string_view>

#include "engine/core/error.hpp"
#include "engine/sim/command.hpp"
#include "platform/ron/reader.hpp"

namespace engine_sim {

// Reads one command where its value starts (after the field's colon and the whitespace after
// it), consuming the command and nothing after it. `record` is the nearest enclosing named
// record of the document, for the endings of field errors.
engine_core::Result<Command, platform_ron::Error> read_command_ron(platform_ron::Reader& reader, std::string_view record);

// Reads a field that holds a command right after the field's name: the colon, the command and
// one following comma if there is one.
engine_core::Result<Command, platform_ron::Error> read_command_field(platform_ron::Reader& reader, std::string_view record);

// A record refusal in the RON form's words, spanning the reader's current place.
platform_ron::Error ron_error(const platform_ron::Lexer& lexer, const CommandError& error, std::string_view record);

// How a playthrough script's RON failure reaches the user: INVALID_ARGUMENT with
// "{path} is not valid Szenario RON: {position}: {message}".
engine_core::EngineError szenario_ron_error(std::string_view script_path, const platform_ron::Error& error);

}  // namespace engine_sim
