#pragma once
// `Kalmor`, the one object through which the engine drives "Operation Kalmor 3D": the game
// contract with its presentation, menu, audio and terrain-cell roles. It owns everything around
// the simulation, the bindings and texts itself and the rest in its parts (the sounds and music
// with their timing, the preferences, the local player, the screens' state, the current map's
// presentation and sight, the effects), and never any simulation state: the world that `build`
// returns belongs to the caller. Every match it builds holds the game's catalog, the shipped one
// unless the game was made with another (a catalog to preview).
//
// The roles are reached through the engine's interfaces; the game's own surface is its language,
// bindings and preferences, read-only views of its parts, and the HUD over them. A frame's input
// goes through `MatchInput` and the HUD through `HudBuilder`.
//
//     kalmor3d::game::Kalmor kalmor;
//     engine_app::Game& game = kalmor;
//     auto world = game.build(setup);        // or MAP_NOT_PLAYABLE with a hint for the author
//
// Operations that only read the game may still bring the sight cache up to the world's tick;
// everything runs on the thread that owns the object.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/audio/wave.hpp"
#include "engine/core/locale.hpp"
#include "engine/input/action_map.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/settings/file.hpp"
#include "spiele/kalmor3d/game/audio/audio_state.hpp"
#include "spiele/kalmor3d/game/hud/hud_builder.hpp"
#include "spiele/kalmor3d/game/input/local_player.hpp"
#include "spiele/kalmor3d/game/input/picking.hpp"
#include "spiele/kalmor3d/game/preferences.hpp"
#include "spiele/kalmor3d/game/presentation/effects_cache.hpp"
#include "spiele/kalmor3d/game/presentation/map_presentation.hpp"
#include "spiele/kalmor3d/game/presentation/sight_cache.hpp"
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"
#include "spiele/kalmor3d/game/screens/screen_state.hpp"
#include "spiele/kalmor3d/look/effects.hpp"
#include "spiele/kalmor3d/look/sprites.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::game {

using engine_app::World;
using engine_ecs::EntityId;

struct KalmorTestParts;

class Kalmor final : public engine_app::Game,
                     public engine_app::GamePresentation,
                     public engine_app::GameMenu,
                     public engine_app::GameAudio,
                     public engine_render::TerrainCells {
public:
    // The default controls and the game's texts; the sounds and music wait for `prepare_sound` or
    // their first use.
    Kalmor();
    // The same with these controls, building its matches with `catalog`; with none, with the
    // shipped one, read when the first match is built (a run that plays none never reads it).
    explicit Kalmor(engine_input::ActionMap bindings,
                    std::shared_ptr<const catalog::Catalog> catalog = nullptr);
    Kalmor(Kalmor&&) = default;
    Kalmor& operator=(Kalmor&&) = delete;

    // --- language, bindings and preferences ---
    bool set_language(std::string_view code);
    std::string language_pref() const;
    engine_input::ActionMap controls_snapshot() const;
    const engine_input::ActionMap& controls() const { return controls_; }
    const engine_core::Localization& localization() const { return localization_; }
    const Preferences& preferences() const { return preferences_; }
    // Every preference at once, as the settings file hands them over.
    void set_preferences(const Preferences& preferences) { preferences_ = preferences; }

    // --- what the parts show ---
    const EffectsCache& effects() const { return effects_; }
    const CheatScreen& cheat() const { return cheat_; }
    const OptionsScreen& options() const { return options_; }
    const LocalPlayer& local_player() const { return local_player_; }
    // Kept up to the world's tick by `maintain_sight`.
    const SightCache& sight() const { return sight_; }
    void maintain_sight(const World& world) const;
    const MapPresentation& map() const { return map_; }
    const AudioState& audio_state() const { return audio_; }
    const ScreenState& screen_state() const { return screens_; }
    // The in-match HUD over the parts as they stand.
    HudBuilder hud() const;
    // The first cell of the game's own sprites on the main sheet, after the terrain atlas.
    static constexpr std::uint32_t first_own_cell() { return 48; }

    // --- the sound set and music ---
    // Made on the first ask, which only the audio role makes (a headless match never does), and
    // kept for the object's life: the cues hold references to them.
    const KalmorSounds& sounds() const { return audio_.sounds(); }
    const engine_audio::Sample& calm_music() const { return audio_.calm_music(); }
    const engine_audio::Sample& combat_music() const { return audio_.combat_music(); }

private:
    // The game's tests set a part up through it where no operation of the game does.
    friend struct KalmorTestParts;

    // The roles the engine drives, reached through their interfaces.

    // --- Game ---
    std::string_view name() const override { return "Operation Kalmor 3D"; }
    std::uint32_t player_count() const override { return 2; }
    engine_core::Result<World> build(const engine_app::MatchSetup& setup) override;
    engine_core::Result<engine_sim::Schedule> schedule() override;
    engine_core::Result<std::vector<engine_render::SpriteSheet>> extra_sheets(
        const engine_render::IsoGrid& grid) override;
    std::vector<engine_render::SpriteQuad> effect_sprites(const World& world,
                                                          const engine_render::IsoView& view,
                                                          std::uint8_t layer) override;
    std::vector<engine_render::SpriteQuad> ground_decals(const World& world,
                                                         const engine_render::IsoView& view,
                                                         std::uint8_t layer) override;
    std::vector<engine_render::SpriteQuad> fog_overlay(const World& world, const engine_render::IsoView& view,
                                                       std::uint8_t layer) override;
    std::optional<engine_render::BloomSettings> bloom(const World& world) override;
    engine_render::Lighting lighting(const World& world, const engine_render::IsoView& view) override;
    bool tall_cells(engine_core::GridKind, std::uint32_t, std::uint32_t) const override { return true; }
    const engine_render::TerrainCells* terrain_cells() override { return this; }
    void commands(const World& world, const engine_render::IsoView& view,
                  const engine_input::InputState& input, const engine_render::UiFrame& ui,
                  engine_core::PlayerId local, std::vector<engine_sim::PlayerCommand>& out) override;
    void commands_3d(const World& world, const engine_render::ScenePick& pick,
                     const engine_input::InputState& input, const engine_render::UiFrame& ui,
                     engine_core::PlayerId local, std::vector<engine_sim::PlayerCommand>& out) override;
    engine_app::Pick3d pick_3d(const World& world, const engine_render::ScenePick& pick,
                               std::pair<std::int32_t, std::int32_t> point) override;
    void computer_commands(const World& world, std::vector<engine_sim::PlayerCommand>& out) override;
    std::vector<platform_json::TextValue> entity_report(const World& world) override;
    std::vector<engine_app::SideReport> sides(const World& world) override;
    engine_app::Outcome outcome(const World& world) override;
    engine_app::GamePresentation* as_presentation() override { return this; }
    engine_app::GameAudio* as_audio() override { return this; }
    engine_app::GameMenu* as_menu() override { return this; }
    engine_app::CameraEffect camera_effect(const World& world) override;
    std::optional<engine_app::SceneSwitch> scene_switch(const World&) override { return std::nullopt; }
    std::vector<engine_app::View> views(const World&) override { return {engine_app::View{0, 0, 1}}; }
    engine_app::WindowPrefs window_prefs() override;
    engine_app::ViewMode view_mode() const override { return engine_app::ViewMode::Scene3D; }
    engine_render::RenderQuality render_quality() override;
    // The models and ground texture sets of the 3D view, read anew on every call.
    std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> model_sources() override;
    // The whole world in 3D: no fog, no preview.
    engine_render::Scene3dFrame scene_3d(const World& world, float seconds) override;
    // The window's frame: what the local side may see, the fog sheet, and the placement preview
    // under the pointer unless the pointer is over the side panel.
    engine_render::Scene3dFrame scene_3d_live(const World& world, float seconds) override;
    // Through the camera of `scene_3d`: the centre of the building standing on the cell, else the
    // cell's centre on the ground.
    std::optional<std::pair<std::int32_t, std::int32_t>> pick_pixel_for_cell(
        const World& world, std::pair<std::uint32_t, std::uint32_t> cell,
        std::pair<std::uint32_t, std::uint32_t> view_size) override;
    engine_core::Result<std::optional<engine_ecs::SnapshotRegistry>> snapshot_registry(
        const World& world) override;

    // --- GamePresentation ---
    std::string_view default_map_text() const override;
    std::string_view default_map_name() const override;
    engine_core::Result<engine_scene::TerrainViewSpec> default_view() override;
    engine_core::Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override;
    void sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                 std::vector<engine_render::SpriteQuad>& out) override;
    void visible_sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                         std::vector<engine_render::SpriteQuad>& out) override;
    // The HUD, then the cheat screen or the pause menu over it.
    void overlay(const World& world, const engine_render::Screen& screen,
                 std::vector<engine_render::Overlay>& out) override;
    void overlay_actions(const World& world, std::vector<engine_app::HudAction>& out) override;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> window_sizes() const override;

    // --- GameMenu ---
    void menu(const engine_render::Screen& screen, std::vector<engine_render::Overlay>& out) override;
    bool menu_start(const engine_input::InputState& input, const engine_render::UiFrame& ui) override;

    // --- GameAudio ---
    std::optional<engine_app::SoundCue> sound_for(const engine_sim::Event& event) override;
    std::optional<engine_app::MusicCue> music_for(const World& world) override;
    // The window's sound output is open: every sample is made now, on a worker thread.
    void prepare_sound() override { audio_.prepare(); }

    // --- TerrainCells ---
    std::pair<std::uint32_t, std::uint8_t> ground_cell(const engine_assets::Terrain& terrain, std::uint32_t x,
                                                       std::uint32_t y, std::uint8_t ground) const override;
    std::pair<std::uint32_t, std::uint8_t> kalmor_cell(const engine_assets::Terrain& terrain, std::uint32_t x,
                                                       std::uint32_t y, std::uint8_t level) const override;

    // The frame's input in either view, through `MatchInput`.
    void input_frame(const World& world, const GroundPick& pick, const engine_input::InputState& input,
                     const engine_render::UiFrame& ui, engine_core::PlayerId player,
                     std::vector<engine_sim::PlayerCommand>& out);
    // The ground of the 3D view, with the map's tier heights when they cover it.
    SceneGround scene_ground(const World& world, const engine_render::ScenePick& pick) const;
    void emit_props_only(const engine_render::IsoView& view, std::uint8_t layer,
                         std::vector<engine_render::SpriteQuad>& out) const;
    void emit_kalmor_only(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                          std::vector<engine_render::SpriteQuad>& out) const;
    // The catalog the game was made with, else the shipped one.
    const std::shared_ptr<const catalog::Catalog>& game_catalog() const;

    engine_input::ActionMap controls_;
    engine_core::Localization localization_;
    // Shared with every match built, since a world may outlive the game that built it; null for
    // the shipped one.
    std::shared_ptr<const catalog::Catalog> catalog_;
    mutable SightCache sight_;
    MapPresentation map_;
    AudioState audio_;
    ScreenState screens_;
    EffectsCache effects_;
    CheatScreen cheat_;
    OptionsScreen options_;
    LocalPlayer local_player_;
    Preferences preferences_;

    // Whether baked sprite images exist, asked once: the sheet indices stay put for the run.
    bool baked_ = false;
};

// The three hooks of the game start.
Kalmor build_game(engine_input::ActionMap bindings,
                  std::shared_ptr<const catalog::Catalog> catalog = nullptr);
void apply_settings(Kalmor& game, const engine_settings::Settings& settings);
void gather_settings(const Kalmor& game, engine_settings::Settings& settings);

}  // namespace kalmor3d::game
