// The frame loop of the game window: everything between two redraws, in a fixed order.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/app/shell_state.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/tween.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/sim/command_json.hpp"
#include "engine/sim/schedule.hpp"

namespace engine_app::shell {

namespace ev = engine_input::event;

namespace {

void apply_gamepad(engine_input::InputState& input, const std::vector<GamepadEntry>& entries) {
    for (const GamepadEntry& g : entries) {
        if (g.kind == 0 && g.index < 12)
            input.apply(ev::GamepadButton{static_cast<engine_input::GamepadButton>(g.index), g.pressed});
        else if (g.kind == 1 && g.index < 6)
            input.apply(ev::GamepadAxis{static_cast<engine_input::GamepadAxis>(g.index), g.value});
    }
}

}  // namespace

engine_render::IsoView Shell::frame_view() const {
    auto [w, h] = live ? std::pair{live->target->configuration().width, live->target->configuration().height}
                       : camera.view_size();
    return camera.view(w, h);
}

void Shell::menu_frame(const engine_render::IsoView&) {
    snapshots_valid = false;
    UiFrame ui = resolve_ui(input.events, input.pointer.first, input.pointer.second, hud.hits, {});
    resolve_widgets(input.events, input.pointer.first, input.pointer.second, hud.overlay, hud.widgets, ui);
    hud.hovered = ui.hovered;
    GameMenu* menu = game.as_menu();
    const bool start = menu != nullptr && menu->menu_start(input, ui);
    const WindowPrefs prefs = game.window_prefs();
    apply_window_toggles(prefs);
    if (prefs.computer_level) computer_level = prefs.computer_level;
    input.events.clear();
    if (!start) return;
    std::vector<std::uint8_t> levels;
    if (computer_level) levels.assign(computer.size(), *computer_level);
    auto built = game.build(MatchSetup{*terrain, computer, levels, seed, tick_rate, 0});
    if (!built) {
        set_fatal(std::move(built.error()));
        return;
    }
    world.emplace(std::move(*built));
    // The title menu's frames drew the empty default scene; the match opens on its own camera.
    camera3d.reset();
    drag = ViewportDrag{};
}

void Shell::scene_switch(const SceneSwitch& s) {
    auto parsed = engine_assets::Terrain::parse_text(s.map_text, s.map_name);
    if (!parsed) return set_fatal(std::move(parsed.error()));
    auto built = game.build(MatchSetup{*parsed, computer, {}, s.seed, tick_rate, 0});
    if (!built) return set_fatal(std::move(built.error()));
    const auto [tw, th] = std::pair{s.view.tile_size[0], s.view.tile_size[1]};
    engine_render::IsoGrid grid = engine_render::IsoGrid::with_kind(s.view.grid_kind, tw, th);
    grid.tall_cells = game.tall_cells(s.view.grid_kind, tw, th);
    layers = s.view.layers;
    sprite_layer = engine_render::sprite_layer_above(layers);
    background = s.view.background;
    camera.start(grid, {std::max(s.view.size[0], 1u), std::max(s.view.size[1], 1u)},
                 {s.view.center_tile[0], s.view.center_tile[1]}, {parsed->width(), parsed->height()}, s.seed);
    GamePresentation* presentation = game.as_presentation();
    if (presentation == nullptr) engine_core::fault("a game opened in a window implements GamePresentation");
    auto sheet = presentation->sheet(grid);
    if (!sheet) return set_fatal(std::move(sheet.error()));
    sheets.front() = std::move(*sheet);
    auto extra = game.extra_sheets(grid);
    if (!extra) return set_fatal(std::move(extra.error()));
    sheets.resize(1);
    for (auto& x : *extra) sheets.push_back(std::move(x));

    seed = s.seed;
    events = engine_sim::EventLog{};
    events_sounded = 0;
    outcome = outcome::Running{};
    local_commands.clear();
    owned_terrain.emplace(std::move(*parsed));
    terrain = &*owned_terrain;
    world.emplace(std::move(*built));
    ++scene_generation;
    snapshots_valid = false;
    rebuild_world_renderers();
}

void Shell::about_to_wait() {
    if (plugins != nullptr) apply_gamepad(input, plugins->poll_gamepad_input());
    if (!live) return;
    const engine_render::IsoView view = frame_view();

    const std::uint32_t n = loop.clock.steps_due();

    if (!world) {
        menu_frame(view);
    } else {
        const bool undecided = !is_decided(outcome);
        // A decided match still hands the game its input, so that its screens (the pause menu
        // and the way out) answer; the commands it makes then are dropped, never stepped.
        UiFrame ui =
            resolve_ui(input.events, input.pointer.first, input.pointer.second, hud.hits, hud.actions);
        resolve_widgets(input.events, input.pointer.first, input.pointer.second, hud.overlay, hud.widgets,
                        ui);
        hud.hovered = ui.hovered;
        if (game.view_mode() == ViewMode::Scene3D) {
            const auto [map_width, map_height] = camera.map_size();
            const engine_render::ScenePick pick{
                camera_3d_for_commands(), view.size.first, view.size.second, map_width, map_height, 0.0f};
            game.commands_3d(*world, pick, input, ui, local_player, local_commands);
        } else {
            game.commands(*world, view, input, ui, local_player, local_commands);
        }
        if (!undecided) local_commands.clear();
        if (undecided && ui.action) {
            const std::string& argument = ui.action->second;
            dispatch_ui_action(
                ui.action->first,
                std::span(reinterpret_cast<const std::uint8_t*>(argument.data()), argument.size()));
        }
        if (std::any_of(input.events.begin(), input.events.end(),
                        [](const auto& e) { return std::holds_alternative<ev::PointerMoved>(e); }))
            pointer_moved = true;

        const WindowPrefs prefs = game.window_prefs();
        apply_window_toggles(prefs);
        if (prefs.quit) quit = true;
        if (live && live->audio) {
            live->audio->set_master(prefs.master_volume);
            live->audio->set_bus_volume("musik", prefs.music_volume);
            live->audio->set_bus_volume("sfx", prefs.effects_volume);
            live->audio->set_bus_volume("sprache", prefs.voice_volume);
        }

        camera.pan(
            input,
            frame_edge_scroll(input, view.size.first, view.size.second, pointer_moved, prefs.edge_scroll),
            prefs.focus_cell);
        if (prefs.focus_cell) {
            if (camera3d) {
                const auto [map_width, map_height] = camera.map_size();
                const auto half = [](std::uint32_t tiles) {
                    return static_cast<float>(std::max(tiles, 1u) - 1) * 0.5f;
                };
                camera3d->look_at_ground(static_cast<float>(prefs.focus_cell->first) - half(map_width),
                                         static_cast<float>(prefs.focus_cell->second) - half(map_height));
            }
        }

        if (!over_scroll_panel(hud.overlay, input.pointer.first, input.pointer.second))
            camera.zoom_by_wheel(input.events);
        if (prefs.zoom) camera.set_zoom(*prefs.zoom);

        const float base = 1.0f / static_cast<float>(tick_rate.hz());
        const float step = (base * 100.0f) / static_cast<float>(std::clamp(prefs.game_speed, 25u, 400u));
        if (std::abs(step - static_cast<float>(loop.clock.seconds_per_step())) > 1.1920929e-07f)
            loop.clock.set_seconds_per_step(step);

        camera.advance(game.camera_effect(*world), n);

        if (game.view_mode() == ViewMode::Scene3D && camera3d) {
            apply_viewport_input(*camera3d, input, drag);
            // The 3D camera scrolls at the window's edge as the 2D one does, one world unit per tile.
            const auto [w, h] = view.size;
            apply_edge_scroll(*camera3d, input.pointer.first, input.pointer.second, w, h, pointer_moved,
                              edge_scroll_speed(prefs.edge_scroll));
        }

        input.events.clear();

        if (n > 0 && !is_decided(outcome) && plugins != nullptr) {
            for (const auto& text : plugins->drain_pending_commands()) {
                auto command = engine_sim::command_from_json_bytes(
                    std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
                if (!command) {
                    std::fprintf(
                        stderr,
                        "[plugin:warn] dropped an enqueued command that did not parse as a Command: %s\n",
                        command.error().to_text().c_str());
                    continue;
                }
                plugin_commands.push_back(PlayerCommand{local_player, std::move(*command)});
            }
        }

        GamePresentation* presentation = game.as_presentation();
        const Instant steps_began = system_time().now();
        for (std::uint32_t i = 0; i < n && !is_decided(outcome); ++i) {
            before.clear();
            if (presentation != nullptr) presentation->visible_sprites(*world, view, sprite_layer, before);
            computer_commands.clear();
            game.computer_commands(*world, computer_commands);
            step_commands.clear();
            step_commands.insert(step_commands.end(), local_commands.begin(), local_commands.end());
            step_commands.insert(step_commands.end(), plugin_commands.begin(), plugin_commands.end());
            step_commands.insert(step_commands.end(), computer_commands.begin(), computer_commands.end());
            engine_sim::step(*world, schedule, step_commands, events);
            local_commands.clear();
            plugin_commands.clear();
            outcome = game.outcome(*world);
            after.clear();
            if (presentation != nullptr) presentation->visible_sprites(*world, view, sprite_layer, after);
            snapshots_valid = true;
        }
        if (timings != nullptr)
            timings->simulation_seconds +=
                std::chrono::duration<double>(system_time().now() - steps_began).count();

        if (auto s = game.scene_switch(*world)) scene_switch(*s);

        if (plugins != nullptr && plugins->has_game_frame_hooks()) {
            const engine_ecs::SnapshotRegistry* r = snapshot_registry();
            plugins->run_game_frame_hooks(r != nullptr && world ? &*world : nullptr, r);
        }
    }

    if (fatal || quit) {
        request_exit();
        return;
    }
    if (live->audio) {
        if (GameAudio* audio = game.as_audio()) {
            if (world)
                if (auto music = audio->music_for(*world))
                    live->audio->crossfade_music(music->sample.get(), "musik", music->crossfade_seconds);
            for (std::size_t i = events_sounded; i < events.events.size(); ++i)
                if (auto cue = audio->sound_for(events.events[i]))
                    live->audio->play_on(cue->sample.get(), cue->pan, cue->bus);
        }
    }
    // Every event now had its chance at a sound and no system reads the log back, so the shell
    // keeps only the current frame's events: a long match never fills the log for good.
    events.events.clear();
    events_sounded = 0;
    loop.redraw_requested = true;
    loop.limiter.throttle();
}

}  // namespace engine_app::shell
