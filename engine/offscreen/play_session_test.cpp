// The play session over a small game: the HUD composed over the session's 3D picture, and the
// size of the answered frame always that of its bytes.
#include "engine/offscreen/play_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/terrain.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/shot_game.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_offscreen {
namespace {

namespace ov = engine_render::overlay;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::pixel_at;
using engine_test_support::SHOT_GAME_SIMULATION;
using engine_test_support::ShotGame;
using engine_test_support::TempDir;
using engine_test_support::write_shot_scene;
using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel MAGENTA{200, 0, 200, 255};

// A cube on its ground quad under the default camera, and a magenta square in the HUD's corner.
std::unique_ptr<ShotGame> cube_game(bool with_hud) {
    auto game = std::make_unique<ShotGame>();
    game->has_presentation = with_hud;
    game->items = {ov::Rect{0, 0, 8, 8, {MAGENTA[0], MAGENTA[1], MAGENTA[2], MAGENTA[3]}}};
    game->frame3d.instances = {{0, {0, 0, 0}, 0, 1}, {1, {0, 1, 0}, 0.5f, 1}};
    return game;
}

engine_render::RenderQuality plain() {
    return {};
}

struct Rendered {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

Rendered copy(const FrameView& f) {
    EXPECT_EQ(f.pixels.size(), std::size_t{f.width} * f.height * 4);
    return {{f.pixels.begin(), f.pixels.end()}, f.width, f.height};
}

TEST(PlaySession, TheHudLiesOverTheUntouchedPicture) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "g.ron", "g", SHOT_GAME_SIMULATION);
    Rendered bare, hud;
    {
        auto s = ScenePlaySession::start(scene, cube_game(false), 64, 48, plain());
        ASSERT_TRUE(s) << s.error().to_text();
        auto f = s->render();
        ASSERT_TRUE(f) << f.error().to_text();
        bare = copy(*f);
    }
    {
        auto s = ScenePlaySession::start(scene, cube_game(true), 64, 48, plain());
        ASSERT_TRUE(s) << s.error().to_text();
        auto f = s->render();
        ASSERT_TRUE(f) << f.error().to_text();
        hud = copy(*f);
        EXPECT_EQ(s->frame_size(), std::make_pair(64u, 48u));
    }
    // The cube is in the picture: its centre is not the background.
    EXPECT_NE(pixel_at(bare.pixels, 64, 32, 24), pixel_at(bare.pixels, 64, 1, 1));
    EXPECT_EQ(pixel_at(hud.pixels, 64, 4, 4), MAGENTA);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            if (x >= 8 || y >= 8) {
                ASSERT_EQ(pixel_at(hud.pixels, 64, x, y), pixel_at(bare.pixels, 64, x, y)) << x << "," << y;
            }
}

TEST(PlaySession, AFrameAlwaysHasTheSizeOfItsBytes) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "g.ron", "g", SHOT_GAME_SIMULATION);
    auto game = cube_game(true);
    ShotGame& g = *game;
    auto s = ScenePlaySession::start(scene, std::move(game), 64, 48, plain());
    ASSERT_TRUE(s) << s.error().to_text();

    // A zero side is refused and the old size kept.
    EXPECT_THAT(s->resize(0, 600), FailsWith(ErrorCode::INVALID_DIMENSIONS,
                                             "width and height must both be at least 1 pixel, got 0x600"));
    auto same = s->render();
    ASSERT_TRUE(same);
    EXPECT_EQ(std::make_pair(same->width, same->height), std::make_pair(64u, 48u));

    // The compositor cannot be rebuilt for the new size: the size holds, and the frame comes
    // without the HUD rather than with bytes of the old size.
    g.view_fails = true;
    EXPECT_THAT(s->resize(32, 16), FailsWith(ErrorCode::INVALID_ARGUMENT, "no view"));
    auto small = s->render();
    ASSERT_TRUE(small) << small.error().to_text();
    const Rendered r = copy(*small);
    EXPECT_EQ(std::make_pair(r.width, r.height), std::make_pair(32u, 16u));
    EXPECT_NE(pixel_at(r.pixels, 32, 4, 4), MAGENTA);
    EXPECT_EQ(s->frame_size(), std::make_pair(32u, 16u));

    // Once the compositor builds again, the HUD is back.
    g.view_fails = false;
    ASSERT_TRUE(s->resize(40, 20));
    auto back = s->render();
    ASSERT_TRUE(back);
    EXPECT_EQ(pixel_at(copy(*back).pixels, 40, 4, 4), MAGENTA);
}

TEST(PlaySession, GoesBackToItsStartWhileItsUnitsLive) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "g.ron", "g", SHOT_GAME_SIMULATION);
    {
        // A game without a snapshot registry has no start to go back to.
        auto s = ScenePlaySession::start(scene, cube_game(false), 32, 24, plain());
        ASSERT_TRUE(s) << s.error().to_text();
        s->step(2);
        EXPECT_THAT(s->reset_to_start(), ::testing::Optional(false));
        EXPECT_EQ(s->tick(), 2u);
    }
    auto game = cube_game(false);
    game->snapshots = true;
    auto s = ScenePlaySession::start(scene, std::move(game), 32, 24, plain());
    ASSERT_TRUE(s) << s.error().to_text();
    const auto start = engine_sim::checksum(s->world());
    s->step(5);
    ASSERT_EQ(s->tick(), 5u);
    const auto after_5 = engine_sim::checksum(s->world());
    ASSERT_NE(after_5.checksum, start.checksum);

    const auto reset = s->reset_to_start();
    ASSERT_TRUE(reset) << reset.error().to_text();
    EXPECT_TRUE(*reset);
    EXPECT_EQ(s->tick(), 0u);
    EXPECT_EQ(engine_sim::checksum(s->world()), start);
    // It steps on from there as it did the first time, and draws the world it went back to.
    s->step(5);
    EXPECT_EQ(s->tick(), 5u);
    EXPECT_EQ(engine_sim::checksum(s->world()), after_5);
    const auto frame = s->render();
    ASSERT_TRUE(frame) << frame.error().to_text();
}

TEST(SceneHud3d, DrawsTheHudOverTheLitFrame) {
    auto game = cube_game(true);
    const auto terrain = engine_assets::Terrain::parse_text(engine_test_support::SHOT_MAP, "m.map");
    ASSERT_TRUE(terrain);
    const engine_sim::World world(*engine_core::TickRate::new_(60), 1);
    auto bare = render_scene3d_frame(game->frame3d, *terrain, {}, 64, 48);
    auto hud = render_scene3d_hud(game->frame3d, *terrain, {}, *game, world, 64, 48);
    ASSERT_TRUE(bare && hud) << (hud ? "" : hud.error().to_text());
    EXPECT_EQ(pixel_at(hud->pixels, 64, 4, 4), MAGENTA);
    EXPECT_EQ(pixel_at(hud->pixels, 64, 32, 24), pixel_at(bare->pixels, 64, 32, 24));
    EXPECT_EQ(pixel_at(hud->pixels, 64, 60, 44), pixel_at(bare->pixels, 64, 60, 44));

    game->has_presentation = false;
    EXPECT_THAT(render_scene3d_hud(game->frame3d, *terrain, {}, *game, world, 64, 48),
                FailsWith(ErrorCode::GAME_MISSING, "this game provides no presentation (GamePresentation)"));
    EXPECT_THAT(
        render_scene3d_hud(game->frame3d, *terrain, {}, *game, world, 0, 48),
        FailsWith(ErrorCode::INVALID_DIMENSIONS, "width and height must both be at least 1 pixel, got 0x48"));
}

}  // namespace
}  // namespace engine_offscreen
