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

std::uint32_t to_tile(float v) {
    const float r = std::round(v);  // halves away from zero
    return r <= 0.0f ? 0u : static_cast<std::uint32_t>(r);
}

}  // namespace

engine_render::IsoView Shell::frame_view() const {
    auto [w, h] = live ? std::pair{live->target->configuration().width, live->target->configuration().height}
                       : view_size;
    const auto [px, py] = pan_offset(grid, sub_x, sub_y, zoom);
    return engine_render::IsoView::with_zoom_offset(grid, w, h, static_cast<std::int32_t>(centre_column),
                                                    static_cast<std::int32_t>(centre_row), zoom, px, py);
}

void Shell::menu_frame(const engine_render::IsoView&) {
    snapshots_valid = false;
    UiFrame ui = resolve_ui(input.events, input.pointer.first, input.pointer.second, hits, {});
    resolve_widgets(input.events, input.pointer.first, input.pointer.second, overlay, widgets, ui);
    hovered = ui.hovered;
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
    grid = engine_render::IsoGrid::with_kind(s.view.grid_kind, tw, th);
    grid.tall_cells = game.tall_cells(s.view.grid_kind, tw, th);
    layers = s.view.layers;
    sprite_layer = engine_render::sprite_layer_above(layers);
    background = s.view.background;
    view_size = {std::max(s.view.size[0], 1u), std::max(s.view.size[1], 1u)};
    centre_column = s.view.center_tile[0];
    centre_row = s.view.center_tile[1];
    map_width = parsed->width();
    map_height = parsed->height();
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
    shake = CameraShakeState{s.seed, 0, 0, 0, 0.0f};
    eased = {0.0f, 0.0f};
    follow_fraction = 1.0f;
    following = false;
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

    const std::uint32_t n = clock.steps_due();

    if (!world) {
        menu_frame(view);
    } else {
        const bool undecided = !is_decided(outcome);
        // A decided match still hands the game its input, so that its screens (the pause menu
        // and the way out) answer; the commands it makes then are dropped, never stepped.
        UiFrame ui = resolve_ui(input.events, input.pointer.first, input.pointer.second, hits, actions);
        resolve_widgets(input.events, input.pointer.first, input.pointer.second, overlay, widgets, ui);
        hovered = ui.hovered;
        if (game.view_mode() == ViewMode::Scene3D) {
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

        auto [cx, cy] = panned(
            static_cast<float>(centre_column) + sub_x, static_cast<float>(centre_row) + sub_y, input,
            map_width, map_height,
            frame_edge_scroll(input, view.size.first, view.size.second, pointer_moved, prefs.edge_scroll));
        const std::uint32_t max_c = map_width == 0 ? 0 : map_width - 1;
        const std::uint32_t max_r = map_height == 0 ? 0 : map_height - 1;
        centre_column = std::min(to_tile(cx), max_c);
        centre_row = std::min(to_tile(cy), max_r);
        sub_x = cx - static_cast<float>(centre_column);
        sub_y = cy - static_cast<float>(centre_row);
        if (prefs.focus_cell) {
            centre_column = std::min(prefs.focus_cell->first, max_c);
            centre_row = std::min(prefs.focus_cell->second, max_r);
            sub_x = sub_y = 0.0f;
            if (camera3d) {
                const auto half = [](std::uint32_t tiles) {
                    return static_cast<float>(std::max(tiles, 1u) - 1) * 0.5f;
                };
                camera3d->look_at_ground(static_cast<float>(prefs.focus_cell->first) - half(map_width),
                                         static_cast<float>(prefs.focus_cell->second) - half(map_height));
            }
        }

        if (!over_scroll_panel(overlay, input.pointer.first, input.pointer.second))
            zoom = zoomed(zoom, input.events);
        if (prefs.zoom) zoom = *prefs.zoom == 0 ? 1 : std::min(*prefs.zoom, 8u);

        const float base = 1.0f / static_cast<float>(tick_rate.hz());
        const float step = (base * 100.0f) / static_cast<float>(std::clamp(prefs.game_speed, 25u, 400u));
        if (std::abs(step - static_cast<float>(clock.seconds_per_step())) > 1.1920929e-07f)
            clock.set_seconds_per_step(step);

        const CameraEffect effect = game.camera_effect(*world);
        const auto target_px = camera_pixel_point(grid, centre_column, centre_row);
        if (effect.shake) {
            shake.length = shake.remaining = effect.shake->steps;
            shake.amplitude = effect.shake->strength;
        }
        if (effect.follow) {
            if (!following) {
                following = true;
                eased = {static_cast<float>(target_px.first), static_cast<float>(target_px.second)};
            }
            follow_fraction = *effect.follow;
        }
        shake.counter += n;
        shake.remaining = shake.remaining > n ? shake.remaining - n : 0;
        if (following) {
            for (std::uint32_t i = 0; i < n; ++i) {
                eased.first += (static_cast<float>(target_px.first) - eased.first) * follow_fraction;
                eased.second += (static_cast<float>(target_px.second) - eased.second) * follow_fraction;
            }
        } else {
            eased = {static_cast<float>(target_px.first), static_cast<float>(target_px.second)};
        }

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
    redraw_requested = true;
    limiter.throttle();
}

}  // namespace engine_app::shell
