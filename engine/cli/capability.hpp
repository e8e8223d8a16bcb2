#pragma once
// The refusal of a command, or one path of it, that needs a capability this build does not carry
// yet: it fails with INVALID_ARGUMENT, never pretends success.

#include <string_view>

#include "engine/core/error.hpp"

namespace engine_cli {

// "the `{word}` subcommand needs {capability}, which this build does not have yet"
engine_core::EngineError missing_capability(std::string_view word, std::string_view capability);

}  // namespace engine_cli
