/*
 * Drives the launcher endpoints over HTTP through a running service and checks both the reply and
 * the bytes left on disk; the last test calls the splice function directly, without a service. The
 * fixture builds the demo project from three strings, so a test can swap the middle one and
 * compare the file as a whole. Expected blocks come from the project library's own loader and
 * writer, run on the text as it stood before the save.
 */
#include "engine/editor/launcher_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/editor/running_service_test.hpp"
#include "engine/project/content_hash.hpp"
#include "engine/project/project_file.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::read_whole;
using engine_test_support::TempDir;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

// The text must match the one the fixture passes to options_for; get and save both send it.
const engine_test_support::Headers LAUNCHER_TOKEN = {{"X-Editor-Token", "t"}};

// The file in three parts: what comes before the block, the block, what follows it.
const std::string BEFORE = R"(// The demo's project file.
#![enable(implicit_some)]
Project(
    /* the block the editor rewrites */
    launcher: LauncherConfig)";
// Starts at the opening parenthesis and ends at the matching one, so the type name stays in BEFORE
// and the comma in AFTER. The comment, the line breaks and the trailing comma are there to be lost
// in a rewrite, while `components` must come through it although the form does not show it. Fields
// such as `logo` are left out on purpose of the record and must still appear in the form.
const std::string BLOCK = R"((
        title: "Kalmor",   // shown in the window
        game_exe: "kalmor",
        update_source: "https://example.invalid/u",
        news_url: "",
        feedback_url: "",
        accent: "#ff8800",
        components: [(id: "game", label: "Spiel", sublabel: "", mono: "K", kind: Game,
                      version: Fixed("1.0"), dev: false, files: ["data/"])],
    ))";
const std::string AFTER = R"(,
    plugins: [(use: "update", kind: 0)],
    build_env: {"A": "1"},
)
)";

// Gives the block as a save should write it: one pair of parentheses without the type name in
// front. Pass the text from before the save, or the comparison would only hold the saved file
// against itself.
std::string compact(const std::string& project_text) {
    auto project = engine_project::Project::load_from_str(project_text);
    EXPECT_TRUE(project) << project.error().to_text();
    return *engine_project::launcher_ron(project->launcher);
}

// GoogleTest builds a new fixture for each test, so a file changed by one test does not reach the
// next.
class Launcher : public ::testing::Test {
protected:
    // The project files are written after service_ is constructed, so the tests depend on the
    // service reading them when a request comes in.
    Launcher() : dir_("launcher"), service_(options_for(dir_.path(), "t")) {
        dir_.write("spiele/demo/project.ron", BEFORE + BLOCK + AFTER);
        // A number stands where the title needs a text, so loading fails and both endpoints must
        // answer 422.
        dir_.write("spiele/broken/project.ron", "Project(launcher: (title: 5))");
    }
    engine_test_support::HttpReply get(std::string_view target) const {
        return service_.get(target, LAUNCHER_TOKEN);
    }
    engine_test_support::HttpReply save(std::string_view body) const {
        return service_.post("/api/launcher-save", body, LAUNCHER_TOKEN);
    }
    std::string demo() const { return read_whole(dir_ / "spiele/demo/project.ron"); }

    // Must stay declared before service_: the service's options are made from its path, and
    // members are destroyed in reverse order, so the service goes before the folder it works on.
    TempDir dir_;
    RunningService service_;
};

TEST_F(Launcher, ShowsTheThirteenTextsAsFormFields) {
    // The scope is percent-encoded: %6D is the letter m, so the query names "demo" only if the
    // service decodes it.
    auto reply = get("/api/launcher-config?game=de%6Do");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(*reply.header("Content-Type"), "application/json; charset=utf-8");
    // Compared as raw text, which also fixes the order of the keys and the absence of spaces;
    // parsing would hide both.
    EXPECT_THAT(
        reply.body,
        StartsWith(
            R"({"fields":[{"default":"Kalmor","description":"The game name shown in the launcher window.","label":"Title","name":"title","plugin":"launcher","type":"text"},)"));
    auto fields = nlohmann::json::parse(reply.body)["fields"];
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f["name"]);
    // The order is part of the contract, and the indexes below rely on it: 5 is logo, 7 is accent,
    // 9 is surface.
    EXPECT_EQ(names, (std::vector<std::string>{"title", "game_exe", "update_source", "news_url",
                                               "feedback_url", "logo", "background", "accent",
                                               "background_color", "surface", "text", "muted", "danger"}));
    EXPECT_EQ(fields[7]["default"], "#ff8800");
    EXPECT_EQ(fields[7]["label"], "Accent colour");
    EXPECT_EQ(fields[9]["description"],
              "Panels and fields as #RRGGBB; empty or invalid uses the theme default.");
    // BLOCK has no logo; the field is still listed, with an empty text.
    EXPECT_EQ(fields[5]["default"], "");

    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/api/launcher-config", 400,
         R"({"error":"BAD_REQUEST","message":"the launcher config needs a ?game= scope"})"},
        {"/api/launcher-config?game=nope", 404,
         R"({"error":"NOT_FOUND","message":"this game ships no project.ron"})"},
        {"/api/launcher-config?game=demo/..", 400,
         R"({"error":"BAD_REQUEST","message":"the game scope must be a single folder name"})"},
    };
    for (const Case& c : cases) {
        auto r = get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.body, c.body) << c.target;
    }
    // The rest of the message is the parser's own text, so just its beginning is compared.
    auto broken = get("/api/launcher-config?game=broken");
    EXPECT_EQ(broken.status, 422);
    EXPECT_THAT(broken.body,
                StartsWith(R"({"error":"PROJECT_INVALID","message":"cannot parse project file )"));
}

TEST_F(Launcher, RewritesOnlyTheBlock) {
    // Empty values are a valid save: no field changes, yet the block is still rewritten in compact
    // form.
    auto reply = save(R"({"game":"demo","values":{}})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"status":"ok","path":"spiele/demo/project.ron","kind":"launcher"})");
    const std::string block = compact(BEFORE + BLOCK + AFTER);
    EXPECT_THAT(block, StartsWith(R"((title:"Kalmor",game_exe:"kalmor",)"));
    EXPECT_EQ(demo(), BEFORE + block + AFTER);

    // Quotes, backslashes and line breaks are written escaped and read back as sent.
    const std::string title = "Say \"hi\", it's a\\b\nc";
    reply = save(nlohmann::json{{"game", "demo"}, {"values", {{"title", title}, {"accent", ""}}}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    // In this raw string \n is a backslash and an n, so the line break of the title must reach the
    // file as two characters.
    EXPECT_THAT(demo(), ::testing::HasSubstr(R"(title:"Say \"hi\", it\'s a\\b\nc")"));
    auto project = engine_project::Project::load(dir_ / "spiele/demo/project.ron");
    ASSERT_TRUE(project) << project.error().to_text();
    EXPECT_EQ(project->launcher.title, title);
    // An empty text is a value like others: it replaces "#ff8800" and is not taken as "not given".
    EXPECT_EQ(project->launcher.accent, "");
    EXPECT_EQ(project->launcher.components.at(0).mono, "K");  // carried over
    EXPECT_EQ(project->plugins.at(0).use, "update");
}

TEST_F(Launcher, RefusesBadSavesAndWritesNothing) {
    const std::string before = demo();
    struct Case {
        std::string body;
        int status;
        std::string message;
    };
    const std::string no_scope = "the launcher config needs a ?game= scope";
    // The expected messages also fix the order of the checks. Valid JSON that is no object, such
    // as [1], counts as lacking a game. A member's type is checked before its name, so "zz" with
    // null is told to be a string, not that it is unknown. Names are case-sensitive. Sorting is by
    // bytes, so "Zed" comes before "accent" and "title" (Z is 90, a is 97) wherever it stands in
    // the body. In the last case the valid title must not be saved either, because the logo is
    // refused.
    const Case cases[] = {
        {"not json", 400, "the launcher save body must be {game, values}"},
        {"[1]", 400, no_scope},
        {R"({"values":{}})", 400, no_scope},
        {R"({"game":5,"values":{}})", 400, no_scope},
        {R"({"game":"nope","values":{}})", 404, "this game ships no project.ron"},
        {R"({"game":"demo"})", 400, "the launcher save needs a values object"},
        {R"({"game":"demo","values":["title"]})", 400, "the launcher save needs a values object"},
        {R"({"game":"demo","values":{"components":"x"}})", 400, "unknown launcher field 'components'"},
        {R"({"game":"demo","values":{"Title":"x"}})", 400, "unknown launcher field 'Title'"},
        {R"({"game":"demo","values":{"title":5}})", 400, "the launcher field 'title' must be a string"},
        {R"({"game":"demo","values":{"zz":null}})", 400, "the launcher field 'zz' must be a string"},
        // The member whose key sorts first decides.
        {R"({"game":"demo","values":{"title":1,"accent":"#000000","Zed":"y"}})", 400,
         "unknown launcher field 'Zed'"},
        {R"({"game":"demo","values":{"title":"x","logo":[]}})", 400,
         "the launcher field 'logo' must be a string"},
    };
    for (const Case& c : cases) {
        auto r = save(c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(nlohmann::json::parse(r.body)["message"], c.message) << c.body;
        EXPECT_EQ(demo(), before) << c.body;
    }
    auto broken = save(R"({"game":"broken","values":{}})");
    EXPECT_EQ(broken.status, 422);
    EXPECT_THAT(broken.body,
                StartsWith(R"({"error":"PROJECT_INVALID","message":"cannot parse project file )"));
}

// The form is saved only over the project.ron it was read from: one changed since, by another
// program or by an earlier save, is named and left as it is.
TEST_F(Launcher, SavesOnlyOverTheFileTheFormWasReadFrom) {
    auto form = nlohmann::json::parse(get("/api/launcher-config?game=demo").body);
    const std::string base = form["sha256"];
    // The hash covers the whole file, not just the launcher block, so an edit elsewhere in it also
    // makes the form stale.
    EXPECT_EQ(base, engine_project::sha256_hex(demo()));
    // Builds a save with the given base; a discarded JSON value leaves the member out of the body.
    const auto save_with = [&](const nlohmann::json& given, const std::string& title) {
        nlohmann::json body{{"game", "demo"}, {"values", {{"title", title}}}};
        if (!given.is_discarded()) body["base"] = given;
        return save(body.dump());
    };
    // The foreign change lies after the record and leaves the launcher values alone, but must
    // still lead to a conflict.
    const std::string theirs = BEFORE + BLOCK + AFTER + "// theirs\n";
    dir_.write("spiele/demo/project.ron", theirs);
    auto refused = save_with(base, "Mine");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body, R"({"error":"CONFLICT","message":"spiele/demo/project.ron changed on disk since )"
                            R"(the form was read; nothing was written"})");
    EXPECT_EQ(demo(), theirs);
    // A base that does not have the form of a hash is a bad request (400), not a conflict (409).
    EXPECT_EQ(save_with("ABC", "Mine").status, 400);
    EXPECT_EQ(demo(), theirs);

    // Read again: saved over what is there now.
    const std::string again = nlohmann::json::parse(get("/api/launcher-config?game=demo").body)["sha256"];
    ASSERT_EQ(save_with(again, "Mine").status, 200);
    EXPECT_THAT(demo(), ::testing::HasSubstr(R"(title:"Mine")"));
    // `again` names the content before "Mine" was written, so a second save needs a fresh read of
    // the form.
    EXPECT_EQ(save_with(again, "Twice").status, 409) << "the first save changed it";
}

TEST_F(Launcher, LeavesTheWordInCommentsTextsAndOtherRecordsAlone) {
    // Decoys for the search: the word in a line comment, in two strings, in a nested block
    // comment, as a field of an inner record and as the start of `launchers`. The last line holds
    // the real field.
    const std::string before = R"x(// launcher: (see below)
Project(
    plugins: [(use: "launcher", config: "launcher: (x)", kind: 0)],
    /* launcher: ( /* nested */ ) */
    extra: (launcher: (title: "not this one")),
    launchers: (a: 1),
    launcher: )x";
    const std::string block =
        R"((title: "T", game_exe: "g", update_source: "", news_url: "", feedback_url: ""))";
    const std::string after = ",\n)\n";
    dir_.write("spiele/decoys/project.ron", before + block + after);
    // The first round keeps the title, the second edits the file that the first has already made
    // compact.
    for (const char* title : {"T", "New"}) {
        auto reply = save(nlohmann::json{{"game", "decoys"}, {"values", {{"title", title}}}}.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
        std::string expected_block = compact(before + block + after);
        // Replaces the three characters "T", quotes included; the title comes first in the compact
        // text, so find meets it there.
        expected_block.replace(expected_block.find(R"("T")"), 3, "\"" + std::string(title) + "\"");
        EXPECT_EQ(read_whole(dir_ / "spiele/decoys/project.ron"), before + expected_block + after) << title;
    }
}

TEST(LauncherSplice, FindsTheMatchingParenthesis) {
    struct Case {
        std::string text;
        std::string result;  // or the message
        bool ok;
    };
    // These texts need not be valid projects; they try the scanner. A quote in '"' must not open a
    // string, and a backslash in br"\" must not escape the closing quote. A raw string ends only
    // at a quote with its full number of # signs. The letter é directly before the word makes it
    // another name, while r#launcher is the same field written as a raw identifier. A single
    // slash, as in 1 / 2, starts no comment. A type name stays, hence LauncherConfigNEW.
    const Case cases[] = {
        {R"x((launcher: (a: ")", b: "q\"(", c: (1)), x: 2))x", "(launcher: NEW, x: 2)", true},
        {"(launcher: (a: 1 /* ) */ // )\n), y: 1)", "(launcher: NEW, y: 1)", true},
        {R"#((launcher: (a: r#"a")"#), y: 1))#", "(launcher: NEW, y: 1)", true},
        {R"((x: '"', launcher: LauncherConfig(a: 1)))", R"((x: '"', launcher: LauncherConfigNEW))", true},
        {"(\u00e9launcher: (a: 1), r#launcher: (b: 2))", "(\u00e9launcher: (a: 1), r#launcher: NEW)", true},
        {R"x((x: br"\", launcher: (a: ")"), y: 1))x", R"x((x: br"\", launcher: NEW, y: 1))x", true},
        {"(launcher:(a: 1))", "(launcher:NEW)", true},
        {R"x((a: "\u{29}", launcher: (b: r##"")#"##, c: b'('), y: 1))x",
         R"x((a: "\u{29}", launcher: NEW, y: 1))x", true},
        {"(launcher: (a: 1 / 2), y: 1)", "(launcher: NEW, y: 1)", true},
        {"(launcher: (a: 1 /* ) never closed", "the launcher '(...)' block is not balanced", false},
        {"(title: 1)", "no 'launcher' field in project.ron", false},
        {"(launcher)", "the 'launcher' field has no ':' value", false},
        {"(launcher: 5)", "the launcher value is not a '(...)' block", false},
        {R"x((launcher: (a: (1), b: ")")x", "the launcher '(...)' block is not balanced", false},
    };
    for (const Case& c : cases) {
        auto r = project::splice_launcher_block(c.text, "NEW");
        // Must be an ASSERT: the next line reads either the value or the error, and which one
        // exists depends on this.
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        EXPECT_EQ(c.ok ? *r : r.error(), c.result) << c.text;
    }
}

}  // namespace
}  // namespace engine_editor
