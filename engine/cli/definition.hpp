#pragma once
// The `engine` command line as data: `Cli::definition()` builds it (records.hpp declares the
// building and reading steps); `parse_cli` runs the parser over it and reads the records.

#include <span>
#include <string>

#include "engine/cli/records.hpp"

namespace engine_cli {

// The arguments after the program name. A help request comes back as a UsageError whose
// exit_status() is 0; every refusal has status 2.
UsageResult<Cli> parse_cli(std::span<const std::string> args);

}  // namespace engine_cli
