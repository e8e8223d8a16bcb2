// The controls page as a player uses it: click a binding row, press a key, read the rows again.
#include "spiele/kalmor3d/game/screens/controls_screen.hpp"

#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/options.hpp"

namespace kalmor3d::game {
namespace {

using engine_input::ActionMap;
using engine_input::InputEvent;
using engine_input::Key;
using engine_input::MouseButton;
using engine_input::RawInput;
namespace event = engine_input::event;
using K = Action::Kind;

// Collects the binding texts of page 0. The scroll speed slider is skipped, so an index here is an
// index into controls_actions, one less than the row's place on the page.
std::vector<std::string> shown(const Kalmor& game) {
    std::vector<std::string> out;
    for (const OptRow& row : options_rows(game, 0, game.localization()))
        if (const auto* k = std::get_if<opt::KeyBind>(&row.kind)) out.push_back(k->text);
    return out;
}

std::string row_text(const Kalmor& game, std::size_t index) {
    // at() throws past the end, so a list that is too short fails the test instead of reading
    // outside the vector.
    return shown(game).at(index);
}

// Plays one frame with just a click and input events; the rest of the UiFrame keeps its defaults.
// The result is true when the screen should close.
bool frame(Kalmor& game, std::optional<std::uint32_t> click, std::vector<InputEvent> events) {
    engine_render::UiFrame ui;
    ui.clicked_button = click;
    return controls_screen_input(KalmorTestParts::options_screen(game), events, ui);
}

TEST(ControlsScreen, ListsTheRebindableActionsWithTheirLabels) {
    const Kalmor game;
    const auto actions = controls_actions();
    ASSERT_EQ(actions.size(), 30u);
    EXPECT_EQ(actions[0], (Action{K::BuildRefinery, 0}));
    EXPECT_EQ(actions[19], (Action{K::Repair, 0}));
    const std::uint8_t groups[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(actions[20 + i], (Action{K::ControlGroupRecall, groups[i]}));

    const auto rows = options_rows(game, 0, game.localization());
    // One slider row and 30 binding rows, which is why action 0 sits at rows[1] below.
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[1].label, "Build refinery");
    EXPECT_EQ(rows[1].id, 200u);
    EXPECT_EQ(rows[21].label, "Recall group 1");
    EXPECT_EQ(rows[29].label, "Recall group 9");
    EXPECT_EQ(rows[30].label, "Recall group 0");
    EXPECT_EQ(rows[30].id, 229u);
    // The default bindings as the rows show them: e for the refinery, the digits for their groups.
    EXPECT_EQ(row_text(game, 0), "E");
    // Index 20 is the first recall, after the 20 plain actions; index 29 is group 0.
    EXPECT_EQ(row_text(game, 20), "1");
    EXPECT_EQ(row_text(game, 29), "0");
}

TEST(ControlsScreen, EachInputHasItsShownName) {
    const struct {
        RawInput input;
        std::string en;
        std::string de;
    } cases[] = {
        {Key(Key::Kind::Escape), "Esc", "Esc"},
        {Key(Key::Kind::Space), "Space", "Leer"},
        {Key(Key::Kind::Enter), "Enter", "Eingabe"},
        {Key(Key::Kind::Up), "Up", "Hoch"},
        {Key(Key::Kind::Control), "Ctrl", "Strg"},
        {Key(Key::Kind::Shift), "Shift", "Umschalt"},
        {Key::digit(7), "7", "7"},
        {Key::letter(U'q'), "Q", "Q"},
        {Key::letter(U'\u00e4'), "\u00e4", "\u00e4"},
        {MouseButton::Middle, "Mouse", "Maus"},
        {Key(Key::Kind::Tab), "?", "?"},
        {Key::f(5), "?", "?"},
        {engine_input::GamepadButton::South, "?", "?"},
        {engine_input::AxisInput{}, "?", "?"},
    };
    for (const auto& c : cases) {
        // The map holds this single binding, to sell at index 18, so each other row is unbound;
        // row 0 proves it with the German text at the end of the loop.
        Kalmor game(ActionMap{{{c.input, "sell"}}});
        ASSERT_TRUE(game.set_language("en"));
        EXPECT_EQ(row_text(game, 18), c.en);
        // The same game is read in both languages, which works because the row texts are looked up
        // anew on each call.
        ASSERT_TRUE(game.set_language("de"));
        EXPECT_EQ(row_text(game, 18), c.de);
        EXPECT_EQ(row_text(game, 0), "frei");
    }
}

TEST(ControlsScreen, ARowWaitsThroughModifiersAndBindsTheNextKey) {
    Kalmor game;
    ASSERT_EQ(row_text(game, 1), "B");  // build_barracks

    // Row 200 is the refinery. Shift arrives in the click's frame and is passed over, and the
    // false result means the screen stays open.
    EXPECT_FALSE(frame(game, 200, {event::KeyDown{Key(Key::Kind::Shift)}}));
    EXPECT_EQ(row_text(game, 0), "< press a key >");
    // None of these ends the wait: Control and F2 are not bindable, and the release, the mouse
    // press and the text event are not key presses.
    frame(game, std::nullopt,
          {event::KeyDown{Key(Key::Kind::Control)}, event::KeyDown{Key::f(2)},
           event::KeyUp{Key::letter(U'm')}, event::MouseDown{MouseButton::Left}, event::Text{U'm'}});
    EXPECT_EQ(row_text(game, 0), "< press a key >");

    // Two usable keys in one frame: b is bound and ends the wait, so y is not looked at.
    frame(game, std::nullopt, {event::KeyDown{Key::letter(U'b')}, event::KeyDown{Key::letter(U'y')}});
    EXPECT_EQ(game.options().rebind_action(), 255);
    EXPECT_EQ(row_text(game, 0), "B");
    EXPECT_EQ(row_text(game, 1), "unbound");  // the barracks lost their only key
    const auto map = game.controls_snapshot();
    EXPECT_EQ(map.inputs_for("build_refinery"), std::vector<RawInput>{Key::letter(U'b')});
    // The refinery's former key e is free again, because a rebind replaces the action's inputs.
    EXPECT_FALSE(map.action_for(Key::letter(U'e')));
    EXPECT_FALSE(map.action_for(Key::letter(U'y')));
}

TEST(ControlsScreen, AKeyPressInTheClickFrameBindsAtOnceAndDropsOtherInputs) {
    ActionMap bindings = kalmor_default_controls();
    // Gives sell a mouse button as well, to show that the rebind drops inputs that are not keys
    // too.
    bindings.bind(MouseButton::Middle, "sell");
    Kalmor game(std::move(bindings));
    // 218 is 200 plus index 18, the sell row.
    frame(game, 218, {event::KeyDown{Key(Key::Kind::Escape)}});  // Escape is an ordinary key over the title
    EXPECT_EQ(game.controls_snapshot().inputs_for("sell"), std::vector<RawInput>{Key(Key::Kind::Escape)});
    EXPECT_EQ(row_text(game, 18), "Esc");
    EXPECT_EQ(game.options().rebind_action(), 255);
}

TEST(ControlsScreen, OneActionWaitsAtATimeAndOnlyRowsOnTheListSelect) {
    Kalmor game;
    frame(game, 220, {});  // recall 1
    // The screen has room for one waiting action, so the second click overwrites the first and
    // recall 1 shows its digit again.
    frame(game, 221, {});  // recall 2 replaces it
    auto texts = shown(game);
    EXPECT_EQ(texts[20], "1");
    EXPECT_EQ(texts[21], "< press a key >");
    frame(game, std::nullopt, {event::KeyDown{Key::letter(U'q')}});
    EXPECT_EQ(game.controls_snapshot().inputs_for("control_group_recall_2"),
              std::vector<RawInput>{Key::letter(U'q')});
    // Both actions are of the same kind, so this checks that the group number travels through the
    // wait as well.
    EXPECT_EQ(game.controls_snapshot().inputs_for("control_group_recall_1"),
              std::vector<RawInput>{Key::digit(1)});

    const ActionMap before = game.controls_snapshot();
    // 230 is the first number past the last row, 229. Nothing waits after the q above, so j must
    // change no binding, and the same goes for 1000.
    frame(game, 230, {event::KeyDown{Key::letter(U'j')}});
    frame(game, 1000, {event::KeyDown{Key::letter(U'j')}});
    EXPECT_EQ(game.options().rebind_action(), 255);
    EXPECT_EQ(game.controls_snapshot(), before);
}

TEST(ControlsScreen, WaitingEndsOnTabsBackApplyAndReset) {
    // The first and last tab, back, apply and reset, in that order.
    for (const std::uint32_t click : {120u, 123u, 102u, 184u, 185u}) {
        Kalmor game;
        frame(game, 205, {});
        // Row 205 is index 5, and for the plain actions the index equals the kind's number.
        ASSERT_EQ(game.options().rebind_action(), static_cast<std::uint8_t>(K::BuildTechCenter));
        const ActionMap before = game.controls_snapshot();
        // A key in the frame of such a click is not bound either.
        frame(game, click, {event::KeyDown{Key::letter(U'j')}});
        EXPECT_EQ(game.options().rebind_action(), 255) << click;
        // Holds for reset too: it ends the wait but leaves the key bindings alone. The streamed
        // number tells which click failed.
        EXPECT_EQ(game.controls_snapshot(), before) << click;
    }
}

}  // namespace
}  // namespace kalmor3d::game
