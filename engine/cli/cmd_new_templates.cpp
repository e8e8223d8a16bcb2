/*
 * Holds the texts of a new game project as constant string views: build file, sources, map, scene,
 * playthrough, shell check and guide. No code here computes anything; the texts carry placeholders
 * and refer to one another by path, name and number. The build file embeds the map that the game
 * source includes, the program links the library built from that source, and the scene repeats the
 * view the game source returns. The playthrough steps that scene, and the shell script drives the
 * built program over both. A renamed file or changed value therefore has to be followed through
 * the other texts.
 */
#include "engine/cli/cmd_new_templates.hpp"

namespace engine_cli::cmd_new::templates {

// In `__NAME___game` the placeholder is followed by `_game`, so the name meinspiel gives the
// library `meinspiel_game`. The float options must stay above add_library, because
// add_compile_options reaches only targets created after it. The build type becomes Release only
// when none was given: `-DCMAKE_BUILD_TYPE=Debug` skips the block, as does a multi-configuration
// generator. FORCE is needed there because project() has already left an empty cache entry. `src`
// is PUBLIC so that main.cpp finds game.hpp through the link, while the generated folder stays
// PRIVATE to the library.
const std::string_view CMAKE_LISTS =
    R"~(# The game __NAME__ on the Talvex engine: the library __NAME___game with the game itself and
# the program __NAME__ over it, the one a player double-clicks and an agent drives.
#
# The engine's build folder is a CMake package, so nothing of the engine is compiled again:
#   cmake -S . -B build -DTalvex_DIR=<the engine's build folder>
#   cmake --build build
cmake_minimum_required(VERSION 3.25)
project(__NAME__ VERSION 0.1.0 LANGUAGES CXX)

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_package(Talvex REQUIRED)
# The engine's floating-point options for every target here, also one that links nothing of the
# engine (a library of the game's own maths): a multiply-add fused or a subnormal flushed there
# parts the game's checksums from its recordings and its peers. They come after CMAKE_CXX_FLAGS
# and take -ffast-math back.
add_compile_options(${TALVEX_FLOAT_OPTIONS})
add_link_options(${TALVEX_FLOAT_LINK_OPTIONS})

# A text that travels inside the program, as generated/NAME.inc; editing it configures anew. The
# include is replaced only when the text changed, so configuring again rebuilds nothing.
function(embed_text source name)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}.inc)
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
    file(WRITE ${out}.new "R\"__text__(${text})__text__\"\n")
    file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The starter map (default_map_text).
embed_text(maps/__NAME__.map default_map)

add_library(__NAME___game STATIC src/game.cpp)
target_include_directories(__NAME___game PUBLIC src PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
# The smallest game draws nothing of its own. engine_cli brings the command line, the window and,
# through engine_app, the simulation, the renderer and the input.
target_link_libraries(__NAME___game PUBLIC talvex::engine_cli)

add_executable(__NAME__ src/main.cpp)
target_link_libraries(__NAME__ PRIVATE __NAME___game)
)~";

// The setup holds, in this order, the starting bindings, then build, apply and gather. The
// skeleton passes an empty ActionMap, and its build ignores the map it receives, so a game that
// wants bindings has to change both places. The argument vector covers argv from its first
// element, so the program name is included: `meinspiel check --scene x.ron` arrives as four
// strings.
const std::string_view MAIN_CPP =
    R"~(// The program a player double-clicks and an agent drives. Without a subcommand it opens a window;
// with one it runs the engine's tool chain for this game. Both go through engine_cli::run_game,
// which loads the settings file beside the program, builds the game with the found or the game's
// default bindings, applies the preferences, runs, and saves changed settings back.
#include <string>
#include <vector>

#include "engine/cli/game_start.hpp"
#include "game.hpp"

int main(int argc, char** argv) {
    // A game with bindings or settings enters its default binding in default_controls, takes the
    // settings in through apply and hands them back through gather. The three live inside main:
    // functions of these names beside it would clash with a game named like one of them.
    const auto build = [](engine_input::ActionMap) { return __NAME__::__TYPE__(); };
    const auto apply = [](__NAME__::__TYPE__&, const engine_cli::Settings&) {};
    const auto gather = [](const __NAME__::__TYPE__&, engine_cli::Settings&) {};
    engine_cli::GameSetup<__NAME__::__TYPE__> setup{engine_input::ActionMap{}, build, apply, gather};
    return engine_cli::run_game(std::move(setup), std::vector<std::string>(argv, argv + argc));
}
)~";

// Each member declared here needs its definition in GAME_CPP with the same signature, so the two
// texts change together. `override` makes the generated project fail to compile when a signature
// no longer fits the engine's base classes, instead of quietly adding an unrelated method. The
// class inherits from both bases publicly, which is what lets as_presentation return `this` as a
// GamePresentation pointer.
const std::string_view GAME_HPP = R"~(#pragma once
// __TYPE__: the smallest game that runs on the engine. It answers the required methods of the
// simulation core and the presentation role GamePresentation, each with the smallest sensible
// answer; menu, audio and 3D are optional roles. Fill in game.cpp: a world in build, systems in
// schedule, commands in commands and computer_commands, drawing in sprites and overlay. Unchanged
// it opens a window onto an empty world and draws the ground.
#include "engine/app/game.hpp"

namespace __NAME__ {

class __TYPE__ final : public engine_app::Game, public engine_app::GamePresentation {
public:
    // The simulation core.
    std::string_view name() const override;
    std::uint32_t player_count() const override;
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup& setup) override;
    engine_core::Result<engine_sim::Schedule> schedule() override;
    void commands(const engine_sim::World& world, const engine_render::IsoView& view,
                  const engine_input::InputState& input, const engine_render::UiFrame& ui,
                  engine_core::PlayerId player, std::vector<engine_sim::PlayerCommand>& out) override;
    void computer_commands(const engine_sim::World& world, std::vector<engine_sim::PlayerCommand>& out) override;
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World& world) override;
    std::vector<engine_app::SideReport> sides(const engine_sim::World& world) override;
    engine_app::Outcome outcome(const engine_sim::World& world) override;
    engine_app::GamePresentation* as_presentation() override;

    // The presentation.
    std::string_view default_map_text() const override;
    std::string_view default_map_name() const override;
    engine_core::Result<engine_scene::TerrainViewSpec> default_view() override;
    engine_core::Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override;
    void sprites(const engine_sim::World& world, const engine_render::IsoView& view, std::uint8_t layer,
                 std::vector<engine_render::SpriteQuad>& out) override;
    void overlay(const engine_sim::World& world, const engine_render::Screen& screen,
                 std::vector<engine_render::Overlay>& out) override;
};

}  // namespace __NAME__
)~";

// DEFAULT_MAP gets its value from an include in the middle of the declaration: embed_text writes
// the map as one raw string literal into default_map.inc, and the semicolon on the next line
// closes the statement. The literal lives as long as the program, so default_map_text can hand out
// a view of it. With player_count at 2, sides reports the ids 0 and 1, and a changed count carries
// over by itself. default_view builds its path from default_map_name, so meinspiel gives
// `maps/meinspiel.map`, the file that CMAKE_LISTS embeds and SCENE names.
const std::string_view GAME_CPP = R"~(#include "game.hpp"

#include "engine/render/2d/tile_atlas.hpp"
#include "engine/sim/schedule.hpp"

namespace __NAME__ {

namespace {

// The starter map, embedded when the project is configured.
constexpr std::string_view DEFAULT_MAP =
#include "default_map.inc"
    ;

}  // namespace

std::string_view __TYPE__::name() const { return "__TYPE__"; }

std::uint32_t __TYPE__::player_count() const { return 2; }

engine_core::Result<engine_sim::World> __TYPE__::build(const engine_app::MatchSetup& setup) {
    // Register components here; setup.terrain is the map, setup.computer the computer players.
    return engine_sim::World(setup.rate, setup.seed);
}

engine_core::Result<engine_sim::Schedule> __TYPE__::schedule() {
    // Systems are added as (name, function) pairs with schedule.add; their fixed order feeds the
    // checksum.
    return engine_sim::Schedule();
}

void __TYPE__::commands(const engine_sim::World&, const engine_render::IsoView&, const engine_input::InputState&,
                        const engine_render::UiFrame&, engine_core::PlayerId, std::vector<engine_sim::PlayerCommand>&) {}

void __TYPE__::computer_commands(const engine_sim::World&, std::vector<engine_sim::PlayerCommand>&) {}

std::vector<platform_json::TextValue> __TYPE__::entity_report(const engine_sim::World&) { return {}; }

std::vector<engine_app::SideReport> __TYPE__::sides(const engine_sim::World&) {
    std::vector<engine_app::SideReport> out;
    for (std::uint32_t p = 0; p < player_count(); ++p)
        out.push_back({static_cast<engine_core::PlayerId>(p), 1, {}});
    return out;
}

// engine_app::outcome::Won and engine_app::outcome::Drawn end the match.
engine_app::Outcome __TYPE__::outcome(const engine_sim::World&) { return engine_app::outcome::Running{}; }

engine_app::GamePresentation* __TYPE__::as_presentation() { return this; }

std::string_view __TYPE__::default_map_text() const { return DEFAULT_MAP; }

std::string_view __TYPE__::default_map_name() const { return "__NAME__"; }

engine_core::Result<engine_scene::TerrainViewSpec> __TYPE__::default_view() {
    engine_scene::TerrainViewSpec view;
    view.terrain = "maps/" + std::string(default_map_name()) + ".map";
    view.tile_size = {64, 32};
    view.center_tile = {0, 0};
    view.size = {960, 540};
    view.layers = {engine_core::TerrainLayer::Ground};
    view.background = {18, 20, 28};
    return view;
}

engine_core::Result<engine_render::SpriteSheet> __TYPE__::sheet(const engine_render::IsoGrid& grid) {
    return engine_render::TileAtlas(grid).into_sheet();
}

void __TYPE__::sprites(const engine_sim::World&, const engine_render::IsoView&, std::uint8_t,
                       std::vector<engine_render::SpriteQuad>&) {}

void __TYPE__::overlay(const engine_sim::World&, const engine_render::Screen&, std::vector<engine_render::Overlay>&) {}

}  // namespace __NAME__
)~";

// The sizes in the head have to fit the rows below: breite 2 and hoehe 1 mean one row of two
// digits under `boden` and again under `kalmor`. The player number 2 agrees with player_count in
// GAME_CPP. The text has no placeholders and starts right behind the opening parenthesis, so the
// format line is the first line without a blank one before it. The same text serves twice, as the
// file the scene names and, embedded, as the game's default map.
const std::string_view MAP = R"~(# operation-kalmor kartenformat v1
breite 2
hoehe 1
spieler 2
startwert 0
startplaetze 0,1
blueten 0
boden
00
kalmor
00
)~";

// Terrain path, tile size, centre tile, picture size, layer and background repeat the values of
// default_view in GAME_CPP; changing one side alone makes headless pictures differ from the
// window. The game entry is the same text that name() returns there. At rate_hz 20 a tick lasts 50
// ms, which is the basis for the tick numbers in SZENARIO and PLAYTHROUGH.
const std::string_view SCENE =
    R"~(// The same map and view as the window, as a file, so that the headless tools (check, shot,
// state, play) can use the game without a window. The map is named relative to this file.
// The scene runs the game's own simulation, so that `play` and the playthroughs in scenario/
// can step it.
Scene(
    format: 1,
    name: "__SCENE__",
    simulation: Some((game: "__TYPE__", seed: 1, rate_hz: 20)),
    view: Some((
        terrain: "maps/__NAME__.map",
        tile_size: (64, 32),
        center_tile: (0, 0),
        size: (960, 540),
        layers: [Ground],
        background: (18, 20, 28),
    )),
)
)~";

// The scene path starts with `../` because this text lies in scenario/, one level below the scene.
// Tick 20 is one second only at the scene's rate: 20 ticks at 20 Hz. With rate_hz set to 40 the
// same checkpoint would stand at half a second, so the two numbers move together.
const std::string_view SZENARIO =
    R"~(// A playthrough of the starter scene: one second of the game with no orders given. Inputs,
// steps and expectations (entities, checksum) grow with the game, and a game with a 3D view can
// draw a checkpoint (render: true); `build/__NAME__ szenario scenario/__NAME__.ron` runs it, and
// so does the editor.
Szenario(
    name: "__SCENE__",
    scene: "../__NAME__.ron",
    checkpoints: [
        Checkpoint(tick: 0),
        Checkpoint(tick: 20),
    ],
)
)~";

// Because of `set -e` the first failing command ends the script, so the closing message appears
// only after all steps have passed. The `cd` makes the relative paths work from any calling
// directory. `${TALVEX_DIR:+...}` yields no argument when the variable is unset or empty, which
// also keeps `set -u` quiet; with /opt/talvex it yields `-DTalvex_DIR=/opt/talvex` as one
// argument. Only standard output is discarded, so errors stay visible. The custom raw string
// delimiter is needed here: the `)"` after `$0"` would end a plain raw string early.
const std::string_view PLAYTHROUGH = R"~(#!/usr/bin/env bash
# The game's headless self-check: builds the program and drives it through the engine's tool
# chain without a window, as an agent would. It passes once the game compiles and its scene and
# map are valid. TALVEX_DIR names the engine's build folder when CMake cannot find it itself.
set -euo pipefail
cd "$(dirname "$0")"

cmake -S . -B build ${TALVEX_DIR:+-DTalvex_DIR="$TALVEX_DIR"} > /dev/null
cmake --build build > /dev/null

# Step 1: the scene and its map must be valid.
./build/__NAME__ check --scene __NAME__.ron

# Step 2: the game's simulation runs headless, and the playthrough over it passes.
./build/__NAME__ play --scene __NAME__.ron --ticks 20 > /dev/null
./build/__NAME__ szenario scenario/__NAME__.ron --out build/szenario > /dev/null

# Step 3: render an image headless (needs a graphics adapter).
./build/__NAME__ shot --scene __NAME__.ron --out /tmp/__NAME__-playthrough.png

echo "Playthrough ok: scene valid, one image rendered."
)~";

// The paths and commands repeat those used by the other texts, so a moved file or renamed option
// has to be changed here too. The first command names the engine's folder, and CMake keeps it in
// the cache of `build`; playthrough.sh uses the same folder and can then run without TALVEX_DIR.
const std::string_view GUIDE = R"~(# __NAME__

A game on the Talvex engine, generated by `engine new`: the smallest runnable skeleton with the
required methods of the game contract and `GamePresentation`. Fill in `src/game.cpp`.

## Where things live (relative to this directory)

- `src/game.hpp`, `src/game.cpp`: the game
- `src/main.cpp`: the program
- `maps/__NAME__.map`: the starter map in canonical text form
- `__NAME__.ron`: the starter scene
- `scenario/__NAME__.ron`: a playthrough of the scene
- `playthrough.sh`: the headless self-check

## Build, run, check

- `cmake -S . -B build -DTalvex_DIR=<the engine's build folder>`
- `cmake --build build`
- `./playthrough.sh`
- `build/__NAME__ check --scene __NAME__.ron`
- `build/__NAME__ szenario scenario/__NAME__.ron`
- `build/__NAME__ shot --scene __NAME__.ron --out image.png`

## Charter

The engine's house rules are in its `docs/ARCHITECTURE.md`.
)~";

}  // namespace engine_cli::cmd_new::templates
