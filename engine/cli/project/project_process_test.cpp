// `engine project` as a user runs it, with a stand-in for the build tool that records its calls
// and writes the artifacts a real build would.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/pack/keys.hpp"
#include "engine/pack/pack.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine_test_support::compiler_cache_env;
using engine_test_support::game_build_jobs_env;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;

// Configure (-S root -B tree ...) is logged and, as CMake does, takes FOO into the folder's cache
// only when the folder has none yet; a build (--build tree --config Release --target t)
// writes t.so for a plug-in target and t for the game into tree/release. STOP=t fails t's build.
constexpr std::string_view TOOL = R"(#!/bin/sh
echo "tool $*"
echo "$* FOO=$FOO" >> "$TOOL_LOG"
if [ "$1" = "-S" ] && [ ! -f "$4/CMakeCache.txt" ]; then
  mkdir -p "$4/CMakeFiles"
  echo "FOO=$FOO" > "$4/CMakeCache.txt"
fi
if [ "$1" = "--build" ]; then
  [ "$6" = "$STOP" ] && exit 3
  mkdir -p "$2/release"
  case "$6" in
    engine_plugin_*) echo lib > "$2/release/$6.so" ;;
    *) echo game > "$2/release/$6" ;;
  esac
fi
exit 0
)";

// The tests rewrite pieces of this text by searching for them ("a=b c", "assets/ui", "my-tool",
// "min_entries: 2"), so those spellings must stay. FOO's value holds both an equals sign and a
// space, to show that it travels whole, and FOO stands before BAR so that sorted output differs
// from file order.
constexpr std::string_view PROJECT = R"((
  launcher: (title: "K", game_exe: "kalmor.exe", update_source: "", news_url: "", feedback_url: "",
             background: "bg.png", components: []),
  plugins: [(use: "my-tool", kind: 0), (crate: "plugins/cheat", kind: 1, features: ["a", "b"])],
  assets: [(pack: "data/ui.sk2", from: "assets/ui", mode: entries, min_entries: 2)],
  build_env: {"FOO": "a=b c", "BAR": "1"},
))";

// One throwaway project folder per instance, with the recording tool beside it. A test that makes
// its own Workspace shares no build tree, log or output with another.
struct Workspace {
    // Must stay the first member: tool and log are built from it, and members are initialised in
    // declaration order.
    TempDir dir{"projbuild", fs::path(ENGINE_PROGRAM).parent_path()};
    fs::path tool = dir / "tool.sh";
    fs::path log = dir / "tool.log";
    Workspace() {
        dir.write("tool.sh", TOOL);
        ::chmod(tool.c_str(), 0755);
        // The version stands on a later line than `project(` and after another VERSION, 3.25.
        // Reading 1.4.2 therefore takes a search inside the project call and across a line break.
        dir.write("game/CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\nproject(kalmor\n  VERSION 1.4.2 LANGUAGES CXX)\n");
        dir.write("game/project.ron", PROJECT);
        dir.write("game/launcher/bg.png", "PNG");
        // Two files, one of them in a subfolder, meet min_entries: 2 exactly; a packer that
        // skipped subfolders would count 1 and fail.
        dir.write("game/assets/ui/menu.ron", "menu");
        dir.write("game/assets/ui/fonts/a.ttf", "font");
    }
    Ran engine(std::vector<std::string> args, std::vector<std::string> env = {},
               std::chrono::seconds limit = std::chrono::seconds(0)) const {
        env.push_back("CMAKE=" + tool.string());
        env.push_back("TOOL_LOG=" + log.string());
        env.push_back("TALVEX_BUILD_DIR=" + (dir / "tree").string());
        return run_program(ENGINE_PROGRAM, args, {.cwd = dir.path(), .extra_env = env, .limit = limit});
    }
};

TEST(ProjectBuild, WritesEveryFileOfThePayload) {
    Workspace w;
    const Ran r = w.engine({"project", "build", "--project", "game/project.ron", "--target",
                            "x86_64-unknown-linux-gnu", "--out", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A plug-in without features shows a dash in the brackets; cheat's two are joined by a comma.
    EXPECT_NE(r.out.find("building plugin my-tool (-)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("building plugin cheat (a,b)\n"), std::string::npos);
    EXPECT_NE(r.out.find("building game kalmor\n"), std::string::npos);
    // The adjacent literals form one string, so this checks the order of the five lines too, and
    // that nothing is printed between them.
    EXPECT_NE(r.out.find("wrote out/launcher.ron\nwrote out/plugins/plugins.ron\nwrote out/bg.png\n"
                         "packed 2 entries into data/ui.sk2\nbuilt package at out\n"),
              std::string::npos)
        << r.out;

    const std::string tree = (w.dir / "tree/x86_64-unknown-linux-gnu").string();
    const std::string log = w.dir.read("tool.log");
    EXPECT_NE(log.find("-S game -B " + tree + " -DCMAKE_BUILD_TYPE=Release"), std::string::npos) << log;
    // The script appends FOO directly after the arguments. One match thus shows that the feature
    // list is the last argument of the configure call and that the project's environment reached
    // it.
    EXPECT_NE(log.find("-DENGINE_PLUGIN_cheat_FEATURES=a,b FOO=a=b c"), std::string::npos) << log;
    EXPECT_NE(log.find("--build " + tree + " --config Release --target engine_plugin_my_tool FOO=a=b c\n"),
              std::string::npos);
    EXPECT_NE(log.find("--target kalmor FOO"), std::string::npos);

    EXPECT_EQ(w.dir.read("out/kalmor"), "game\n");
    EXPECT_EQ(w.dir.read("out/plugins/engine_plugin_my-tool.so"), "lib\n");
    EXPECT_EQ(w.dir.read("out/plugins/engine_plugin_cheat.so"), "lib\n");
    EXPECT_EQ(w.dir.read("out/bg.png"), "PNG");
    // The project says kalmor.exe; for a Linux target the written launcher file carries the name
    // without its extension, matching the program copied to out/kalmor.
    EXPECT_NE(w.dir.read("out/launcher.ron").find("game_exe:\"kalmor\""), std::string::npos)
        << w.dir.read("out/launcher.ron");
    const std::string plugins = w.dir.read("out/plugins/plugins.ron");
    // The id comes from `use`, the version from the game's CMakeLists.txt.
    EXPECT_NE(plugins.find("id: \"my-tool\", kind: 0, version: \"1.4.2\""), std::string::npos) << plugins;
    EXPECT_FALSE(fs::exists(w.dir / "out/data/ui.sk2.names"));
    // Opening the written file with the game's key, taken from kalmor without .exe, proves that
    // the pack is readable without the name table. Entries are named relative to the asset folder,
    // hence fonts/a.ttf and not assets/ui/fonts/a.ttf.
    const std::string bytes = w.dir.read("out/data/ui.sk2");
    const auto pack = engine_pack::pack::Pack::open(
        engine_pack::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        engine_pack::keys::game_key_for("kalmor"));
    // Stops the test here, since the next line dereferences the result.
    ASSERT_TRUE(pack);
    const auto font = pack->read("fonts/a.ttf");
    ASSERT_TRUE(font);
    EXPECT_EQ(std::string(font->begin(), font->end()), "font");

    // Under --json the report stays clean: the tool's own output goes to standard error.
    const Ran j = w.engine({"--json", "project", "build", "--project", "game/project.ron", "--target",
                            "x86_64-pc-windows-gnu", "--out", "win"});
    EXPECT_EQ(j.status, 1);  // the stand-in writes no .exe
    // The parse throws if standard output holds anything beside the one JSON value, so it already
    // checks that the report is clean.
    const auto error = nlohmann::json::parse(j.out);
    EXPECT_EQ(error["code"], "ASSET_MISSING");
    // The build call shows in standard error, so the run got past configuring and failed on the
    // missing artifact.
    EXPECT_NE(j.err.find("tool --build"), std::string::npos);
    EXPECT_EQ(j.out.find("tool "), std::string::npos);
}

// A build folder configured under one build_env is started afresh under another, so that a new
// compiler or flag reaches it; under the same one it is kept.
TEST(ProjectBuild, AChangedBuildEnvironmentConfiguresTheFolderAfresh) {
    Workspace w;
    const std::vector<std::string> build = {
        "project", "build", "--project", "game/project.ron", "--target", "x86_64-unknown-linux-gnu",
        "--out",   "out"};
    const std::string tree = "tree/x86_64-unknown-linux-gnu/";
    ASSERT_EQ(w.engine(build).status, 0);
    EXPECT_EQ(w.dir.read(tree + "CMakeCache.txt"), "FOO=a=b c\n");
    // A marker in place of a compiled object: it survives the second run only if the folder is
    // left alone, which is what keeps unchanged builds incremental.
    w.dir.write(tree + "CMakeFiles/object.o", "compiled");
    ASSERT_EQ(w.engine(build).status, 0);
    EXPECT_EQ(w.dir.read(tree + "CMakeFiles/object.o"), "compiled");

    std::string changed(PROJECT);
    // If the text were no longer found, replace would get npos and throw std::out_of_range, so a
    // changed fixture fails loudly instead of testing nothing. The same holds for the edits in the
    // refusal test.
    changed.replace(changed.find("a=b c"), 5, "clang");
    w.dir.write("game/project.ron", changed);
    const Ran r = w.engine(build);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(w.dir.read(tree + "CMakeCache.txt"), "FOO=clang\n");
    // Removing the cache file alone would not do: objects built with the old compiler have to go
    // as well.
    EXPECT_FALSE(fs::exists(w.dir / (tree + "CMakeFiles/object.o")));
}

// The package lands in --out as regular files only: a link planted in its place (the game, a
// copied background, the plug-ins folder) is refused with its path and never written through, and
// a FIFO there is refused without waiting for a reader.
TEST(ProjectBuild, OutputPathsTakeRegularFilesOnly) {
    // Each obstacle gets an output folder of its own, because a build stops at its first refusal
    // and would hide the ones behind it.
    Workspace w;
    w.dir.write("outside/victim", "victim");
    fs::create_directories(w.dir / "outside/folder");
    fs::create_directories(w.dir / "o1");
    // This link leads to an existing file, so a copy that followed it would overwrite the victim.
    fs::create_symlink(w.dir / "outside/victim", w.dir / "o1/kalmor");
    fs::create_directories(w.dir / "o2");
    // Opening a FIFO for writing blocks until something reads from it. A program that opened it
    // without looking first would hang, which is why the runs below have a limit of 60 seconds.
    ASSERT_EQ(::mkfifo((w.dir / "o2/launcher.ron").c_str(), 0644), 0);
    fs::create_directories(w.dir / "o3");
    fs::create_directory_symlink(w.dir / "outside/folder", w.dir / "o3/plugins");
    fs::create_directories(w.dir / "o4");
    // A dangling link: its target doesn't exist, so a check that follows links would report the
    // place as free and the copy would create the file outside.
    fs::create_symlink(w.dir / "outside/new.png", w.dir / "o4/bg.png");
    const std::string link = "a symbolic link stands there; output is never written through one";
    const std::string fifo = "something other than a regular file stands there";
    struct Case {
        std::string out;
        std::string message;
    };
    // The paths follow the order of the payload's parts: program, launcher file, plug-in folder,
    // background. The FIFO's message is matched only up to its reason, without the closing
    // bracket.
    const Case cases[] = {
        {"o1", "cannot copy the build artifact: o1/kalmor (" + link + ")"},
        {"o2", "cannot write: o2/launcher.ron (" + fifo},
        {"o3", "cannot make the target directory: o3/plugins (" + link + ")"},
        {"o4", "cannot copy the build artifact: o4/bg.png (" + link + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Ran r = w.engine({"project", "build", "--project", "game/project.ron", "--target",
                                "x86_64-unknown-linux-gnu", "--out", c.out},
                               {}, std::chrono::seconds(60));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The error texts alone don't prove that nothing was touched, so the link targets are checked
    // too: the content is unchanged, the folder still empty, the dangling target still absent.
    EXPECT_EQ(w.dir.read("outside/victim"), "victim");
    EXPECT_TRUE(fs::is_empty(w.dir / "outside/folder"));
    EXPECT_FALSE(fs::exists(w.dir / "outside/new.png"));
    // The FIFO was neither replaced by a regular file nor removed.
    EXPECT_EQ(fs::status(w.dir / "o2/launcher.ron").type(), fs::file_type::fifo);
}

// Runs every case twice, as prose and under --json, and expects the same code and message from
// both.
TEST(ProjectBuild, RefusalsInProseAndJson) {
    struct Case {
        std::string label;
        std::vector<std::string> args;
        std::string project;  // replaces game/project.ron when not empty
        std::vector<std::string> env;
        std::string code;
        std::string message;
    };
    const std::vector<std::string> build = {"project",  "build", "--project", "game/project.ron",
                                            "--target", "t",     "--out",     "out"};
    // Each edit below breaks one rule of a working project, so that only the refusal under test
    // can be the cause. The lengths are those of the replaced text: "assets/ui" has 9 characters.
    std::string escape(PROJECT);
    escape.replace(escape.find("assets/ui"), 9, "../../etc");
    std::string both(PROJECT);
    // The 15 characters end at the quote after my-tool, so the entry's kind and closing bracket
    // stay in place and the text still parses.
    both.replace(both.find("(use: \"my-tool\""), 15, "(use: \"x\", crate: \"y\"");
    std::string bad_id(PROJECT);
    bad_id.replace(bad_id.find("my-tool"), 7, "../up");
    std::string line_break(PROJECT);
    // The file receives a backslash and an n, not a raw line break; the break appears only once
    // the string is parsed, so the check has to look at the parsed value.
    line_break.replace(line_break.find("a=b c"), 5, "a\\nb");
    std::string short_pack(PROJECT);
    // The folder holds two files, so a minimum of 3 misses by exactly one.
    short_pack.replace(short_pack.find("min_entries: 2"), 14, "min_entries: 3");
    const Case cases[] = {
        {"both",
         {"project", "build", "--game", "g", "--project", "p", "--target", "t", "--out", "o"},
         "",
         {},
         "INVALID_ARGUMENT",
         "pass either --game or --project, not both"},
        {"neither",
         {"project", "env"},
         "",
         {},
         "INVALID_ARGUMENT",
         "name the game to build with --game <name>, or point at a file with --project <path>"},
        {"missing",
         {"project", "env", "--game", "nope"},
         "",
         {},
         "IO_READ_FAILED",
         "cannot read project file spiele/nope/project.ron: No such file or directory"},
        {"use and crate",
         build,
         both,
         {},
         "INVALID_ARGUMENT",
         "plugin entry 0 sets both `use` (\"x\") and `crate` (\"y\"); exactly one must be set"},
        {"id",
         build,
         bad_id,
         {},
         "INVALID_ARGUMENT",
         "plugin entry 0 has the id \"../up\", which is not an id"},
        {"escape",
         build,
         escape,
         {},
         "PROJECT_PATH_ESCAPE",
         "the project's asset folder \"../../etc\" leaves its folder game"},
        {"line break",
         build,
         line_break,
         {},
         "INVALID_ARGUMENT",
         "the build environment entry \"FOO\" of game/project.ron is not one variable: a name without \"=\", "
         "a "
         "value without line breaks"},
        {"tool fails",
         build,
         "",
         {"STOP=kalmor"},
         "IO_READ_FAILED",
         "`cmake --build " + std::string("TREE") +
             " --config Release --target kalmor` failed with exit status: 3"},
        {"short pack",
         build,
         short_pack,
         {},
         "ASSET_MISSING",
         "the asset pack data/ui.sk2 carries 2 entries, fewer than the required 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder per case, so that a tree or log left by one refusal can't influence the
        // next.
        Workspace w;
        if (!c.project.empty()) w.dir.write("game/project.ron", c.project);
        std::string message = c.message;
        // TREE marks the build tree's path, known only once the temporary folder exists; with the
        // target "t" it becomes <folder>/tree/t. Messages without the marker stay as they are.
        if (const auto at = message.find("TREE"); at != std::string::npos)
            message.replace(at, 4, (w.dir / "tree/t").string());
        const Ran p = w.engine(c.args, c.env);
        EXPECT_EQ(p.status, 1);
        // Both searches must give the same position, so the first place where the code appears is
        // the one followed by the message. Two misses would also be equal (npos on both sides),
        // which is why the next check is needed.
        EXPECT_EQ(p.err.find("[" + c.code + "] " + message), p.err.find("[" + c.code + "]")) << p.err;
        EXPECT_NE(p.err.find("[" + c.code + "] " + message), std::string::npos) << p.err;
        std::vector<std::string> json = c.args;
        // The switch belongs to the whole program, so it goes before the word `project`.
        json.insert(json.begin(), "--json");
        const Ran j = w.engine(json, c.env);
        EXPECT_EQ(j.status, 1);
        const auto error = nlohmann::json::parse(j.out);
        EXPECT_EQ(error["code"], c.code);
        // Compared whole, where the prose check above accepts further text after the message.
        EXPECT_EQ(error["message"], message);
    }
}

// The real build tool on a project `engine new` wrote: it compiles a small program against this
// tree's build folder, a longer test.
TEST(ProjectBuild, BuildsAScaffoldedGameForReal) {
    TempDir dir("projreal", fs::path(ENGINE_PROGRAM).parent_path());
    std::vector<std::string> env = compiler_cache_env(ENGINE_SOURCE_DIR);
    env.push_back(game_build_jobs_env());
    const auto in_dir = [&](const std::vector<std::string>& args) {
        return run_program(ENGINE_PROGRAM, args, {.cwd = dir.path(), .extra_env = env});
    };
    ASSERT_EQ(in_dir({"new", "held"}).status, 0);
    // Replaces the project file that `engine new` wrote. CMAKE_PREFIX_PATH, passed through
    // build_env, lets CMake's package search find the engine in this build folder. No plug-ins are
    // listed, yet plugins/plugins.ron is still expected below.
    dir.write("held/project.ron", std::string(R"((
  launcher: (title: "Held", game_exe: "held", update_source: "", news_url: "", feedback_url: "", components: []),
  assets: [(pack: "data/maps.sk2", from: "maps", mode: entries, min_entries: 1)],
  build_env: {"CMAKE_PREFIX_PATH": ")") +
                                      ENGINE_BINARY_DIR + R"("},
))");
    const Ran r = in_dir({"project", "build", "--project", "held/project.ron", "--target",
                          "x86_64-unknown-linux-gnu", "--out", "pkg"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("building game held\n"), std::string::npos);
    // The scaffold's maps folder supplies the single entry, which just meets min_entries: 1.
    EXPECT_NE(r.out.find("packed 1 entries into data/maps.sk2\nbuilt package at pkg\n"), std::string::npos)
        << r.out;
    for (const char* file : {"pkg/held", "pkg/launcher.ron", "pkg/plugins/plugins.ron", "pkg/data/maps.sk2"})
        EXPECT_TRUE(fs::exists(dir / file)) << file;
    // The packaged program is the game: it checks the game's own scene.
    const Ran checked =
        run_program(dir / "pkg/held", {"--json", "check", "--scene", "held.ron"}, {.cwd = dir / "held"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// Checks that the listing is sorted by key and that values are printed raw, without quotes around
// the space in FOO's value.
TEST(ProjectEnv, PrintsTheBuildEnvironmentInKeyOrder) {
    Workspace w;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"project", "env", "--project", "game/project.ron"},
          std::vector<std::string>{"--json", "project", "env", "--project", "game/project.ron"}}) {
        const Ran r = w.engine(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "BAR=1\nFOO=a=b c\n");
    }
    // Lies below the working directory, where --game leer looks for spiele/leer/project.ron.
    fs::create_directories(w.dir / "spiele/leer");
    w.dir.write(
        "spiele/leer/project.ron",
        "(launcher: (title: \"L\", game_exe: \"l\", update_source: \"\", news_url: \"\", feedback_url: \"\", "
        "components: []))");
    // The file has no build_env at all: that loads as an empty environment and gives success with
    // no output, not even a blank line.
    const Ran empty = w.engine({"project", "env", "--game", "leer"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
}

}  // namespace
