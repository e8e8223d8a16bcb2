// `engine new` as a user runs it: the files it writes, its refusals, and a scaffolded project
// built with CMake against this tree's build folder and checked with its own program.
#include <gtest/gtest.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/cli/testdata/halving_rule.hpp"
#include "engine/core/image.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_core::Rgba8Image;
using engine_test_support::compiler_cache_env;
using engine_test_support::game_build_jobs_env;
using engine_test_support::matches_golden;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;

Ran engine_in(const std::vector<std::string>& args, const fs::path& cwd) {
    return run_program(ENGINE_PROGRAM, args, {.cwd = cwd});
}

TEST(NewProject, WritesTheStarterAndReportsIt) {
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    Ran r = engine_in({"new", "spiele/mein_spiel"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Created new game in spiele/mein_spiel.\n");
    // The game builds in a folder of its own, never in the one the command runs from.
    EXPECT_EQ(
        r.out.substr(r.out.find('\n') + 1),
        "Configure it with `cmake -S \"spiele/mein_spiel\" -B \"spiele/mein_spiel/build\" "
        "-DTalvex_DIR=<the engine's build folder>`, then `cmake --build \"spiele/mein_spiel/build\"`.\n");
    for (const char* file :
         {"CMakeLists.txt", "src/main.cpp", "src/game.hpp", "src/game.cpp", "maps/mein_spiel.map",
          "mein_spiel.ron", "scenario/mein_spiel.ron", "playthrough.sh", "CLAUDE.md"}) {
        SCOPED_TRACE(file);
        const std::string text = dir.read(fs::path("spiele/mein_spiel") / file);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("__NAME__"), std::string::npos);
        EXPECT_EQ(text.find("__TYPE__"), std::string::npos);
        EXPECT_EQ(text.find("__SCENE__"), std::string::npos);
    }
    EXPECT_NE(dir.read("spiele/mein_spiel/src/game.hpp").find("class Mein_spiel final"), std::string::npos);
    EXPECT_NE(dir.read("spiele/mein_spiel/mein_spiel.ron").find("name: \"mein-spiel\""), std::string::npos);
    // The scene names its record, so the editor checks it as a scene and not as plain text.
    EXPECT_NE(dir.read("spiele/mein_spiel/mein_spiel.ron").find("\nScene(\n    format: 1,"),
              std::string::npos);
    // The scene runs the game, so that its playthrough can step it.
    EXPECT_NE(dir.read("spiele/mein_spiel/mein_spiel.ron")
                  .find("simulation: Some((game: \"Mein_spiel\", seed: 1, rate_hz: 20)),"),
              std::string::npos);
    EXPECT_NE(dir.read("spiele/mein_spiel/scenario/mein_spiel.ron").find("scene: \"../mein_spiel.ron\","),
              std::string::npos);
    EXPECT_NE(fs::status(dir / "spiele/mein_spiel/playthrough.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(dir.read("spiele/mein_spiel/src/game.cpp").find("Scene3D"), std::string::npos);

    // A folder named Spiel holds the game spiel; --3d changes only the game sources and the scene.
    r = engine_in({"--json", "new", "spiele/Spiel", "--name", "spiel", "--3d"}, dir.path());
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
        {{"new", "spiele/errno"}, "`errno` is reserved by the C++ implementation"},
        {{"new", "spiele/std"}, "`std` is reserved by the C++ implementation"},
        {{"new", "spiele/engine_cli"}, "`engine_cli` is the name of an engine target"},
        {{"new", "spiele/.."}, "the path has no final segment to derive a name from"},
        {{"new", "taken"}, "taken already exists; `engine new` overwrites nothing"},
        {{"new", "taken/file", "--name", "ok"}, "taken/file already exists; `engine new` overwrites nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Ran p = engine_in(c.args, dir.path());
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.err.rfind("[INVALID_ARGUMENT] " + c.message, 0), 0u) << p.err;
        std::vector<std::string> json = c.args;
        json.insert(json.begin(), "--json");
        const Ran j = engine_in(json, dir.path());
        EXPECT_EQ(nlohmann::json::parse(j.out)["message"], c.message);
    }
    EXPECT_FALSE(fs::exists(dir / "spiele"));
    EXPECT_EQ(engine_in({"new", "a1_b"}, dir.path()).status, 0);
    EXPECT_NE(dir.read("a1_b/src/game.hpp").find("class A1_b final"), std::string::npos);
}

TEST(NewProject, GenreStartersAddTheirFilesAndEdits) {
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    ASSERT_EQ(engine_in({"new", "eben"}, dir.path()).status, 0);
    // --3d has no effect on the genre starters: both are 2D.
    ASSERT_EQ(engine_in({"new", "feld", "--rts", "--3d"}, dir.path()).status, 0);
    ASSERT_EQ(engine_in({"new", "titel", "--menu", "--3d"}, dir.path()).status, 0);
    const auto read = [&](const std::string& file) { return dir.read(file); };
    for (const char* file :
         {"feld/src/game.cpp", "titel/src/game.cpp", "feld/src/game.hpp", "titel/src/game.hpp"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(read(file).find("Scene3D"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "eben/input"));
    EXPECT_FALSE(fs::exists(dir / "eben/ui"));
    EXPECT_FALSE(fs::exists(dir / "feld/ui"));
    EXPECT_FALSE(fs::exists(dir / "titel/input"));

    // The RTS starter: bindings as data, embedded and handed to run_game as the start controls.
    EXPECT_NE(read("feld/input/standard.ron").find("action: \"auswahl_stop\""), std::string::npos);
    EXPECT_NE(read("feld/CMakeLists.txt").find("embed_text(input/standard.ron default_controls)"),
              std::string::npos);
    EXPECT_NE(read("feld/src/main.cpp").find("setup{feld::rts_default_controls(),"), std::string::npos);
    EXPECT_NE(read("feld/src/game.hpp").find("engine_input::ActionMap rts_default_controls();"),
              std::string::npos);
    EXPECT_NE(read("feld/src/game.cpp").find("\"input/standard.ron is valid ActionMap RON\""),
              std::string::npos);
    EXPECT_EQ(read("eben/src/main.cpp").find("rts_default_controls"), std::string::npos);

    // The menu starter: a title screen and a theme, the GameMenu role and a third self-check step.
    EXPECT_NE(read("titel/ui/title.ron").find("text: \"Titel\""), std::string::npos);
    EXPECT_EQ(read("titel/themes/standard.ron").find("Titel"), std::string::npos);
    EXPECT_NE(read("titel/src/game.hpp").find("public engine_app::GameMenu {"), std::string::npos);
    EXPECT_NE(read("titel/src/game.cpp").find("titel: cannot load "), std::string::npos);
    EXPECT_NE(read("titel/CMakeLists.txt").find("talvex::engine_ui talvex::engine_pack"), std::string::npos);
    EXPECT_NE(read("titel/src/main.cpp").find("setup{engine_input::ActionMap{},"), std::string::npos);
    const std::string script = read("titel/playthrough.sh");
    EXPECT_NE(
        script.find("./build/titel shot --menu --out /tmp/titel-menu.png\n\necho \"Playthrough ok: scene "
                    "valid, one image and the menu rendered.\"\n"),
        std::string::npos)
        << script;
    EXPECT_EQ(script.find("one image rendered."), std::string::npos);

    for (const char* starter : {"eben", "feld", "titel"}) {
        SCOPED_TRACE(starter);
        for (const auto& entry : fs::recursive_directory_iterator(dir / starter)) {
            if (!entry.is_regular_file()) continue;
            const std::string text = dir.read(fs::relative(entry.path(), dir.path()));
            EXPECT_EQ(text.find("__NAME__"), std::string::npos) << entry.path();
            EXPECT_EQ(text.find("__TYPE__"), std::string::npos) << entry.path();
        }
    }
    TempDir other("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    ASSERT_EQ(engine_in({"new", "anders", "--menu"}, other.path()).status, 0);
    EXPECT_EQ(other.read("anders/themes/standard.ron"), read("titel/themes/standard.ron"));
}

// A starter as its author meets it: scaffolded, built with CMake against this tree's build
// folder and passed through its own self-check. Each compiles a small program: longer tests.
struct Starter {
    std::vector<std::string> args;  // after "new"; the first is the game's name
    std::string closing;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Starter& starter, std::ostream* out) {
    *out << starter.args[0];
}

class NewStarter : public ::testing::TestWithParam<Starter> {};

TEST_P(NewStarter, BuildsAgainstThisTreeAndPassesItsSelfCheck) {
    const Starter& starter = GetParam();
    const std::string name = starter.args[0];
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    std::vector<std::string> args = starter.args;
    args.insert(args.begin(), "new");
    ASSERT_EQ(engine_in(args, dir.path()).status, 0);
    const fs::path root = dir / name;

    // The self-check configures, builds, checks and renders headless.
    std::vector<std::string> env = compiler_cache_env(ENGINE_SOURCE_DIR);
    env.insert(env.end(), {std::string("TALVEX_DIR=") + ENGINE_BINARY_DIR, game_build_jobs_env()});
    const Ran script = run_program(root / "playthrough.sh", {}, {.extra_env = env});
    ASSERT_EQ(script.status, 0) << script.out << script.err;
    EXPECT_NE(script.out.find(starter.closing), std::string::npos) << script.out;
    EXPECT_TRUE(fs::exists("/tmp/" + name + "-playthrough.png"));

    const fs::path program = root / "build" / name;
    const Ran checked = run_program(program, {"--json", "check", "--scene", name + ".ron"}, {.cwd = root});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(nlohmann::json::parse(checked.out)["status"], "ok") << checked.out;
    const Ran played =
        run_program(program, {"play", "--scene", name + ".ron", "--ticks", "5"}, {.cwd = root});
    EXPECT_EQ(played.status, 0) << played.out << played.err;

    if (name == "titel") {
        // The title screen in the theme: the accent-coloured title over the start button.
        auto menu = Rgba8Image::load("/tmp/titel-menu.png");
        ASSERT_TRUE(menu) << menu.error().message;
        EXPECT_TRUE(matches_golden("engine/cli/testdata/new_menu_title.png", *menu));
        const fs::path out = dir / "menu.png";
        // Without its title screen the menu stays empty and says why.
        fs::rename(root / "ui/title.ron", dir / "title.ron");
        Ran shot = run_program(program, {"shot", "--menu", "--out", out.string()}, {.cwd = root});
        EXPECT_EQ(shot.status, 0) << shot.err;
        EXPECT_EQ(shot.err.rfind("titel: cannot load ui/title.ron (", 0), 0u) << shot.err;
        EXPECT_NE(shot.err.find("), menu stays empty\n"), std::string::npos) << shot.err;
        // A ui folder beside the program is the content folder.
        fs::create_directories(root / "build/ui");
        fs::rename(dir / "title.ron", root / "build/ui/title.ron");
        shot = run_program(program, {"shot", "--menu", "--out", out.string()}, {.cwd = root});
        EXPECT_EQ(shot.status, 0) << shot.err;
        EXPECT_EQ(shot.err, "");
        auto again = Rgba8Image::load(out);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_TRUE(matches_golden("engine/cli/testdata/new_menu_title.png", *again));
    }

    // Configuring again leaves the embedded texts alone, so nothing is compiled again.
    const Ran configured =
        run_program("/usr/bin/env", {"cmake", "-S", root.string(), "-B", (root / "build").string()});
    EXPECT_EQ(configured.status, 0) << configured.err;
    const Ran rebuilt = run_program("/usr/bin/env", {"cmake", "--build", (root / "build").string()});
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.out.find("Building CXX"), std::string::npos) << rebuilt.out;
}

// A modder's own flags that would change the game's floats. Each ends in one of three ways: the
// exported options take it back and the game reaches the checksum this process computes for its
// rule (a float halved past the smallest normal one, and a multiply-add); the engine's headers stop
// the compile and name the flag; or the program, carrying crtfastmath.o, which flushes subnormals
// to zero in the whole process, refuses to run. One build folder per compiler, each case
// configured over the one before, so cases that compile alike share the objects.
TEST(NewProject, AModdersFloatFlagsAreRefusedOrKeptFromTheFloats) {
    TempDir dir("newproj", fs::path(ENGINE_PROGRAM).parent_path());
    ASSERT_EQ(engine_in({"new", "halbwert"}, dir.path()).status, 0);
    const fs::path root = dir / "halbwert";
    std::string game = dir.read("halbwert/src/game.cpp");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"#include \"game.hpp\"\n",
                                              "#include \"game.hpp\"\n#include \"halving_rule.hpp\"\n"},
          {"return engine_sim::World(setup.rate, setup.seed);",
           "return halving_rule::world(setup.rate, setup.seed);"},
          {"return engine_sim::Schedule();", "return halving_rule::schedule();"}}) {
        const std::size_t at = game.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        game.replace(at, from.size(), to);
    }
    dir.write("halbwert/src/game.cpp", game);
    for (const char* file : {"halving_rule.hpp", "halving_mix.cpp"})
        dir.write(
            fs::path("halbwert/src") / file,
            engine_test_support::read_whole(fs::path(ENGINE_SOURCE_DIR) / "engine/cli/testdata" / file));
    const std::string lists = dir.read("halbwert/CMakeLists.txt");

    constexpr std::uint64_t TICKS = 140;
    // The scene runs the game at seed 1 and 20 steps a second.
    auto world = halving_rule::world(engine_core::TickRate::new_(20).value(), 1);
    auto schedule = halving_rule::schedule();
    ASSERT_TRUE(world && schedule);
    engine_sim::EventLog events;
    for (std::uint64_t i = 0; i < TICKS; ++i) engine_sim::step(*world, *schedule, {}, events);
    const std::string checksum = engine_core::to_hex64(engine_sim::checksum(*world).checksum);

    enum class Ends { Kept, BuildRefused, RunRefused };
    struct Case {
        std::string flags;
        std::string compiler;
        std::string build_type;
        std::string cxx_flags;
        std::string linker_flags;
        std::string more_lists;  // appended to the game's CMakeLists.txt
        Ends ends;
        std::string says;  // in the build's output, or on the program's standard error
        bool fma = false;  // built for a processor with FMA, so tried only on one
    };
    // A static library of the game's own that links nothing of the engine, built for a processor
    // with FMA, where both compilers' defaults fuse its multiply-add.
    const std::string own_library =
        "add_library(game_math STATIC src/halving_mix.cpp)\n"
        "target_compile_options(game_math PRIVATE -march=x86-64-v3)\n"
        "target_compile_definitions(halbwert_game PRIVATE HALVING_RULE_OWN_LIBRARY)\n"
        "target_link_libraries(halbwert_game PRIVATE game_math)\n";
    const bool has_fma =
        run_program("/lib64/ld-linux-x86-64.so.2", {"--help"}).out.find("x86-64-v3 (supported") !=
        std::string::npos;
    const std::string flushing =
        "[INVALID_ARGUMENT] this program runs with flush-to-zero and denormals-are-zero on (MXCSR 0x9fc0";
    const Case cases[] = {
        {"LDFLAGS=-Ofast", "g++", "Release", "", "-Ofast", "", Ends::RunRefused, flushing},
        {"target_link_libraries(game PRIVATE -ffast-math)", "g++", "Release", "", "",
         "target_link_libraries(halbwert PRIVATE -ffast-math)\n", Ends::RunRefused, flushing},
        {"CXXFLAGS=-ffast-math", "g++", "Release", "-ffast-math", "", "", Ends::Kept, ""},
        {"LDFLAGS=-ffast-math", "g++", "Release", "", "-ffast-math", "", Ends::Kept, ""},
        {"CMAKE_BUILD_TYPE=Release CXXFLAGS=-Ofast", "g++", "Release", "-Ofast", "", "", Ends::Kept, ""},
        {"a library of its own for x86-64-v3", "g++", "Release", "", "", own_library, Ends::Kept, "", true},
        {"a library of its own for x86-64-v3", "clang++-16", "Release", "", "", own_library, Ends::Kept, "",
         true},
        {"CMAKE_BUILD_TYPE=Debug CXXFLAGS=-Ofast", "g++", "Debug", "-Ofast", "", "", Ends::RunRefused,
         flushing},
        {"-mfpmath=387", "g++", "Release", "-mfpmath=387", "", "", Ends::BuildRefused,
         "-mfpmath=387 or other excess precision (__FLT_EVAL_METHOD__ not 0) changes the simulation's floats"},
        {"a per-file COMPILE_OPTIONS -ffast-math", "clang++-16", "Release", "", "",
         "set_source_files_properties(src/game.cpp PROPERTIES COMPILE_OPTIONS -ffast-math)\n",
         Ends::BuildRefused, "-ffast-math or -Ofast (__FAST_MATH__) changes the simulation's floats"},
    };
    std::vector<std::string> env = compiler_cache_env(ENGINE_SOURCE_DIR);
    env.push_back(game_build_jobs_env());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compiler + " " + c.flags);
        if (run_program("/usr/bin/env", {"sh", "-c", "command -v " + c.compiler}).status != 0) {
            std::cout << c.compiler << " is not installed: \"" << c.flags << "\" is not tried\n";
            continue;
        }
        if (c.fma && !has_fma) {
            std::cout << "this processor runs no x86-64-v3 code: \"" << c.flags << "\" is not tried\n";
            continue;
        }
        dir.write("halbwert/CMakeLists.txt", lists + c.more_lists);
        const fs::path build = root / ("build-" + c.compiler);
        const Ran configured =
            run_program("/usr/bin/env",
                        {"cmake", "-S", root.string(), "-B", build.string(),
                         std::string("-DTalvex_DIR=") + ENGINE_BINARY_DIR,
                         "-DCMAKE_CXX_COMPILER=" + c.compiler, "-DCMAKE_BUILD_TYPE=" + c.build_type,
                         "-DCMAKE_CXX_FLAGS=" + c.cxx_flags, "-DCMAKE_EXE_LINKER_FLAGS=" + c.linker_flags},
                        {.extra_env = env});
        ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
        const Ran built =
            run_program("/usr/bin/env", {"cmake", "--build", build.string()}, {.extra_env = env});
        if (c.ends == Ends::BuildRefused) {
            EXPECT_NE(built.status, 0);
            EXPECT_NE((built.out + built.err).find(c.says), std::string::npos) << built.out << built.err;
            continue;
        }
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        const Ran played =
            run_program(build / "halbwert",
                        {"play", "--scene", "halbwert.ron", "--ticks", std::to_string(TICKS)}, {.cwd = root});
        if (c.ends == Ends::RunRefused) {
            EXPECT_EQ(played.status, 1) << played.out;
            EXPECT_EQ(played.err.rfind(c.says, 0), 0u) << played.err;
        } else {
            ASSERT_EQ(played.status, 0) << played.out << played.err;
            EXPECT_NE(played.out.find("checksum " + checksum + ","), std::string::npos) << checksum << "\n"
                                                                                        << played.out;
        }
    }
}

// The names lie just beside the ones `new` refuses: the helpers of the main source, and
// neighbours of what the standard headers declare globally, so that a header that starts to
// declare one, or a helper that clashes with its game's namespace, breaks a build here.
INSTANTIATE_TEST_SUITE_P(
    Starters, NewStarter,
    ::testing::Values(Starter{{"gather"}, "Playthrough ok: scene valid, one image rendered.\n"},
                      Starter{{"timer", "--3d"}, "Playthrough ok: scene valid, one image rendered.\n"},
                      Starter{{"signals", "--rts"}, "Playthrough ok: scene valid, one image rendered.\n"},
                      Starter{{"titel", "--menu"},
                              "Playthrough ok: scene valid, one image and the menu rendered.\n"}),
    [](const ::testing::TestParamInfo<Starter>& param) { return param.param.args[0]; });

}  // namespace
