/*
 * Drives the theme calls over HTTP against a running service whose project is a temporary folder.
 * The fixture lays out one usable theme file and three that must be refused, and the tests compare
 * statuses and reply bodies as text, then look at the files on disk. A save is also read back
 * through the service, so both directions of the conversion are covered together.
 */
#include "engine/editor/theme_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/editor/running_service_test.hpp"
#include "engine/editor/theme_form.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/ui/theme.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::read_whole;
using engine_test_support::TempDir;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

const engine_test_support::Headers THEME_TOKEN = {{"X-Editor-Token", "t"}};

// The members stand in the order in which the form is written, because the read test compares the
// whole reply as text. The save tests parse it instead, where the order is of no account.
const std::string DARK_FORM =
    R"({"bg":"#121418","surface":"#1e2228","text":"#e6e8ec","accent":"#58c977","muted":"#787e88","danger":"#dc504c",)"
    R"("font":"bitmap","selection":"LeftFade","slider_style":"Wedge","toggle_style":"Pill","picker_style":"Dropdown"})";

// Takes any JSON value as the theme, so the refusal cases can send null, a number or an array in
// its place.
std::string body(std::string_view path, const nlohmann::json& theme) {
    return nlohmann::json{{"path", path}, {"theme", theme}}.dump();
}

class Themes : public ::testing::Test {
protected:
    // The files are written after the service has started, which works because each call reads its
    // file anew. Blank lines and a line comment before the struct are accepted in theme.ron, while
    // the block comment that opens block.ron makes it count as no theme.
    Themes() : dir_("themes"), service_(options_for(dir_.path(), "t")) {
        dir_.write("ui/theme.ron", "\n   // the menu's look\n\n" + std::string(engine_ui::dark_theme_ron()));
        dir_.write("ui/menu.ron", "Node(kind: Column, children: [])\n");
        dir_.write("ui/block.ron", "/* a look */\n" + std::string(engine_ui::dark_theme_ron()));
        dir_.write("ui/broken.ron", "Theme (bg: 5)\n");
    }
    engine_test_support::HttpReply post(std::string_view route, std::string_view text) const {
        return service_.post("/api/" + std::string(route), text, THEME_TOKEN);
    }
    // Declared before the service, so the folder exists when the service starts and is removed
    // only after the service is gone.
    TempDir dir_;
    RunningService service_;
};

TEST_F(Themes, ReadsAThemeFileAsItsForm) {
    auto reply = post("theme-read", R"({"path":"ui/theme.ron"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(*reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, R"({"status":"ok","theme":)" + DARK_FORM + "}");

    struct Case {
        std::string body;
        int status;
        std::string reply;
    };
    // A body that is an array has no member `path`, so it gets the reply for a missing path. The
    // path "ui" names a directory, which is answered like a file that does not exist.
    const Case cases[] = {
        {"{", 400, R"({"error":"BAD_REQUEST","message":"the theme read body must be {path}"})"},
        {R"({"path":5})", 400, R"({"error":"BAD_REQUEST","message":"the theme read needs a path"})"},
        {R"(["ui/theme.ron"])", 400, R"({"error":"BAD_REQUEST","message":"the theme read needs a path"})"},
        {R"({"path":"../theme.ron"})", 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {R"({"path":"ui/none.ron"})", 404,
         R"({"error":"NOT_FOUND","message":"no such file in the project"})"},
        {R"({"path":"ui"})", 404, R"({"error":"NOT_FOUND","message":"no such file in the project"})"},
        {R"({"path":"ui/menu.ron"})", 400,
         R"x({"error":"NOT_A_THEME","message":"this file is not a theme RON (Theme(...))"})x"},
        {R"({"path":"ui/block.ron"})", 400,
         R"x({"error":"NOT_A_THEME","message":"this file is not a theme RON (Theme(...))"})x"},
    };
    for (const Case& c : cases) {
        auto r = post("theme-read", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, c.reply) << c.body;
    }
    // "Theme (" passes the test and reaches the theme reader.
    auto broken = post("theme-read", R"({"path":"ui/broken.ron"})");
    EXPECT_EQ(broken.status, 422);
    // Only the start is compared, because the rest is the RON reader's own account of the error.
    EXPECT_THAT(broken.body, StartsWith(R"({"error":"THEME_PARSE_FAILED","message":"Theme-RON unlesbar: )"));
}

TEST_F(Themes, SavesTheFormsThemeOverAnExistingThemeFile) {
    nlohmann::json form = nlohmann::json::parse(DARK_FORM);
    // Upper-case digits and the missing font are there for the read-back below: hex_of writes
    // "#58c9ff", and an absent font becomes the bitmap font, which is then named.
    form["accent"] = "#58C9FF";
    form["toggle_style"] = "Checkbox";
    form.erase("font");
    auto reply = post("theme-save", body("ui/theme.ron", form));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"status":"ok","path":"ui/theme.ron","kind":"theme"})");
    // The expected text comes from the same converter, so this shows only that the service stores
    // the conversion unchanged. The values themselves are checked by the read-back.
    EXPECT_EQ(read_whole(dir_ / "ui/theme.ron"), *preview::theme_input_to_ron(form.dump()));

    // Read back in the normalised form: lower-case colours, the font named.
    auto again = nlohmann::json::parse(post("theme-read", R"({"path":"ui/theme.ron"})").body)["theme"];
    EXPECT_EQ(again["accent"], "#58c9ff");
    EXPECT_EQ(again["toggle_style"], "Checkbox");
    EXPECT_EQ(again["font"], "bitmap");
    EXPECT_EQ(again["bg"], "#121418");
}

TEST_F(Themes, RefusesSavesAndLeavesTheFilesAsTheyWere) {
    const std::string theme_before = read_whole(dir_ / "ui/theme.ron");
    const std::string menu_before = read_whole(dir_ / "ui/menu.ron");
    nlohmann::json bad_colour = nlohmann::json::parse(DARK_FORM);
    bad_colour["text"] = "blue";
    const nlohmann::json form = nlohmann::json::parse(DARK_FORM);
    const std::string no_theme = R"({"error":"BAD_REQUEST","message":"the theme save needs a theme object"})";
    struct Case {
        std::string body;
        int status;
        std::string reply;
    };
    // The cases follow the order of the checks in theme_save: body, path member, theme member,
    // path, existing file, its kind, colours. The bad colour passes all the earlier ones and fails
    // only in build_theme.
    const Case cases[] = {
        {"nope", 400, R"({"error":"BAD_REQUEST","message":"the theme save body must be {path, theme}"})"},
        {R"({"theme":{}})", 400, R"({"error":"BAD_REQUEST","message":"the theme save needs a path"})"},
        {R"({"path":"ui/theme.ron"})", 400, no_theme},
        {body("ui/theme.ron", nullptr), 400, no_theme},
        {body("ui/theme.ron", "#121418"), 400, no_theme},
        {body("ui/theme.ron", nlohmann::json::array()), 400, no_theme},
        // The form is checked before the path.
        {body("../x.ron", 5), 400, no_theme},
        {body("../x.ron", form), 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {body("ui/new.ron", form), 404,
         R"({"error":"NOT_FOUND","message":"no such theme file in the project"})"},
        {body("ui/menu.ron", form), 400,
         R"({"error":"NOT_A_THEME","message":"the target is not a theme RON"})"},
        {body("ui/theme.ron", bad_colour), 422,
         R"({"error":"THEME_PARSE_FAILED","message":"die Theme-Farbe text ist kein gültiger Hex-Wert: blue"})"},
    };
    for (const Case& c : cases) {
        auto r = post("theme-save", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, c.reply) << c.body;
    }
    // One comparison after the loop is enough, since a write by any of the cases would still show
    // here.
    EXPECT_EQ(read_whole(dir_ / "ui/theme.ron"), theme_before);
    EXPECT_EQ(read_whole(dir_ / "ui/menu.ron"), menu_before);
    EXPECT_FALSE(fs::exists(dir_ / "ui/new.ron"));
}

}  // namespace
}  // namespace engine_editor
