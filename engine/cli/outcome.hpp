#pragma once
// What a subcommand's handler returns when it ran: Success, or Problems it has reported itself.
// Failures are EngineErrors instead, which only the entry prints. Its own header, so that the
// handlers need not include the dispatch that calls them.

#include <cstdint>

#include "engine/core/error.hpp"

namespace engine_cli {

enum class Outcome : std::uint8_t { Success, Problems };

// A handler's verdict as its outcome: true passed, false found problems it reported.
engine_core::Result<Outcome> outcome_of(engine_core::Result<bool> passed);

}  // namespace engine_cli
