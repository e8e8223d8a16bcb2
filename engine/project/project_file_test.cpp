/*
 * Checks the project reader, the plug-in list and the launcher texts by feeding in short literals
 * and comparing values, messages or whole outputs. The project cases share one minimal launcher
 * block, because no project loads without it, and `project` wraps it together with what the case
 * adds. Only the load case writes files, since it needs real paths and read errors.
 */
#include "engine/project/project_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/project/plugin_texts.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "platform/json/tree.hpp"

namespace engine_project {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Has just the five required launcher fields and no comma at its end, so extra text passed to
// `project` starts with one.
const std::string LAUNCHER =
    R"(launcher: (title: "Kalmor", game_exe: "kalmor", update_source: "", news_url: "", feedback_url: ""))";

std::string project(std::string_view rest) {
    return "Project(" + LAUNCHER + std::string(rest) + ")";
}

TEST(ProjectFile, ReadsAFullProjectAndDefaultsTheRest) {
    auto bare = Project::load_from_str("(" + LAUNCHER + ")");
    ASSERT_TRUE(bare) << bare.error().to_text();
    EXPECT_EQ(bare->launcher.title, "Kalmor");
    EXPECT_TRUE(bare->plugins.empty());
    EXPECT_TRUE(bare->assets.empty());
    EXPECT_TRUE(bare->build_env.empty());

    // One text covers several reader rules at once: records with and without their names, short
    // and written-out `Some`, an unknown field, trailing commas and comments.
    auto full = Project::load_from_str(project(R"(,
        plugins: [PluginRef(use: "update", kind: 0), (use: Some("x"), crate: None, kind: 7, features: ["a"], config: "c.ron")],
        plugin: [(kind: 1)],  // a misspelt field is skipped
        assets: [AssetPack(pack: "data.pack", from: "assets", mode: whole, min_entries: 3)],
        build_env: {"Z": "1", "A": "2", "Z": "3"},
    // done
    )"));
    ASSERT_TRUE(full) << full.error().to_text();
    ASSERT_EQ(full->plugins.size(), 2u);
    EXPECT_EQ(full->plugins[0].use, "update");
    EXPECT_EQ(full->plugins[1].use, "x");
    EXPECT_EQ(full->plugins[1].crate, std::nullopt);
    // A kind other than 0 and 1 is read as it stands; the limit is the eight-bit range, as the
    // refused 256 and -1 below show.
    EXPECT_EQ(full->plugins[1].kind, 7);
    EXPECT_EQ(full->plugins[1].config, "c.ron");
    EXPECT_EQ(full->assets[0].mode, AssetMode::whole);
    EXPECT_EQ(full->assets[0].min_entries, 3u);
    EXPECT_EQ(full->build_env, (std::map<std::string, std::string>{{"A", "2"}, {"Z", "3"}}));
}

TEST(ProjectFile, RefusesWhatIsNotAProject) {
    struct Case {
        std::string text;
        // Text the message has to contain, mostly the name of the field at fault; an empty needle
        // is found in every message, so such a row checks only the refusal and the message's form.
        std::string needle;
    };
    // The rows go through a missing launcher, a field given twice, missing required fields, a kind
    // outside 0 to 255, a mode in the wrong case or in quotes, `Some` around a field that is not
    // optional, a wrong record name, and text after the record.
    const Case cases[] = {
        {"(plugins: [])", "launcher"},
        {project(", plugins: [], plugins: []"), "plugins"},
        {project(", assets: [(min_entries: 1)]"), "pack"},
        {project(", assets: [(pack: \"p\")]"), "from"},
        {project(", plugins: [(kind: 256)]"), ""},
        {project(", plugins: [(kind: -1)]"), ""},
        {project(", plugins: [(use: \"a\")]"), "kind"},
        {project(", assets: [(pack: \"p\", from: \"f\", mode: Whole)]"), "entries"},
        {project(", assets: [(pack: \"p\", from: \"f\", mode: \"whole\")]"), ""},
        {"(launcher: Some((title: \"\", game_exe: \"\", update_source: \"\", news_url: \"\", feedback_url: "
         "\"\")))",
         ""},
        {"Other(" + LAUNCHER + ")", ""},
        {project("") + " x", ""},
    };
    for (const Case& c : cases) {
        auto r = Project::load_from_str(c.text);
        // Ends the test if a text is accepted, since the lines below need a result that holds an
        // error.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind, ProjectError::Kind::Parse);
        // A project read from a string has no path, which leaves the blank before the colon.
        EXPECT_THAT(r.error().to_text(), StartsWith("cannot parse project file : ")) << c.text;
        EXPECT_THAT(r.error().message, HasSubstr(c.needle)) << c.text;
        // A message starts with `line:column` or with a range such as `1:5-1:9`, then a colon and
        // a blank.
        EXPECT_THAT(r.error().message, ::testing::MatchesRegex("^[0-9]+:[0-9]+(-[0-9]+:[0-9]+)?: .*"))
            << c.text;
    }
}

TEST(ProjectFile, LoadNamesThePathInBothFailures) {
    engine_test_support::TempDir dir("project");
    // The byte 0xE9 is a whole letter in Latin-1, but in UTF-8 it opens a longer sequence that the
    // quote after it cannot continue, so this counts as a read failure.
    const auto latin1 = dir.write("bad.ron", "(launcher: (title: \"caf\xe9\"))");
    auto r = Project::load(latin1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ProjectError::Kind::Read);
    EXPECT_THAT(r.error().to_text(), StartsWith("cannot read project file " + latin1.string() + ": "));
    const auto broken = dir.write("broken.ron", "(");
    r = Project::load(broken);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().to_text(), StartsWith("cannot parse project file " + broken.string() + ": 1:"));
    r = Project::load(dir / "missing.ron");
    EXPECT_EQ(r.error().to_text(),
              "cannot read project file " + (dir / "missing.ron").string() + ": No such file or directory");
}

// Passing `{}` for `use` or `crate` means not given, while "" means given but empty; the cases
// below depend on that difference.
PluginRef ref(std::optional<std::string> use, std::optional<std::string> crate, std::uint8_t kind = 0) {
    PluginRef p;
    p.use = std::move(use);
    p.crate = std::move(crate);
    p.kind = kind;
    return p;
}

TEST(PluginTexts, ListsOnePluginPerIdInByteOrder) {
    EXPECT_EQ(plugins_ron({}, "1", "t"), "(plugins: [])\n");
    const std::vector<PluginRef> none = {ref({}, {}), ref({}, "plugins/")};
    EXPECT_EQ(plugins_ron(none, "1", "t"), "(plugins: [])\n");

    // Both `cheat` entries must come out, in the order given here. The empty `use` counts as an id
    // and sorts first, "Zed" precedes the lower-case names because 'Z' is the smaller byte, and
    // "che" precedes "cheat" as its prefix. "gamepad" comes from the last part of its `crate`.
    const std::vector<PluginRef> refs = {ref("cheat", {}, 1),  ref({}, "plugins/gamepad"), ref("", {}),
                                         ref("Zed", {}),       ref("cheat", "x", 0),       ref("che", {}),
                                         ref("a\"b\\c\nd", {})};
    const std::string hash = std::to_string(build_compat_hash_for("x86_64-linux"));
    const std::string tail = ", version: \"0.\\\"1\", build_compat_hash: " + hash + ")";
    EXPECT_EQ(plugins_ron(refs, "0.\"1", "x86_64-linux"),
              "(plugins: [(id: \"\", kind: 0" + tail + ", (id: \"Zed\", kind: 0" + tail +
                  ", (id: \"a\\\"b\\\\c\nd\", kind: 0" + tail + ", (id: \"che\", kind: 0" + tail +
                  ", (id: \"cheat\", kind: 1" + tail + ", (id: \"cheat\", kind: 0" + tail +
                  ", (id: \"gamepad\", kind: 0" + tail + "])\n");
    EXPECT_EQ(build_compat_hash_for(""), 0x0E68971995744CA4ull);
    // Only "/" separates folders here, so a backslash stays part of the id.
    EXPECT_EQ(ref({}, "a\\b").id(), "a\\b");
}

TEST(LauncherTexts, WritesTheCompactFormThatReadsBackEqual) {
    LauncherConfig c;
    // Quotes, an apostrophe, a backslash, a line break and a control character each need an
    // escape, which the expected text below spells out.
    c.title = "Say \"hi\" it's a\\b\nc\x01";
    c.game_exe = "kalmor";
    // The values are given by position, so they must follow the field order of `ComponentConfig`.
    ComponentConfig fixed{
        "game", "Spiel",  "", "OK", ComponentKind::GameSource, {ComponentVersion::Fixed{"1.2"}},
        true,   {"data/"}};
    ComponentConfig engine{"engine", "E", "s", "m", ComponentKind::Engine, {ComponentVersion::Engine{}},
                           false,    {}};
    c.components = {fixed, engine};
    auto text = launcher_ron(c);
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_EQ(
        *text,
        R"((title:"Say \"hi\" it\'s a\\b\nc\u{1}",game_exe:"kalmor",update_source:"",news_url:"",feedback_url:"",)"
        R"(logo:"",background:"",accent:"",background_color:"",surface:"",text:"",muted:"",danger:"",)"
        R"(components:[(id:"game",label:"Spiel",sublabel:"",mono:"OK",kind:GameSource,version:Fixed("1.2"),dev:true,files:["data/"]),)"
        R"((id:"engine",label:"E",sublabel:"s",mono:"m",kind:Engine,version:Engine,dev:false,files:[])]))");
    auto back = launcher_from_ron(*text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, c);
    LauncherConfig copy = c;
    // The change is two levels down, in the file list of a component: `c` must not see it, and
    // `==` must notice it.
    copy.components[0].files.push_back("more");
    EXPECT_NE(copy, c);

    const auto view = launcher_json(c);
    const auto& components = platform_json::member(view, "components")->items();
    EXPECT_EQ(platform_json::json_text(*platform_json::member(components[0], "version")),
              R"({"Fixed":"1.2"})");
    EXPECT_EQ(platform_json::json_text(*platform_json::member(components[1], "version")), R"("Engine")");
    EXPECT_EQ(platform_json::json_text(*platform_json::member(components[0], "kind")), R"("GameSource")");
    // Sorted as written, so that any writer gives the same text.
    EXPECT_EQ(platform_json::json_text(view).substr(0, 31), R"({"accent":"","background":"","b)");
}

}  // namespace
}  // namespace engine_project
