/*
 * Pins down the launcher configuration from its text form to the files beside the launcher. The
 * first tests work on strings alone and compare exact output and exact error positions; the middle
 * ones cover version texts, file ownership and the built-in rows. The last group writes
 * `start.skm`, `project.ron` and `launcher.ron` into a temporary folder and checks which source
 * wins and which message a failure gives. The constants and helpers hold valid input, so a case
 * usually adds just the one fault it is about.
 */
#include "launcher/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pack/skm.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace launcher::config {
namespace {

using engine_test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The five required fields without the surrounding parentheses, so that tests can put a record
// name before them or more fields after them. The text is 137 characters long; after an opening
// parenthesis a following comma stands in column 139 and the next field name starts in column 140,
// which is where many expected positions below come from.
const std::string REQUIRED =
    R"(title:"Kalmor3D",game_exe:"kalmor",update_source:"https://u.example/r",news_url:"https://n.example",feedback_url:"https://f.example/send")";

// Label and sublabel are derived from the id, so two rows differ in several fields and a mix-up
// shows. The kind is fixed to `Game`; a test that needs another one sets it afterwards.
ComponentConfig component(std::string id, ComponentVersion version, bool dev,
                          std::vector<std::string> files) {
    return ComponentConfig{id,  "Label " + id,   "Sub " + id, "XY", ComponentKind::Game, std::move(version),
                           dev, std::move(files)};
}

// The exact text is compared as well as the round trip, because a reader and writer that shared
// the same mistake would still agree with each other.
TEST(LauncherConfigRon, WritesEveryFieldCompactlyAndReadsItBack) {
    LauncherConfig c;
    c.title = "Kalmor3D";
    c.game_exe = "kalmor";
    c.update_source = "https://u.example/r";
    c.news_url = "https://n.example";
    c.feedback_url = "https://f.example/send";
    c.accent = "#5BD68A";
    // The two rows cover both shapes of a version, `Fixed` with a text and `Launcher` without one,
    // as well as a filled and an empty file list and both values of `dev`.
    c.components = {component("a", {ComponentVersion::Fixed{"2.0.1"}}, true, {"data/", "kalmor"}),
                    component("b", {ComponentVersion::Launcher{}}, false, {})};
    c.components[1].kind = ComponentKind::Toolchain;
    const std::string text = to_ron(c);
    // Empty texts and empty lists are written out too, so the colours that were not set appear as
    // `""` and the second row ends in `files:[]`.
    EXPECT_EQ(
        text,
        "(" + REQUIRED +
            R"(,logo:"",background:"",accent:"#5BD68A",background_color:"",surface:"",text:"",muted:"",danger:"",)"
            R"(components:[(id:"a",label:"Label a",sublabel:"Sub a",mono:"XY",kind:Game,version:Fixed("2.0.1"),dev:true,files:["data/","kalmor"]),)"
            R"((id:"b",label:"Label b",sublabel:"Sub b",mono:"XY",kind:Toolchain,version:Launcher,dev:false,files:[])]))");
    auto back = from_ron(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, c);
}

TEST(LauncherConfigRon, FiveRequiredFieldsAloneReadWithEmptyDefaults) {
    // Also shows that the record name in front and a comma after the last field are accepted.
    auto c = from_ron("LauncherConfig(" + REQUIRED + ",)");
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->title, "Kalmor3D");
    EXPECT_EQ(c->feedback_url, "https://f.example/send");
    // The eight optional texts are joined, so the comparison holds only if each one of them is
    // empty.
    EXPECT_EQ(c->logo + c->background + c->accent + c->background_color + c->surface + c->text + c->muted +
                  c->danger,
              "");
    EXPECT_TRUE(c->components.empty());
    // The list that was read stays empty; the built-in rows appear only through
    // `effective_components`, labelled with the title just read.
    EXPECT_EQ(effective_components(*c), default_components("Kalmor3D"));

    // Required texts may be empty: only their presence counts.
    EXPECT_TRUE(from_ron(R"((title:"",game_exe:"",update_source:"",news_url:"",feedback_url:""))"));
}

TEST(LauncherConfigRon, UnknownFieldsAreSkippedAtEveryLevelAndComponentDefaultsApply) {
    // The line comment runs to the `\n`, which is why the fields have to start on a new line.
    // Unknown fields stand before, inside and after the component and hold nested values, so
    // skipping must find the end of a whole value. The component's own fields come in another
    // order than declared, and `dev` and `files` are left out to show their defaults, false and
    // empty.
    const std::string text = "(  // written by hand\n" + REQUIRED +
                             ",theme:(a:1,b:[Some(2)]),count:7,\n"
                             "components:[ComponentConfig(icon:[1,2],version:Game,kind:GameSource,mono:\"K\","
                             "sublabel:\"s\",label:\"l\",id:\"g\",order:(x:1))],extra:\"z\")";
    auto c = from_ron(text);
    ASSERT_TRUE(c) << c.error().message;
    ASSERT_EQ(c->components.size(), 1u);
    EXPECT_EQ(c->components[0],
              (ComponentConfig{
                  "g", "l", "s", "K", ComponentKind::GameSource, {ComponentVersion::Game{}}, false, {}}));
}

TEST(LauncherConfigRon, RefusesWithTheReadersPositionedError) {
    // A complete component, so that a field appended to it is the only fault. It starts in column
    // 153 in the cases below and is 61 characters long; with its comma in 214, a second `kind`
    // spans columns 215 to 218, reported as 1:215-1:219 because the end of a range is exclusive.
    const std::string comp = R"(id:"g",label:"l",sublabel:"s",mono:"K",kind:Game,version:Game)";
    struct Case {
        std::string text;
        std::string error;
    };
    // A missing field is reported at the closing parenthesis, the first place where its absence is
    // certain: column 55 in the first case. Duplicates, unknown variants and wrong record names
    // are reported with the range of the offending name, and a value of the wrong type at the
    // place where it begins.
    const std::vector<Case> cases = {
        {R"((title:"t",game_exe:"g",update_source:"u",news_url:"n"))",
         "1:55: Unexpected missing field named `feedback_url` in `LauncherConfig`"},
        {R"((game_exe:"g",update_source:"u",news_url:"n",feedback_url:"f"))",
         "1:62: Unexpected missing field named `title` in `LauncherConfig`"},
        {"(" + REQUIRED + ",title:\"again\")",
         "1:140-1:145: Unexpected duplicate field named `title` in `LauncherConfig`"},
        {"(" + REQUIRED + ",components:[(" + comp + ",kind:Engine)])",
         "1:215-1:219: Unexpected duplicate field named `kind` in `ComponentConfig`"},
        {"(" + REQUIRED + R"(,components:[(id:"g",label:"l",sublabel:"s",mono:"K",kind:Game)]))",
         "1:201: Unexpected missing field named `version` in `ComponentConfig`"},
        {"(" + REQUIRED +
             R"(,components:[(id:"g",label:"l",sublabel:"s",mono:"K",kind:Spiel,version:Game)]))",
         "1:197-1:202: Unexpected variant named `Spiel` in enum `ComponentKind`, expected one of `Engine`, "
         "`Toolchain`, `Launcher`, `GameSource`, or `Game` instead"},
        {"(" + REQUIRED + R"(,components:[(id:"g",label:"l",sublabel:"s",mono:"K",kind:Game,version:Beta)]))",
         "1:210-1:214: Unexpected variant named `Beta` in enum `ComponentVersion`, expected one of `Fixed`, "
         "`Engine`, `Game`, or `Launcher` instead"},
        {"(" + REQUIRED +
             R"(,components:[(id:"g",label:"l",sublabel:"s",mono:"K",kind:Game,version:Fixed)]))",
         "1:215: Expected opening `(`"},
        {"(" + REQUIRED + ",components:[5])", "1:152: Expected opening `(` for struct `ComponentConfig`"},
        {"(" + REQUIRED + ",components:[(" + comp + ",files:\"data\")])", "1:221: Expected opening `[`"},
        {"(" + REQUIRED + ",components:[(" + comp + ",dev:\"yes\")])", "1:219: Expected boolean"},
        {"(" + REQUIRED + ",logo:5)", "1:145: Expected string"},
        {"(" + REQUIRED + ") (title:\"second\")", "1:140-1:141: Non-whitespace trailing characters"},
        {"Launcher(" + REQUIRED + ")", "1:1-1:9: Expected struct `LauncherConfig` but found `Launcher`"},
        {"5", "1:1: Expected opening `(` for struct `LauncherConfig`"},
        // An unknown field's value still counts against the nesting limit of 128.
        {"(" + REQUIRED + ",deep:" + std::string(130, '[') + std::string(130, ']') + ")",
         "1:208-1:209: Exceeded recursion limit, try increasing `Options::recursion_limit` of the RON "
         "reader"},
    };
    for (const Case& c : cases) {
        auto r = from_ron(c.text);
        ASSERT_FALSE(r) << c.text;
        // The whole message is compared, including the line break and two blanks that `with_cause`
        // puts between the heading and its cause.
        EXPECT_EQ(r.error().message, "launcher.ron ist ungültig:\n  " + c.error) << c.text;
    }
}

TEST(ComponentVersion, ResolvesToTheTextItNames) {
    // The game and engine versions differ, so swapped arguments would show. `Launcher` has no
    // number of its own here: it resolves to the game's version.
    const std::vector<std::pair<ComponentVersion, std::string>> cases = {
        {{ComponentVersion::Fixed{"2.0.1"}}, "2.0.1"},
        {{ComponentVersion::Engine{}}, "0.2.0"},
        {{ComponentVersion::Game{}}, "1.4"},
        {{ComponentVersion::Launcher{}}, "1.4"},
    };
    for (const auto& [version, shown] : cases) EXPECT_EQ(version.resolve("1.4", "0.2.0"), shown);
}

// A pattern owns the path equal to it and whatever lies below it, with or without a slash at its
// end. A shared beginning is not enough: "data" does not own "database", since the next character
// must be a slash. Case counts, a backslash does not separate folders, and an empty pattern owns
// nothing instead of everything.
TEST(ComponentConfigOwns, PatternsNameAFileOrAWholeFolder) {
    struct Case {
        std::string pattern;
        std::string path;
        bool owned;
    };
    const std::vector<Case> cases = {
        {"data/", "data", true},
        {"data/", "data/", true},
        {"data/", "data/x/y.png", true},
        {"data/", "database", false},
        {"data/", "Data/x", false},
        {"data", "data", true},
        {"data", "data/x", true},
        {"data", "data2/x", false},
        {"data", "database", false},
        {"plugins/a.dll", "plugins/a.dll", true},
        {"plugins/a.dll", "plugins/a.dll/b", true},
        {"plugins/a.dll", "plugins/a.dl", false},
        {"", "", false},
        {"", "data", false},
        {"data", "data\\x", false},
    };
    for (const Case& c : cases) {
        ComponentConfig comp;
        comp.files = {c.pattern};
        EXPECT_EQ(comp.owns(c.path), c.owned) << c.pattern << " / " << c.path;
    }
    // One matching pattern is enough, and the empty one in front neither matches nor stops the
    // search. Ownership does not reach upwards: "a/b" leaves its parent "a" unowned. A component
    // without patterns owns nothing.
    ComponentConfig several;
    several.files = {"", "a/b", "c/"};
    EXPECT_TRUE(several.owns("c/d"));
    EXPECT_TRUE(several.owns("a/b/c"));
    EXPECT_FALSE(several.owns("a"));
    EXPECT_FALSE(ComponentConfig{}.owns("anything"));
}

TEST(DefaultComponents, StudioThenTheGameWithAnUpperCaseMonogram) {
    const auto list = default_components("Kalmor3D");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (ComponentConfig{"studio",
                                        "Ostrun Talvex Studio",
                                        "Engine and editor",
                                        "OT",
                                        ComponentKind::Engine,
                                        {ComponentVersion::Engine{}},
                                        false,
                                        {}}));
    EXPECT_EQ(list[1], (ComponentConfig{"game",
                                        "Kalmor3D",
                                        "This game",
                                        "KA",
                                        ComponentKind::GameSource,
                                        {ComponentVersion::Game{}},
                                        false,
                                        {}}));

    // Each title takes another path through the monogram: the fallback label, a first letter of
    // two bytes that must count as one character, a letter that grows to two in upper case, and a
    // title shorter than two characters. The label keeps the title's own spelling in the last
    // three.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> titles = {
        {"", {"Game", "GA"}},
        {"ärger", {"ärger", "ÄR"}},
        {"ßpiel", {"ßpiel", "SSP"}},
        {"x", {"x", "X"}},
    };
    for (const auto& [title, expected] : titles) {
        // Copied, because the vector is a temporary that is gone after this line; a reference to
        // its element would dangle.
        const auto game = default_components(title)[1];
        EXPECT_EQ(game.label, expected.first) << title;
        EXPECT_EQ(game.mono, expected.second) << title;
    }
}

TEST(ComponentSpecs, OnePerComponentInOrderNoneFiltered) {
    // The rows are the ones a filter might drop: one marked `dev` and one without any file
    // patterns.
    const std::vector<ComponentConfig> list = {
        component("dev", {ComponentVersion::Engine{}}, true, {"tools/"}),
        component("bare", {ComponentVersion::Game{}}, false, {})};
    EXPECT_THAT(component_specs(list),
                ElementsAre(ComponentSpec{"dev", {"tools/"}}, ComponentSpec{"bare", {}}));
}

// ---- files beside the launcher ----

engine_pack::manifest::Manifest release(std::optional<std::string> launcher_text) {
    // The optional keeps two cases apart: no launcher text at all, which sends the loader to
    // `project.ron`, and an empty text, which is parsed and fails.
    engine_pack::manifest::Manifest m;
    m.engine_version = "0.2.0";
    m.game_version = "1.4";
    m.launcher_config = std::move(launcher_text);
    return m;
}

// A failed ASSERT leaves only this helper, not the test that called it, so callers go on to assert
// that the bootstrap can be read back.
void write_skm(const TempDir& dir, const engine_pack::manifest::Manifest& m) {
    auto bytes = engine_pack::skm::write_skm(m);
    ASSERT_TRUE(bytes);
    dir.write("start.skm", std::string(bytes->begin(), bytes->end()));
}

// `name` and `plugins` are fields the launcher's view does not know and must skip. The raw string
// closes the launcher block; the last piece closes `Project`.
const std::string PROJECT_FROM_BLOCK =
    std::string("Project(name:\"k\",plugins:[(id:\"update\",version:\"1\")],launcher:(") +
    R"(title:"From project",game_exe:"kalmor",update_source:"",news_url:"",feedback_url:""))" + ")";

TEST(LoadFromPackage, TheBootstrapsLauncherTextWinsOverABrokenProjectFile) {
    TempDir dir("launcher-config");
    // Parsing this file would fail, so a successful load shows that its text was not used.
    dir.write("project.ron", "this is not RON");
    write_skm(
        dir,
        release(R"((title:"From release",game_exe:"kalmor",update_source:"",news_url:"",feedback_url:""))"));
    const auto boot = read_bootstrap_beside(dir.path());
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->game_version, "1.4");
    auto c = load_from_package(dir.path(), &*boot);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->title, "From release");
}

TEST(LoadFromPackage, ProjectFileIsReadWithoutAUsableLauncherText) {
    TempDir dir("launcher-config");
    dir.write("project.ron", PROJECT_FROM_BLOCK);

    // No start.skm, an unreadable one, and one without launcher text all fall back silently.
    EXPECT_FALSE(read_bootstrap_beside(dir.path()));
    // Too short to be a container.
    dir.write("start.skm", "SKM");
    EXPECT_FALSE(read_bootstrap_beside(dir.path()));
    // The explicit length 4 keeps the array's terminating zero out, and the filler makes the file
    // longer than the previous one while its content is still invalid.
    dir.write("start.skm", std::string("SKM\x01", 4) + std::string(40, 'x'));
    EXPECT_FALSE(read_bootstrap_beside(dir.path()));
    auto c = load_from_package(dir.path(), nullptr);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->title, "From project");

    // This time the bootstrap itself is valid and is handed over, so the fallback happens inside
    // `load_from_package` and not because the pointer is null.
    write_skm(dir, release(std::nullopt));
    const auto boot = read_bootstrap_beside(dir.path());
    ASSERT_TRUE(boot);
    c = load_from_package(dir.path(), &*boot);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->title, "From project");

    // The same block without the record name reads alike.
    dir.write("project.ron", PROJECT_FROM_BLOCK.substr(std::string("Project").size()));
    // `start.skm` is still in the folder, but the loader looks only at the pointer it is given.
    c = load_from_package(dir.path(), nullptr);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->title, "From project");
}

TEST(LoadFromPackage, AnUnreadableLauncherTextIsFinal) {
    TempDir dir("launcher-config");
    dir.write("project.ron", PROJECT_FROM_BLOCK);
    // A present but empty text. With a good `project.ron` beside it, the error can only mean that
    // no fallback took place. The position is 1:1 because the parser finds nothing to read.
    const auto boot = release(std::string());
    auto c = load_from_package(dir.path(), &boot);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message,
              "launcher.ron ist ungültig:\n  1:1: Expected opening `(` for struct `LauncherConfig`");
}

TEST(LoadFromPackage, ProjectFileFailuresNameThePathOrTheReadersError) {
    TempDir dir("launcher-config");
    // On Linux both a quote and a backslash may stand in a folder name, so this path needs each of
    // the escapes. The folder stays empty, which makes reading `project.ron` fail.
    const std::filesystem::path odd = dir.path() / "a\"b\\c";
    std::filesystem::create_directory(odd);
    auto c = load_from_package(odd, nullptr);
    ASSERT_FALSE(c);
    std::string escaped;
    // The whole path is escaped here as well, since the temporary folder's name is not fixed.
    for (char ch : (odd / "project.ron").string()) {
        if (ch == '"' || ch == '\\') escaped += '\\';
        escaped += ch;
    }
    EXPECT_EQ(c.error().message,
              "project.ron konnte nicht gelesen werden (\"" + escaped + "\"):\n  No such file or directory");

    struct Case {
        std::string text;
        std::string error;
    };
    // Only the beginning is compared: the first message goes on with the temporary path, and the
    // last case leaves the reader's own wording open. The `Some` case shows that the block must be
    // the record itself and not an optional one.
    const std::vector<Case> cases = {
        {"\xff\xfe", "project.ron konnte nicht gelesen werden ("},
        {"ProjectLauncher(launcher:(" + REQUIRED + "))",
         "project.ron ist ungültig:\n  1:1-1:16: Expected struct `Project` but found `ProjectLauncher`"},
        {"(launcher:Some((" + REQUIRED + ")))",
         "project.ron ist ungültig:\n  1:11-1:15: Expected struct `LauncherConfig` but found `Some`"},
        {"Project(name:\"k\")",
         "project.ron ist ungültig:\n  1:17: Unexpected missing field named `launcher` in `Project`"},
        {"(launcher:(" + REQUIRED + "),plugins:[)", "project.ron ist ungültig:\n  "},
    };
    for (const Case& k : cases) {
        dir.write("project.ron", k.text);
        c = load_from_package(dir.path(), nullptr);
        ASSERT_FALSE(c) << k.text;
        EXPECT_THAT(c.error().message, StartsWith(k.error)) << k.text;
    }
}

TEST(LoadStandalone, ReadsTheFileOrNamesWhyNot) {
    TempDir dir("launcher-config");
    const auto path = dir.write("launcher.ron", "(" + REQUIRED + ")");
    auto c = load(path);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->game_exe, "kalmor");

    // The path is part of a read error, while the syntax error further down names only the file
    // and the position in it.
    c = load(dir / "missing.ron");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message, "launcher.ron konnte nicht gelesen werden (\"" +
                                     (dir / "missing.ron").string() + "\"):\n  No such file or directory");

    // Written under the same name, so `path` now leads to the new content. Four fields are missing
    // and the first in declared order, `game_exe`, is named, at the closing parenthesis in column
    // 11.
    dir.write("launcher.ron", "(title:\"t\")");
    c = load(path);
    ASSERT_FALSE(c);
    EXPECT_EQ(
        c.error().message,
        "launcher.ron ist ungültig:\n  1:11: Unexpected missing field named `game_exe` in `LauncherConfig`");
}

}  // namespace
}  // namespace launcher::config
