#pragma once
// The snapshot recipe: a world state told by how to rebuild it (scenario, rate, seed, the tick
// reached, the input recording) with the checkpoint the rebuilt world must match. `save`
// writes it, `load` reruns it and refuses a recipe that no longer leads back to its world.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cli/runs/run_record.hpp"

namespace engine_cli::snapshot {

using run_record::Checkpoint;
using run_record::Path;
using run_record::Result;

struct Snapshot {
    std::string scenario;
    std::uint32_t tick_rate_hz = 0;
    std::string seed;  // as written; parsed by `load`
    std::uint64_t tick = 0;
    std::optional<std::string> input;
    Checkpoint state;

    static Result<Snapshot> load(const Path& path);
    // Creates missing folders; replaces an existing file only once the new text is complete.
    Result<void> save(const Path& path) const;
    std::optional<Path> input_path(const Path& recipe_path) const;

    bool operator==(const Snapshot&) const = default;
};

// Pretty text ending in one line feed.
std::string to_text(const Snapshot& snapshot);
Result<Snapshot> parse(std::string_view text, const std::string& file);

}  // namespace engine_cli::snapshot
