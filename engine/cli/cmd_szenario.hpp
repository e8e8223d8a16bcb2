#pragma once
// `szenario`: a playthrough script played on the carried game, headless and deterministic. It
// loads the scene the script names, starts the game on the scene's terrain with the scene's seed
// and rate, feeds the script's inputs by tick and then either advances to each checkpoint or does
// the script's steps (advance, one command, a HUD click, a map pick), comparing the world with the
// expectations after each. One report at the end; the result tells whether every expectation held.
//
//     auto green = cmd_szenario::run({&game, "scenario/kurz.ron", std::nullopt, true}, std::cout);
//
// Frames are drawn by the offscreen 3D renderer, which this build does not carry yet: a rendered
// checkpoint or step of a 3D game reports no frame, one of a 2D game is refused.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/runs/playthrough.hpp"
#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli {

struct Szenario {
    Path file;
    std::optional<Path> out;
    std::optional<Path> project;
    bool operator==(const Szenario&) const = default;
};

fields::Sub<Szenario> definition(Of<Szenario>);
Result<Outcome> run(const Szenario& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_szenario {

using engine_core::PlayerId;
using run_record::Path;
using run_record::Result;

struct ExpectResult {
    bool ok = true;
    std::vector<std::string> why;  // the entity text first
    bool operator==(const ExpectResult&) const = default;
};

ExpectResult check_expect(const playthrough::Expect& expect, std::uint32_t entities,
                          std::string_view checksum);

// A click at the centre of the first hit region or button of the HUD with that id, handed to the
// game's 2D command step with an empty input state.
Result<std::vector<engine_sim::PlayerCommand>> click_commands(engine_app::Game& game,
                                                              const engine_sim::World& world,
                                                              const engine_render::IsoView& view,
                                                              std::uint32_t width, std::uint32_t height,
                                                              std::uint32_t widget, PlayerId player);

// A left press with the pointer on the cell's pixel, handed to the game's command step of its view.
Result<std::vector<engine_sim::PlayerCommand>> pick_commands(
    engine_app::Game& game, const engine_sim::World& world, const engine_render::IsoView& view,
    std::uint32_t width, std::uint32_t height, std::uint32_t cell_x, std::uint32_t cell_y, PlayerId player);

// Plays the script and prints its one report on `out`; true when every expectation held.
Result<bool> run(const Szenario& args, engine_app::Game& game, bool json, std::ostream& out);

}  // namespace engine_cli::cmd_szenario
