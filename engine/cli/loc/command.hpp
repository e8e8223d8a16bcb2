#pragma once
// `engine loc`: runs one localisation tool over a localisation folder and reports it in prose or
// as one compact JSON object (keys in byte order). `check` with problems is the outcome that
// found problems, not an error; its prose list goes to `err`.

#include <iosfwd>

#include "engine/cli/outcome.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::loc {

engine_core::Result<Outcome> run(const LocCommands& command, bool json, std::ostream& out, std::ostream& err);

}  // namespace engine_cli::loc
