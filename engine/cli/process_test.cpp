// The built programs as a user runs them: exit status, standard output and standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "engine/settings/file.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli {
namespace {

using engine_settings::Settings;
using engine_settings::settings_file_text;
using engine_test_support::TempDir;

namespace fs = std::filesystem;

using engine_test_support::Ran;
using engine_test_support::run_program;

// Reads in binary mode, so the comparisons with `settings_file_text` are byte for byte. A file
// that cannot be opened yields an empty string instead of an error, so a missing file shows up as
// a text mismatch.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs each row once and compares only the start of both streams, then adds stricter checks for
// JSON rows and for prose usage errors. The `loc` case needs two runs compared with each other, so
// it follows after the table.
TEST(EngineProgram, StatusesAndStreams) {
    // An empty prefix matches whatever was printed, because `substr(0, 0)` is always empty. A row
    // such as `help state` therefore pins only the exit status, unless one of the extra checks in
    // the loop applies to it.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_prefix;  // exact start of standard output
        std::string err_prefix;  // exact start of standard error
    };
    // Ends right after the opening quote of the message, so rows that use it fix the level and the
    // code but leave the wording open.
    const std::string usage_json = R"({"level":"error","code":"INVALID_ARGUMENT","message":")";
    // Rejected options end with 2, while an unknown subcommand ends with 1. The place of `--json`
    // matters too: `cheat --json` still answers in prose, `--json cheat` answers in JSON, and
    // `shot --bogus --json` answers in JSON although the flag comes after the bad option.
    const Case cases[] = {
        {{},
         1,
         "",
         "[GAME_MISSING] this build carries no game, so there is nothing to open a window for (pass a "
         "subcommand, "
         "or run a game's own binary)\n"},
        {{"--no-plugins"}, 1, "", "[GAME_MISSING]"},
        {{"--json"},
         1,
         R"({"level":"error","code":"GAME_MISSING","message":"this build carries no game, so there is nothing to )"
         R"(open a window for","hint":"pass a subcommand, or run a game's own binary"})"
         "\n",
         ""},
        {{"--help"}, 0, "Headless engine tooling", ""},
        {{"--help", "--json"}, 0, "Headless engine tooling", ""},
        {{"help", "state"}, 0, "", ""},
        {{"state", "--help"}, 0, "", ""},
        {{"--version"}, 2, "", "error: "},
        {{"shot", "--bogus"}, 2, "", "error: "},
        {{"shot", "--bogus", "--json"}, 2, usage_json, ""},
        {{"--json", "loc"}, 2, usage_json, ""},
        {{"loc"}, 2, "", ""},
        {{"state", "--json=true"}, 2, "", "error: "},
        {{"studio"}, 1, "", "[INVALID_ARGUMENT] this build has no studio"},
        {{"cheat", "--json"}, 1, "", "[INVALID_ARGUMENT] 'cheat' is not a known subcommand"},
        {{"--json", "cheat"},
         1,
         R"({"level":"error","code":"INVALID_ARGUMENT","message":"'cheat' is not)",
         ""},
        {{"match"}, 1, "", "[GAME_MISSING] this build carries no game, so there is no match to play"},
        {{"bake", "--in", "a", "--out", "b"},
         1,
         "",
         "[IO_READ_FAILED] the input a is not a directory (bake reads a directory of sources, not one "
         "file)\n"},
        {{"service-manifest", "--no-plugins"}, 0, "{\"services\":[],\"status\":\"ok\"}\n", ""},
        {{"plugin-config"}, 0, "{\"fields\":[],\"status\":\"ok\"}\n", ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        // Puts the argument line into each failure message, since the expectations below look the
        // same for every row.
        SCOPED_TRACE(line);
        const Ran r = run_program(ENGINE_PROGRAM, c.args);
        EXPECT_EQ(r.status, c.status);
        // `substr` clamps to the length of the output, so output shorter than the prefix fails the
        // comparison instead of throwing.
        EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix) << r.out;
        EXPECT_EQ(r.err.substr(0, c.err_prefix.size()), c.err_prefix) << r.err;
        // A JSON request puts nothing on standard error, and one line on standard output.
        if (c.out_prefix.rfind("{", 0) == 0) {
            EXPECT_EQ(r.err, "");
            // The first line end must also be the last character, which means exactly one line.
            // Empty output would make both sides wrap to the same value, but the prefix check
            // above has already failed by then.
            EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
        }
        // An empty `out_prefix` cannot demand silence by itself, so prose usage errors get this
        // explicit check. It covers the bare `loc` row, whose two prefixes are both empty.
        if (c.status == 2 && c.out_prefix.empty()) {
            EXPECT_EQ(r.out, "");
        }
    }

    // `loc` alone answers with its own help, as a usage error: on standard error, or as the
    // message of the JSON error without its trailing line end.
    const Ran plain = run_program(ENGINE_PROGRAM, {"loc"});
    const Ran as_json = run_program(ENGINE_PROGRAM, {"--json", "loc"});
    // Stops the test here, because an empty `trimmed` would reduce the search below to the bare
    // `"message":"` key, which any JSON error contains.
    ASSERT_FALSE(plain.err.empty());
    std::string trimmed = plain.err;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
    // The 20 characters are compared unescaped, so the help text must begin with characters that
    // JSON writes as they are, without a quote or a line break among them.
    EXPECT_NE(as_json.out.find("\"message\":\"" + trimmed.substr(0, 20)), std::string::npos) << as_json.out;
}

// The prose form of an error shows only its message, so a source that fails to bake must be
// named there: a person reading standard error has no JSON "file" or "asset" to look at.
TEST(EngineProgram, ABakeThatFailsNamesTheSourceInProse) {
    const std::pair<std::string, std::string> broken[] = {
        {"maps/broken.map", "no map at all"},
        {"sprites/broken.png", "no png at all"},
        {"audio/broken.wav", "no wav at all"},
        {"models/broken.glb", "no glb at all"},
    };
    for (const auto& [relative, bytes] : broken) {
        SCOPED_TRACE(relative);
        // A fresh folder for each round means the bake sees exactly one source, so the failure can
        // only come from that file.
        TempDir dir("bake-names");
        const fs::path source = dir.write("src/" + relative, bytes);
        const Ran prose = run_program(
            ENGINE_PROGRAM, {"bake", "--in", (dir / "src").string(), "--out", (dir / "out").string()});
        EXPECT_EQ(prose.status, 1);
        // Searches for the whole path that `write` returned; a message with only the bare file
        // name would not pass.
        EXPECT_NE(prose.err.find(source.string()), std::string::npos) << prose.err;
    }
}

// A command that would otherwise succeed has to end with 1 when its output cannot be written, and
// has to say so on standard error, in prose even under `--json`.
TEST(EngineProgram, AFailingStandardOutputIsNoSuccess) {
    const std::string full = "[IO_WRITE_FAILED] cannot write to standard output: No space left on device\n";
    // Only the first element spells out its type. The element type of the list is deduced from it,
    // and the nested braces then convert to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"service-manifest"}, {"--json", "plugin-config"}}) {
        const Ran r = run_program(ENGINE_PROGRAM, args, {.full_stdout = true});
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.err, full) << args.back();
    }
    // The JSON form of an error falls back to the text form on standard error.
    const Ran r = run_program(ENGINE_PROGRAM, {"--json", "studio"}, {.full_stdout = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("[INVALID_ARGUMENT] this build has no studio", 0), 0u) << r.err;
}

// The first two rows pass a scene that exists and expect different refusals: `play` stops at the
// missing game, while `state` gets as far as reading which game the scene names. The third passes
// a file that does not exist and asks only for an error that starts with a bracketed code.
TEST(EngineProgram, RunCommandsLookTheSceneUpFirst) {
    const TempDir temp("szenen", ENGINE_BINARY_DIR);
    const fs::path& dir = temp.path();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a program opens the file.
    std::ofstream(dir / "game.ron")
        << "(format: 1, name: \"g\", simulation: Some((game: \"Kalmor\", seed: 1, "
           "rate_hz: 60)))";
    const std::string game = (dir / "game.ron").string();
    struct Case {
        std::vector<std::string> args;
        std::string err_prefix;
    };
    const Case cases[] = {
        {{"play", "--scene", game},
         "[GAME_MISSING] this build carries no game, so there is no match to play"},
        {{"state", "--scene", game}, "[SCENE_INVALID] this scene names the game \"Kalmor\""},
        {{"save", "--scene", (dir / "nope.ron").string(), "--out", "x"}, "["},
    };
    for (const Case& c : cases) {
        // In every row `args[2]` is the value after `--scene`.
        SCOPED_TRACE(c.args.front() + " " + c.args[2]);
        const Ran r = run_program(ENGINE_PROGRAM, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Gives each test its own folder holding a copy of the game program, and expects the settings file
// beside that copy. No settings file exists at the start, so a test that needs one writes it or
// lets a run write it.
class GameProgram : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = dir_ / "testspiel";
        fs::copy_file(TEST_GAME_PROGRAM, program_);
        settings_ = dir_ / "testspiel-einstellungen.ron";
    }
    // Under the build folder: the test runs the game from here, and /tmp may be mounted noexec.
    TempDir temp_{"testspiel", ENGINE_BINARY_DIR};
    // Members are initialized in declaration order, so `temp_` has to stay above `dir_`, which
    // takes its path from it.
    fs::path dir_ = temp_.path(), program_, settings_;
};

TEST_F(GameProgram, AnUnchangedRunWritesNoFile) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"service-manifest"}, {"--help"}, {"--bogus"}, {"match"}}) {
        const Ran r = run_program(program_, args);
        EXPECT_NE(r.status, -1);
        EXPECT_FALSE(fs::exists(settings_)) << args[0];
        // The one entry is the program copy. Counting entries also catches leftovers under other
        // names, such as a temporary file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
    const Ran help = run_program(program_, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Testspiel, played here, or this engine driven headless", 0), 0u) << help.out;
    // Without a file the game starts with its own controls.
    const Ran shown = run_program(program_, {"plugin-config"}, {.extra_env = {"TESTSPIEL_SHOW=1"}});
    EXPECT_EQ(shown.err, "binding start\nbinding hoch\n");
}

TEST_F(GameProgram, AChangedRunWritesThePrettyForm) {
    // Changed settings are saved also after a usage error.
    const Ran r =
        run_program(program_, {"--bogus"}, {.extra_env = {"TESTSPIEL_REBIND=1", "TESTSPIEL_LANGUAGE=de"}});
    EXPECT_EQ(r.status, 2);
    ASSERT_TRUE(fs::exists(settings_));
    // A default `Settings` already carries bindings, as the defaults test below shows, so the
    // controls are emptied before the three expected ones are bound.
    Settings expected;
    expected.controls = {};
    expected.controls.bind(engine_input::Key::letter(U'w'), "hoch");
    expected.controls.bind(engine_input::Key(engine_input::Key::Kind::Enter), "start");
    expected.controls.bind(engine_input::Key::f(5), "schnell");
    expected.language = "de";
    EXPECT_EQ(read_file(settings_), *settings_file_text(expected));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    // The next start takes the stored bindings; an unchanged run leaves the file as it is.
    const auto written = fs::last_write_time(settings_);
    const Ran again = run_program(program_, {"plugin-config"}, {.extra_env = {"TESTSPIEL_SHOW=1"}});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "binding start\nbinding hoch\nbinding schnell\n");
    // Catches a rewrite with identical content, which comparing the text would miss.
    EXPECT_EQ(fs::last_write_time(settings_), written);
}

TEST_F(GameProgram, AGameWithoutPreferencesStoresTheEngineDefaults) {
    // Its start settings hold no bindings, what it gathers is the default record: they differ.
    const Ran first =
        run_program(program_, {"plugin-config"}, {.extra_env = {"TESTSPIEL_PLAIN=1", "TESTSPIEL_SHOW=1"}});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    // This file is what makes the two runs differ: the same command lists no binding the first
    // time and seven the second time, read back from here.
    EXPECT_EQ(read_file(settings_), *settings_file_text(Settings{}));
    const Ran second =
        run_program(program_, {"plugin-config"}, {.extra_env = {"TESTSPIEL_PLAIN=1", "TESTSPIEL_SHOW=1"}});
    EXPECT_EQ(second.err,
              "binding menü\nbinding feuern\nbinding links\nbinding rechts\nbinding vor\nbinding zurück\n"
              "binding wählen\n");
}

// The settings are read before the arguments take effect, so even `--help` and the bad option
// `--bogus` end with 1 and the same message. `--json` does not change its form either.
TEST_F(GameProgram, ABrokenSettingsFileStopsEveryRun) {
    // The comma after "en" is left out on purpose. The closing quote is column 23 and the space
    // after it column 24, hence the range 1:24-1:25 in the expected message.
    std::ofstream(settings_, std::ios::binary) << "Settings(language: \"en\" audio: ())";
    const std::string expected =
        "[SETTINGS_PARSE_FAILED] cannot read the settings file " + settings_.string() +
        ": 1:24-1:25: Expected comma (delete the file to fall back to the defaults, or fix the "
        "RON by hand)\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--help"}, {"--json", "service-manifest"}, {"--bogus"}}) {
        const Ran r = run_program(program_, args, {.extra_env = {"TESTSPIEL_REBIND=1", "TESTSPIEL_SHOW=1"}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
    }
    std::ofstream(settings_, std::ios::binary) << "(schema_version: 2)";
    const Ran newer = run_program(program_, {"--help"});
    EXPECT_EQ(newer.status, 1);
    EXPECT_EQ(newer.err,
              "[SETTINGS_PARSE_FAILED] the settings file " + settings_.string() +
                  " was written by a newer engine (schema version 2, this engine reads 1) (update the "
                  "engine, or delete the file to fall back to the defaults)\n");
    // The refused file has to keep its content, since it belongs to an engine that can still read
    // it.
    EXPECT_EQ(read_file(settings_), "(schema_version: 2)");
}

TEST(EngineProgram, ALocCheckThatFindsProblemsEndsWithStatusOne) {
    engine_test_support::TempDir dir("loc");
    // The row fills only the key and the `en` column. The empty `de` column gives one of the three
    // problems, and the two `.lang` files not generated yet give the others.
    dir.write("lok/game.base.csv", "key,tags,context,en,de\ngame.a,,,A,\n");
    dir.write("src/a.cpp", "auto x = 1;\n");
    const std::vector<std::string> check = {
        "loc", "check", "--out", (dir / "lok").string(), "--src", (dir / "src").string()};
    const Ran plain = run_program(ENGINE_PROGRAM, check);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err,
              "check found 3 problem(s):\n"
              "  game: de.lang is missing (run generate)\n"
              "  game: en.lang is missing (run generate)\n"
              "  game: key 'game.a' is missing its de text\n");
    std::vector<std::string> json_args = {"--json"};
    json_args.insert(json_args.end(), check.begin(), check.end());
    const Ran reported = run_program(ENGINE_PROGRAM, json_args);
    // Problems found by the check are a result rather than an error record: under `--json` they go
    // to standard output and standard error stays empty, yet the status is still 1.
    EXPECT_EQ(reported.status, 1);
    EXPECT_EQ(reported.err, "");
    EXPECT_EQ(reported.out,
              "{\"problems\":[\"game: de.lang is missing (run generate)\",\"game: en.lang is missing (run "
              "generate)\",\"game: key 'game.a' is missing its de text\"],\"tool\":\"check\"}\n");

    const Ran generated = run_program(
        ENGINE_PROGRAM, {"loc", "generate", "--bereich", "game", "--out", (dir / "lok").string()});
    // The missing `de` text is a finding for `check` only; `generate` succeeds in spite of it.
    EXPECT_EQ(generated.status, 0) << generated.err;
    // Only a base table for `game` was written above, so the area `editor` has nothing to generate
    // from.
    const Ran missing = run_program(ENGINE_PROGRAM, {"--json", "loc", "generate", "--bereich", "editor",
                                                     "--out", (dir / "lok").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("\"code\":\"IO_READ_FAILED\""), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("is missing; run gather first"), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace engine_cli
