#include "engine/editor/game_calls.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "build_paths.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using testing::options_for;
using testing::RunningService;

const fs::path GAME = TEST_GAME_PROGRAM;

// The stand-in installed as the game program at `relative` below `root`.
fs::path install(const fs::path& root, const fs::path& relative) {
    fs::create_directories((root / relative).parent_path());
    // Without an overwrite option the copy fails when the file exists, so a test can install to
    // each path only once.
    fs::copy_file(GAME, root / relative);
    fs::permissions(root / relative, fs::perms::owner_all);
    return root / relative;
}

TEST(GameCalls, PassesTheGamesAnswerThroughUnparsed) {
    TempDir dir("game");
    EditorOptions o = options_for(dir.path(), "t");
    o.game_binary = GAME;
    RunningService service(std::move(o));
    const engine_test_support::Headers token = {{"X-Editor-Token", "t"}};
    auto schema = service.get("/api/catalog-schema", token);
    EXPECT_EQ(schema.status, 200);
    // The keys stand in the order z, a, y, b; parsing and writing the answer again with sorted
    // keys would change it.
    EXPECT_EQ(schema.body, R"({"z":1,"a":{"y":2,"b":3}})");
    EXPECT_EQ(*schema.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(service.get("/api/plugin-config", token).body, R"({"fields":[],"status":"ok"})");
    EXPECT_EQ(service.get("/api/service-manifest", token).body, R"({"services":[]})");
}

TEST(GameCalls, ReportsAMissingProgramEvenWhenABuildExists) {
    TempDir dir("game");
    const fs::path root = fs::canonical(dir.path());
    // This build would be found if nothing were configured, so the 503 below shows that a wrong
    // configured path stops the search.
    install(root, fs::path("build") / root.filename());
    EditorOptions o = options_for(root, "t");
    o.game_binary = root / "nowhere/kalmor";
    RunningService service(std::move(o));
    auto reply = service.get("/api/catalog-schema", {{"X-Editor-Token", "t"}});
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, project::game_binary_missing().body);
    EXPECT_THAT(
        reply.body,
        HasSubstr(
            R"("message":"the game binary was not found; the catalog inspector needs it to validate")"));
}

// The program a project's own build makes (build/<project name>, as `engine new` sets it up, or
// build/<target>/release/<project name>, as `project build` does) comes before the program that
// serves and PATH; none may be one the files API could have written.
TEST(GameCalls, FindsTheProjectsBuildButNeverAProgramTheEditorCouldHaveWritten) {
    TempDir dir("game");
    const fs::path root = fs::canonical(dir.path());
    // Three entries, each for its own reason without a result: an absolute folder inside the
    // project, a relative one, and one that is never created.
    engine_test_support::ScopedEnv path(
        "PATH", std::string((root / "bin").string() + ":relative/bin:" + (root / "ok").string()).c_str());
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), std::nullopt);
    install(root, "bin/kalmor");  // inside the project: the files API could have put it there
    install(root, "relative/bin/kalmor");
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), std::nullopt);
    TempDir elsewhere("game-path");
    engine_test_support::ScopedEnv outside("PATH", std::string(elsewhere.path().string()).c_str());
    install(elsewhere.path(), "kalmor");
    // The copies inside the project are still there, so the hit comes from the new PATH alone.
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), elsewhere / "kalmor");
    install(root, "build/kalmor");  // a program of another name is not this project's
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), elsewhere / "kalmor");
    // `project build` builds into build/<target>/release; the program that serves comes after
    // the project's own and before PATH.
    const fs::path own = install(elsewhere.path(), "own/game");
    // From here on, each program installed outranks the one found before, and nothing is removed.
    // Every check therefore proves an order of precedence and not merely that a file exists.
    project::set_own_game_program(own);
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), own);
    // Only a target's release folder is searched, so a debug build changes nothing.
    install(root, fs::path("build/x86_64-unknown-linux-gnu/debug") / root.filename());
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), own);
    const fs::path packaged =
        install(root, fs::path("build/x86_64-unknown-linux-gnu/release") / root.filename());
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), packaged);
    const fs::path built = install(root, fs::path("build") / root.filename());
    // The program directly in the build folder wins over the one in a target's release folder,
    // though both exist.
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root), built);
    EXPECT_EQ(project::discover_game_binary(GAME, root), GAME);
    // Needed for the last check too: the serving program still exists on disk and would be found
    // for the second project.
    project::set_own_game_program(std::nullopt);

    // A "build" that is a link into a writable folder is no build folder.
    TempDir other("game");
    const fs::path root2 = fs::canonical(other.path());
    install(root2, fs::path("assets") / root2.filename());
    // Followed through the link, build/<project name> is a real file. Only the look at the link
    // itself, without following it, keeps it from being taken.
    fs::create_directory_symlink(root2 / "assets", root2 / "build");
    engine_test_support::ScopedEnv empty("PATH", std::string("").c_str());
    EXPECT_EQ(project::discover_game_binary(std::nullopt, root2), std::nullopt);
}

// The program that serves may be set again while requests look for a game program: every look
// finds one of the programs set, whole.
TEST(GameCalls, TheServingProgramSetAgainIsFoundWholeByLooksBesideIt) {
    TempDir dir("game");
    const fs::path root = fs::canonical(dir.path());
    engine_test_support::ScopedEnv empty("PATH", std::string("").c_str());
    // At 200 characters the path is longer than strings usually store in place, so a copy made
    // during an assignment without the lock could see freed or half-written text.
    const std::string long_name(200, 'p');
    const fs::path programs[] = {install(root, "one/" + long_name), install(root, "two/" + long_name + "q")};
    // Set before the thread starts, so that even the first look has a program to find.
    project::set_own_game_program(programs[0]);
    std::atomic<bool> looking{true};
    std::thread setter([&] {
        for (int i = 0; looking.load(); ++i) project::set_own_game_program(programs[i % 2]);
    });
    int others = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto found = project::discover_game_binary(std::nullopt, root);
        // An empty result differs from both paths and is counted as well. Counting gives one
        // failure at the end instead of up to 20000.
        if (found != programs[0] && found != programs[1]) ++others;
    }
    // The order matters: the setter is told to stop and joined before the setting is cleared, or
    // its last call could put a program back for later tests.
    looking.store(false);
    setter.join();
    project::set_own_game_program(std::nullopt);
    EXPECT_EQ(others, 0);
}

TEST(GameCalls, AnswersTheChildsFailures) {
    struct Case {
        std::string mode;
        std::optional<std::string> input;
        int status;
        std::string body;
    };
    // Text on standard output is a success even when it is an error object; only the case without
    // output becomes a 502, which quotes standard error. The last case shows that large input
    // arrives whole: 3 * 1024 * 1024 is the 3145728 the child reports.
    const Case cases[] = {
        {"silent",
         {},
         502,
         R"({"error":"GAME_BINARY_FAILED","message":"the game binary produced no output; stderr: kaputt: no catalog here"})"},
        {"fail-json", {}, 200, R"({"error":"CATALOG_INVALID"})"},
        {"chatty", {}, 200, R"({"z":1,"a":{"y":2,"b":3}})"},
        {"noread", std::string(4 * 1024 * 1024, 'i'), 200, R"({"ok":true})"},
        {"echo-input", std::string(3 * 1024 * 1024, 'i'), 200, R"({"read":3145728})"},
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop, so each case runs with its own mode.
        engine_test_support::ScopedEnv mode("EDITOR_TEST_GAME", std::string(c.mode).c_str());
        auto r = project::run_game_json(GAME, {"catalog-schema", "--json"}, c.input);
        if (c.status == 200) {
            // The message is evaluated only when the assertion fails, so error() is never called
            // on a result that holds a value.
            ASSERT_TRUE(r) << c.mode << ": " << r.error().body;
            EXPECT_EQ(*r, c.body) << c.mode;
        } else {
            ASSERT_FALSE(r) << c.mode;
            EXPECT_EQ(r.error().status, c.status);
            EXPECT_EQ(r.error().body, c.body);
        }
    }
    // A program that cannot be started takes the other branch: the system's error text ends up in
    // the message.
    auto missing = project::run_game_json("/nowhere/kalmor", {}, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.error().body,
        R"({"error":"GAME_BINARY_FAILED","message":"cannot run the game binary /nowhere/kalmor: No such file or directory"})");
}

TEST(GameCalls, KillsTheWholeGroupOfAChildThatRunsTooLong) {
    TempDir dir("game");
    engine_test_support::ScopedEnv mode("EDITOR_TEST_GAME", std::string("hang").c_str());
    engine_test_support::ScopedEnv pidfile("EDITOR_TEST_PIDFILE",
                                           std::string((dir / "pid").string()).c_str());
    ChildLimits limits;
    // The limit is short to keep the test quick, and the expected message repeats its 700 ms.
    limits.timeout = std::chrono::milliseconds(700);
    auto r = project::run_game_json(GAME, {"catalog-schema"}, std::nullopt, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error().body,
        R"({"error":"GAME_BINARY_FAILED","message":"the game binary did not complete: it ran longer than 700 ms and was stopped"})");
    std::ifstream in(dir / "pid");
    pid_t grandchild = 0;
    in >> grandchild;
    // Without a readable pid file the number stays 0, and the test stops here instead of looking
    // up a process that never was.
    ASSERT_GT(grandchild, 0);
    // The grandchild was killed with its group; once its parent is gone, init reaps it.
    bool gone = false;
    // Waits at most 200 times 10 ms, about two seconds, since the process can stay visible for a
    // moment after it was killed.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        // The stat file begins with the pid, the name in parentheses and the state. A file that
        // cannot be read means the process is gone; Z means it is dead but not yet reaped, which
        // is enough here.
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace engine_editor
