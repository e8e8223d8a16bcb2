/*
 * Supplies the answers a game gives for the operations it does not override: empty lists, null
 * pointers, empty optionals and default-constructed records. None of them keeps state or reads the
 * world. Two defaults forward instead, `scene_3d_live` to `scene_3d` and `visible_sprites` to
 * `sprites`, so overriding the forwarded method changes both.
 */
#include "engine/app/game.hpp"

#include "engine/ecs/snapshot.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"

namespace engine_app {

using engine_render::IsoView;
using engine_render::SpriteQuad;

Game::~Game() = default;
GamePresentation::~GamePresentation() = default;
GameMenu::~GameMenu() = default;
GameAudio::~GameAudio() = default;

void GameAudio::prepare_sound() {}

// An empty list is a success; an error here would mean that making the sheets failed.
Result<std::vector<engine_render::SpriteSheet>> Game::extra_sheets(const engine_render::IsoGrid&) {
    return std::vector<engine_render::SpriteSheet>{};
}

std::vector<SpriteQuad> Game::effect_sprites(const World&, const IsoView&, std::uint8_t) {
    return {};
}

std::vector<SpriteQuad> Game::ground_decals(const World&, const IsoView&, std::uint8_t) {
    return {};
}

std::vector<SpriteQuad> Game::fog_overlay(const World&, const IsoView&, std::uint8_t) {
    return {};
}

std::optional<engine_render::BloomSettings> Game::bloom(const World&) {
    return std::nullopt;
}

// Lighting is only forward-declared in the header, so returning it by value needs the full type
// from the includes above. The same holds for the bloom settings, render quality and snapshot
// registry.
engine_render::Lighting Game::lighting(const World&, const IsoView&) {
    return engine_render::Lighting{};
}

bool Game::tall_cells(engine_core::GridKind, std::uint32_t, std::uint32_t) const {
    return false;
}

const engine_render::TerrainCells* Game::terrain_cells() {
    return nullptr;
}

// Deriving from GamePresentation is not enough: callers get null until the game overrides this to
// return itself. The audio and menu roles work alike.
GamePresentation* Game::as_presentation() {
    return nullptr;
}

GameAudio* Game::as_audio() {
    return nullptr;
}

GameMenu* Game::as_menu() {
    return nullptr;
}

CameraEffect Game::camera_effect(const World&) {
    return CameraEffect{};
}

std::optional<SceneSwitch> Game::scene_switch(const World&) {
    return std::nullopt;
}

std::vector<View> Game::views(const World&) {
    return {View{0, 0, 1}};
}

WindowPrefs Game::window_prefs() {
    return WindowPrefs{};
}

ViewMode Game::view_mode() const {
    return ViewMode::IsoSprites;
}

engine_render::Scene3dFrame Game::scene_3d(const World&, float) {
    return engine_render::Scene3dFrame{};
}

// The call is virtual, so it reaches the game's own scene. A `scene_3d` that called this default
// back would recurse without end.
engine_render::Scene3dFrame Game::scene_3d_live(const World& world, float seconds) {
    return scene_3d(world, seconds);
}

std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> Game::model_sources() {
    return {};
}

engine_render::RenderQuality Game::render_quality() {
    return engine_render::RenderQuality{};
}

void Game::commands_3d(const World&, const engine_render::ScenePick&, const engine_input::InputState&,
                       const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) {}

Pick3d Game::pick_3d(const World&, const engine_render::ScenePick&, std::pair<std::int32_t, std::int32_t>) {
    return Pick3d{};
}

std::optional<std::pair<std::int32_t, std::int32_t>> Game::pick_pixel_for_cell(
    const World&, std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>) {
    return std::nullopt;
}

// A success holding an empty optional: callers check for an error first, then whether a registry
// is there.
Result<std::optional<engine_ecs::SnapshotRegistry>> Game::snapshot_registry(const World&) {
    return std::optional<engine_ecs::SnapshotRegistry>{};
}

// No visibility filter is applied, so a game that hides things from the local player must override
// this. Entries already in `out` stay.
void GamePresentation::visible_sprites(const World& world, const IsoView& view, std::uint8_t layer,
                                       std::vector<SpriteQuad>& out) {
    sprites(world, view, layer, out);
}

void GamePresentation::overlay_actions(const World&, std::vector<HudAction>&) {}
std::vector<std::pair<std::uint32_t, std::uint32_t>> GamePresentation::window_sizes() const {
    return {};
}

}  // namespace engine_app
