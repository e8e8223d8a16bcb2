#pragma once
// A small game for the shot tests, with scene files to point the shots at. Its sheet is the
// procedural terrain atlas; its world is empty (or the demo skirmish's, when it is to offer
// snapshots); what it answers for bloom, lights, HUD and menu items and extra sheets is set by the
// test, and it counts the worlds it built and the times its default view was asked for.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/demo/skirmish.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_test_support {

// An all-earth 4 x 3 map with one start.
inline constexpr std::string_view SHOT_MAP =
    "# operation-kalmor kartenformat v1\nbreite 4\nhoehe 3\nspieler 1\nstartwert 0\nstartplaetze 5\nblueten 1"
    "\nboden\n0000\n0500\n0000\nkalmor\n0000\n0000\n0000\n";

class ShotGame final : public engine_app::Game,
                       public engine_app::GamePresentation,
                       public engine_app::GameMenu {
public:
    std::string game_name = "Shotspiel";
    bool has_presentation = true;
    bool has_menu = true;
    engine_app::ViewMode mode = engine_app::ViewMode::IsoSprites;
    std::optional<engine_render::BloomSettings> glow;
    engine_render::Lighting lights;
    std::vector<engine_render::Overlay> items;  // the HUD and the menu
    std::vector<engine_render::SpriteSheet> extras;
    engine_scene::TerrainViewSpec view{"m.map",  engine_core::GridKind::Iso,          {32, 16},    {1, 1},
                                       {64, 48}, {engine_core::TerrainLayer::Ground}, {10, 20, 30}};
    engine_render::Scene3dFrame frame3d;  // what the 3D view shows, whatever the world
    bool view_fails = false;              // the default view, and so a HUD compositor, is refused
    bool snapshots = false;               // the demo skirmish's world and systems, and its snapshot registry
    int builds = 0;
    int views_asked = 0;

    std::string_view name() const override { return game_name; }
    std::uint32_t player_count() const override { return 1; }
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup& setup) override {
        ++builds;
        if (snapshots) return engine_sim::demo::skirmish(setup.rate, setup.seed);
        return engine_sim::World(setup.rate, setup.seed);
    }
    engine_core::Result<std::optional<engine_ecs::SnapshotRegistry>> snapshot_registry(
        const engine_sim::World&) override {
        if (!snapshots) return std::optional<engine_ecs::SnapshotRegistry>{};
        // A world that registers the demo types first hands out the same ids as the match's.
        engine_ecs::World scratch;
        auto registry = ENGINE_TRY(engine_sim::demo::snapshot_registry(scratch));
        return std::optional<engine_ecs::SnapshotRegistry>(std::move(registry));
    }
    engine_core::Result<engine_sim::Schedule> schedule() override {
        if (snapshots) return engine_sim::demo::schedule();
        return engine_sim::Schedule{};
    }
    engine_core::Result<std::vector<engine_render::SpriteSheet>> extra_sheets(
        const engine_render::IsoGrid&) override {
        return extras;
    }
    std::optional<engine_render::BloomSettings> bloom(const engine_sim::World&) override { return glow; }
    engine_render::Lighting lighting(const engine_sim::World&, const engine_render::IsoView&) override {
        return lights;
    }
    void computer_commands(const engine_sim::World&, std::vector<engine_sim::PlayerCommand>&) override {}
    void commands(const engine_sim::World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, engine_core::PlayerId,
                  std::vector<engine_sim::PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_sim::World&) override { return {}; }
    engine_app::Outcome outcome(const engine_sim::World&) override { return engine_app::outcome::Running{}; }
    engine_app::GamePresentation* as_presentation() override { return has_presentation ? this : nullptr; }
    engine_app::GameMenu* as_menu() override { return has_menu ? this : nullptr; }
    engine_app::ViewMode view_mode() const override { return mode; }
    engine_render::Scene3dFrame scene_3d(const engine_sim::World&, float) override { return frame3d; }

    std::string_view default_map_text() const override { return SHOT_MAP; }
    std::string_view default_map_name() const override { return "shot-4x3"; }
    engine_core::Result<engine_scene::TerrainViewSpec> default_view() override {
        ++views_asked;
        if (view_fails)
            return engine_core::fail(
                engine_core::EngineError(engine_core::ErrorCode::INVALID_ARGUMENT, "no view"));
        return view;
    }
    engine_core::Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }
    // With extra sheets, one 16 x 16 sprite of the first extra sheet's cell 0 in the picture's centre.
    void sprites(const engine_sim::World&, const engine_render::IsoView& v, std::uint8_t layer,
                 std::vector<engine_render::SpriteQuad>& out) override {
        if (extras.empty()) return;
        engine_render::SpriteQuad q;
        q.x = static_cast<std::int32_t>(v.size.first / 2) - 8;
        q.y = static_cast<std::int32_t>(v.size.second / 2) - 8;
        q.width = q.height = 16;
        q.key = {1000, 1000, layer, 0};  // in front of every tile
        q.sheet = 1;
        out.push_back(q);
    }
    void overlay(const engine_sim::World&, const engine_render::Screen&,
                 std::vector<engine_render::Overlay>& out) override {
        out.insert(out.end(), items.begin(), items.end());
    }
    void menu(const engine_render::Screen&, std::vector<engine_render::Overlay>& out) override {
        out.insert(out.end(), items.begin(), items.end());
    }
    bool menu_start(const engine_input::InputState&, const engine_render::UiFrame&) override { return false; }
};

// A sheet of one 4 x 4 cell in one colour.
engine_render::SpriteSheet solid_sheet(std::array<std::uint8_t, 4> colour);

// A scene beside SHOT_MAP ("m.map") in `dir`; `simulation` is the RON of its simulation field.
std::filesystem::path write_shot_scene(const TempDir& dir, std::string_view file, std::string_view name,
                                       std::string_view simulation, std::string_view size = "(64, 48)");

inline constexpr std::string_view DEMO_SIMULATION = "Some((demo: \"skirmish\", seed: 1, rate_hz: 60))";
inline constexpr std::string_view SHOT_GAME_SIMULATION = "Some((game: \"Shotspiel\", seed: 1, rate_hz: 60))";

}  // namespace engine_test_support
