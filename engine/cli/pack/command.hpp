#pragma once
// `engine pack`: runs one pack tool and reports it in prose or as one compact JSON object whose
// first key is "tool". A failing tool prints nothing; its error goes back to the entry.

#include <iosfwd>

#include "engine/cli/outcome.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::pack {

engine_core::Result<Outcome> run(const PackCommands& command, bool json, std::ostream& out);

}  // namespace engine_cli::pack
