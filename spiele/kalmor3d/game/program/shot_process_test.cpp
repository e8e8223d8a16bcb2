// The render tools as the editor runs them on the game's program: scenes through the bloom and
// light compositor, the title menu, the pictures of a headless play, and the refusals, each in
// prose and in JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

namespace fs = std::filesystem;
using engine_test_support::matches_golden;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;
using nlohmann::json;
using Args = std::vector<std::string>;

// Static strings in one file are built top to bottom, so SOURCE must stay above SHOT_SCENE and
// GAME_FOLDER, which append to it.
const std::string SOURCE = ENGINE_SOURCE_DIR;
// A view onto the first start of the game's map, whose terrain the game's folder provides.
const std::string SHOT_SCENE = SOURCE + "/spiele/kalmor3d/game/program/testdata/vorposten.ron";
const std::string GAME_FOLDER = SOURCE + "/spiele/kalmor3d";
// One of the game's models as the model builder writes it before baking.
const std::string GUNSHIP =
    std::string(ENGINE_BINARY_DIR) + "/spiele/kalmor3d/game/generated/model-sources/gunship.glb";

// Only the refusal test names a working folder; the other tests leave cwd empty.
Ran run_kalmor(const Args& args, const fs::path& cwd = {}) {
    return run_program(KALMOR_PROGRAM, args, {.cwd = cwd});
}

// A failed load is recorded with EXPECT, since ASSERT needs a function returning void. The caller
// then carries on with a default image, so its own comparison still runs.
engine_core::Rgba8Image picture(const fs::path& path) {
    auto image = engine_core::Rgba8Image::load(path);
    EXPECT_TRUE(image) << image.error().to_text();
    return image ? *image : engine_core::Rgba8Image{};
}

TEST(KalmorShot, DrawsASceneInTheSpriteViewThroughBloomAndLight) {
    TempDir dir("kalmor-shot", ENGINE_BINARY_DIR);
    struct Case {
        std::string flags;
        std::string golden;
    };
    // The golden's name also names the output file: the --bloom run writes shot_bloom.png and the
    // --light run shot_light.png, so neither overwrites the other.
    for (const Case& c : {Case{"--bloom", "shot_bloom"}, Case{"--light", "shot_light"}}) {
        const fs::path out = dir.path() / (c.golden + ".png");
        const Ran ran = run_kalmor({"--json", "shot", "--scene", SHOT_SCENE, "--mod", GAME_FOLDER, "--frame",
                                    "900", c.flags, "--out", out.string()});
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
        // Compared as raw text, so the key order, the missing spaces and the closing newline are
        // all fixed. The path is pasted in unescaped, which works only while it holds no quote or
        // backslash.
        EXPECT_EQ(ran.out, "{\"file\":\"" + out.string() +
                               "\",\"height\":200,\"status\":\"written\",\"width\":320}\n");
        EXPECT_TRUE(
            matches_golden("spiele/kalmor3d/game/program/testdata/" + c.golden + ".png", picture(out)));
    }
}

TEST(KalmorShot, DrawsASceneOfTheGameAsALit3dFrame) {
    TempDir dir("kalmor-shot-3d", ENGINE_BINARY_DIR);
    const fs::path out = dir.path() / "vorposten.png";
    // Same scene, mod folder and frame as the bloom and light runs; leaving out both flags is what
    // selects the 3D frame.
    const Ran ran = run_kalmor(
        {"shot", "--scene", SHOT_SCENE, "--mod", GAME_FOLDER, "--frame", "900", "--out", out.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "written: " + out.string() + " (320x200)\n");
    EXPECT_TRUE(matches_golden("spiele/kalmor3d/game/program/testdata/shot_scene3d.png", picture(out)));
}

TEST(KalmorShot, DrawsAnImportedModelOnItsGround) {
    TempDir dir("kalmor-shot-glb", ENGINE_BINARY_DIR);
    const fs::path out = dir.path() / "gunship.png";
    // GUNSHIP is a build product, so the model sources must be generated before this test runs.
    const Ran ran = run_kalmor(
        {"shot", "--glb", GUNSHIP, "--ground", "--width", "240", "--height", "160", "--out", out.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(matches_golden("spiele/kalmor3d/game/program/testdata/shot_glb_gunship.png", picture(out)));
}

TEST(KalmorShot, DrawsTheTitleMenuAtTheRequestedSize) {
    TempDir dir("kalmor-menu", ENGINE_BINARY_DIR);
    const fs::path out = dir.path() / "menu.png";
    // --menu wins over everything else it is given.
    const Ran ran = run_kalmor({"shot", "--menu", "--bloom", "--demo", "cube", "--width", "800", "--height",
                                "480", "--out", out.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "written: " + out.string() + " (800x480)\n");
    EXPECT_TRUE(matches_golden("spiele/kalmor3d/game/program/testdata/shot_menu.png", picture(out)));
}

TEST(KalmorPlay, WritesThePicturesOfItsSnapshotsAndListsThem) {
    TempDir dir("kalmor-play", ENGINE_BINARY_DIR);
    const fs::path folder = dir.path() / "bilder";
    // The run lasts 900 ticks and 900 is also a snapshot, so the last tick counts as part of the
    // run. The test does not create the snapshot folder beforehand; the program has to.
    const Ran ran = run_kalmor({"--json", "play", "--scene", SHOT_SCENE, "--mod", GAME_FOLDER, "--ticks",
                                "900", "--snapshot", "0,900", "--snapshot-dir", folder.string()});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    const json report = json::parse(ran.out);
    EXPECT_EQ(report["pictures"],
              json::array({(folder / "tick-000000.png").string(), (folder / "tick-000900.png").string()}));
    EXPECT_EQ(report["snapshots"].size(), 2u);
    EXPECT_TRUE(matches_golden("spiele/kalmor3d/game/program/testdata/play_tick900.png",
                               picture(folder / "tick-000900.png")));
    // Without this, one state saved under both names could pass, as only tick 900 has a golden.
    EXPECT_NE(picture(folder / "tick-000000.png"), picture(folder / "tick-000900.png"));

    // The folder now exists from the run above and is used again. The newline searched for before
    // the picture line means that it must start a line and cannot be the first one printed.
    const Ran prose = run_kalmor({"play", "--scene", SHOT_SCENE, "--mod", GAME_FOLDER, "--ticks", "1",
                                  "--snapshot", "1", "--snapshot-dir", folder.string()});
    ASSERT_EQ(prose.status, 0) << prose.err;
    EXPECT_NE(prose.out.find("\npicture: " + (folder / "tick-000001.png").string() + "\n"), std::string::npos)
        << prose.out;
}

TEST(KalmorShot, RefusesInProseAndJsonAndWritesNothing) {
    TempDir dir("kalmor-shot-refusals", ENGINE_BINARY_DIR);
    const std::string out = (dir.path() / "never.png").string();
    struct Case {
        Args args;
        std::string code;
        std::string text;
    };
    // The 540 in 0x540 is the height used when only a width is given. 4000000000 x 2 meets the
    // at-least-1 rule and fits an unsigned 32-bit number, so it has to be refused for its size;
    // its empty text skips the exact wording check.
    const Case cases[] = {
        {{"shot", "--scene", "nirgends.ron", "--bloom", "--out", out},
         "IO_READ_FAILED",
         "[IO_READ_FAILED] cannot read scene nirgends.ron: No such file or directory"},
        {{"shot", "--menu", "--width", "0", "--out", out},
         "INVALID_DIMENSIONS",
         "[INVALID_DIMENSIONS] width and height must both be at least 1 pixel, got 0x540 (choose a width and "
         "a "
         "height of 1 or greater)"},
        {{"shot", "--menu", "--width", "4000000000", "--height", "2", "--out", out},
         "INVALID_DIMENSIONS",
         ""},
        {{"shot", "--menu", "--width", "8", "--height", "8", "--out",
          (dir.path() / "fehlt" / "m.png").string()},
         "IO_WRITE_FAILED",
         "[IO_WRITE_FAILED] cannot write " + (dir.path() / "fehlt" / "m.png").string() +
             ": No such file or directory (does the target directory exist and is it writable?)"},
    };
    for (const Case& c : cases) {
        const Ran prose = run_kalmor(c.args, dir.path());
        EXPECT_EQ(prose.status, 1) << prose.err;
        EXPECT_EQ(prose.out, "");
        if (!c.text.empty()) {
            EXPECT_EQ(prose.err, c.text + "\n");
        }
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with check. It also covers the case without a text.
        EXPECT_EQ(prose.err.rfind("[" + c.code + "] ", 0), 0u) << prose.err;
        Args json_args = c.args;
        json_args.insert(json_args.begin(), "--json");
        const Ran as_json = run_kalmor(json_args, dir.path());
        EXPECT_EQ(as_json.status, 1);
        EXPECT_EQ(as_json.err, "");
        // With exceptions off, broken output parses to a discarded value, which the is_object
        // check turns into a failure that shows the text.
        const json e = json::parse(as_json.out, nullptr, false);
        ASSERT_TRUE(e.is_object()) << as_json.out;
        EXPECT_EQ(e["code"], c.code);
        // The JSON message must appear word for word in the prose error, so the two forms cannot
        // drift apart.
        EXPECT_NE(prose.err.find(e["message"].get<std::string>()), std::string::npos) << e;
    }
    // Counted after all eight runs, two for each case. Zero entries rules out never.png and also a
    // fehlt folder made on the way to m.png.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
}  // namespace kalmor3d::game
