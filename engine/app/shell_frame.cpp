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

// The index is checked before the cast, so no enum value outside the known buttons and axes is
// made. An axis entry with index 6, or an entry of another kind, is dropped silently.
void apply_gamepad(engine_input::InputState& input, const std::vector<GamepadEntry>& entries) {
    for (const GamepadEntry& g : entries) {
        if (g.kind == 0 && g.index < 12)
            input.apply(ev::GamepadButton{static_cast<engine_input::GamepadButton>(g.index), g.pressed});
        else if (g.kind == 1 && g.index < 6)
            input.apply(ev::GamepadAxis{static_cast<engine_input::GamepadAxis>(g.index), g.value});
    }
}

}  // namespace

// Uses the target's configured size, the same one the drawing code culls with, so that picking and
// snapshots agree with the picture. Before the window is live, the camera's own size stands in.
engine_render::IsoView Shell::frame_view() const {
    auto [w, h] = live_
                      ? std::pair{live_->target->configuration().width, live_->target->configuration().height}
                      : view_.camera.view_size();
    return view_.camera.view(w, h);
}

// One frame without a match: resolve the input against the drawn menu, apply window settings and,
// if the menu asks for it, build the world. Once the world is set, the next frame takes the match
// branch of the loop.
void Shell::menu_frame(const engine_render::IsoView&) {
    match_.snapshots_valid = false;
    UiFrame ui = resolve_ui(input_.events, input_.pointer.first, input_.pointer.second, hud_.hits, {});
    resolve_widgets(input_.events, input_.pointer.first, input_.pointer.second, hud_.overlay, hud_.widgets,
                    ui);
    hud_.hovered = ui.hovered;
    GameMenu* menu = game_.as_menu();
    // A game without a menu never starts a match from here.
    const bool start = menu != nullptr && menu->menu_start(input_, ui);
    const WindowPrefs prefs = game_.window_prefs();
    apply_window_toggles(prefs);
    // A preference without a level leaves an earlier choice as it is.
    if (prefs.computer_level) match_.computer_level = prefs.computer_level;
    // Cleared before the early returns below, so the click that started the match is not seen
    // again by its first frame.
    input_.events.clear();
    if (!start) return;
    std::vector<std::uint8_t> levels;
    // One entry for each computer player: three of them at level 2 give {2, 2, 2}. With no level
    // chosen the list stays empty.
    if (match_.computer_level) levels.assign(setup_.computer.size(), *match_.computer_level);
    auto built =
        game_.build(MatchSetup{*scene_.terrain, setup_.computer, levels, scene_.seed, setup_.tick_rate, 0});
    if (!built) {
        set_fatal(std::move(built.error()));
        return;
    }
    match_.world.emplace(std::move(*built));
    // The title menu's frames drew the empty default scene; the match opens on its own camera.
    view_.camera3d.reset();
    // A drag begun in the menu must not go on moving the match camera.
    view_.drag = ViewportDrag{};
}

// Replaces map, world, camera and sheets in the running window. Parsing and building come first,
// so a bad map or a failed build changes nothing of the current scene. Every failure is fatal and
// ends the switch at that point.
void Shell::scene_switch(const SceneSwitch& s) {
    auto parsed = engine_assets::Terrain::parse_text(s.map_text, s.map_name);
    if (!parsed) return set_fatal(std::move(parsed.error()));
    auto built = game_.build(MatchSetup{*parsed, setup_.computer, {}, s.seed, setup_.tick_rate, 0});
    if (!built) return set_fatal(std::move(built.error()));
    const auto [tw, th] = std::pair{s.view.tile_size[0], s.view.tile_size[1]};
    engine_render::IsoGrid grid = engine_render::IsoGrid::with_kind(s.view.grid_kind, tw, th);
    grid.tall_cells = game_.tall_cells(s.view.grid_kind, tw, th);
    scene_.layers = s.view.layers;
    scene_.sprite_layer = engine_render::sprite_layer_above(scene_.layers);
    scene_.background = s.view.background;
    view_.camera.start(grid, {std::max(s.view.size[0], 1u), std::max(s.view.size[1], 1u)},
                       {s.view.center_tile[0], s.view.center_tile[1]}, {parsed->width(), parsed->height()},
                       s.seed);
    GamePresentation* presentation = game_.as_presentation();
    // A missing presentation is an error in the game's code, not in its data, so it is a fault and
    // not a reported error.
    if (presentation == nullptr) engine_core::fault("a game opened in a window implements GamePresentation");
    auto sheet = presentation->sheet(grid);
    if (!sheet) return set_fatal(std::move(sheet.error()));
    // The first sheet is the one that effects, decals, fog and icons are built against, so the
    // game's own sheet must keep this place. The list has to hold at least one sheet already.
    scene_.sheets.front() = std::move(*sheet);
    auto extra = game_.extra_sheets(grid);
    if (!extra) return set_fatal(std::move(extra.error()));
    // Drops the extra sheets of the previous scene before the new ones are added behind the first.
    scene_.sheets.resize(1);
    for (auto& x : *extra) scene_.sheets.push_back(std::move(x));

    scene_.seed = s.seed;
    // Log and sound index are reset together, because an index kept from the old log would skip
    // the first events of the new one.
    match_.events = engine_sim::EventLog{};
    match_.events_sounded = 0;
    match_.outcome = outcome::Running{};
    match_.local_commands.clear();
    scene_.owned_terrain.emplace(std::move(*parsed));
    // emplace destroys a terrain held from an earlier switch, so the pointer has to be set again
    // after it.
    scene_.terrain = &*scene_.owned_terrain;
    match_.world.emplace(std::move(*built));
    // The 3D resources remember the generation they were built for; the new number makes the next
    // 3D draw rebuild them.
    ++scene_.generation;
    // The snapshots show sprites of the old world and must not be blended into the new one.
    match_.snapshots_valid = false;
    rebuild_world_renderers();
}

// The order matters: input becomes commands, the camera moves, the steps run, and only then do
// scene switch, hooks and sounds see the result. Gamepad input is taken even before the window is
// live.
void Shell::about_to_wait() {
    if (plugins_ != nullptr) apply_gamepad(input_, plugins_->poll_gamepad_input());
    if (!live_) return;
    const engine_render::IsoView view = frame_view();
    // The due steps are fetched once per frame, before the branch. In the menu the count is simply
    // dropped.
    const std::uint32_t due = loop_.clock.steps_due();
    if (!match_.world) {
        menu_frame(view);
    } else {
        resolve_commands(view);
        const WindowPrefs prefs = game_.window_prefs();
        apply_preferences(prefs);
        steer_camera(view, prefs, due);
        // steer_camera is the last reader of the events; clearing them here keeps a click or wheel
        // turn from acting twice.
        input_.events.clear();
        take_plugin_commands(due);
        run_steps(view, due);
        after_steps();
    }
    // A run that is ending skips its sounds and asks for no further redraw.
    if (fatal_ || quit_) {
        request_exit();
        return;
    }
    play_sounds();
    loop_.redraw_requested = true;
    loop_.limiter.throttle();
}

// Turns this frame's input into local commands and interface actions. While the match is undecided
// the commands are not cleared here, so an order given in a frame with no due step waits for the
// next step.
void Shell::resolve_commands(const engine_render::IsoView& view) {
    const bool undecided = !is_decided(match_.outcome);
    // A decided match still hands the game its input, so that its screens (the pause menu and the
    // way out) answer; the commands it makes then are dropped, never stepped.
    UiFrame ui =
        resolve_ui(input_.events, input_.pointer.first, input_.pointer.second, hud_.hits, hud_.actions);
    resolve_widgets(input_.events, input_.pointer.first, input_.pointer.second, hud_.overlay, hud_.widgets,
                    ui);
    hud_.hovered = ui.hovered;
    if (game_.view_mode() == ViewMode::Scene3D) {
        const auto [map_width, map_height] = view_.camera.map_size();
        const engine_render::ScenePick pick{
            camera_3d_for_commands(), view.size.first, view.size.second, map_width, map_height, 0.0f};
        game_.commands_3d(*match_.world, pick, input_, ui, setup_.local_player, match_.local_commands);
    } else {
        game_.commands(*match_.world, view, input_, ui, setup_.local_player, match_.local_commands);
    }
    if (!undecided) match_.local_commands.clear();
    if (undecided && ui.action) {
        const std::string& argument = ui.action->second;
        // The bytes are a view into the string held by ui, not a copy, so they are valid only
        // during this call.
        dispatch_ui_action(ui.action->first, std::span(reinterpret_cast<const std::uint8_t*>(argument.data()),
                                                       argument.size()));
    }
    if (std::any_of(input_.events.begin(), input_.events.end(),
                    [](const auto& e) { return std::holds_alternative<ev::PointerMoved>(e); }))
        view_.pointer_moved = true;
}

// Runs every frame with the game's current wishes, so a changed setting takes effect without a
// separate event.
void Shell::apply_preferences(const WindowPrefs& prefs) {
    apply_window_toggles(prefs);
    if (prefs.quit) quit_ = true;
    if (live_ && live_->audio) {
        live_->audio->set_master(prefs.master_volume);
        live_->audio->set_bus_volume("musik", prefs.music_volume);
        live_->audio->set_bus_volume("sfx", prefs.effects_volume);
        live_->audio->set_bus_volume("sprache", prefs.voice_volume);
    }
    const float base = 1.0f / static_cast<float>(setup_.tick_rate.hz());
    // At 20 ticks per second base is 0.05 s; a game speed of 200 gives 0.025 s per step and 50
    // gives 0.1 s. The clamp to 25 to 400 also rules out a division by zero.
    const float step = (base * 100.0f) / static_cast<float>(std::clamp(prefs.game_speed, 25u, 400u));
    // The clock holds the value in another precision, so the comparison allows for rounding and
    // the step is not set again every frame.
    if (std::abs(step - static_cast<float>(loop_.clock.seconds_per_step())) > 1.1920929e-07f)
        loop_.clock.set_seconds_per_step(step);
}

void Shell::steer_camera(const engine_render::IsoView& view, const WindowPrefs& prefs, std::uint32_t due) {
    // What a screen over the match took reaches nothing behind it.
    static const engine_input::InputState NO_INPUT;
    // Under a modal screen an empty input replaces the real one for panning, wheel and dragging.
    // Focus cell, zoom preference and camera effect still work.
    const engine_input::InputState& input = prefs.modal ? NO_INPUT : input_;
    const bool pointer_moved = view_.pointer_moved && !prefs.modal;
    view_.camera.pan(
        input, frame_edge_scroll(input, view.size.first, view.size.second, pointer_moved, prefs.edge_scroll),
        prefs.focus_cell);
    if (prefs.focus_cell && view_.camera3d) {
        const auto [map_width, map_height] = view_.camera.map_size();
        // The 3D ground is centred on the origin. For 64 tiles half is 31.5, so cell 0 lies at
        // -31.5 and cell 63 at 31.5. A width of 0 counts as 1, which keeps the unsigned
        // subtraction from wrapping.
        const auto half = [](std::uint32_t tiles) {
            return static_cast<float>(std::max(tiles, 1u) - 1) * 0.5f;
        };
        view_.camera3d->look_at_ground(static_cast<float>(prefs.focus_cell->first) - half(map_width),
                                       static_cast<float>(prefs.focus_cell->second) - half(map_height));
    }
    // The wheel over a scroll panel scrolls the panel, in either view.
    const bool wheel_taken = over_scroll_panel(hud_.overlay, input.pointer.first, input.pointer.second);
    if (!wheel_taken) view_.camera.zoom_by_wheel(input.events);
    // Set after the wheel, so a zoom asked for by the game wins within the same frame.
    if (prefs.zoom) view_.camera.set_zoom(*prefs.zoom);
    // The effect is advanced by the number of due steps and not by frames.
    view_.camera.advance(game_.camera_effect(*match_.world), due);
    if (game_.view_mode() == ViewMode::Scene3D && view_.camera3d) {
        if (wheel_taken) {
            // Works on a copy without the wheel, so dragging and keys still reach the 3D camera
            // while the panel scrolls.
            engine_input::InputState without_wheel = input;
            std::erase_if(without_wheel.events,
                          [](const auto& e) { return std::holds_alternative<ev::Wheel>(e); });
            apply_viewport_input(*view_.camera3d, without_wheel, view_.drag);
        } else {
            apply_viewport_input(*view_.camera3d, input, view_.drag);
        }
        // The 3D camera scrolls at the window's edge as the 2D one does, one world unit per tile.
        const auto [w, h] = view.size;
        apply_edge_scroll(*view_.camera3d, input.pointer.first, input.pointer.second, w, h, pointer_moved,
                          edge_scroll_speed(prefs.edge_scroll));
    }
}

// Returns before draining when no step is due or the match is decided, so the commands stay with
// the plugins until a step can take them. One that does not parse is reported and skipped; the
// rest still count.
void Shell::take_plugin_commands(std::uint32_t due) {
    if (due == 0 || is_decided(match_.outcome) || plugins_ == nullptr) return;
    for (const auto& text : plugins_->drain_pending_commands()) {
        auto command = engine_sim::command_from_json_bytes(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        if (!command) {
            std::fprintf(stderr,
                         "[plugin:warn] dropped an enqueued command that did not parse as a Command: %s\n",
                         command.error().to_text().c_str());
            continue;
        }
        // A plugin's command is always issued in the name of the local player.
        match_.plugin_commands.push_back(PlayerCommand{setup_.local_player, std::move(*command)});
    }
}

// Runs the due steps, each framed by a sprite snapshot before and after it. Both are overwritten
// every time, so in the end they span only the last step, the one that drawing interpolates
// across.
void Shell::run_steps(const engine_render::IsoView& view, std::uint32_t due) {
    GamePresentation* presentation = game_.as_presentation();
    const Instant steps_began = system_time().now();
    // The outcome is tested before each step: if three are due and the first decides the match,
    // the other two are not run.
    for (std::uint32_t i = 0; i < due && !is_decided(match_.outcome); ++i) {
        match_.before.clear();
        if (presentation != nullptr)
            presentation->visible_sprites(*match_.world, view, scene_.sprite_layer, match_.before);
        match_.computer_commands.clear();
        game_.computer_commands(*match_.world, match_.computer_commands);
        // Local, plugin and computer commands are joined in the same order at every step, so their
        // sequence does not depend on timing.
        match_.step_commands.clear();
        match_.step_commands.insert(match_.step_commands.end(), match_.local_commands.begin(),
                                    match_.local_commands.end());
        match_.step_commands.insert(match_.step_commands.end(), match_.plugin_commands.begin(),
                                    match_.plugin_commands.end());
        match_.step_commands.insert(match_.step_commands.end(), match_.computer_commands.begin(),
                                    match_.computer_commands.end());
        engine_sim::step(*match_.world, match_.schedule, match_.step_commands, match_.events);
        // Cleared after the first step, so an order is carried out once even when several steps
        // are due. The computer players are asked anew for each step.
        match_.local_commands.clear();
        match_.plugin_commands.clear();
        match_.outcome = game_.outcome(*match_.world);
        match_.after.clear();
        if (presentation != nullptr)
            presentation->visible_sprites(*match_.world, view, scene_.sprite_layer, match_.after);
        match_.snapshots_valid = true;
    }
    if (setup_.timings != nullptr)
        setup_.timings->simulation_seconds +=
            std::chrono::duration<double>(system_time().now() - steps_began).count();
}

void Shell::after_steps() {
    // The switch comes before the hooks, so plugins already see the new world in this frame.
    if (auto s = game_.scene_switch(*match_.world)) scene_switch(*s);
    if (plugins_ != nullptr && plugins_->has_game_frame_hooks()) {
        const engine_ecs::SnapshotRegistry* r = snapshot_registry();
        // Without a registry the hooks also get no world, so they receive both or neither.
        plugins_->run_game_frame_hooks(r != nullptr && match_.world ? &*match_.world : nullptr, r);
    }
}

// Needs a live window, which the loop has checked. Music is chosen from the world's state and
// effects from the logged events, in the order they happened; an event without a cue stays silent.
void Shell::play_sounds() {
    if (live_->audio) {
        if (GameAudio* audio = game_.as_audio()) {
            if (match_.world)
                if (auto music = audio->music_for(*match_.world))
                    live_->audio->crossfade_music(music->sample.get(), "musik", music->crossfade_seconds);
            for (std::size_t i = match_.events_sounded; i < match_.events.events.size(); ++i)
                if (auto cue = audio->sound_for(match_.events.events[i]))
                    live_->audio->play_on(cue->sample.get(), cue->pan, cue->bus);
        }
    }
    // Every event now had its chance at a sound and no system reads the log back, so the shell
    // keeps only the current frame's events: a long match never fills the log for good.
    match_.events.events.clear();
    // Has to follow the clearing of the log: an index left at the old length would skip that many
    // new events.
    match_.events_sounded = 0;
}

}  // namespace engine_app::shell
