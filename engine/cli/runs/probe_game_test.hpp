/*
 * Stands in for a real game: a test sets the public fields, runs a command and then reads what was
 * recorded. `build` has to run before `computer_commands`, which orders for the seats that `build`
 * stored. Player input arrives through `commands` or `commands_3d`, and both pass it to `record`,
 * which logs the call and turns clicks and presses into spawn orders. The scheduled step turns
 * such orders into entities and events, and the world's tick alone decides the outcome.
 */
#pragma once
// A small game for the tests of the headless game commands. Every step spawns one entity per
// "spawn_unit" command and logs a "pulse" event; the computer players spawn every `spawn_every`
// ticks; the match is won by player 1 at tick `win_at`. Its HUD draws the buttons in `buttons`;
// a click on button 7 orders a spawn, a press with the pointer set orders a spawn at the pointer.
// What its command steps received is kept for the tests to look at.

#include <optional>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/overlay.hpp"

namespace engine_cli::test {

using engine_core::PlayerId;
using engine_sim::Command;
using engine_sim::PlayerCommand;

// An all-earth 4 x 3 map.
inline constexpr std::string_view PROBE_MAP =
    "# operation-kalmor kartenformat v1\nbreite 4\nhoehe 3\nspieler 1\nstartwert 0\nstartplaetze 0\nblueten "
    "1\nboden\n0000\n0000\n0000\nkalmor\n0000\n0000\n0000\n";

class ProbeGame final : public engine_app::Game, public engine_app::GamePresentation {
public:
    // Sets both the reported player count and the number of side rows. The computer seats come
    // from the match setup and are not checked against it.
    std::uint32_t players = 2;
    // The default is the largest tick, so a match stays running unless a test lowers it.
    std::uint64_t win_at = UINT64_MAX;
    std::uint64_t spawn_every = 0;  // 0: the computer never orders
    bool has_presentation = true;
    engine_app::ViewMode mode = engine_app::ViewMode::IsoSprites;
    // The answer `pick_pixel_for_cell` gives for whatever cell is asked; empty means that no pixel
    // is found.
    std::optional<std::pair<std::int32_t, std::int32_t>> cell_pixel;
    std::vector<engine_render::Overlay> buttons;
    // Side rows: dropped from the back, or the first two swapped.
    std::size_t rows_missing = 0;
    bool rows_swapped = false;
    bool ignore_pointer = false;  // a press orders nothing (a selection, say)

    // The three `built_` values are overwritten by each `build`, whereas the three lists after
    // them keep growing for the life of the object. A test that builds twice sees the last setup
    // but the input of both runs.
    std::vector<PlayerId> built_computer;
    std::vector<std::uint8_t> built_levels;
    bool built_swapped = false;
    std::vector<engine_input::InputState> inputs_seen;
    std::vector<engine_render::UiFrame> frames_seen;
    std::vector<bool> seen_in_3d;

    std::string_view name() const override { return "Probe"; }
    std::uint32_t player_count() const override { return players; }
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup& setup) override {
        // Copied out of the setup because `computer_commands` needs the seats later and is not
        // handed the setup again.
        built_computer.assign(setup.computer.begin(), setup.computer.end());
        built_levels.assign(setup.computer_levels.begin(), setup.computer_levels.end());
        built_swapped = setup.swap_starts;
        engine_sim::World world(setup.rate, setup.seed);
        world.set_nav(*engine_sim::NavGrid::filled(setup.terrain.width(), setup.terrain.height(), 1));
        return world;
    }
    engine_core::Result<engine_sim::Schedule> schedule() override {
        engine_sim::Schedule s;
        // The step captures nothing and works only on the world, commands and log passed in, so
        // the schedule does not depend on this object staying alive.
        ENGINE_TRY(s.add("probe", [](engine_sim::World& w, std::span<const PlayerCommand> commands,
                                     engine_sim::EventLog& events) {
            // Logged before the loop, so it comes ahead of the spawns of the same step and also
            // appears in a step without commands. Two spawn orders, from players 0 and 1, give
            // "pulse", "spawned" for 0, "spawned" for 1.
            events.push("pulse");
            for (const PlayerCommand& c : commands)
                if (std::holds_alternative<Command::SpawnUnit>(c.command.value)) {
                    // The new entity gets no components, and the order's coordinates are not used.
                    // A test that cares about the position has to look at the command instead.
                    w.ecs.spawn();
                    events.push("spawned", c.player);
                }
        }));
        return s;
    }
    void computer_commands(const engine_sim::World& world, std::vector<PlayerCommand>& out) override {
        // Zero is tested first because a remainder by zero is undefined. Tick 0 counts as a
        // multiple, so a value of 5 orders at ticks 0, 5, 10 and so on.
        if (spawn_every == 0 || world.tick % spawn_every != 0) return;
        for (PlayerId p : built_computer) out.push_back(PlayerCommand{p, Command{Command::SpawnUnit{0, 0}}});
    }
    void commands(const engine_sim::World&, const engine_render::IsoView&,
                  const engine_input::InputState& input, const engine_render::UiFrame& ui, PlayerId local,
                  std::vector<PlayerCommand>& out) override {
        record(input, ui, false, local, out);
    }
    void commands_3d(const engine_sim::World&, const engine_render::ScenePick&,
                     const engine_input::InputState& input, const engine_render::UiFrame& ui, PlayerId local,
                     std::vector<PlayerCommand>& out) override {
        record(input, ui, true, local, out);
    }
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_sim::World& world) override {
        std::vector<engine_app::SideReport> rows;
        // Each row carries its seat number, so a test can still tell which row is which after the
        // swap or the cut below.
        for (std::uint32_t p = 0; p < players; ++p)
            rows.push_back({static_cast<PlayerId>(p), p + 1, {{"ticks", world.tick}, {"seat", p}}});
        // Swapping comes before dropping: with two players and one row missing, the row that
        // remains is seat 1's.
        if (rows_swapped && rows.size() > 1) std::swap(rows[0], rows[1]);
        // The minimum keeps the unsigned subtraction from wrapping: two rows with five missing
        // leave none, not a huge size.
        rows.resize(rows.size() - std::min(rows_missing, rows.size()));
        return rows;
    }
    engine_app::Outcome outcome(const engine_sim::World& world) override {
        // Compares with >= so that the win also holds at ticks after `win_at`; with 0 the match is
        // won from the start.
        if (world.tick >= win_at) return engine_app::outcome::Won{1};
        return engine_app::outcome::Running{};
    }
    // Game and presentation are the same object, so no second lifetime has to be managed. Clearing
    // `has_presentation` makes it look like a game that cannot be drawn.
    engine_app::GamePresentation* as_presentation() override { return has_presentation ? this : nullptr; }
    engine_app::ViewMode view_mode() const override { return mode; }
    std::optional<std::pair<std::int32_t, std::int32_t>> pick_pixel_for_cell(
        const engine_sim::World&, std::pair<std::uint32_t, std::uint32_t>,
        std::pair<std::uint32_t, std::uint32_t>) override {
        return cell_pixel;
    }

    std::string_view default_map_text() const override { return PROBE_MAP; }
    std::string_view default_map_name() const override { return "probe-4x3"; }
    engine_core::Result<engine_scene::TerrainViewSpec> default_view() override {
        return engine_scene::TerrainViewSpec{};
    }
    engine_core::Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid&) override {
        // Fails on every call, so a path that needs sprites ends in this error.
        return engine_core::fail(engine_core::ErrorCode::INVALID_ARGUMENT, "no sheet");
    }
    void sprites(const engine_sim::World&, const engine_render::IsoView&, std::uint8_t,
                 std::vector<engine_render::SpriteQuad>&) override {}
    void overlay(const engine_sim::World&, const engine_render::Screen&,
                 std::vector<engine_render::Overlay>& out) override {
        // Appends, leaving overlays that are already in the list in place.
        out.insert(out.end(), buttons.begin(), buttons.end());
    }

private:
    void record(const engine_input::InputState& input, const engine_render::UiFrame& ui, bool in_3d,
                PlayerId local, std::vector<PlayerCommand>& out) {
        // All three lists grow together and before any order is decided, so equal indexes describe
        // the same call, including calls that order nothing.
        inputs_seen.push_back(input);
        frames_seen.push_back(ui);
        seen_in_3d.push_back(in_3d);
        // The two checks are independent: a click on button 7 with a mouse button down gives two
        // orders, first the one at (1, 1), then the one at the pointer. A pointer at (120, 45)
        // orders a spawn at exactly those numbers, with no conversion from pixels to cells.
        if (ui.clicked_button == 7u) out.push_back(PlayerCommand{local, Command{Command::SpawnUnit{1, 1}}});
        // Looks only at whether a button is down, so every call made while it stays down orders
        // again.
        if (!input.buttons_down.empty() && !ignore_pointer)
            out.push_back(
                PlayerCommand{local, Command{Command::SpawnUnit{static_cast<float>(input.pointer.first),
                                                                static_cast<float>(input.pointer.second)}}});
    }
};

}  // namespace engine_cli::test
