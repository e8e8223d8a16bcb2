#include "spiele/kalmor3d/game/kalmor.hpp"

#include "engine/ecs/snapshot.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/rules/ai.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/systems.hpp"
#include "spiele/kalmor3d/scene3d/model_sources.hpp"

namespace kalmor3d::game {

Kalmor::Kalmor() : Kalmor(kalmor_default_controls()) {}

Kalmor::Kalmor(engine_input::ActionMap bindings, std::shared_ptr<const catalog::Catalog> catalog)
    : controls(std::move(bindings)),
      localization(game_localization()),
      catalog_(std::move(catalog)),
      baked_(look::baked_available()) {}

bool Kalmor::set_language(std::string_view code) {
    return localization.set_language(code);
}

std::string Kalmor::language_pref() const {
    return std::string(localization.current_language());
}

engine_input::ActionMap Kalmor::controls_snapshot() const {
    return controls;
}

engine_core::Result<engine_sim::Schedule> Kalmor::schedule() {
    return systems::schedule();
}

std::optional<engine_render::BloomSettings> Kalmor::bloom(const World&) {
    if (!preferences_.bloom()) return std::nullopt;
    return engine_render::BloomSettings{0.62f, 0.12f, 0.82f, 3};
}

std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> Kalmor::model_sources() {
    return scene3d::model_sources();
}

engine_render::RenderQuality Kalmor::render_quality() {
    const auto& quality = preferences_.quality();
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
    Preferences& prefs = game.preferences();
    prefs.set_edge_scroll_speed(s.camera.edge_scroll_speed);
    prefs.set_fullscreen(s.graphics.fullscreen);
    prefs.set_volumes(s.audio.master, s.audio.music, s.audio.effects, s.audio.speech);
    prefs.set_graphics_switches(s.graphics.bloom, s.graphics.lighting, s.graphics.particle_density);
    prefs.set_chosen_resolution(s.graphics.resolution_chosen
                                    ? std::optional(std::pair(s.graphics.width, s.graphics.height))
                                    : std::nullopt);
    prefs.set_ui_scale(s.graphics.ui_scale);
    prefs.set_quality(s.graphics.render_quality);
    (void)game.set_language(s.language);
}

void gather_settings(const Kalmor& game, engine_settings::Settings& s) {
    const Preferences& prefs = game.preferences();
    s.controls = game.controls_snapshot();
    s.camera.edge_scroll_speed = prefs.edge_scroll_speed();
    s.graphics.fullscreen = prefs.fullscreen();
    s.audio.master = static_cast<std::uint8_t>(prefs.master_volume() & 0xFF);
    s.audio.music = static_cast<std::uint8_t>(prefs.music_volume() & 0xFF);
    s.audio.effects = static_cast<std::uint8_t>(prefs.effects_volume() & 0xFF);
    s.audio.speech = static_cast<std::uint8_t>(prefs.speech_volume() & 0xFF);
    s.graphics.bloom = prefs.bloom();
    s.graphics.lighting = prefs.lighting();
    s.graphics.particle_density = static_cast<std::uint8_t>(prefs.particle_density() & 0xFF);
    s.graphics.ui_scale = static_cast<std::uint8_t>(prefs.ui_scale() & 0xFF);
    s.graphics.render_quality = prefs.quality();
    s.language = game.language_pref();
    if (const auto& chosen = prefs.chosen_resolution()) {
        s.graphics.width = chosen->first;
        s.graphics.height = chosen->second;
        s.graphics.resolution_chosen = true;
    } else {
        s.graphics.resolution_chosen = false;
    }
}

}  // namespace kalmor3d::game
