// `shot` and `test` run as a script runs them on the engine's own program, which carries no game:
// a scene in the sprite view, the golden-image check through its three outcomes, and the
// refusals in prose and JSON.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/offscreen/arm_model.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/shot_game.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli {
namespace {

namespace fs = std::filesystem;
using engine_core::Rgba8Image;
using engine_test_support::matches_golden;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;
using nlohmann::json;
using Args = std::vector<std::string>;

// Runs the built engine program as a child process and judges it from outside: by its exit status,
// its two output streams and the files it leaves behind. Each test works in a temporary folder of
// its own, builds its inputs there and passes their full paths, so the tests share no files.
// Pictures are loaded back and compared with golden images under engine/cli/testdata. Within a
// test the order of runs matters, since a later run often works on the folder an earlier one left.
Ran shot_engine(const Args& args) {
    return run_program(ENGINE_PROGRAM, args);
}

TEST(EngineShot, DrawsADemoSceneInTheSpriteView) {
    TempDir dir;
    // The size given here, 96 by 64, comes back as the picture's size in the report line below:
    // --zoom 2 does not make the picture larger.
    const auto scene = engine_test_support::write_shot_scene(
        dir, "s.ron", "ansicht", engine_test_support::DEMO_SIMULATION, "(96, 64)");
    const fs::path out = dir.path() / "ansicht.png";
    const Ran ran = shot_engine({"shot", "--scene", scene.string(), "--zoom", "2", "--out", out.string()});
    // ASSERT rather than EXPECT, because without a written picture the load and the comparison
    // below have nothing to work on.
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "written: " + out.string() + " (96x64)\n");
    auto image = Rgba8Image::load(out);
    ASSERT_TRUE(image);
    EXPECT_TRUE(matches_golden("engine/cli/testdata/shot_terrain.png", *image));
}

TEST(EngineShot, DrawsTheMeshDemosAndTheBuiltInArmAtTwoPoses) {
    TempDir dir;
    struct Case {
        Args args;
        std::string golden;
    };
    // The two modell3d cases differ only in --anim-time: 0 must give the rest picture, and leaving
    // the option out must give the bent one, so the default time is pinned here too.
    const Case cases[] = {
        {{"--demo", "cube"}, "shot_cube"},
        {{"--demo", "textured", "--camera", "isometric"}, "shot_textured"},
        {{"--demo", "modell3d", "--anim-time", "0"}, "shot_modell3d_rest"},
        {{"--demo", "modell3d"}, "shot_modell3d_bent"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir.path() / (c.golden + ".png");
        // --json belongs to the program and stands before the subcommand; the options of the case
        // are appended after the ones all cases share.
        Args args{"--json", "shot", "--width", "160", "--height", "100", "--out", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = shot_engine(args);
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
        // Compared as raw text, not parsed, so the order of the keys, the missing spaces and the
        // closing line break are part of what is held fixed.
        EXPECT_EQ(ran.out, "{\"file\":\"" + out.string() +
                               "\",\"height\":100,\"status\":\"written\",\"width\":160}\n");
        auto image = Rgba8Image::load(out);
        ASSERT_TRUE(image);
        EXPECT_TRUE(matches_golden("engine/cli/testdata/" + c.golden + ".png", *image)) << c.golden;
    }
}

TEST(EngineTest, FilesAnImportedModelUnderItsStem) {
    TempDir dir;
    const fs::path glb = dir.path() / "arm.glb";
    const auto bytes = engine_offscreen::arm_model_glb();
    // The stream is a temporary that closes at the end of this statement, so the whole model is on
    // disk before the program reads it.
    std::ofstream(glb, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const fs::path golden = dir.path() / "golden";
    const Ran ran =
        shot_engine({"--json", "test", "--glb", glb.string(), "--camera", "isometric", "--anim-time", "0.3",
                     "--width", "120", "--height", "120", "--golden", golden.string(), "--accept-new"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(json::parse(ran.out)["status"], "created");
    // A model has no scene name, so the reference takes the stem of the file: arm.glb gives
    // arm-soll.png. The accepted picture is then held against the checked-in one, because
    // "created" alone says nothing about what was drawn.
    auto image = Rgba8Image::load(golden / "arm-soll.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(matches_golden("engine/cli/testdata/shot_glb_arm.png", *image));
}

// Four runs over one golden folder, each relying on the state before it: no reference, reference
// accepted, reference equal, reference altered by hand.
TEST(EngineTest, CreatesMatchesAndFindsAChangedPicture) {
    TempDir dir;
    const auto scene =
        engine_test_support::write_shot_scene(dir, "s.ron", "ansicht", engine_test_support::DEMO_SIMULATION);
    const fs::path golden = dir.path() / "golden";
    // The reference is named after the scene, "ansicht", and not after its file, s.ron.
    const fs::path reference = golden / "ansicht-soll.png";
    const Args test{"--json", "test", "--scene", scene.string(), "--golden", golden.string()};

    const Ran missing = shot_engine(test);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(json::parse(missing.out)["code"], "GOLDEN_MISSING");
    // A run without --accept-new that finds no reference must not even leave an empty folder.
    EXPECT_FALSE(fs::exists(golden));

    // A copy, so that `test` stays without --accept-new for the last run, which has to compare and
    // not accept.
    Args accept = test;
    accept.push_back("--accept-new");
    const Ran created = shot_engine(accept);
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    EXPECT_EQ(json::parse(created.out)["status"], "created");
    ASSERT_TRUE(fs::exists(reference));

    const Ran equal = shot_engine({"test", "--scene", scene.string(), "--golden", golden.string()});
    EXPECT_EQ(equal.status, 0);
    // Without --json the line is the status as a word followed by the same kind of report as JSON;
    // 3072 is the pixel count of the whole picture.
    EXPECT_EQ(equal.out, "equal: {\"differing_pixels\":0,\"status\":\"equal\",\"total_pixels\":3072}\n");

    auto changed = Rgba8Image::load(reference);
    ASSERT_TRUE(changed);
    // Alters a single byte of pixel (3, 3). The report counts pixels and not bytes, hence exactly
    // 1 below. This relies on the drawn byte not being 255 already.
    changed->pixels[changed->offset(3, 3)] = 255;
    ASSERT_TRUE(changed->save(reference));
    const Ran different = shot_engine(test);
    EXPECT_EQ(different.status, 1);
    // A difference is a result and not an error: the status is 1, yet the report goes to standard
    // output and standard error stays empty.
    EXPECT_EQ(different.err, "");
    const json report = json::parse(different.out);
    EXPECT_EQ(report["status"], "different");
    EXPECT_EQ(report["differing_pixels"], 1);
    EXPECT_EQ(report["reference"], reference.string());
    // On a difference the picture just drawn and the picture of the differences are left beside
    // the reference.
    EXPECT_TRUE(fs::exists(golden / "ansicht-ist.png"));
    EXPECT_TRUE(fs::exists(golden / "ansicht-diff.png"));
}

// A picture goes to the path named as a regular file only: a link planted there (the reference
// `test` would accept, a shot's --out) is refused with its path and never written through, and a
// FIFO in place of a picture is refused without waiting for a reader.
TEST(EngineShot, PicturesTakeRegularFilesOnly) {
    TempDir dir;
    const auto scene =
        engine_test_support::write_shot_scene(dir, "s.ron", "ansicht", engine_test_support::DEMO_SIMULATION);
    dir.write("outside/victim.png", "victim");
    const fs::path victim = dir / "outside/victim.png";
    fs::create_symlink(victim, dir / "link.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0644), 0);
    fs::create_directories(dir / "planted");
    // This link points at a file that does not exist, in a folder that does, so writing through it
    // would succeed and create new.png. That is what the check after the loop looks for.
    fs::create_symlink(dir / "outside/new.png", dir / "planted/ansicht-soll.png");
    const fs::path changed = dir / "changed";
    // A real reference has to exist first. It is then altered, so the later run finds a difference
    // and has to write ansicht-ist.png, where the FIFO stands.
    ASSERT_EQ(
        shot_engine({"test", "--scene", scene.string(), "--golden", changed.string(), "--accept-new"}).status,
        0);
    auto reference = Rgba8Image::load(changed / "ansicht-soll.png");
    ASSERT_TRUE(reference);
    reference->pixels[reference->offset(3, 3)] = 255;
    ASSERT_TRUE(reference->save(changed / "ansicht-soll.png"));
    ASSERT_EQ(::mkfifo((changed / "ansicht-ist.png").c_str(), 0644), 0);

    const std::string link = "a symbolic link stands there; output is never written through one";
    // Only the beginning of the reason: OutputRefusalCategory goes on with a list in brackets, and
    // the check below searches for a part of the text.
    const std::string fifo = "something other than a regular file stands there";
    struct Case {
        Args args;
        // The file the refusal must name. For `test` it lies inside the folder passed as --golden
        // and is not itself an argument.
        fs::path at;
        std::string reason;
    };
    const Case cases[] = {
        {{"shot", "--scene", scene.string(), "--out", (dir / "link.png").string()}, dir / "link.png", link},
        {{"shot", "--scene", scene.string(), "--out", (dir / "pipe.png").string()}, dir / "pipe.png", fifo},
        {{"test", "--scene", scene.string(), "--golden", (dir / "planted").string(), "--accept-new"},
         dir / "planted/ansicht-soll.png",
         link},
        {{"test", "--scene", scene.string(), "--golden", changed.string()},
         changed / "ansicht-ist.png",
         fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // Opening a FIFO for writing blocks until a reader comes, and none does here, so the limit
        // turns a hang into a failed case.
        const Ran r = run_program(ENGINE_PROGRAM, c.args, {.limit = std::chrono::seconds(60)});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("cannot write " + c.at.string() + ": " + c.reason), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.read("outside/victim.png"), "victim");
    EXPECT_FALSE(fs::exists(dir / "outside/new.png"));
    // An atomic write by rename would leave the victim untouched but put a picture in place of the
    // link, so the link and the FIFO must themselves still be there.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(fs::status(dir / "pipe.png").type(), fs::file_type::fifo);
}

TEST(EngineShot, RefusesInProseAndJson) {
    TempDir dir;
    const auto foreign = engine_test_support::write_shot_scene(dir, "fremd.ron", "fremd",
                                                               engine_test_support::SHOT_GAME_SIMULATION);
    // A scene whose name would lead out of the reference folder is refused when it is read.
    std::ofstream(dir.path() / "flucht.ron")
        << "(format: 1, name: \"../flucht\", view: Some((terrain: \"m.map\", grid_kind: Iso, tile_size: (32, "
           "16), "
           "center_tile: (1, 1), size: (8, 8), layers: [Ground], background: (0, 0, 0))))";
    const std::string golden = (dir.path() / "golden").string();
    struct Case {
        Args args;
        std::string text;
    };
    // The texts are compared whole, including the hint in brackets. The case with --height 0 gives
    // no width, so its "960x0" also pins the default width.
    const Case cases[] = {
        {{"shot", "--scene", (dir.path() / "nirgends.ron").string(), "--out", "x.png"},
         "[IO_READ_FAILED] cannot read scene " + (dir.path() / "nirgends.ron").string() +
             ": No such file or directory"},
        {{"shot", "--scene", foreign.string(), "--out", "x.png"},
         "[GAME_MISSING] the scene " + foreign.string() +
             " asks for the game \"Shotspiel\", and this build carries none (run the game's own binary, such "
             "as "
             "kalmor, instead of engine)"},
        {{"shot", "--demo", "kugel", "--out", "x.png"},
         "[ASSET_MISSING] unknown demo scene: kugel (known demos: cube, textured)"},
        {{"shot", "--demo", "modell3d", "--camera", "oben", "--out", "x.png"},
         "[ASSET_MISSING] unknown camera: oben (known cameras: perspective, isometric)"},
        {{"shot", "--demo", "cube", "--height", "0", "--out", "x.png"},
         "[INVALID_DIMENSIONS] width and height must both be at least 1 pixel, got 960x0 (choose a width and "
         "a height of 1 or greater)"},
        {{"shot", "--menu", "--out", "x.png"},
         "[INVALID_ARGUMENT] --menu rendert das Menue des getragenen Spiels, und dieser Build traegt keins "
         "(starte das Binaer des Spiels, dessen Menue du sehen willst)"},
        {{"test", "--scene", (dir.path() / "flucht.ron").string(), "--golden", golden, "--accept-new"},
         "[SCENE_INVALID] the scene name \"../flucht\" is not usable (lower case letters, digits and hyphens "
         "only: the name becomes a file name)"},
    };
    for (const Case& c : cases) {
        const Ran prose = shot_engine(c.args);
        EXPECT_EQ(prose.status, 1);
        EXPECT_EQ(prose.out, "");
        EXPECT_EQ(prose.err, c.text + "\n");
        Args json_args = c.args;
        // The same command once more with the switch in front of the subcommand; the refusal then
        // has to arrive on standard output.
        json_args.insert(json_args.begin(), "--json");
        const Ran as_json = shot_engine(json_args);
        EXPECT_EQ(as_json.status, 1);
        // With exceptions turned off, output that is not JSON gives a discarded value, so the
        // assertion below can show the text instead of the test ending in a parse error.
        const json e = json::parse(as_json.out, nullptr, false);
        ASSERT_TRUE(e.is_object()) << as_json.out;
        // The prose is "[" + code + "] " + message, so the message must start at the length of the
        // code plus 3: GAME_MISSING has 12 characters, which gives 15. A JSON message that stops
        // before the end of the prose also passes.
        EXPECT_EQ(c.text.find(e["message"].get<std::string>()), e["code"].get<std::string>().size() + 3) << e;
    }
    // The refused scene was run with --accept-new, so a golden folder here would mean the name was
    // checked only after writing had begun.
    EXPECT_FALSE(fs::exists(golden));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "flucht-soll.png"));
}

}  // namespace
}  // namespace engine_cli
