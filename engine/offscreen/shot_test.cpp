/*
 * Exercises the 2D pictures: the title menu, plain scene shots, and shots with bloom or lights.
 * Most tests write a small scene file into a temporary directory, render it with a ShotGame whose
 * public fields set what the game offers, and compare whole images or single pixels. The game's
 * counters show whether a refusal came before the game was asked for a view or a world. Since the
 * fields are changed between renders, the order of assignments and calls inside a test matters.
 */
#include "engine/offscreen/shot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/shot_game.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_offscreen {
namespace {

using engine_core::ErrorCode;
using engine_test_support::DEMO_SIMULATION;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoHint;
using engine_test_support::SHOT_GAME_SIMULATION;
using engine_test_support::ShotGame;
using engine_test_support::solid_sheet;
using engine_test_support::TempDir;
using engine_test_support::write_shot_scene;
using ::testing::AllOf;

// Takes the byte index from the image itself, so the tests needn't repeat the row arithmetic. x
// and y have to lie inside the picture, as nothing is checked here.
std::array<std::uint8_t, 4> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = image.offset(x, y);
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

TEST(ShotMenu, RefusesAZeroSizeBeforeAskingTheGameAndAGameWithoutPresentation) {
    ShotGame game;
    EXPECT_THAT(render_menu(game, 0, 10),
                AllOf(FailsWith(ErrorCode::INVALID_DIMENSIONS,
                                "width and height must both be at least 1 pixel, got 0x10"),
                      HasHint("choose a width and a height of 1 or greater")));
    // The counter is still 0, so the size was refused without asking the game for its view.
    EXPECT_EQ(game.views_asked, 0);
    // A valid size now passes the first check, and the call fails on the game's lack of a
    // presentation instead.
    game.has_presentation = false;
    EXPECT_THAT(
        render_menu(game, 10, 10),
        AllOf(FailsWith(ErrorCode::GAME_MISSING, "this game provides no presentation (GamePresentation)"),
              HasNoHint()));
}

TEST(ShotMenu, DrawsTheMenuItemsOverTheBackground) {
    ShotGame game;
    game.items = {engine_render::overlay::Rect{2, 2, 6, 4, {250, 0, 0, 255}}};
    auto image = render_menu(game, 12, 10);
    ASSERT_TRUE(image) << image.error().to_text();
    // One sample falls inside the item and the other beside it, where the view's background colour
    // must come through unchanged.
    EXPECT_EQ(pixel(*image, 4, 4), (std::array<std::uint8_t, 4>{250, 0, 0, 255}));
    EXPECT_EQ(pixel(*image, 10, 8), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
}

TEST(GameForScene, AnswersTheCarriedGameNoneOrWhyNot) {
    ShotGame carried;
    ShotGame other;
    other.game_name = "Anderes";
    auto scene_of = [](std::optional<engine_scene::SimulationSpec> sim) {
        engine_scene::Scene s;
        s.simulation = std::move(sim);
        return s;
    };
    const auto of_game = scene_of(engine_scene::SimulationSpec{"", "Shotspiel", 1, 60});
    // The star unwraps the Result: null is a successful answer here, meaning there is no game to
    // run, and is distinct from the errors further down.
    EXPECT_EQ(*game_for_scene(scene_of(std::nullopt), "a.ron", &carried), nullptr);
    EXPECT_EQ(
        *game_for_scene(scene_of(engine_scene::SimulationSpec{"skirmish", "", 1, 60}), "a.ron", &carried),
        nullptr);
    // The answer is the caller's own pointer, not a copy, and the match is made on the name in the
    // spec.
    EXPECT_EQ(*game_for_scene(of_game, "a.ron", &carried), &carried);
    EXPECT_THAT(
        game_for_scene(of_game, "a.ron", nullptr),
        AllOf(FailsWith(ErrorCode::GAME_MISSING,
                        "the scene a.ron asks for the game \"Shotspiel\", and this build carries none"),
              HasHint("run the game's own binary, such as kalmor, instead of engine")));
    // The carried game's name differs from the scene's, so the message quotes both names and the
    // hint changes from the case where none is carried.
    EXPECT_THAT(game_for_scene(of_game, "a.ron", &other),
                AllOf(FailsWith(ErrorCode::GAME_MISSING,
                                "the scene a.ron asks for the game \"Shotspiel\", and "
                                "this build carries \"Anderes\""),
                      HasHint("run the binary of the game the scene names")));
}

TEST(SceneShot, ADemoSceneDrawsTerrainAloneWhateverGameIsCarried) {
    TempDir dir;
    ShotGame game;
    // The scene's name differs from its file name, so the scene_name check below proves that the
    // name is read from inside the file.
    const auto scene = write_shot_scene(dir, "s.ron", "ansicht", DEMO_SIMULATION);
    auto alone = render_scene(scene, {}, std::nullopt, false, nullptr, 0);
    ASSERT_TRUE(alone) << alone.error().to_text();
    auto with_game = render_scene(scene, {}, std::nullopt, false, &game, 0);
    ASSERT_TRUE(with_game);
    EXPECT_EQ(alone->scene_name, "ansicht");
    EXPECT_EQ(alone->image.width, 64u);
    EXPECT_EQ(alone->image.height, 48u);
    EXPECT_EQ(alone->image, with_game->image);
    // A carried game which the scene doesn't name stays idle: no world is built for it, and the
    // picture equals the one drawn without it.
    EXPECT_EQ(game.builds, 0);
    // The terrain is drawn over the background.
    EXPECT_NE(pixel(alone->image, 32, 24), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));

    // The path is part of the message and changes with the temporary directory, so the expected
    // text is put together at run time.
    const std::string frame3 = "--frame 3 asks for step 3 of a simulation, and the scene " + scene.string() +
                               " names no game to step";
    // Both entries are cast to the same pointer type because a braced list of nullptr and a
    // ShotGame pointer gives the loop no common element type.
    for (engine_app::Game* carried :
         {static_cast<engine_app::Game*>(nullptr), static_cast<engine_app::Game*>(&game)})
        EXPECT_THAT(render_scene(scene, {}, std::nullopt, false, carried, 3),
                    AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, frame3),
                          HasHint("--frame belongs to a scene whose simulation names a game")));
}

TEST(SceneShot, ZoomEnlargesTheTilesNotThePicture) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "s.ron", "s", DEMO_SIMULATION);
    auto one = render_scene_from(scene, {}, std::nullopt, false, nullptr, Step{0}, 1);
    auto two = render_scene_from(scene, {}, std::nullopt, false, nullptr, Step{0}, 2);
    ASSERT_TRUE(one && two);
    // The picture keeps the view's size at zoom 2; the tiles grow within it, so the pixels must
    // differ while width and height agree.
    EXPECT_EQ(two->image.width, one->image.width);
    EXPECT_EQ(two->image.height, one->image.height);
    EXPECT_NE(two->image, one->image);
    EXPECT_THAT(render_scene_from(scene, {}, std::nullopt, false, nullptr, Step{0}, 0),
                FailsWith(ErrorCode::INVALID_ARGUMENT, "--zoom 0 draws nothing"));
}

TEST(SceneShot, AGameSceneStepsTheWorldAndAFrameBeyondTheRangeBuildsNone) {
    TempDir dir;
    ShotGame game;
    const auto scene = write_shot_scene(dir, "s.ron", "s", SHOT_GAME_SIMULATION);
    ASSERT_TRUE(render_scene(scene, {}, std::nullopt, false, &game, 5));
    // One call builds one world, however many steps it runs: five steps here, and the count is 1.
    EXPECT_EQ(game.builds, 1);
    // One step past the limit, 1000000001, is the smallest refused frame. The count staying at 1
    // afterwards shows that the range is checked before a world is built.
    EXPECT_THAT(render_scene(scene, {}, std::nullopt, false, &game, MAX_FRAME + 1),
                AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                                "--frame 1000000001 is beyond the accepted range "
                                "0..=1000000000"),
                      HasHint("check the value for a typo; a run this long was never intended")));
    EXPECT_EQ(game.builds, 1);
    EXPECT_THAT(render_scene(scene, {}, std::nullopt, false, nullptr, 0), FailsWith(ErrorCode::GAME_MISSING));
    // The scene and the carried game still match, so what fails now is the missing presentation
    // rather than the name.
    game.has_presentation = false;
    EXPECT_THAT(render_scene(scene, {}, std::nullopt, false, &game, 0),
                FailsWith(ErrorCode::GAME_MISSING, "this game provides no presentation (GamePresentation)"));
}

TEST(SceneShot, AGivenWorldOfASceneWithoutGameLeavesTheTerrainAlone) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "s.ron", "s", DEMO_SIMULATION);
    // The world is lent by pointer for the call, so it has to outlive the render below.
    const engine_sim::World world(*engine_core::TickRate::new_(60), 1);
    // Without a game there is nothing to turn the world into sprites, so the result must equal the
    // shot stepped to frame 0, which is terrain alone.
    auto given = render_scene_from(scene, {}, std::nullopt, false, nullptr, Given{&world}, 1);
    auto stepped = render_scene(scene, {}, std::nullopt, false, nullptr, 0);
    ASSERT_TRUE(given && stepped);
    EXPECT_EQ(given->image, stepped->image);
}

TEST(EffectShot, LightWithoutLightsIsThePlainShotAndBloomFallsBackToItsDefaults) {
    TempDir dir;
    ShotGame game;
    // A plain white sheet gives the scene something bright, so that the bloom below has a visible
    // effect.
    game.extras = {solid_sheet({255, 255, 255, 255})};
    const auto scene = write_shot_scene(dir, "s.ron", "s", SHOT_GAME_SIMULATION);
    auto plain = render_scene(scene, {}, std::nullopt, false, &game, 0);
    auto lit = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, false, true);
    // The guard is needed because the assertion also fails when the plain shot alone went wrong,
    // and then the lit one holds no error to print.
    ASSERT_TRUE(plain && lit) << (lit ? "" : lit.error().to_text());
    EXPECT_EQ(*lit, plain->image);

    // Rendered before glow is set, so the effect runs on its defaults. Equality with the next shot
    // pins those defaults to 0.6, 0.1, 1.0 and 3.
    auto by_default = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false);
    game.glow = engine_render::BloomSettings{0.6f, 0.1f, 1.0f, 3};
    auto named = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false);
    // Changing just the last value from 3 to 1 must alter the picture, which shows that the game's
    // settings are used and not the defaults alone.
    game.glow = engine_render::BloomSettings{0.6f, 0.1f, 1.0f, 1};
    auto shorter = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false);
    ASSERT_TRUE(by_default && named && shorter);
    EXPECT_EQ(*by_default, *named);
    EXPECT_NE(*shorter, *named);
    EXPECT_NE(*named, plain->image);
}

TEST(EffectShot, LightsDarkenThePictureAndTheGlowIsTakenFromTheLitScene) {
    TempDir dir;
    ShotGame game;
    game.extras = {solid_sheet({255, 255, 255, 255})};
    const auto scene = write_shot_scene(dir, "s.ron", "s", SHOT_GAME_SIMULATION);
    game.lights.ambient = {0.2f, 0.2f, 0.2f};
    // The light sits at the middle of the 64x48 picture with a reach of 20. The corner (0, 47)
    // sampled at the end is about 39 away, as the root of 32 * 32 + 23 * 23 is 39.4.
    game.lights.lights.push_back(engine_render::Light{{32, 24}, {1, 1, 1, 1}, 20.0f});
    auto plain = render_scene(scene, {}, std::nullopt, false, &game, 0);
    auto lit = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, false, true);
    auto lit_bloom = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, true);
    auto bloom = render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false);
    ASSERT_TRUE(plain && lit && lit_bloom && bloom);
    EXPECT_NE(*lit, plain->image);
    // The combined shot must differ from each effect on its own, so neither bloom nor light may be
    // dropped when both are asked for.
    EXPECT_NE(*lit_bloom, *lit);
    EXPECT_NE(*lit_bloom, *bloom);
    // The corner lies outside the light: only the ambient part reaches it, glow or not.
    EXPECT_LT(pixel(*lit, 0, 47)[0], pixel(plain->image, 0, 47)[0]);
}

TEST(EffectShot, ASceneWithoutGameIsRefused) {
    TempDir dir;
    ShotGame game;
    const auto scene = write_shot_scene(dir, "s.ron", "s", DEMO_SIMULATION);
    // A game is carried and the frame is 0, so neither a missing game nor a step request can cause
    // this error; it comes from the scene naming no game.
    EXPECT_THAT(
        render_scene_effects(scene, {}, std::nullopt, &game, 0, 1, true, false),
        AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, "the scene " + scene.string() +
                                                         " names no game, and bloom/light need a world "
                                                         "to read"),
              HasHint("point shot --bloom/--light at a scene whose simulation names a game")));
}

}  // namespace
}  // namespace engine_offscreen
