// `engine new` as a user runs it: the files it writes, its refusals, and a scaffolded project
// built with CMake against this tree's build folder and checked with its own program.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;

Ran engine(const std::vector<std::string>& args, const fs::path& cwd) {
    return run_program(ENGINE_PROGRAM, args, {.cwd = cwd});
}

TEST(NewProject, WritesTheStarterAndReportsIt) {
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    Ran r = engine({"new", "spiele/mein_spiel"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Created new game in spiele/mein_spiel.\n");
    EXPECT_NE(r.out.find("`cmake -S \"spiele/mein_spiel\" -B build"), std::string::npos) << r.out;
    for (const char* file : {"CMakeLists.txt", "src/main.cpp", "src/game.hpp", "src/game.cpp",
                             "maps/mein_spiel.map", "mein_spiel.ron", "playthrough.sh", "CLAUDE.md"}) {
        SCOPED_TRACE(file);
        const std::string text = dir.read(fs::path("spiele/mein_spiel") / file);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("__NAME__"), std::string::npos);
        EXPECT_EQ(text.find("__TYPE__"), std::string::npos);
        EXPECT_EQ(text.find("__SCENE__"), std::string::npos);
    }
    EXPECT_NE(dir.read("spiele/mein_spiel/src/game.hpp").find("class Mein_spiel final"), std::string::npos);
    EXPECT_NE(dir.read("spiele/mein_spiel/mein_spiel.ron").find("name: \"mein-spiel\""), std::string::npos);
    EXPECT_NE(fs::status(dir / "spiele/mein_spiel/playthrough.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(dir.read("spiele/mein_spiel/src/game.cpp").find("Scene3D"), std::string::npos);

    // A folder named Spiel holds the game spiel; --3d changes only the game sources and the scene.
    r = engine({"--json", "new", "spiele/Spiel", "--name", "spiel", "--3d"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"created":"spiele/Spiel","name":"spiel","type":"Spiel"})"
                     "\n");
    EXPECT_NE(dir.read("spiele/Spiel/src/game.cpp").find("ViewMode::Scene3D"), std::string::npos);
    EXPECT_NE(dir.read("spiele/Spiel/spiel.ron").find("game: \"Spiel\""), std::string::npos);
    EXPECT_EQ(dir.read("spiele/Spiel/maps/spiel.map"), dir.read("spiele/mein_spiel/maps/mein_spiel.map"));
}

TEST(NewProject, RefusalsInProseAndJson) {
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    dir.write("taken/file", "x");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"new", "spiele/Spiel"}, "`Spiel` is not a valid game name"},
        {{"new", "spiele/_x"}, "`_x` is not a valid game name"},
        {{"new", "spiele/1x"}, "`1x` is not a valid game name"},
        {{"new", "spiele/a-b"}, "`a-b` is not a valid game name"},
        {{"new", "spiele/class"}, "`class` is a C++ keyword"},
        {{"new", "spiele/engine_cli"}, "`engine_cli` is the name of an engine target"},
        {{"new", "spiele/.."}, "the path has no final segment to derive a name from"},
        {{"new", "taken"}, "taken already exists; `engine new` overwrites nothing"},
        {{"new", "taken/file", "--name", "ok"}, "taken/file already exists; `engine new` overwrites nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Ran p = engine(c.args, dir.path());
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.err.rfind("[INVALID_ARGUMENT] " + c.message, 0), 0u) << p.err;
        std::vector<std::string> json = c.args;
        json.insert(json.begin(), "--json");
        const Ran j = engine(json, dir.path());
        EXPECT_EQ(nlohmann::json::parse(j.out)["message"], c.message);
    }
    EXPECT_FALSE(fs::exists(dir / "spiele"));
    EXPECT_EQ(engine({"new", "a1_b"}, dir.path()).status, 0);
    EXPECT_NE(dir.read("a1_b/src/game.hpp").find("class A1_b final"), std::string::npos);
}

// Compiles two small programs against the engine's build folder: a longer test.
TEST(NewProject, BuildsAgainstThisTreeAndPassesItsChecks) {
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"new", "flach"}, std::vector<std::string>{"new", "raum", "--3d"}}) {
        const std::string name = args[1];
        SCOPED_TRACE(name);
        ASSERT_EQ(engine(args, dir.path()).status, 0);
        const fs::path root = dir / name;
        const Ran configure =
            run_program("/usr/bin/env", {"cmake", "-S", root.string(), "-B", (root / "build").string(),
                                         "-DTalvex_DIR=" ENGINE_BINARY_DIR});
        ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
        const Ran built = run_program("/usr/bin/env", {"cmake", "--build", (root / "build").string()},
                                      {.extra_env = {"CMAKE_BUILD_PARALLEL_LEVEL=2"}});
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        const fs::path program = root / "build" / name;
        const Ran checked =
            run_program(program, {"--json", "check", "--scene", name + ".ron"}, {.cwd = root});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        EXPECT_EQ(nlohmann::json::parse(checked.out)["status"], "ok") << checked.out;
        if (name == "raum") {
            const Ran played =
                run_program(program, {"play", "--scene", "raum.ron", "--ticks", "20"}, {.cwd = root});
            EXPECT_EQ(played.status, 0) << played.out << played.err;
        }
        // The self-check builds, checks and renders one image headless.
        const Ran script =
            run_program(root / "playthrough.sh", {}, {.extra_env = {"TALVEX_DIR=" ENGINE_BINARY_DIR}});
        // A build without the 3D scene renderer stops the 3D starter at its image step, after
        // its check and its play step passed.
        if (name == "raum" && script.err.find("needs the 3D scene renderer") != std::string::npos) continue;
        EXPECT_EQ(script.status, 0) << script.out << script.err;
        EXPECT_NE(script.out.find("Playthrough ok: scene valid, one image rendered.\n"), std::string::npos)
            << script.out;
    }
}

}  // namespace
