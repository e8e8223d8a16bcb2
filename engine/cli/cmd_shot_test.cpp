/*
 * Checks the command that draws one picture offscreen and saves it as a PNG: which option mixes
 * are refused, how the written file is reported, how the menu and 3D routes are chosen, that baked
 * terrain matches the text map, and that saving replaces a file whole. Every test owns a temporary
 * folder and writes its scenes and pictures there, so the tests need no order among them. Where a
 * carried game matters, a ShotGame is set up before the draw and its build count read afterwards;
 * a null game stands for a build that carries none.
 */
#include "engine/cli/cmd_shot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "engine/cli/cmd_bake.hpp"
#include "engine/offscreen/shot.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/shot_game.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::cmd_shot {
namespace {

using engine_core::ErrorCode;
using engine_offscreen::render_scene;
using engine_test_support::DEMO_SIMULATION;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoHint;
using engine_test_support::SHOT_GAME_SIMULATION;
using engine_test_support::ShotGame;
using engine_test_support::TempDir;
using engine_test_support::write_shot_scene;
using ::testing::AllOf;

// Returns the four bytes of one pixel in the order red, green, blue, alpha. The caller keeps x and
// y inside the picture, since the indexing here is unchecked.
std::array<std::uint8_t, 4> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = image.offset(x, y);
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

// Holds code, message and hint of every refusal to the exact text. The model and scene names in
// the rows are never created by this test, so the expected texts also show that the options are
// judged before a named file is opened.
TEST(ShotChoice, RefusesWhatNoPathCanDrawAndWritesNothing) {
    TempDir dir;
    ShotGame game;
    // One output path serves all the rows, so a picture left behind by one row would also fail the
    // rows after it.
    const Path out = dir.path() / "out.png";
    struct Case {
        const char* what;
        Shot args;
        std::string message;
        std::string hint;
        engine_app::Game* game;
    };
    // Starts every row from a default Shot with a usable output path; a refusal then comes from
    // the options the row changes and not from a missing target.
    auto args = [&](auto change) {
        Shot a;
        a.out = out;
        change(a);
        return a;
    };
    const std::string more = "more than one of --demo, --glb and --scene was given";
    // The row with both bloom and a demo expects the message about the missing scene, so the
    // compositor check comes before the choice of source. The last member is the carried game, and
    // it is null in the two rows where its absence is what gets refused.
    const Case cases[] = {
        {"menu without a game", args([](Shot& a) { a.menu = true; }),
         "--menu rendert das Menue des getragenen Spiels, und dieser Build traegt keins",
         "starte das Binaer des Spiels, dessen Menue du sehen willst", nullptr},
        {"bloom with a demo and no scene", args([](Shot& a) { a.bloom = true, a.demo = "cube"; }),
         "--bloom and --light draw a scene through the effect compositor and need --scene",
         "pass --scene, and a game binary that carries the scene's game", &game},
        {"light alone", args([](Shot& a) { a.light = true; }),
         "--bloom and --light draw a scene through the effect compositor and need --scene",
         "pass --scene, and a game binary that carries the scene's game", &game},
        {"bloom without a game", args([](Shot& a) { a.bloom = true, a.scene = "s.ron"; }),
         "--bloom and --light need the scene's game, and this build carries none",
         "run the binary of the game the scene names", nullptr},
        {"demo and glb", args([](Shot& a) { a.demo = "cube", a.glb = "a.glb"; }), more,
         "pass exactly one of them", &game},
        {"glb and scene", args([](Shot& a) { a.glb = "a.glb", a.scene = "s.ron"; }), more,
         "pass exactly one of them", &game},
        {"demo and scene", args([](Shot& a) { a.demo = "cube", a.scene = "s.ron"; }), more,
         "pass exactly one of them", &game},
        {"demo with a frame", args([](Shot& a) { a.demo = "cube", a.frame = 3; }),
         "--frame 3 was given with --demo cube, which has no steps",
         "--frame belongs to a --scene whose simulation names a game", &game},
        {"glb with a frame", args([](Shot& a) { a.glb = "arm.glb", a.frame = 2; }),
         "--frame 2 was given with --glb, which has no steps",
         "pose a model with --anim-time; --frame belongs to a --scene", &game},
        {"nothing to draw", args([](Shot&) {}), "none of --demo, --glb or --scene was given",
         "pass exactly one of them", &game},
    };
    for (const Case& c : cases) {
        std::ostringstream printed;
        EXPECT_THAT(run(c.args, c.game, false, printed),
                    AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, c.message), HasHint(c.hint)))
            << c.what;
        // A refusal leaves the report stream empty, so a caller never reads a report line for a
        // picture that was not written.
        EXPECT_EQ(printed.str(), "") << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
}

TEST(ShotChoice, AScene3dGameDrawsItsSceneIn3dAndAGamelessSceneIsRefused) {
    TempDir dir;
    ShotGame game;
    // The view mode of the game, not an option of the command, is what sends render_either down
    // the 3D route.
    game.mode = engine_app::ViewMode::Scene3D;
    RenderFields r;
    // The file stem is s and the name handed in is ansicht, so the name check below tells the two
    // apart: the picture takes its name from the scene's content and not from its path.
    r.scene = write_shot_scene(dir, "s.ron", "ansicht", SHOT_GAME_SIMULATION, "(24, 16)");
    auto drawn = render_either(r, &game, 1);
    ASSERT_TRUE(drawn) << drawn.error().to_text();
    EXPECT_EQ(drawn->name, "ansicht");
    EXPECT_EQ(drawn->image.width, 24u);
    EXPECT_EQ(drawn->image.height, 16u);
    // Drawing the scene once must build the game once, not again for the picture.
    EXPECT_EQ(game.builds, 1);

    // The game is still in 3D mode, but this scene runs the demo simulation. That must end in a
    // refusal and not in a silent fall back to a 2D picture.
    r.scene = write_shot_scene(dir, "d.ron", "d", DEMO_SIMULATION);
    EXPECT_THAT(render_either(r, &game, 1),
                AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                                "the scene " + r.scene->string() +
                                    " names no game, and a 3D view needs a world to read"),
                      HasHint("point a Scene3D render at a scene whose simulation names a game")));
}

TEST(ShotRun, ReportsTheWrittenPictureInProseOrJson) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "s.ron", "s", DEMO_SIMULATION, "(40, 24)");
    Shot a;
    a.scene = scene;
    a.out = dir.path() / "p.png";
    std::ostringstream prose;
    // A scene with the demo simulation needs no carried game, so null is accepted here.
    ASSERT_TRUE(run(a, nullptr, false, prose));
    EXPECT_EQ(prose.str(), "written: " + a.out.string() + " (40x24)\n");
    std::ostringstream json;
    // The second run writes to the same path, so it also covers reporting over a file that already
    // exists.
    ASSERT_TRUE(run(a, nullptr, true, json));
    // The comparison is on raw text, which pins the alphabetical key order and the single closing
    // line feed as well as the values.
    EXPECT_EQ(json.str(),
              "{\"file\":\"" + a.out.string() + "\",\"height\":24,\"status\":\"written\",\"width\":40}\n");
    auto written = Rgba8Image::load(a.out);
    ASSERT_TRUE(written) << written.error().to_text();
    EXPECT_EQ(written->width, 40u);
}

TEST(ShotRun, AnOutputInAMissingFolderFailsAfterDrawingAndCreatesNone) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "s.ron", "s", DEMO_SIMULATION);
    Shot a;
    a.scene = scene;
    // The scene itself is valid, so the missing folder is the only thing that can fail.
    a.out = dir.path() / "nirgends" / "p.png";
    std::ostringstream printed;
    EXPECT_THAT(run(a, nullptr, false, printed),
                AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED,
                                "cannot write " + a.out.string() + ": No such file or directory"),
                      HasHint("does the target directory exist and is it writable?")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nirgends"));
    EXPECT_EQ(printed.str(), "");
}

TEST(ShotMenu, DrawsTheMenuWhateverElseWasAskedAtTheRequestedSize) {
    TempDir dir;
    ShotGame game;
    // Without a menu of its own the game leaves a plain background, whose colour can be compared
    // exactly.
    game.has_menu = false;
    Shot a;
    a.menu = true;
    a.bloom = true;
    a.demo = "cube";
    // Neither this model nor the scene below exists, and three sources at once would be refused on
    // the normal route. The run can only succeed if the menu option is looked at first and the
    // others are ignored.
    a.glb = "missing.glb";
    a.scene = "missing.ron";
    a.width = 30;
    a.height = 20;
    a.out = dir.path() / "menu.png";
    std::ostringstream printed;
    ASSERT_TRUE(run(a, &game, false, printed));
    EXPECT_EQ(printed.str(), "written: " + a.out.string() + " (30x20)\n");
    // No menu role: the default view's background alone.
    auto image = Rgba8Image::load(a.out);
    ASSERT_TRUE(image);
    // The strides visit just the first and last row and column, 0 and 19 by 0 and 29, which are
    // the four corners of the 30x20 picture.
    for (std::uint32_t y = 0; y < 20; y += 19)
        for (std::uint32_t x = 0; x < 30; x += 29)
            EXPECT_EQ(pixel(*image, x, y), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    // The menu is drawn without building the game's world.
    EXPECT_EQ(game.builds, 0);
}

TEST(SceneShot, BakedTerrainIsDrawnWhenTheTextMapIsGone) {
    TempDir dir;
    const auto scene = write_shot_scene(dir, "s.ron", "s", DEMO_SIMULATION);
    std::ostringstream baked_report;
    ASSERT_TRUE(cmd_bake::run(Bake{dir.path(), dir.path() / "baked"}, false, baked_report));
    auto from_text = render_scene(scene, {}, std::nullopt, false, nullptr, 0);
    ASSERT_TRUE(from_text);
    // From here on only the baked copy holds the terrain. The render without a baked folder has to
    // fail first; otherwise the next one would not prove where its terrain came from.
    std::filesystem::remove(dir.path() / "m.map");
    EXPECT_THAT(render_scene(scene, {}, std::nullopt, false, nullptr, 0),
                FailsWith(ErrorCode::ASSET_MISSING));
    auto from_bake = render_scene(scene, {}, dir.path() / "baked", false, nullptr, 0);
    ASSERT_TRUE(from_bake) << from_bake.error().to_text();
    // Compares whole pictures, so baking may not change a single pixel.
    EXPECT_EQ(from_bake->image, from_text->image);
}

TEST(SavePng, ReplacesAPictureWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const Path path = dir.path() / "p.png";
    ASSERT_TRUE(save_png(Rgba8Image(1, 1, {1, 2, 3, 4}), path));
    // The second picture has another width, so remains of the first would show in the comparison.
    ASSERT_TRUE(save_png(Rgba8Image(2, 1, {5, 6, 7, 8, 9, 10, 11, 12}), path));
    auto back = Rgba8Image::load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Rgba8Image(2, 1, {5, 6, 7, 8, 9, 10, 11, 12}));
    // One directory entry means that the picture is there and that no helper file from either save
    // stayed beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace engine_cli::cmd_shot
