#pragma once
// What a subcommand's handler returns when it ran: Success, or Problems it has reported itself.
// Failures are EngineErrors instead, which only the entry prints. Its own header, so that the
// handlers need not include the dispatch that calls them.

#include <cstdint>

namespace engine_cli {

enum class Outcome : std::uint8_t { Success, Problems };

}  // namespace engine_cli
