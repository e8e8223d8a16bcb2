#pragma once
// The `engine` command line as data: `Cli::definition()` builds it (records.hpp declares the
// building and reading steps); `parse_cli` runs the parser over it and reads the records.
//
// A handler never sees the parse result, only its record:
//     auto cli = parse_cli(args);                        // or Cli::from_matches(parse(...))
//     if (const auto* shot = std::get_if<Shot>(&cli->command->value)) use(shot->out, cli->json);
// Defaults are already applied, optional fields are absent exactly when their option was not
// given, and `External` holds a plug-in word with its raw arguments.

#include <span>
#include <string>

#include "engine/cli/records.hpp"

namespace engine_cli {

// The arguments after the program name. A help request comes back as a UsageError whose
// exit_status() is 0 and whose text goes to standard output; every refusal has status 2.
Result<Cli, UsageError> parse_cli(std::span<const std::string> args);

}  // namespace engine_cli
