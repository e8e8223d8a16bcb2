/*
 * Builds the INVALID_ARGUMENT error for a subcommand that needs an absent capability, naming the
 * capability in both message and hint; returning it is up to the caller.
 */
#include "engine/cli/capability.hpp"

#include <string>

namespace engine_cli {

engine_core::EngineError missing_capability(std::string_view word, std::string_view capability) {
    return engine_core::EngineError(engine_core::ErrorCode::INVALID_ARGUMENT,
                                    "the `" + std::string(word) + "` subcommand needs " +
                                        std::string(capability) + ", which this build does not have yet")
        .with_hint("run a build of the engine that includes " + std::string(capability));
}

}  // namespace engine_cli
