#pragma once
// `engine studio`: the native editor. This build has none, so the command says so and fails.

#include <cstdint>
#include <optional>

#include "engine/cli/subcommand.hpp"

namespace engine_cli {

struct Studio {
    std::optional<Path> shot;
    Path project = ".";
    std::uint32_t width = 1440;
    std::uint32_t height = 940;
    bool operator==(const Studio&) const = default;
};

engine_core::EngineError studio_error();

fields::Sub<Studio> definition(Of<Studio>);
Result<Outcome> run(const Studio& options, Context& context);

}  // namespace engine_cli
