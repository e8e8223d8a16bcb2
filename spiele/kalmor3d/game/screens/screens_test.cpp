// The screen documents, the menu theme and the screen renderer, and the pause screen played with
// the pointer: drawn, clicked where its buttons are drawn, and the click taken by the match input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/ui/bind.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/screen_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::game {
namespace {

namespace ov = engine_render::overlay;
using engine_render::Overlay;
using engine_ui::Node;

// Copies the characters only; no terminating zero is added.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Builds the error side of a read result, so the failure paths can be tested without a broken
// file.
engine_pack::PackResult<std::vector<std::uint8_t>> failed(engine_core::ErrorCode code, std::string message) {
    return engine_pack::pack_fail(code, std::move(message));
}

// The id is set even when it is the empty string, which differs from a node that has no id.
Node label(std::string id, std::string text) {
    Node n;
    n.id = std::move(id);
    n.widget = engine_ui::widget::Label{std::move(text)};
    return n;
}

TEST(ScreenDocuments, TheShippedDocumentsParseAndHoldEveryNodeTheScreensBind) {
    // The tree is held by value because the options tree is parsed on the spot, while the other
    // trees are copies of the retained ones.
    struct Case {
        std::optional<Node> tree;
        std::vector<std::string_view> ids;
    };
    const std::vector<Case> cases = {
        {title_document(),
         {"untertitel", "schwierigkeit", "diff_leicht", "diff_mittel", "diff_schwer", "start",
          "einstellungen"}},
        {pause_document(), {"titel", "weiter", "optionen", "beenden"}},
        {parse_screen(options_ron()),
         {"opt_tabs", "opt_scroll", "opt_ctl", "opt_apply", "opt_reset", "opt_back"}},
        {cheat_document(), {"cheat_a", "cheat_b", "cheat_c"}},
    };
    for (const Case& c : cases) {
        // An assertion rather than an expectation, since the loop below dereferences the tree.
        ASSERT_TRUE(c.tree) << c.ids.front();
        for (const auto id : c.ids) EXPECT_NE(c.tree->find_by_id(id), nullptr) << id;
    }

    // The row templates expand into the ids the tables name, one template per kind of row.
    auto options = *Node::from_ron(options_ron());
    engine_ui::UiState opt;
    std::vector<engine_ui::DataRow> rows;
    // The position of a row becomes the suffix of its id: "slider_tempo" is the third row and must
    // appear as opt_ctl__2.
    for (const char* art : {"toggle", "picker", "slider_tempo", "slider_speed", "slider_p100", "keybind"})
        rows.push_back(engine_ui::row({{"art", art}, {"label", "x"}, {"opts", "a\nb"}, {"bound", "Q"}}));
    opt.set_list("opt.zeilen", rows);
    // The expansion returns a separate tree, and that tree is the one searched below.
    const auto shown = *engine_ui::expand_tree(options, opt);
    for (int i = 0; i < 6; ++i) EXPECT_NE(shown.find_by_id("opt_ctl__" + std::to_string(i)), nullptr) << i;
    // A node outside the row template keeps its plain id, without a suffix.
    EXPECT_NE(shown.find_by_id("opt_tabs"), nullptr);

    const Node& cheat = *cheat_document();
    engine_ui::UiState ch;
    // The suffix counts rows across all kinds: the pair is row 0 and gives a and b, the switch is
    // row 1 and gives only c, the wide button is row 2 and gives a and b again.
    ch.set_list("cheat.zeilen", {engine_ui::row({{"art", "button_pair"}, {"la", "a"}, {"lb", "b"}}),
                                 engine_ui::row({{"art", "switch_row"}}),
                                 engine_ui::row({{"art", "wide_button"}, {"la", "a"}, {"lb", "b"}})});
    const auto cheat_shown = *engine_ui::expand_tree(cheat, ch);
    for (const char* id : {"cheat_a__0", "cheat_b__0", "cheat_c__1", "cheat_a__2", "cheat_b__2"})
        EXPECT_NE(cheat_shown.find_by_id(id), nullptr) << id;

    // The shipped theme is the one the screens are drawn with, not the fallback.
    EXPECT_NE(menu_theme(), basis_theme());
}

// The faults end a child process, and its error output is matched as a regular expression, hence
// the escaped brackets.
TEST(ScreenDocuments, AMandatoryDocumentThatCannotBeReadStopsTheProgramNamingIt) {
    EXPECT_DEATH(ui_document_from(failed(engine_core::ErrorCode::IO_READ_FAILED, "disk gone"), "pause.ron"),
                 "kalmor3d: Pflicht-UI-RON pause.ron nicht ladbar \\(disk gone\\): ohne sie bleibt der "
                 "Bildschirm leer");
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte, so the check fails after a
    // valid first letter.
    EXPECT_DEATH(ui_document_from(std::vector<std::uint8_t>{'N', 0xC3, 0x28}, "cheat.ron"),
                 "kalmor3d: Pflicht-UI-RON cheat.ron ist kein gueltiges UTF-8");
    // The text comes back unchanged; at this stage it is only checked as UTF-8, not parsed.
    EXPECT_EQ(ui_document_from(bytes_of("Node()"), "x.ron"), "Node()");

    // With an asset base whose "ui" folder lacks the title, the first read ends the program.
    const auto base = std::filesystem::temp_directory_path() / "kalmor3d-screens-no-title";
    std::filesystem::create_directories(base / "ui");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // child process reads it.
    std::ofstream(base / "ui" / "pause.ron") << "Node(from the folder)";
    // _Exit, not exit: the exit handlers of a GPU driver that an earlier test of the same process
    // loaded would wait forever for threads the fork did not copy.
    EXPECT_EXIT(
        {
            look::set_asset_base(base);
            std::_Exit(load_ui_ron("pause.ron") == "Node(from the folder)" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The asset base changes only in the child process, so later tests keep theirs. load_ui_ron is
    // called directly because title_ron might already hold a text read earlier in this process.
    EXPECT_DEATH(
        {
            look::set_asset_base(base);
            (void)load_ui_ron("title.ron");
        },
        "Pflicht-UI-RON title.ron nicht ladbar");
    // Both child processes have ended by now, so nothing still reads the folder.
    std::filesystem::remove_all(base);
}

TEST(MenuTheme, AbsentIsSilentBrokenWarnsOnceAndOtherReadFailuresStop) {
    std::ostringstream err;
    EXPECT_EQ(menu_theme_from(failed(engine_core::ErrorCode::ENTITY_NOT_FOUND, "no"), err), basis_theme());
    EXPECT_EQ(err.str(), "");
    // The two inputs fail at different checks: the first is valid UTF-8 that does not parse, the
    // second is not UTF-8 at all.
    for (const auto& broken : {bytes_of("not ron at all"), std::vector<std::uint8_t>{0xFF, 0xFE}}) {
        // A new stream for each input, so the exact comparison also shows that one read writes the
        // line just once.
        std::ostringstream warn;
        EXPECT_EQ(menu_theme_from(broken, warn), basis_theme());
        EXPECT_EQ(warn.str(), "kalmor3d: theme.ron nicht lesbar, nutze das Basis-Theme\n");
    }
    // The light theme is used because a fall back to the dark palette could not pass for it.
    const auto light = *engine_ui::Theme::to_ron(engine_ui::Theme::light());
    EXPECT_EQ(menu_theme_from(bytes_of(light), err), engine_ui::Theme::light());
    // The message names the error code as well as the text, so both are matched.
    EXPECT_DEATH(menu_theme_from(failed(engine_core::ErrorCode::IO_READ_FAILED, "bad sector"), err),
                 "kalmor3d: theme.ron nicht ladbar \\(IoReadFailed\\): bad sector");

    // The fallback follows the dark palette but is derived, not the dark theme itself.
    const engine_ui::Theme basis = basis_theme(), dark = engine_ui::Theme::dark();
    EXPECT_EQ(basis.accent, dark.accent);
    EXPECT_EQ(basis.surface, dark.surface);
    EXPECT_EQ(basis, engine_ui::Theme::from_palette(
                         {dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger}));
}

TEST(SetLabel, SetsLabelsAndButtonsOutsideAnotherMatchAndNothingElse) {
    Node check;
    check.id = "x";
    // The id matches but the widget has no text that set_label sets, so its label must survive.
    check.widget = engine_ui::widget::Checkbox{"keep"};
    // Parent and child share the id: the parent is set, and the search stops before it reaches the
    // child.
    Node outer = Node::button("x", "outer");
    outer.children.push_back(label("x", "inner"));
    // The checks below address the children by position: 0 to 4 in this order, and the anonymous
    // label added next is 5.
    Node tree =
        Node::container({label("x", "a"), check, outer, label("y", "b"), Node::container({label("x", "c")})});
    tree.children.push_back(label("", "anonymous"));
    // Removes the id altogether, for the check that an empty search id does not match a node
    // without one.
    tree.children.back().id.reset();

    set_label(tree, "x", "set");
    EXPECT_EQ(std::get<engine_ui::widget::Label>(tree.children[0].widget).text, "set");
    EXPECT_EQ(std::get<engine_ui::widget::Checkbox>(tree.children[1].widget).label, "keep");
    EXPECT_EQ(std::get<engine_ui::widget::Button>(tree.children[2].widget).text, "set");
    EXPECT_EQ(std::get<engine_ui::widget::Label>(tree.children[2].children[0].widget).text, "inner");
    EXPECT_EQ(std::get<engine_ui::widget::Label>(tree.children[3].widget).text, "b");
    EXPECT_EQ(std::get<engine_ui::widget::Label>(tree.children[4].children[0].widget).text, "set");
    set_label(tree, "", "nothing");
    EXPECT_EQ(std::get<engine_ui::widget::Label>(tree.children[5].widget).text, "anonymous");
}

TEST(RenderUiScreen, FillsTextsBindsClicksAndHighlightsTheHoveredAction) {
    // The game is shared between tests, so the hovered button is cleared before the first draw and
    // again after the focused one.
    Kalmor& game = shared_game();
    KalmorTestParts::screen_state(game).hover(std::nullopt);
    Node doc = Node::container({label("head", "{head}"), Node::button("go", "go"),
                                Node::button("back", "back"), Node::button("free", "free")});
    // The tree takes the way of a shipped document, through text and the parser, instead of being
    // used as built.
    const auto tree = parse_screen(*doc.to_ron());

    std::vector<Overlay> out{ov::Rect{0, 0, 5, 5, {1, 2, 3, 4}}};
    // "missing" and "absent" name no node and must be ignored. "go" is listed twice, with 100
    // before 55, so 100 has to win.
    render_ui_screen(game, 640, 400, out, tree, {{"head", "Headline"}, {"missing", "ignored"}, {"go", "Go!"}},
                     {{"go", 100}, {"back", 7}, {"go", 55}, {"absent", 9}});
    EXPECT_EQ(out.front(), (Overlay{ov::Rect{0, 0, 5, 5, {1, 2, 3, 4}}})) << "items already there stay first";
    const auto shown = texts_of(out);
    EXPECT_NE(std::ranges::find(shown, "Headline"), shown.end());
    EXPECT_NE(std::ranges::find(shown, "GO!"), shown.end());  // the theme writes button labels in capitals

    // The first pair of a node decides its number; a node without a pair keeps its interned id.
    EXPECT_EQ(click_on(out, 100).clicked_button, 100u);
    EXPECT_EQ(click_on(out, 7).clicked_button, 7u);
    // 55 belongs to the second pair of "go" and 9 to a node that does not exist, so no item may
    // report either.
    EXPECT_FALSE(hit_with(out, 55));
    EXPECT_FALSE(hit_with(out, 9));
    std::vector<std::uint32_t> ids;
    for (const auto& h : hits_of(out)) ids.push_back(h.id);
    // One hit rectangle for each of the three buttons, including "free", which has no action.
    EXPECT_EQ(ids.size(), 3u);

    // The hovered action's node is drawn focused: more items, all of them inside its button.
    KalmorTestParts::screen_state(game).hover(7);
    std::vector<Overlay> lit;
    // Both draws use the same empty labels and the same actions, so any difference between them
    // comes from the hovered button.
    render_ui_screen(game, 640, 400, lit, tree, {}, {{"go", 100}, {"back", 7}});
    KalmorTestParts::screen_state(game).hover(std::nullopt);
    std::vector<Overlay> plain;
    render_ui_screen(game, 640, 400, plain, tree, {}, {{"go", 100}, {"back", 7}});
    EXPECT_GT(lit.size(), plain.size());
    const auto back = *hit_with(lit, 7);
    std::size_t inside = 0;
    // Counts the rectangles whose top left corner lies in the button's area, with its right and
    // bottom edges excluded.
    for (const Overlay& item : lit)
        if (const auto* r = std::get_if<ov::Rect>(&item))
            inside += r->x >= back.x && r->x < back.x + static_cast<std::int32_t>(back.width) &&
                      r->y >= back.y && r->y < back.y + static_cast<std::int32_t>(back.height);
    // A lower bound only, as the button's ordinary rectangles are counted too: with 4 added items
    // at least 4 must lie inside.
    EXPECT_GE(inside, lit.size() - plain.size());

    // A document that does not parse draws nothing.
    std::vector<Overlay> none;
    // The unclosed bracket makes parse_screen return nothing, and the renderer leaves before it
    // adds an item.
    render_ui_screen(game, 640, 400, none, parse_screen("Node("), {}, {{"go", 100}});
    EXPECT_TRUE(none.empty());
}

// A match of the test map with the local player's view, as the input tests play it.
struct Match {
    Kalmor game;
    HandMatch m{20, 20};
    engine_render::IsoView view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 1280, 720, 10, 10, 1);

    // The input state is new and empty, so a click reaches the game only through the resolved UI
    // frame.
    std::vector<engine_sim::PlayerCommand> run(const engine_render::UiFrame& ui) {
        engine_input::InputState input;
        std::vector<engine_sim::PlayerCommand> out;
        game_role(game).commands(m.world, view, input, ui, 0, out);
        return out;
    }
    // Draws the pause screen alone, without the HUD, so the items come from its document only.
    std::vector<Overlay> pause_screen() {
        std::vector<Overlay> out;
        draw_pause_screen(game, 1280, 720, out);
        return out;
    }
};

TEST(PauseScreen, ItsButtonsResumeOpenTheOptionsAndQuitInEitherLanguage) {
    for (const char* language : {"en", "de"}) {
        // A new game for each language, so the pause and the quit request start out unset.
        Match p;
        ASSERT_TRUE(p.game.set_language(language));
        KalmorTestParts::screen_state(p.game).pause();
        const auto items = p.pause_screen();
        const auto shown = texts_of(items);
        const bool german = std::string_view(language) == "de";
        // The search compares whole texts, so "PAUSE" is not satisfied by "PAUSED".
        EXPECT_NE(std::ranges::find(shown, german ? "PAUSE" : "PAUSED"), shown.end()) << language;
        EXPECT_NE(std::ranges::find(shown, german ? "SPIEL BEENDEN" : "QUIT GAME"), shown.end()) << language;

        // The same drawn items serve all three clicks. Each click must change the screen state and
        // give the simulation no command.
        EXPECT_TRUE(p.run(click_on(items, PAUSE_OPTIONS)).empty());
        EXPECT_TRUE(p.game.screen_state().pause_controls_open());
        // Closed again so that the next click meets the pause menu itself and not the controls
        // screen over it.
        KalmorTestParts::screen_state(p.game).close_pause_controls();
        EXPECT_TRUE(p.run(click_on(items, PAUSE_QUIT)).empty());
        EXPECT_TRUE(p.game.screen_state().quit_requested());
        // Resume comes last because it ends the pause that the two clicks before it need. The quit
        // request was only looked at, not taken, and must not stop the resume.
        EXPECT_TRUE(p.run(click_on(items, PAUSE_RESUME)).empty());
        EXPECT_FALSE(p.game.screen_state().paused());
    }
}

TEST(PauseScreen, TheHudHandsOverToThePauseScreenAndTheOptionsOverIt) {
    Match p;
    (void)p.m.world.ecs.insert(p.m.world.ecs.spawn(), parts::Treasury{0, 100, 0, 0});
    std::vector<Overlay> hud;
    presentation_role(p.game).overlay(p.m.world, {1280, 720}, hud);
    // Makes sure that the later hit on this number comes from the pause screen and not from the
    // HUD.
    EXPECT_FALSE(hit_with(hud, PAUSE_RESUME));

    KalmorTestParts::screen_state(p.game).pause();
    std::vector<Overlay> paused;
    presentation_role(p.game).overlay(p.m.world, {1280, 720}, paused);
    // Must hold before the comparison below, which reads as many items from `paused` as `hud` has.
    ASSERT_GT(paused.size(), hud.size());
    EXPECT_TRUE(std::equal(hud.begin(), hud.end(), paused.begin())) << "the HUD is drawn first, unchanged";
    EXPECT_TRUE(hit_with(paused, PAUSE_RESUME));

    // With the cheat screen open as well, the pause screen wins and the cheat panel is forgotten.
    KalmorTestParts::cheat(p.game).set_open(true);
    // A panel is set on purpose, so that its absence afterwards shows that the drawing cleared it.
    KalmorTestParts::cheat(p.game).set_panel(std::array<std::int32_t, 4>{1, 2, 3, 4});
    std::vector<Overlay> both;
    presentation_role(p.game).overlay(p.m.world, {1280, 720}, both);
    EXPECT_TRUE(hit_with(both, PAUSE_RESUME));
    EXPECT_FALSE(p.game.cheat().panel());
}

}  // namespace
}  // namespace kalmor3d::game
