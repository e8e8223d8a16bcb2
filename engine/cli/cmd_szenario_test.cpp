/*
 * Runs whole playthrough scripts against a probe game and checks three things: the returned
 * result, the one report printed, and the input the game was handed. Scripts and scenes are
 * written into a temporary folder, so relative scene paths and frame files resolve on a real disk.
 * The result has two layers that the tests keep apart: an error means the script was refused and
 * nothing was printed, while a value of false means it ran and an expectation failed. The
 * comparison of expectations is also tested alone, without a game.
 */
#include "engine/cli/cmd_szenario.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/cli/runs/probe_game_test.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::cmd_szenario {
namespace {

using engine_cli::test::ProbeGame;
using engine_core::ErrorCode;
namespace overlay = engine_render::overlay;

const std::string SPAWN = R"((kind: "spawn_unit", x: 1.0, y: 1.0))";

// gtest builds a new fixture for each test, so folder and game start fresh there. Within one test
// both are kept, and settings made on `game_` still hold at the next `play`.
class SzenarioRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("map.txt", engine_cli::test::PROBE_MAP);
        // The scene lies beside the scripts that `play` writes, because a script's scene path is
        // taken from the script's own folder. The view size of 320 x 200 given here is also the
        // size expected of rendered frames.
        dir_.write(
            "arena.ron",
            "(format: 1, name: \"arena\", view: Some((terrain: \"map.txt\", tile_size: (64, 32), "
            "center_tile: "
            "(1, 1), size: (320, 200), layers: [Ground], background: (0, 0, 0))), simulation: Some((game: "
            "\"Probe\", seed: 3, rate_hz: 30)))\n");
    }

    // Runs the script text; gives the result and what was printed.
    std::pair<Result<bool>, std::string> play(const std::string& script, bool json = true) {
        // Each call overwrites the same s.ron, so a test can play several scripts one after
        // another, but only the last one stays on disk.
        const auto path = dir_.write("s.ron", script);
        std::ostringstream out;
        auto r = run(engine_cli::Szenario{path, std::nullopt, std::nullopt}, game_, json, out);
        return {std::move(r), out.str()};
    }

    engine_test_support::TempDir dir_{"szenario"};
    ProbeGame game_;
};

// The script lists ticks 60, 10, 11 while the world can only go forward, so they are played as 10,
// 11, 60 and reported as 60, 10, 11. Entities read 0 at tick 10 and 2 at ticks 11 and 60.
TEST_F(SzenarioRun, CheckpointsRunInTickOrderAndReportInScriptOrder) {
    auto [green, text] = play(R"((name: "kurz", scene: "arena.ron",
        inputs: [(tick: 10, player: 0, command: )" +
                              SPAWN + R"(), (tick: 10, player: 1, command: )" + SPAWN + R"()],
        checkpoints: [(tick: 60, expect: (entities: 2)), (tick: 10, expect: (entities: 1, checksum: "0xABC")),
                      (tick: 11, expect: (entities: 2))]))");
    // This asks whether the run came to a result at all; the next line asks for the verdict. The
    // missed expectation at tick 10 makes the verdict false, not an error.
    ASSERT_TRUE(green) << green.error().to_text();
    EXPECT_FALSE(*green);
    // At tick 10 the inputs of tick 10 have not been applied yet; at 11 they have.
    const auto report = nlohmann::json::parse(text);
    // The checksums are taken from the report itself, so the test fixes no hash value. Everything
    // else is then compared byte for byte, including key order and the final newline. The text for
    // tick 11 reuses the checksum of tick 60, so it also demands that the world's checksum stays
    // the same between those two ticks.
    const std::string sum_60 = report["checkpoints"][0]["checksum"];
    const std::string sum_10 = report["checkpoints"][1]["checksum"];
    EXPECT_NE(sum_10, sum_60);
    EXPECT_EQ(text,
              R"({"checkpoints":[{"checksum":")" + sum_60 +
                  R"(","entities":2,"frame":null,"ok":true,"tick":60,"why":[]},{"checksum":")" + sum_10 +
                  R"(","entities":0,"frame":null,"ok":false,"tick":10,"why":["entities 0 != erwartet 1",)" +
                  R"("checksum )" + sum_10 + R"( != erwartet 0xABC"]},{"checksum":")" + sum_60 +
                  R"(","entities":2,"frame":null,"ok":true,"tick":11,"why":[]}],"name":"kurz","ok":false,)"
                  R"("scene":"arena.ron","status":"ok"})"
                  "\n");
    // Checkpoints without an expectation count as green, and tick 0 is a valid checkpoint. The
    // text form replaces the JSON report with a single line.
    EXPECT_EQ(
        play(R"((name: "kurz", scene: "arena.ron", checkpoints: [(tick: 3), (tick: 0)]))", false).second,
        "szenario kurz: 2 Pruefpunkte, alle gruen\n");
}

// With neither checkpoints nor steps the report still carries an empty checkpoint list, and no
// `steps` key.
TEST_F(SzenarioRun, AnEmptyScriptStillStartsTheGameAndPasses) {
    auto [green, text] = play(R"((name: "leer", scene: "arena.ron"))");
    ASSERT_TRUE(green) << green.error().to_text();
    EXPECT_TRUE(*green);
    EXPECT_EQ(
        text,
        "{\"checkpoints\":[],\"name\":\"leer\",\"ok\":true,\"scene\":\"arena.ron\",\"status\":\"ok\"}\n");
}

// When a script has steps, its checkpoints are ignored: the one at tick 99 expects 9 entities and
// would turn the run red if it were looked at. An advance moves by its own count, while a command,
// a click and this pick take one tick each, so the ticks go 0, 5, 6, 7, 8. The 3 entities at the
// end are the unit of the Befehl step and two more from the click and the pick.
TEST_F(SzenarioRun, StepsAdvanceAsTheirActionsSay) {
    game_.buttons = {overlay::Button{7, 10, 10, 5, 3, "bau", {}}};
    game_.cell_pixel = std::pair{40, 50};
    auto [green, text] =
        play(R"((name: "s", scene: "arena.ron", checkpoints: [(tick: 99, expect: (entities: 9))],
        steps: [(aktion: Vorlauf(0)), (aktion: Vorlauf(5)), (aktion: Befehl(player: 1, command: )" +
             SPAWN + R"()),
                (aktion: Klick(widget: 7, player: 0)), (aktion: Pick(cell_x: 2, cell_y: 1, player: 1),
                 expect: (entities: 3))]))");
    ASSERT_TRUE(green) << green.error().to_text();
    EXPECT_TRUE(*green) << text;
    // The keys of the report are sorted, which puts `aktion` apart from `step` and `tick`; hence
    // separate fragments are searched for instead of one text per step.
    const std::string ticks[] = {R"("aktion":"vorlauf")", R"("step":0,"tick":0)", R"("step":1,"tick":5)",
                                 R"("aktion":"befehl")",  R"("step":2,"tick":6)", R"("aktion":"klick")",
                                 R"("step":3,"tick":7)",  R"("aktion":"pick")",   R"("step":4,"tick":8)"};
    for (const std::string& t : ticks) EXPECT_NE(text.find(t), std::string::npos) << t << " in " << text;
    EXPECT_EQ(text.find("checkpoints"), std::string::npos);
    EXPECT_NE(text.find(R"("name":"s","ok":true,"scene":"arena.ron","status":"ok","steps":[)"),
              std::string::npos);

    // The click gave no pointer and the rounded-down centre's hit; the pick a held left button.
    ASSERT_EQ(game_.frames_seen.size(), 2u);
    EXPECT_EQ(game_.frames_seen[0].clicked_button, 7u);
    EXPECT_TRUE(game_.inputs_seen[0].events.empty());
    // A pick passes an empty HUD frame, so the game sees a press in the world and not on a widget.
    EXPECT_EQ(game_.frames_seen[1], engine_render::UiFrame{});
    EXPECT_EQ(game_.inputs_seen[1].pointer, (std::pair{40, 50}));
    EXPECT_EQ(game_.inputs_seen[1].buttons_down, std::vector{engine_input::MouseButton::Left});
    // The press is not released within the step: a MouseUp among the events would turn the held
    // button into a finished click.
    for (const auto& e : game_.inputs_seen[1].events)
        EXPECT_FALSE(std::holds_alternative<engine_input::event::MouseUp>(e));
}

// The script asks for widget 7, but what counts is the item on top at that widget's centre, as
// with a real pointer. The second button 7 is there to show that the first match decides: its
// centre (102, 102) lies outside rect 8 and would have reported 7.
TEST_F(SzenarioRun, AClickHitsTheTopmostItemAtTheFirstMatchsCentre) {
    // Button 7 spans 10..14 x 10..12: its centre is (12, 11); hit rect 8 covers just that pixel.
    game_.buttons = {overlay::Button{7, 10, 10, 5, 3, "a", {}}, overlay::Button{7, 100, 100, 5, 5, "b", {}},
                     overlay::HitRect{8, 12, 11, 1, 1}};
    auto [green, text] =
        play(R"((name: "s", scene: "arena.ron", steps: [(aktion: Klick(widget: 7, player: 0))]))");
    ASSERT_TRUE(green) << green.error().to_text();
    ASSERT_EQ(game_.frames_seen.size(), 1u);
    EXPECT_EQ(game_.frames_seen[0].clicked_button, 8u);
    // No command came of it, and still one tick passed; a pick without commands passes none.
    EXPECT_NE(text.find(R"("step":0,"tick":1)"), std::string::npos) << text;
    // Pixel (0, 0) is a valid position and must not be taken for a missing one. Tick 1 also shows
    // that this second play began again at tick 0.
    game_.cell_pixel = std::pair{0, 0};
    game_.buttons.clear();
    auto pick =
        play(R"((name: "s", scene: "arena.ron", steps: [(aktion: Pick(cell_x: 0, cell_y: 0, player: 0))]))");
    // The result is not checked first: a refused run prints nothing, so the search would fail here
    // anyway.
    EXPECT_NE(pick.second.find(R"("step":0,"tick":1)"), std::string::npos) << pick.second;
    game_.ignore_pointer = true;
    pick =
        play(R"((name: "s", scene: "arena.ron", steps: [(aktion: Pick(cell_x: 0, cell_y: 0, player: 0))]))");
    EXPECT_NE(pick.second.find(R"("step":0,"tick":0)"), std::string::npos) << pick.second;
}

// No `cell_pixel` is set, so the pixel has to come from projecting the cell. In 2D the same gap is
// an error, see the case of cell (3, 2) in `Refusals`.
TEST_F(SzenarioRun, APickInA3dGameProjectsTheCellWhenTheGameGivesNoPixel) {
    game_.mode = engine_app::ViewMode::Scene3D;
    auto [green, text] = play(
        R"((name: "s", scene: "arena.ron", steps: [(aktion: Pick(cell_x: 1, cell_y: 1, player: 0), render: true)]))");
    ASSERT_TRUE(green) << green.error().to_text();
    ASSERT_EQ(game_.seen_in_3d, std::vector{true});
    EXPECT_EQ(game_.inputs_seen[0].buttons_down, std::vector{engine_input::MouseButton::Left});
    // Without --out the frame lands beside the script.
    const auto report = nlohmann::json::parse(text);
    // Steps are numbered from 0 in the file name, and the name in front is the script's `name`
    // field, not its file name.
    EXPECT_EQ(report["steps"][0]["frame"], (dir_ / "s-step0.png").string());
    auto frame = engine_core::Rgba8Image::load(dir_ / "s-step0.png");
    ASSERT_TRUE(frame) << frame.error().to_text();
    EXPECT_EQ(frame->width, 320u);
    EXPECT_EQ(frame->height, 200u);
}

TEST_F(SzenarioRun, RenderedCheckpointsWriteTheirFramesIntoAFolderMadeAtTheFirstFrame) {
    game_.mode = engine_app::ViewMode::Scene3D;
    // Two checkpoints render at tick 4. Frame files are named by script name and tick, so both
    // report the same path.
    const auto script = dir_.write("s.ron", R"((name: "kurz", scene: "arena.ron",
        checkpoints: [(tick: 4, render: true), (tick: 2), (tick: 4, render: true)]))");
    const auto out = dir_ / "bilder" / "neu";
    std::ostringstream printed;
    auto green = run(engine_cli::Szenario{script, out, std::nullopt}, game_, true, printed);
    ASSERT_TRUE(green) << green.error().to_text();
    const auto report = nlohmann::json::parse(printed.str());
    const std::string frame = (out / "kurz-tick4.png").string();
    EXPECT_EQ(report["checkpoints"][0]["frame"], frame);
    EXPECT_EQ(report["checkpoints"][1]["frame"], nullptr);
    EXPECT_EQ(report["checkpoints"][2]["frame"], frame);
    EXPECT_TRUE(engine_core::Rgba8Image::load(frame));

    // A run that draws nothing makes no folder; a folder that cannot be made is refused.
    const auto quiet = dir_.write("q.ron", R"((name: "q", scene: "arena.ron", checkpoints: [(tick: 1)]))");
    ASSERT_TRUE(run(engine_cli::Szenario{quiet, dir_ / "leer", std::nullopt}, game_, true, printed));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "leer"));
    // A regular file stands where a parent folder is needed, so creating the folder below it must
    // fail.
    dir_.write("datei", "x");
    std::ostringstream none;
    auto blocked =
        run(engine_cli::Szenario{script, dir_ / "datei" / "unter", std::nullopt}, game_, true, none);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, ErrorCode::IO_WRITE_FAILED);
    // `rfind(prefix, 0) == 0` tests for a beginning only; what follows the colon is left open.
    EXPECT_EQ(blocked.error().message.rfind("cannot create " + (dir_ / "datei" / "unter").string() + ": ", 0),
              0u)
        << blocked.error().message;
    // The report comes at the end, so a failure halfway leaves no partial output.
    EXPECT_EQ(none.str(), "");
}

// A frame goes into the --out folder as a regular file: a link planted in its place is refused
// with its path and not written through, and a FIFO there is refused without waiting for a reader.
TEST_F(SzenarioRun, FramesTakeRegularFilesOnly) {
    game_.mode = engine_app::ViewMode::Scene3D;
    const auto script = dir_.write("s.ron", R"((name: "kurz", scene: "arena.ron",
        checkpoints: [(tick: 4, render: true)]))");
    dir_.write("outside/victim.png", "victim");
    std::filesystem::create_directories(dir_ / "linked");
    std::filesystem::create_symlink(dir_ / "outside/victim.png", dir_ / "linked/kurz-tick4.png");
    std::filesystem::create_directories(dir_ / "piped");
    // Opening a FIFO for writing normally blocks until someone reads from it; a plain open would
    // hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "piped/kurz-tick4.png").c_str(), 0644), 0);
    for (const char* folder : {"linked", "piped"}) {
        SCOPED_TRACE(folder);
        std::ostringstream printed;
        auto refused = run(engine_cli::Szenario{script, dir_ / folder, std::nullopt}, game_, true, printed);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::IO_WRITE_FAILED);
        EXPECT_EQ(
            refused.error().message.rfind("cannot write " + (dir_ / folder / "kurz-tick4.png").string(), 0),
            0u)
            << refused.error().message;
    }
    EXPECT_EQ(dir_.read("outside/victim.png"), "victim");
    // The link must also survive as a link: replacing it by a rename would spare the victim but
    // still change the folder.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "linked/kurz-tick4.png"));
}

TEST_F(SzenarioRun, Refusals) {
    struct Case {
        // Empty for cases that use the probe game as it is; it is tested before the call because
        // calling an empty std::function throws.
        std::function<void(ProbeGame&)> setup;
        std::string script;
        ErrorCode code;
        // An empty text means that only the error code is checked.
        std::string text;
    };
    const std::string head = R"((name: "s", scene: "arena.ron", )";
    // In the case with two advances, the second is the largest 64-bit value: added to 999999999 it
    // would wrap around to 999999998 and look like a harmless total, so the sum has to be checked
    // for overflow.
    const Case cases[] = {
        {{},
         head + R"(steps: [(aktion: Klick(widget: 3, player: 0))]))",
         ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] das HUD zeichnet gerade kein Widget mit der id 3 (pruefe die Widget-id, oder ob "
         "ein "
         "vorheriger Schritt die Auswahl/das Menue setzt, das dieses Widget zeichnet)"},
        {[](ProbeGame& g) { g.has_presentation = false; },
         head + R"(steps: [(aktion: Klick(widget: 3, player: 0))]))", ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] ein Klick-Schritt braucht ein Spiel mit HUD (GamePresentation)"},
        {{},
         head + R"(steps: [(aktion: Pick(cell_x: 3, cell_y: 2, player: 0))]))",
         ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] die Kachel (3, 2) laesst sich nicht auf den Bildschirm abbilden (ein 3D-Spiel "
         "liefert "
         "die Position ueber pick_pixel_for_cell)"},
        {{},
         head + R"(checkpoints: [(tick: 5), (tick: 9, render: true)]))",
         ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] ein gerenderter Pruefpunkt braucht derzeit ein Scene3D-Spiel (lass `render: "
         "true` weg, "
         "oder rendere ein 3D-Szenen-Spiel)"},
        {{},
         head + R"(steps: [(aktion: Vorlauf(4)), (aktion: Vorlauf(1), render: true)]))",
         ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] ein gerenderter Schritt braucht derzeit ein Scene3D-Spiel (lass `render: true` "
         "weg, "
         "oder rendere ein 3D-Szenen-Spiel)"},
        {[](ProbeGame& g) { g.mode = engine_app::ViewMode::Scene3D; },
         R"((name: "../up", scene: "arena.ron", checkpoints: [(tick: 1, render: true)]))",
         ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] the szenario name \"../up\" cannot name frame files: it holds a path separator, "
         "`..` "
         "or a control character (give the szenario a plain name such as kurz)"},
        {{},
         head + R"(steps: [(aktion: Vorlauf(999999999)), (aktion: Vorlauf(18446744073709551615))]))",
         ErrorCode::INVALID_ARGUMENT,
         ""},
        {{}, head + R"(checkpoints: [(tick: 1000000001)]))", ErrorCode::INVALID_ARGUMENT, ""},
        {{}, R"((name: "s", scene: "none.ron"))", ErrorCode::IO_READ_FAILED, ""},
        {{}, R"((name: "s"))", ErrorCode::INVALID_ARGUMENT, ""},
    };
    for (const Case& c : cases) {
        // A new game for each case keeps one case's setup from reaching the next.
        ProbeGame game;
        if (c.setup) c.setup(game);
        const auto path = dir_.write("s.ron", c.script);
        std::ostringstream out;
        auto r = run(engine_cli::Szenario{path, std::nullopt, std::nullopt}, game, true, out);
        ASSERT_FALSE(r) << c.script;
        EXPECT_EQ(r.error().code, c.code) << r.error().to_text();
        if (!c.text.empty()) {
            EXPECT_EQ(r.error().to_text(), c.text);
        }
        EXPECT_EQ(out.str(), "");
    }
    // A 2D game refuses a rendered checkpoint before it takes any step.
    ProbeGame game;
    const auto path = dir_.write("s.ron", head + R"(checkpoints: [(tick: 50, render: true)]))");
    std::ostringstream out;
    ASSERT_FALSE(run(engine_cli::Szenario{path, std::nullopt, std::nullopt}, game, false, out));
    EXPECT_TRUE(game.frames_seen.empty());
    // A missing script has its own code, ASSET_MISSING, while a missing scene gives
    // IO_READ_FAILED.
    auto missing = run(engine_cli::Szenario{dir_ / "nope.ron", std::nullopt, std::nullopt}, game, false, out);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::ASSET_MISSING);
}

// With a project, the script and the scene it names must lie inside it (links resolved), as the
// editor's files API holds its paths; what lies outside is refused unread.
TEST_F(SzenarioRun, WithAProjectTheScriptAndItsSceneStayInsideIt) {
    namespace fs = std::filesystem;
    const fs::path project = dir_ / "projekt";
    const fs::path outside = dir_.write("draussen/geheim.ron", "geheimnis");
    fs::create_directories(project / "szenarien");
    // The fixture's scene and map lie next to the project folder and thus outside it, so the
    // project needs its own copies, the map included because the scene names it.
    fs::copy_file(dir_ / "arena.ron", project / "arena.ron");
    fs::copy_file(dir_ / "map.txt", project / "map.txt");
    fs::create_symlink(outside, project / "link.ron");
    ASSERT_EQ(::mkfifo((project / "pipe.ron").c_str(), 0600), 0);
    // The scene text is inserted as it stands and counts from projekt/szenarien, so `../arena.ron`
    // means the copy in the project. The check inside holds for every call: a report is printed
    // exactly when the run gives a result.
    const auto with_scene = [&](const std::string& scene) {
        const auto script = dir_.write("projekt/szenarien/s.ron",
                                       "(name: \"s\", scene: \"" + scene + "\", checkpoints: [(tick: 1)])");
        std::ostringstream out;
        auto r = run(engine_cli::Szenario{script, std::nullopt, project}, game_, true, out);
        EXPECT_EQ(r.has_value(), !out.str().empty()) << scene;
        return r;
    };
    auto inside = with_scene("../arena.ron");
    ASSERT_TRUE(inside) << inside.error().to_text();

    // The messages name the project with its links resolved, so the expected text needs the
    // canonical path, which can differ from the temporary folder's own.
    const std::string root = fs::canonical(project).string();
    // Four ways out: an absolute path, a relative climb, a climb to the root where further `..`
    // have no effect, and a link inside the project that points outside. Reading /dev/zero would
    // never end, so that refusal must come before the read.
    for (const std::string& scene :
         {outside.string(), std::string("../../draussen/geheim.ron"),
          std::string("../../../../../../../../../../dev/zero"), std::string("../link.ron")}) {
        auto refused = with_scene(scene);
        ASSERT_FALSE(refused) << scene;
        EXPECT_EQ(refused.error().code, ErrorCode::PROJECT_PATH_ESCAPE) << scene;
        // Joining with an absolute path yields that path alone, so one expression gives the
        // expected text for all four scenes.
        EXPECT_EQ(refused.error().message, "the scene " + (project / "szenarien" / scene).string() +
                                               " lies outside the project " + root);
        // A parse error could quote what it read; the file's content must not show up in the
        // message.
        EXPECT_EQ(refused.error().to_text().find("geheimnis"), std::string::npos);
    }
    auto fifo = with_scene("../pipe.ron");
    ASSERT_FALSE(fifo);
    // The FIFO lies inside the project and passes the path check, so it is its file type that
    // stops it. Here the message carries the resolved path, without the `..`.
    EXPECT_EQ(fifo.error().message, "cannot read scene " + root + "/pipe.ron: not a regular file");

    // The script itself as well.
    const auto stray = dir_.write("draussen/s.ron", R"((name: "s", scene: "../arena.ron", checkpoints: []))");
    std::ostringstream out;
    auto script = run(engine_cli::Szenario{stray, std::nullopt, project}, game_, true, out);
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error().code, ErrorCode::PROJECT_PATH_ESCAPE);
}

// An empty expectation holds for any world. Checksums are compared as text, so 0xAB and 0xab
// differ, and a second mismatch is reported along with the first, entities before checksum.
TEST(CheckExpect, ComparesOnlyWhatIsGiven) {
    EXPECT_EQ(check_expect({}, 0, "0x00"), (ExpectResult{true, {}}));
    EXPECT_EQ(check_expect({3, "0xab"}, 3, "0xab"), (ExpectResult{true, {}}));
    EXPECT_EQ(check_expect({3, "0xAB"}, 4, "0xab"),
              (ExpectResult{false, {"entities 4 != erwartet 3", "checksum 0xab != erwartet 0xAB"}}));
}

}  // namespace
}  // namespace engine_cli::cmd_szenario
