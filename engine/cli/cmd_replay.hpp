#pragma once
// `replay`: recomputes a recorded run from its record's own scenario, seed, rate and input and
// compares the world with every checkpoint as the run passes it; the first difference names
// its step and both values.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli {

struct Replay {
    Path record;
    std::optional<std::string> scenario;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    std::optional<std::size_t> require_distinct;
    bool operator==(const Replay&) const = default;
};

fields::Sub<Replay> definition(Of<Replay>);
Result<Outcome> run(const Replay& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_replay {

using run_record::Checkpoint;
using run_record::Path;
using run_record::Result;

// The parsed `replay` options; `json` reports as one JSON object.
Result<bool> run(const Replay& args, bool json, std::ostream& out);

// Compares the checkpoint at `next` when it stands at `tick`, and then moves `next` on.
Result<void> compare(std::span<const Checkpoint> checkpoints, std::size_t& next, std::uint64_t tick,
                     const engine_sim::World& world);

engine_core::EngineError broken_record(const Path& record, std::string_view detail);
engine_core::EngineError invalid_override(std::string_view name, std::string message);
engine_core::EngineError mismatch(std::string message);

}  // namespace engine_cli::cmd_replay
