/*
 * Connects a match to the engine: it draws the overlays, turns input into player commands, answers
 * 3D picks and carries settings to and from the preferences. Both views share one input path, as
 * commands and commands_3d each wrap their view in a GroundPick and input_frame hands it to
 * MatchInput. Drawing and input work on the same state, held in the Kalmor object: map,
 * preferences, screens, cheat screen and local player. apply_settings and gather_settings mirror
 * each other, except that controls are only gathered there and enter through the constructor.
 */
#include "spiele/kalmor3d/game/kalmor.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/ecs/snapshot.hpp"
#include "spiele/kalmor3d/game/input/match_input.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/rules/ai.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/systems.hpp"
#include "spiele/kalmor3d/scene3d/model_sources.hpp"

namespace kalmor3d::game {

Kalmor::Kalmor() : Kalmor(kalmor_default_controls()) {}

Kalmor::Kalmor(engine_input::ActionMap bindings, std::shared_ptr<const catalog::Catalog> catalog)
    : controls_(std::move(bindings)),
      localization_(game_localization()),
      catalog_(std::move(catalog)),
      baked_(look::baked_available()) {}

// A null catalog_ stands for the shipped one and is resolved on each call, so callers should ask
// here instead of reading the member.
const std::shared_ptr<const catalog::Catalog>& Kalmor::game_catalog() const {
    return catalog_ ? catalog_ : catalog::shipped();
}

bool Kalmor::set_language(std::string_view code) {
    return localization_.set_language(code);
}

std::string Kalmor::language_pref() const {
    return std::string(localization_.current_language());
}

engine_input::ActionMap Kalmor::controls_snapshot() const {
    return controls_;
}

// Made anew on each call from the current state, so a change of preferences or language shows in
// the next build.
HudBuilder Kalmor::hud() const {
    return HudBuilder(local_player_, preferences_, map_, sight_, localization_, first_own_cell());
}

// Order matters, since later overlays lie on top: the HUD goes in first, then at most one of the
// cheat, options and pause screens.
void Kalmor::overlay(const World& world, const engine_render::Screen& screen,
                     std::vector<engine_render::Overlay>& out) {
    hud().build(world, screen, out);
    // The screens lie on top of the HUD.
    const std::uint32_t W = screen.width, H = screen.height;
    // Pausing takes precedence: an open cheat screen is not drawn while paused, but nothing here
    // closes it, so it can show again afterwards.
    if (cheat_.open() && !screens_.paused()) {
        draw_cheat_screen(CheatScreenParts{cheat_, screens_, preferences_, localization_}, world, W, H, out);
        return;
    }
    // Reached whenever the cheat screen is not drawn, so no panel from an earlier frame stays
    // recorded.
    cheat_.set_panel(std::nullopt);
    if (!screens_.paused()) return;
    // Capped before the cast, so a width of 3000000000 becomes 2147483647 instead of a negative
    // number.
    const auto sw = static_cast<std::int32_t>(std::min<std::uint32_t>(W, INT32_MAX));
    const auto sh = static_cast<std::int32_t>(std::min<std::uint32_t>(H, INT32_MAX));
    if (screens_.pause_controls_open())
        draw_options(*this, sw, sh, out);
    else
        draw_pause_screen(*this, sw, sh, out);
}

// --- the local player's input ---

void Kalmor::input_frame(const World& world, const GroundPick& pick, const engine_input::InputState& input,
                         const engine_render::UiFrame& ui, engine_core::PlayerId player,
                         std::vector<engine_sim::PlayerCommand>& out) {
    // The MatchInput object lasts for this one call. Anything that must survive until the next
    // frame has to live in the members passed to it.
    MatchInput(local_player_, cheat_, screens_, options_, preferences_, map_, controls_, localization_)
        .frame(world, pick, input, ui, player, out);
}

// Takes the grid size from the world's navigation grid and attaches the heights when they cover
// it. The span views the map's own bytes, so the result must not outlive them or a change of map.
SceneGround Kalmor::scene_ground(const World& world, const engine_render::ScenePick& pick) const {
    const auto& heights = map_.heights();
    SceneGround scene{pick, std::nullopt, world.nav().width(), world.nav().height()};
    if (heights && heights->size() >= std::size_t{scene.width} * scene.height)
        scene.heights = std::span<const std::uint8_t>(*heights);
    return scene;
}

void Kalmor::commands(const World& world, const engine_render::IsoView& view,
                      const engine_input::InputState& input, const engine_render::UiFrame& ui,
                      engine_core::PlayerId local, std::vector<engine_sim::PlayerCommand>& out) {
    input_frame(world, GroundPick{view}, input, ui, local, out);
}

void Kalmor::commands_3d(const World& world, const engine_render::ScenePick& pick,
                         const engine_input::InputState& input, const engine_render::UiFrame& ui,
                         engine_core::PlayerId local, std::vector<engine_sim::PlayerCommand>& out) {
    input_frame(world, GroundPick{scene_ground(world, pick)}, input, ui, local, out);
}

// Entity, ground point and cell are found separately, so a hit on a unit does not suppress the
// ground, and each may be empty without the others.
engine_app::Pick3d Kalmor::pick_3d(const World& world, const engine_render::ScenePick& pick,
                                   std::pair<std::int32_t, std::int32_t> point) {
    const SceneGround scene = scene_ground(world, pick);
    const GroundPick ground{scene};
    engine_app::Pick3d out;
    out.entity = unit_under_scene(world, scene, point);
    out.ground = ground.ground_point(point);
    // Over a height field the cell must come from the point where the ray meets the terrain; a
    // flat-plane pick would name a tile behind a hill.
    if (scene.heights) {
        if (out.ground) {
            // Undoes the centring of world_point and rounds to the nearest tile: with 20 columns,
            // world x 0.3 becomes 9.8 and then column 10.
            const float col = std::round((*out.ground)[0] + (static_cast<float>(scene.width) - 1.0f) / 2.0f);
            const float row = std::round((*out.ground)[2] + (static_cast<float>(scene.height) - 1.0f) / 2.0f);
            if (col >= 0.0f && row >= 0.0f && col < static_cast<float>(scene.width) &&
                row < static_cast<float>(scene.height))
                out.cell = std::pair{static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row)};
        }
    } else if (const auto t = pick.tile_at(point.first, point.second)) {
        out.cell = std::pair{t->column, t->row};
    }
    return out;
}

engine_core::Result<engine_sim::Schedule> Kalmor::schedule() {
    return systems::schedule();
}

std::optional<engine_render::BloomSettings> Kalmor::bloom(const World&) {
    if (!preferences_.bloom) return std::nullopt;
    return engine_render::BloomSettings{0.62f, 0.12f, 0.82f, 3};
}

std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> Kalmor::model_sources() {
    return scene3d::model_sources();
}

// The values are given by position, so their order has to match the fields of RenderQuality. The
// bloom here belongs to the quality settings and is separate from the preference that bloom()
// checks.
engine_render::RenderQuality Kalmor::render_quality() {
    const auto& quality = preferences_.quality;
    return {quality.anti_aliasing, quality.environment, quality.ambient_occlusion, quality.bloom,
            quality.tonemap};
}

engine_core::Result<std::optional<engine_ecs::SnapshotRegistry>> Kalmor::snapshot_registry(const World&) {
    // A match world registers the game's types first and in their fixed order, so a scratch
    // world that registers them the same way hands out the same component ids.
    engine_ecs::World scratch;
    auto registry = ENGINE_TRY(parts::snapshot_registry(scratch));
    return std::optional<engine_ecs::SnapshotRegistry>(std::move(registry));
}

void Kalmor::computer_commands(const World& world, std::vector<engine_sim::PlayerCommand>& out) {
    // Computer players decide on ticks 0, 30, 60 and so on. Going by the tick and not by a clock
    // ties their commands to the match's own progress.
    if (world.tick % 30 != 0) return;
    ai::all_computer_commands(world, out);
}

std::string_view Kalmor::default_map_text() const {
    return builtin_map_text();
}

std::string_view Kalmor::default_map_name() const {
    return DEFAULT_MAP_NAME;
}

// --- the game start's hooks ---

Kalmor build_game(engine_input::ActionMap bindings, std::shared_ptr<const catalog::Catalog> catalog) {
    return Kalmor(std::move(bindings), std::move(catalog));
}

void apply_settings(Kalmor& game, const engine_settings::Settings& s) {
    // Starts from the current preferences, so a field that the settings do not carry keeps its
    // value.
    Preferences prefs = game.preferences();
    prefs.edge_scroll_speed = s.camera.edge_scroll_speed;
    prefs.fullscreen = s.graphics.fullscreen;
    prefs.master_volume = s.audio.master;
    prefs.music_volume = s.audio.music;
    prefs.effects_volume = s.audio.effects;
    prefs.speech_volume = s.audio.speech;
    prefs.bloom = s.graphics.bloom;
    prefs.lighting = s.graphics.lighting;
    prefs.particle_density = s.graphics.particle_density;
    // The stored width and height count only if the player chose them; otherwise the choice is
    // cleared, even if one was set before.
    prefs.chosen_resolution = s.graphics.resolution_chosen
                                  ? std::optional(std::pair(s.graphics.width, s.graphics.height))
                                  : std::nullopt;
    prefs.ui_scale = s.graphics.ui_scale;
    prefs.quality = s.graphics.render_quality;
    // Has to come after the last field and before set_preferences, or a loaded value would reach
    // the game without passing through it.
    prefs.bound();
    game.set_preferences(prefs);
    (void)game.set_language(s.language);
}

void gather_settings(const Kalmor& game, engine_settings::Settings& s) {
    const Preferences& prefs = game.preferences();
    s.controls = game.controls_snapshot();
    s.camera.edge_scroll_speed = prefs.edge_scroll_speed;
    s.graphics.fullscreen = prefs.fullscreen;
    // Keeps the low byte, as do the other masked fields, so a value must lie within 0 to 255 to
    // survive: 100 stays 100, but 256 would become 0.
    s.audio.master = static_cast<std::uint8_t>(prefs.master_volume & 0xFF);
    s.audio.music = static_cast<std::uint8_t>(prefs.music_volume & 0xFF);
    s.audio.effects = static_cast<std::uint8_t>(prefs.effects_volume & 0xFF);
    s.audio.speech = static_cast<std::uint8_t>(prefs.speech_volume & 0xFF);
    s.graphics.bloom = prefs.bloom;
    s.graphics.lighting = prefs.lighting;
    s.graphics.particle_density = static_cast<std::uint8_t>(prefs.particle_density & 0xFF);
    s.graphics.ui_scale = static_cast<std::uint8_t>(prefs.ui_scale & 0xFF);
    s.graphics.render_quality = prefs.quality;
    s.language = game.language_pref();
    if (const auto& chosen = prefs.chosen_resolution) {
        s.graphics.width = chosen->first;
        s.graphics.height = chosen->second;
        s.graphics.resolution_chosen = true;
    } else {
        // Width and height keep their former values here; with the flag off, apply_settings does
        // not read them.
        s.graphics.resolution_chosen = false;
    }
}

}  // namespace kalmor3d::game
