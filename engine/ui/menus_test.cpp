/*
 * Tests the screens on three levels: as returned Node trees, as trees driven through a Ui with
 * simulated keys and clicks, and as dialogs laid out and measured by layout_tree. Reading a
 * settings model from RON is covered as well. The Ui tests call emit before they look up numeric
 * ids or feed update, then compare the complete list of returned events. Focus and control values
 * live on in the Ui between updates, so the steps within such a test build on each other and
 * cannot be reordered.
 */
#include "engine/ui/menus.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "engine/ui/layout.hpp"
#include "engine/ui/ui.hpp"

namespace engine_ui {
namespace {

namespace ev = engine_input::event;
using engine_input::InputEvent;
using engine_input::Key;
using K = UiEvent::Kind;

// Puts a press and a release of each key into one input state, so a single update sees the whole
// sequence in order. Three keys make six events.
engine_input::InputState keys(std::initializer_list<Key::Kind> pressed) {
    engine_input::InputState in;
    for (Key::Kind k : pressed) {
        in.apply(ev::KeyDown{k});
        in.apply(ev::KeyUp{k});
    }
    return in;
}

std::string label_text(const Node& n) {
    // std::get throws std::bad_variant_access when the node is not a label, which fails the test
    // that asked.
    return std::get<widget::Label>(n.widget).text;
}

// Every text of the subtree, for checks that no placeholder is left.
void each_text(const Node& n, const std::function<void(const std::string&)>& f) {
    // Visits the node first and then its children, depth first. Widgets other than labels, buttons
    // and dialogs are passed over without a call, so the text of a save slot, for example, is not
    // reported.
    std::visit(
        [&](const auto& w) {
            using T = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<T, widget::Label> || std::is_same_v<T, widget::Button>) f(w.text);
            if constexpr (std::is_same_v<T, widget::Dialog>) f(w.title);
        },
        n.widget);
    for (const Node& c : n.children) each_text(c, f);
}

TEST(Menus, TitleScreenAndMenus) {
    const Node t = title_screen("Kalmor", {{"new", "Neu"}, {"quit", "Ende"}}, "v1");
    // An ASSERT rather than an EXPECT, because the lines below index the children and must not run
    // with fewer.
    ASSERT_EQ(t.children.size(), 3u);
    EXPECT_EQ(t.children[0].style, "accent");
    EXPECT_TRUE(t.children[2].layout.disabled);
    EXPECT_EQ(t.children[1].layout.sizing.width, Size::fixed(420));
    // Compares whole nodes, so the title screen's buttons must match menu_button in size and
    // layout too, not just in id.
    EXPECT_EQ(t.children[1].children[1], menu_button({"quit", "Ende"}));
    EXPECT_EQ(menu_button({"quit", "Ende"}).id, "quit");

    const Node empty = vertical_menu("Pause", {});
    ASSERT_EQ(empty.children.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<widget::Panel>(empty.widget));
    // pause_menu may add a frame around the menu but must not alter the panel itself.
    EXPECT_EQ(pause_menu("Pause", {}).children.at(0), empty);
}

TEST(Menus, LoadingScreenLimitsTheProgress) {
    // Each row is done, total, expected value, expected maximum: a total of zero, progress beyond
    // the total, and an ordinary case that must pass through unchanged.
    for (const auto& [done, total, value, max] :
         {std::tuple{5u, 0u, 1u, 1u}, {7u, 4u, 4u, 4u}, {2u, 8u, 2u, 8u}}) {
        const Node n = loading_screen(done, total, "Lade");
        EXPECT_EQ(std::get<widget::Progress>(n.children.at(1).widget), (widget::Progress{value, max}));
    }
}

TEST(Menus, IntroAndCredits) {
    // Without any lines the skip hint still has to be there, as the only child.
    const Node none = intro_screen({}, "Weiter");
    ASSERT_EQ(none.children.size(), 1u);
    EXPECT_TRUE(none.children[0].layout.disabled);
    const Node two = intro_screen({"Studio", "zeigt"}, "Weiter");
    ASSERT_EQ(two.children.size(), 3u);
    EXPECT_EQ(label_text(two.children[1]), "zeigt");
    EXPECT_EQ(label_text(two.children[2]), "Weiter");

    const Node c = credits_screen({{"Code", {}}, {"Kunst", {"Anna", "Ben"}}});
    EXPECT_EQ(c.id, "credits_scroll");
    // The first section has no lines, so the children are Code, Kunst, Anna, Ben. Index 1 is
    // therefore already the second heading and index 2 the first plain line, which must have no
    // style.
    ASSERT_EQ(c.children.size(), 4u);
    EXPECT_EQ(c.children[0].style, "accent");
    EXPECT_EQ(label_text(c.children[1]), "Kunst");
    EXPECT_FALSE(c.children[2].style);
}

SettingsMenu three_pages() {
    // Uses each kind of setting once. The last page has a single row, "fire", which makes it easy
    // to recognise, and "lang" starts at index 1 so that a step to the left has somewhere to go.
    return {{{"Video", {{"vsync", "VSync", setting::Toggle{}}, {"fov", "Sicht", setting::Slider{120, 10}}}},
             {"Audio", {{"lang", "Sprache", setting::Options{{"de", "en"}, 1}}}},
             {"Tasten", {{"fire", "Feuer", setting::KeyBind{"Space"}}}}}};
}

TEST(SettingsScreen, PagesRowsAndButtons) {
    const std::array<std::string, 3> labels{"OK", "Zurücksetzen", "Zurück"};
    EXPECT_EQ(page_titles(three_pages()), (std::vector<std::string>{"Video", "Audio", "Tasten"}));
    // Page 9 of three is reduced to index 2.
    const Node past = settings_screen(three_pages(), 9, labels);
    ASSERT_EQ(past.children.size(), 3u);
    EXPECT_EQ(past.children[1].children.at(0).id, "fire");  // the last page
    // Child 0 of a settings row is its label and child 1 the control, here the button showing the
    // key binding.
    EXPECT_EQ(std::get<widget::Button>(past.children[1].children[0].children.at(1).widget).text, "Space");

    // A menu without pages must neither index into the empty list nor drop the tabs or the
    // buttons: all three children stay in their places.
    const Node empty = settings_screen({}, 0, labels);
    EXPECT_EQ(std::get<widget::Tabs>(empty.children[0].widget).tabs, std::vector<std::string>{});
    EXPECT_TRUE(empty.children[1].children.empty());
    EXPECT_EQ(empty.children[2].children.at(2).id, "settings_back");

    // The row and its switch carry the setting's id; only the switch can take the focus.
    Ui ui(settings_screen(three_pages(), 0, labels), Theme::dark());
    std::vector<Overlay> out;
    // emit has to come first, as the loop below reads the focus order from the Ui's lookup.
    ui.emit(out);
    std::vector<std::string> order;
    // The focus order holds numeric ids; state.ids turns them back into the strings given to the
    // nodes.
    for (std::uint32_t k : ui.lookup.focus_order) order.push_back(ui.state.ids[k]);
    EXPECT_EQ(order, (std::vector<std::string>{"settings_tabs", "vsync", "fov", "settings_apply",
                                               "settings_reset", "settings_back"}));
    // Row and control share the id, and the search returns the row, as its style shows.
    EXPECT_EQ(ui.root.find_by_id("vsync")->style, "selection-row");
}

TEST(SettingsScreen, ChangingValuesByKeyboardAndSwitchingPages) {
    const std::array<std::string, 3> labels{"OK", "Reset", "Back"};
    Ui ui(settings_screen(three_pages(), 0, labels), Theme::dark());
    std::vector<Overlay> out;
    ui.emit(out);
    // The first Tab reaches the tabs, the second "vsync", and Space flips the switch, all within
    // one update.
    EXPECT_EQ(ui.update({}, keys({Key::Kind::Tab, Key::Kind::Tab, Key::Kind::Space})),
              (std::vector<UiEvent>{{K::Changed, "vsync"}}));
    EXPECT_TRUE(ui.checked("vsync"));
    // Focus is still on "vsync" from the update before, so one Tab is enough to reach "fov". Each
    // Right adds one step of 10 and raises its own event, which gives two events and a value of
    // 20.
    EXPECT_EQ(ui.update({}, keys({Key::Kind::Tab, Key::Kind::Right, Key::Kind::Right})),
              (std::vector<UiEvent>{{K::Changed, "fov"}, {K::Changed, "fov"}}));
    EXPECT_EQ(ui.slider("fov"), 20u);

    // A click on the second tab; the caller rebuilds the screen with that page.
    engine_render::UiFrame click;
    // Single tabs have ids derived from that of the tab widget, counted from zero, so tab_1 is the
    // second one.
    click.clicked_button = *ui.state.u32_for("settings_tabs__tab_1");
    EXPECT_EQ(ui.update(click, {}), (std::vector<UiEvent>{{K::TabChanged, "settings_tabs"}}));
    // The Ui only records which tab is active; the rows change because the caller builds a new
    // tree for that page. The emit that follows comes before the lookup of "lang", which was not
    // in the old tree.
    ui.set_root(settings_screen(three_pages(), ui.active_tab("settings_tabs"), labels));
    ui.emit(out);
    // Sets the focus directly instead of tabbing there, so this step does not depend on where
    // focus lands after the root is replaced.
    ui.state.focus = ui.state.u32_for("lang");
    // Left moves the selection from index 1 to 0. A picker reports Selected, where the switch and
    // the slider report Changed.
    EXPECT_EQ(ui.update({}, keys({Key::Kind::Left})), (std::vector<UiEvent>{{K::Selected, "lang"}}));
    EXPECT_EQ(ui.selected_index("lang"), 0u);
}

TEST(SettingsScreen, RebindListAndGuide) {
    const Node r = rebind_list("Tasten", {{"b_fire", "Feuer", "Space", false}, {"b_up", "Hoch", "W", true}});
    // The title plus one row for each of the two bindings.
    ASSERT_EQ(r.children.size(), 3u);
    EXPECT_FALSE(r.children[1].children[1].style);
    EXPECT_EQ(r.children[2].children[1].style, "accent");
    EXPECT_EQ(r.children[2].children[1].id, "b_up");
    const Node g = input_guide("Hilfe", {{"Wählen", 3}});
    EXPECT_EQ(std::get<widget::Icon>(g.children.at(1).children.at(1).widget), (widget::Icon{3, 24}));
}

TEST(SettingsModel, ReadsFromRon) {
    // The text mixes both accepted spellings on purpose: the first page names its struct, the
    // second leaves the name out. Trailing commas are part of the test too.
    const auto menu = SettingsMenu::from_ron(R"(SettingsMenu(pages: [
        SettingsPage(title: "Video", settings: [
            (id: "vsync", label: "VSync", kind: Toggle),
            (id: "fov", label: "Sicht", kind: Slider(max: 120, step: 10)),
        ]),
        (title: "Audio", settings: [(id: "lang", label: "Sprache", kind: Options(options: ["de", "en"], selected: 1)),
                                    (id: "fire", label: "Feuer", kind: KeyBind(binding: "Space"))]),
    ]))");
    ASSERT_TRUE(menu) << menu.error().message;
    ASSERT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(menu->pages[0].settings[1].kind, (SettingKind{setting::Slider{120, 10}}));
    EXPECT_EQ(menu->pages[1].settings[0].kind, (SettingKind{setting::Options{{"de", "en"}, 1}}));
    EXPECT_EQ(menu->pages[1].settings[1].kind, (SettingKind{setting::KeyBind{"Space"}}));

    // "Knob" is not a known kind. The message must start with the fixed prefix and mention
    // SettingKind, so that the reader learns which type was wrong.
    const auto bad =
        SettingsMenu::from_ron(R"((pages: [(title: "x", settings: [(id: "a", label: "b", kind: Knob)])]))");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("Einstellungen-RON unlesbar: ")) << bad.error().message;
    EXPECT_NE(bad.error().message.find("SettingKind"), std::string::npos) << bad.error().message;
    // A missing list is an error and is not read as an empty page.
    EXPECT_FALSE(SettingsMenu::from_ron("(pages: [(title: \"x\")])"));  // settings missing
}

std::vector<ChoiceEntry> two_levels() {
    return {{"lvl_1", "Hafen", "leicht"}, {"lvl_2", "Pass", "schwer"}};
}

TEST(ListScreens, FramesIdsAndButtons) {
    const Node l = level_select("Karte", two_levels(), "Los", "Zurück");
    ASSERT_EQ(l.children.size(), 3u);
    EXPECT_EQ(l.children[1].id, "choice_scroll");
    EXPECT_EQ(l.children[1].children.at(1), clickable_row("lvl_2", "Pass", "schwer"));
    EXPECT_EQ(l.children[2].children.at(0).id, "level_confirm");
    // An empty character list keeps its button row, so the back button is still found at index 1
    // of child 2.
    EXPECT_EQ(character_select("Wer", {}, "Ja", "Nein").children[2].children.at(1).id, "select_back");
    const Node none = choice_screen("Leer", {}, "c", "b", "C", "B");
    // The scroll area stays in the tree without rows, which keeps the button row at index 2 for
    // every choice screen.
    EXPECT_TRUE(none.children[1].children.empty());
    EXPECT_EQ(none.children[2].children.size(), 2u);
    const Node mp = multiplayer_screen("Netz", {{"srv", "Server", "2/4"}}, {"Host", "Join", "Back"});
    EXPECT_EQ(mp.children[1].id, "mp_server_scroll");
    EXPECT_EQ(mp.children[2].children.at(1).id, "mp_join");

    // A click on a row raises Clicked with the entry's id.
    Ui ui(l, Theme::dark());
    std::vector<Overlay> out;
    ui.emit(out);
    engine_render::UiFrame click;
    // A click is simulated by naming the numeric id of the node that was hit, so no pointer
    // position is involved.
    click.clicked_button = *ui.state.u32_for("lvl_2");
    EXPECT_EQ(ui.update(click, {}), (std::vector<UiEvent>{{K::Clicked, "lvl_2"}}));
}

TEST(ListScreens, LoadingDisablesEmptySlotsOnly) {
    const std::vector<SaveSlotData> slots{{"s1", "Eins", {"Tag 3"}, true}, {"s2", "Leer", {}, false}};
    // Runs both modes over the same two slots: the filled one must be enabled in both, while the
    // empty one's disabled flag must equal `loading`.
    for (const bool loading : {true, false}) {
        const Node n = save_load_screen("Laden", slots, loading);
        EXPECT_EQ(n.children.size(), 2u);  // no buttons
        EXPECT_FALSE(n.children[1].children[0].layout.disabled);
        EXPECT_EQ(n.children[1].children[1].layout.disabled, loading);
        EXPECT_EQ(n.children[1].id, "save_load_scroll");
    }
}

TEST(Dialogs, FilledInAndAnswered) {
    const Node o = overwrite_dialog("Speichern", {"Überschreiben?", "Ja", "Nein"});
    const Node r = rebind_conflict_dialog("Belegt", {"Schon belegt", "Behalten", "Ersetzen", "Abbrechen"});
    EXPECT_EQ(o.id, "overwrite_dialog");
    EXPECT_EQ(r.id, "rebind_conflict");
    EXPECT_EQ(r.children.at(1).children.at(2).id, "rebind_cancel");
    // An opening brace in any visited text would be a placeholder that was never filled in.
    for (const Node* d : {&o, &r})
        each_text(*d, [](const std::string& t) { EXPECT_EQ(t.find('{'), std::string::npos) << t; });

    // Over a list screen: focus stays in the dialog, Enter answers, Escape dismisses.
    Node screen = save_load_screen("Speichern", {{"s1", "Eins", {"Tag 3"}, true}}, false);
    // The dialog is added as the last child of the screen it covers, so slot s1 is in the same
    // tree and could take the focus if the dialog did not hold it.
    screen.children.push_back(o);
    Ui ui(screen, Theme::dark());
    std::vector<Overlay> out;
    ui.emit(out);
    EXPECT_EQ(ui.update({}, keys({Key::Kind::Down, Key::Kind::Enter})),
              (std::vector<UiEvent>{{K::Clicked, "confirm_overwrite"}}));
    // The dialog is still open because the test has not replaced the root after the click. The
    // event carries the id of the dialog, not that of a button.
    EXPECT_EQ(ui.update({}, keys({Key::Kind::Escape})),
              (std::vector<UiEvent>{{K::Dismissed, "overwrite_dialog"}}));
}

// Every node of a dialog laid out at the root lies inside the dialog's box, and the box inside the
// viewport.
void expect_inside(const Laid& laid, const Rect& box, const std::string& where) {
    const Rect& r = laid.rect;
    EXPECT_GE(r.x, box.x) << where;
    EXPECT_GE(r.y, box.y) << where;
    // The sums are made in 64 bits so that a position plus a size cannot overflow and pass the
    // check by wrapping around.
    EXPECT_LE(std::int64_t{r.x} + r.w, std::int64_t{box.x} + box.w) << where;
    EXPECT_LE(std::int64_t{r.y} + r.h, std::int64_t{box.y} + box.h) << where;
    // Passes on the same outer box instead of the child's parent, so every descendant is measured
    // against one limit.
    for (const Laid& c : laid.children) expect_inside(c, box, where);
}

TEST(Dialogs, BoxesAreAsWideAsTheirMessagesUpToTheViewport) {
    struct Case {
        const char* name;
        Node dialog;
        std::uint32_t viewport_w;
    };
    // The first two messages are ordinary ones; the third, 80 letters in a viewport of 480, is
    // there to reach the upper limit of the width.
    const Case cases[] = {
        {"overwrite", overwrite_dialog("Überschreiben", {"Spielstand 2 ersetzen?", "Ja", "Nein"}), 480},
        {"rebind",
         rebind_conflict_dialog("Belegt",
                                {"Die Taste W lenkt schon die Kamera", "Behalten", "Ersetzen", "Abbrechen"}),
         640},
        {"message wider than the screen",
         overwrite_dialog("Überschreiben", {std::string(80, 'x'), "Ja", "Nein"}), 480},
    };
    const Theme theme = Theme::dark();
    for (const Case& c : cases) {
        const Rect viewport{0, 0, c.viewport_w, 360};
        // The dialog is wrapped in a container so that it is laid out as a child of the root,
        // where its box can differ from the viewport.
        const Laid root = layout_tree(Node::container({c.dialog}), viewport, theme);
        const Laid& box = root.children.at(0);
        expect_inside(box, viewport, c.name);
        const std::string& message = label_text(c.dialog.children.at(0));
        // The expected width is the text plus the padding on both sides, where each side counts
        // the dialog's own padding and the theme's.
        const std::uint32_t wanted =
            text_width(message, theme, theme.text_scale) + 2 * (c.dialog.layout.padding + theme.padding);
        EXPECT_EQ(box.rect.w, std::min(wanted, c.viewport_w)) << c.name;
        // The message's own rectangle holds its text unless the screen is too narrow for it.
        if (wanted <= c.viewport_w) {
            EXPECT_GE(box.children.at(0).rect.w, text_width(message, theme, theme.text_scale)) << c.name;
            // Tighter than the check above: here everything must fit the dialog's box, not just
            // the viewport. It is skipped when the message is too wide for the screen.
            for (const Laid& kid : box.children) expect_inside(kid, box.rect, c.name);
        }
    }
}

TEST(Menus, ChosenByKeyboardAndGamepad) {
    Ui ui(pause_menu("Pause", {{"resume", "Weiter"}, {"options", "Optionen"}, {"quit", "Ende"}}),
          Theme::dark());
    std::vector<Overlay> out;
    ui.emit(out);
    // With nothing focused, the first Up goes to the last button, "quit", and the second to
    // "options".
    EXPECT_EQ(ui.update({}, keys({Key::Kind::Up, Key::Kind::Up, Key::Kind::Enter})),
              (std::vector<UiEvent>{{K::Clicked, "options"}}));
    // The pad continues from the focus the keyboard left on "options": down leads to "quit", and
    // South activates it. Presses alone are enough, no release is sent.
    engine_input::InputState pad;
    pad.apply(ev::GamepadButton{engine_input::GamepadButton::DPadDown, true});
    pad.apply(ev::GamepadButton{engine_input::GamepadButton::South, true});
    EXPECT_EQ(ui.update({}, pad), (std::vector<UiEvent>{{K::Clicked, "quit"}}));
}

}  // namespace
}  // namespace engine_ui
