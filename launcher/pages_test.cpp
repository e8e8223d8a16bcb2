/*
 * Builds node trees from prepared states and inspects them without a window or renderer. A
 * pre-order walk turns a tree into a flat list, from which the helpers collect label texts and the
 * tests pick out widgets; other nodes are looked up by id. Expected texts are the embedded English
 * ones, so they fail when that wording changes. The first test calls status_text directly, the
 * others go through build_root.
 */
#include "launcher/pages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/text/font_sheets.hpp"
#include "launcher/localization.hpp"

namespace launcher::ui {
namespace {

namespace st = state::status;
namespace w = engine_ui::widget;
using engine_ui::Node;
using engine_ui::Size;
using state::LauncherState;
using state::Page;

// Shared by the tests and const, so none can switch its language for another; the test that needs
// German makes its own.
const engine_core::Localization LOC = localization::embedded_localization();

// Every node of the tree in pre-order.
void walk(const Node& n, std::vector<const Node*>& out) {
    out.push_back(&n);
    for (const Node& c : n.children) walk(c, out);
}

// The pointers lead into the given tree, so they must not be used after it is destroyed or
// assigned anew.
std::vector<const Node*> nodes(const Node& root) {
    std::vector<const Node*> out;
    walk(root, out);
    return out;
}

// Returns copies of the texts in reading order, which makes it usable on a temporary tree as well.
std::vector<std::string> label_texts(const Node& root) {
    std::vector<std::string> out;
    for (const Node* n : nodes(root))
        if (const auto* l = std::get_if<w::Label>(&n->widget)) out.push_back(l->text);
    return out;
}

// A banner's lines joined as the one text they break.
std::string banner_text(const Node& banner) {
    std::string out;
    for (const std::string& line : label_texts(banner)) out += (out.empty() ? "" : " ") + line;
    return out;
}

bool is_accent(const Node* n) {
    // A null from find_by_id counts as not accented, so an expectation of true also proves that
    // the node exists.
    return n != nullptr && n->style == "accent";
}

// Notes are numbered from 0, so a count of 3 gives versions 1.0 to 1.2. The selection is stored
// unchecked, which lets a test point it past the end.
LauncherState with_notes(std::size_t count, std::uint64_t selected) {
    LauncherState s;
    s.version = "1.2";
    s.status = st::Ready{};
    for (std::size_t i = 0; i < count; ++i)
        s.patch_notes.push_back(
            {"1." + std::to_string(i), "Tag " + std::to_string(i), "Text " + std::to_string(i)});
    s.selected_note = selected;
    return s;
}

TEST(StatusText, EveryStatusHasItsLineAndMegabytesRoundOutward) {
    struct Case {
        state::UpdateStatus status;
        std::string text;
    };
    // In the download case 1572864 bytes are one and a half units of 1048576 and round down to 1,
    // while 3145729 are three units and one byte and round up to 4.
    const std::vector<Case> cases = {
        {st::Idle{}, ""},
        {st::Checking{}, "Checking for updates..."},
        {st::Loading{0, 1}, "Loading 0/1..."},
        {st::Downloading{1572864, 3145729}, "Loading 1/4 MB..."},
        {st::Current{}, "Up to date"},
        {st::Updated{}, "Updated"},
        {st::Ready{}, "Ready"},
        {st::Starting{}, "Starting..."},
        {st::Error{"kaputt"}, "Error: kaputt"},
    };
    for (const Case& c : cases) EXPECT_EQ(status_text(c.status, LOC), c.text);
}

TEST(PagesTree, NewsWithoutNotesShowsBothEmptyTextsAndNoNoteButtons) {
    LauncherState s = with_notes(0, 0);
    const Node root = build_root(s, "Kalmor", LOC, std::nullopt);
    EXPECT_THAT(label_texts(root), testing::IsSupersetOf({"No patch notes.", "No news yet."}));
    // The id is optional, so it is tested before its text is read.
    for (const Node* n : nodes(root)) EXPECT_FALSE(n->id && n->id->starts_with("note_"));
    ASSERT_NE(root.find_by_id("neuigkeiten"), nullptr);
    EXPECT_TRUE(std::holds_alternative<w::ScrollArea>(root.find_by_id("neuigkeiten")->widget));
}

TEST(PagesTree, ASelectionPastTheEndShowsTheLastNote) {
    // Index 7 lies beyond three notes and must be cut to 2, the last one.
    const Node root = build_root(with_notes(3, 7), "Kalmor", LOC, std::nullopt);
    EXPECT_FALSE(is_accent(root.find_by_id("note_0")));
    EXPECT_TRUE(is_accent(root.find_by_id("note_2")));
    EXPECT_EQ(std::get<w::Button>(root.find_by_id("note_2")->widget).text, "1.2 (Tag 2)");
    const Node* detail = root.find_by_id("notice_inhalt");
    ASSERT_NE(detail, nullptr);
    // The exact comparison also fixes the order, heading before text, and shows that no other note
    // leaks into the detail.
    EXPECT_EQ(label_texts(*detail), (std::vector<std::string>{"1.2 (Tag 2)", "Text 2"}));
}

TEST(PagesTree, StatusDecidesBannersAndTheStatusArea) {
    LauncherState s = with_notes(1, 0);
    s.status = st::Error{"weg"};
    s.restart_needed = true;
    Node root = build_root(s, "Kalmor", LOC, std::nullopt);
    // Stops the test before the two banners are reached by index.
    ASSERT_GE(root.children.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<w::Modal>(root.children[0].widget));
    // With both causes present, the restart notice comes first and the error second.
    EXPECT_EQ(banner_text(root.children[0]), LOC.t("launcher.status.restart_needed").str());
    EXPECT_EQ(label_texts(root.children[1]), (std::vector<std::string>{"Error: weg"}));
    // The error does not take away the play button in this state.
    EXPECT_TRUE(is_accent(root.find_by_id("spielen")));

    s = with_notes(1, 0);
    // A total of zero is the edge case: the bar must still get a maximum of 1.
    s.status = st::Loading{0, 0};
    root = build_root(s, "Kalmor", LOC, std::nullopt);
    EXPECT_EQ(root.find_by_id("spielen"), nullptr);
    bool progress = false;
    for (const Node* n : nodes(root))
        if (const auto* p = std::get_if<w::Progress>(&n->widget)) progress = p->max == 1 && p->value == 0;
    EXPECT_TRUE(progress);

    s.status = st::Idle{};
    EXPECT_THAT(label_texts(build_root(s, "Kalmor", LOC, std::nullopt)),
                testing::Contains("Searching for updates..."));
}

// A banner's lines are set in the theme's font, which has descenders, one label a line with room
// between them, and each fits the banner.
TEST(PagesTree, ABannerSetsItsLinesInTheThemesFontApart) {
    LauncherState s = with_notes(1, 0);
    const std::string detail = "the game program was not found or cannot be started (kalmor): gone";
    s.status = st::Error{detail};
    // Narrow enough to force a break: after the paddings 560 remain for the text. The scale of 2
    // is used again when the lines are measured below.
    const Room room{600, 2, engine_render::OverlayFont::Sans};
    const Node root = build_root(s, "Kalmor", LOC, std::nullopt, room);
    const Node& banner = root.children[0];
    ASSERT_TRUE(std::holds_alternative<w::Modal>(banner.widget));
    std::vector<std::string> lines;
    std::uint32_t gap = 0;
    for (const Node* n : nodes(banner)) {
        if (const auto* l = std::get_if<w::Label>(&n->widget)) {
            EXPECT_FALSE(l->wrap) << l->text;  // a wrapped label is set in the bitmap font
            // Below the banner node the labels have no children, so the one other node with
            // children is the column whose gap separates the lines.
            lines.push_back(l->text);
        } else if (n != &banner && !n->children.empty()) {
            gap = n->layout.gap;
        }
    }
    // With a single line neither the gap nor the breaking would be tested at all.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GE(gap, 2u);
    for (const std::string& line : lines)
        EXPECT_LE(engine_render::sans_text_width(line, 2), 600u - 2 * (12 + 8)) << line;
    // Joining with single blanks gives back the original text, so breaking lost, doubled or split
    // no word.
    EXPECT_EQ(banner_text(banner), "Error: " + detail);

    // A line feed ends a line.
    s.status = st::Error{"erste\nzweite"};
    EXPECT_EQ(label_texts(build_root(s, "Kalmor", LOC, std::nullopt, room).children[0]),
              (std::vector<std::string>{"Error: erste", "zweite"}));
}

TEST(PagesTree, TheLogoKeepsItsAspectAt40PixelsHigh) {
    struct Case {
        std::uint32_t w, h, want;
    };
    // The cases cover plain scaling, 200 * 40 / 80 = 100; a result that rounds to 0 and is raised
    // to 1; and a height of zero, where the width of 30 is kept.
    for (const Case c : {Case{200, 80, 100}, Case{1, 100, 1}, Case{30, 0, 30}}) {
        // The height counts as at least 1 here, so the logo without height still has a row of
        // pixels.
        branding::PixelImage logo{std::vector<engine_ui::Pixel>(std::size_t{c.w} * std::max(c.h, 1u)), c.w,
                                  c.h};
        const Node root = build_root(with_notes(0, 0), "Kalmor", LOC, logo);
        const Node* image = nullptr;
        for (const Node* n : nodes(root))
            if (std::holds_alternative<w::Image>(n->widget)) image = n;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->layout.sizing.width, Size::fixed(c.want)) << c.w << "x" << c.h;
        EXPECT_EQ(image->layout.sizing.height, Size::fixed(40));
    }
    // Without a logo the title takes its place in the header.
    EXPECT_THAT(label_texts(build_root(with_notes(0, 0), "Kalmor", LOC, std::nullopt)),
                testing::Contains("Kalmor"));
}

TEST(PagesTree, PagesCarryTheirWidgetsAndMarkTheCurrentOnes) {
    engine_core::Localization de = localization::embedded_localization();
    ASSERT_TRUE(de.set_language("de"));
    LauncherState s = with_notes(0, 0);
    s.page = Page::Options;
    // Navigation and language buttons are marked independently of each other, so each group is
    // checked for its accented and its plain buttons.
    Node root = build_root(s, "Kalmor", de, std::nullopt);
    EXPECT_TRUE(is_accent(root.find_by_id("nav_optionen")));
    EXPECT_FALSE(is_accent(root.find_by_id("nav_neuigkeiten")));
    EXPECT_FALSE(is_accent(root.find_by_id("beenden")));
    EXPECT_TRUE(is_accent(root.find_by_id("lang_de")));
    EXPECT_FALSE(is_accent(root.find_by_id("lang_en")));
    EXPECT_TRUE(std::holds_alternative<w::Checkbox>(root.find_by_id("opt_auto_update")->widget));
    EXPECT_NE(root.find_by_id("opt_nach_start_offen"), nullptr);

    s.page = Page::Feedback;
    s.feedback = state::FeedbackStatus{state::FeedbackStatus::Failed{"Netz"}};
    root = build_root(s, "Kalmor", LOC, std::nullopt);
    const auto* input = std::get_if<w::TextInput>(&root.find_by_id("feedback")->widget);
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->multiline);
    EXPECT_NE(root.find_by_id("feedback_senden"), nullptr);
    // The update status is Ready here, so this error line can come from the feedback result alone.
    EXPECT_THAT(label_texts(root), testing::Contains("Error: Netz"));

    s.page = Page::Guide;
    EXPECT_THAT(label_texts(build_root(s, "Kalmor", LOC, std::nullopt)), testing::Contains("Controls"));
}

}  // namespace
}  // namespace launcher::ui
