// The cheat screen played as a player: F9 opens it over the match, its drawn buttons are clicked
// where they lie, tiles are filled while placing, and its panel keeps clicks from the map.
#include <gtest/gtest.h>

#include "engine/ui/bind.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"
#include "spiele/kalmor3d/game/screens/screen_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"

namespace kalmor3d::game {
namespace {

using engine_input::Key;
using engine_input::MouseButton;
using engine_sim::PlayerCommand;
namespace event = engine_input::event;

PlayerCommand verb_for(engine_core::PlayerId player, std::uint16_t verb, std::uint32_t cell) {
    return PlayerCommand{player,
                         engine_sim::Command{engine_sim::Command::GameVerb{
                             verb, engine_sim::CommandTarget{engine_sim::CommandTarget::Cell{cell}}}}};
}

// A 20 x 20 match seen through 64 x 32 tiles on a 1280 x 720 screen, as the input tests see it.
struct Cheats {
    Kalmor game;
    HandMatch m{20, 20};
    engine_render::IsoView view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 1280, 720, 10, 10, 1);

    // Both sides need an account entity, because the switches find a side's flags through its
    // Treasury. Neither gets flags here, so unlimited power and instant build start as off.
    Cheats() {
        for (std::uint8_t p = 0; p < 2; ++p)
            (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{p, 0, 0, 0});
    }
    // Plays one input frame as player 0 and returns the commands it produced. Leaving out the
    // UiFrame stands for input that hit no drawn item.
    std::vector<PlayerCommand> run(std::pair<std::int32_t, std::int32_t> pointer,
                                   std::vector<engine_input::InputEvent> events,
                                   engine_render::UiFrame ui = {}) {
        engine_input::InputState input;
        input.pointer = pointer;
        input.events = std::move(events);
        std::vector<PlayerCommand> out;
        game_role(game).commands(m.world, view, input, ui, 0, out);
        return out;
    }
    // Drawing has a side effect the tests rely on: it stores the panel's area in the game's cheat
    // state.
    std::vector<Overlay> draw() {
        std::vector<Overlay> out;
        presentation_role(game).overlay(m.world, {1280, 720}, out);
        return out;
    }
    // A click on the drawn button, as the shell resolves it and hands it to the match input.
    std::vector<PlayerCommand> click(std::uint32_t id) {
        // Drawn afresh, so the button is sought where the current state puts it, and one that is
        // not on screen fails the test instead of passing as a click without effect.
        const auto items = draw();
        const auto hit = hit_with(items, id);
        EXPECT_TRUE(hit) << id;
        if (!hit) return {};
        const std::pair<std::int32_t, std::int32_t> at{hit->x + static_cast<std::int32_t>(hit->width / 2),
                                                       hit->y + static_cast<std::int32_t>(hit->height / 2)};
        // The cheat screen acts on the button number in the UiFrame; the mouse events at the
        // button's centre are what the map would see if the frame were not taken.
        return run(at, {event::MouseDown{MouseButton::Left}, event::MouseUp{MouseButton::Left}},
                   click_on(items, id));
    }
    std::vector<std::string> shown() { return texts_of(draw()); }
    // Compares whole texts, so "Unlimited power" is found only with its trailing colon trimmed.
    bool shows(std::string_view text) {
        const auto s = shown();
        return std::ranges::find(s, text) != s.end();
    }
};

TEST(CheatScreen, ThePanelIsCentredAndScaledWithTheScreen) {
    struct Case {
        std::uint32_t w, h, ui_scale;
        std::array<std::int32_t, 4> panel;
    };
    // Traced for 1920 x 1080: no stored scale, so it is 2; the width is min(1872, 1360) = 1360,
    // the height min(1032, 1200) = 1032, and half of what remains gives (280, 24). A stored 3 at
    // 1280 x 720 leaves just the margins of 24 pixels. At 10 x 10 both sides fall to 1, and (10 -
    // 1) / 2 rounds down to 4.
    for (const Case& c : std::vector<Case>{{1920, 1080, 0, {280, 24, 1360, 1032}},
                                           {1280, 720, 0, {300, 60, 680, 600}},
                                           {1280, 720, 3, {24, 24, 1232, 672}},
                                           {3840, 2160, 0, {900, 180, 2040, 1800}},
                                           {10, 10, 0, {4, 4, 1, 1}}}) {
        Cheats p;
        change_preferences(p.game, [&](Preferences& prefs) { prefs.ui_scale = c.ui_scale; });
        KalmorTestParts::cheat(p.game).set_open(true);
        std::vector<Overlay> out;
        presentation_role(p.game).overlay(p.m.world, {c.w, c.h}, out);
        EXPECT_EQ(p.game.cheat().panel(), c.panel) << c.w << "x" << c.h << " scale " << c.ui_scale;
    }
}

TEST(CheatScreen, F9OpensItAndItsButtonsChangeSpeedKindAndSide) {
    Cheats p;
    EXPECT_TRUE(p.run({640, 360}, {event::KeyDown{Key::f(9)}}).empty());
    ASSERT_TRUE(p.game.cheat().open());
    EXPECT_TRUE(p.shows("CHEATS"));
    EXPECT_TRUE(p.shows("Game speed: 100 %"));
    EXPECT_TRUE(p.shows("base (Gebäude)"));
    EXPECT_TRUE(p.shows("For: me"));
    EXPECT_TRUE(p.shows("Unlimited power"));

    // From 100 the halves are 50, 25 and 12, the last raised to the lower limit of 25.
    for (const std::uint32_t expected : {50u, 25u, 25u}) {
        EXPECT_TRUE(p.click(300).empty());
        EXPECT_EQ(p.game.preferences().game_speed, expected);
    }
    for (const std::uint32_t expected : {50u, 100u, 200u, 400u, 400u}) {
        p.click(301);
        EXPECT_EQ(p.game.preferences().game_speed, expected);
    }
    EXPECT_TRUE(p.shows("Game speed: 400 %"));

    // Stepping back from kind 0 wraps to the last of the 22 kinds; the next step forward wraps to
    // 0 again.
    p.click(304);
    EXPECT_EQ(p.game.cheat().kind(), 21u);
    EXPECT_TRUE(p.shows("artillery (Einheit)"));
    p.click(305);
    EXPECT_EQ(p.game.cheat().kind(), 0u);

    // The side switch; the credit buttons act only through the plug-in, not here.
    p.click(306);
    EXPECT_TRUE(p.game.cheat().for_enemy());
    EXPECT_TRUE(p.shows("For: enemy"));
    EXPECT_TRUE(p.click(302).empty());
    std::vector<engine_app::HudAction> actions;
    presentation_role(p.game).overlay_actions(p.m.world, actions);
    // The action for button 302 carries the amount 1000 and ends in 1 while the enemy is chosen.
    EXPECT_EQ(actions.front(), (engine_app::HudAction{302, "cheat.credits", "1000 1"}));

    // Every drawn button reports one of the panel's numbers.
    for (const auto& h : hits_of(p.draw())) EXPECT_TRUE(h.id >= 300 && h.id <= 312) << h.id;

    p.click(312);
    EXPECT_FALSE(p.game.cheat().open());
    EXPECT_FALSE(p.game.cheat().panel());
    EXPECT_EQ(p.game.cheat().kind(), 0u);
    EXPECT_TRUE(p.game.cheat().for_enemy()) << "kept while closed";
}

TEST(CheatScreen, TheSwitchesShowTheTargetSidesFlags) {
    Cheats p;
    parts::CheatFlags flags;
    flags.unlimited_power = true;
    // The flags go to player 1's account alone, so a mix-up of the sides would show in the
    // switches.
    for (const auto& [id, treasury] : p.m.world.ecs.collect1<parts::Treasury>())
        if (treasury.player == 1) (void)p.m.world.ecs.insert(id, flags);
    KalmorTestParts::cheat(p.game).set_open(true);
    const auto switches = [&] {
        std::vector<bool> on;
        for (const CheatRow& row : cheat_rows(KalmorTestParts::cheat_screen(p.game), p.m.world))
            if (row.switch_state) on.push_back(*row.switch_state);
        return on;
    };
    // Player 0 has an account without flags, which has to read as off. The order is side,
    // unlimited power, instant build.
    EXPECT_EQ(switches(), (std::vector<bool>{false, false, false}));
    KalmorTestParts::cheat(p.game).set_for_enemy(true);
    // Choosing the enemy turns on the side switch itself and brings up player 1's unlimited power.
    EXPECT_EQ(switches(), (std::vector<bool>{true, true, false}));

    const auto data = draw_cheat_data(cheat_rows(KalmorTestParts::cheat_screen(p.game), p.m.world));
    ASSERT_EQ(data.size(), 8u);
    // Comparing the whole row also proves which keys are absent: a switch row has no "la" or "lb",
    // and the last row, whose label is empty, has no "label".
    EXPECT_EQ(data[4], engine_ui::row({{"art", "switch_row"}, {"label", "For: enemy"}}));
    EXPECT_EQ(data[7], engine_ui::row({{"art", "wide_button"}, {"la", "Place"}, {"lb", "Close"}}));
    EXPECT_EQ(data[1],
              engine_ui::row(
                  {{"art", "button_pair"}, {"label", "+10000 credits"}, {"la", "+1000"}, {"lb", "+10000"}}));

    ASSERT_TRUE(p.game.set_language("de"));
    EXPECT_EQ(cheat_rows(KalmorTestParts::cheat_screen(p.game), p.m.world)[5].label, "Unbegrenzte Energie");
}

TEST(CheatScreen, PlacingFillsClickedTilesForTheTargetUntilARightClick) {
    Cheats p;
    KalmorTestParts::cheat(p.game).set_open(true);
    KalmorTestParts::cheat(p.game).set_for_enemy(true);
    p.click(307);
    ASSERT_TRUE(p.game.cheat().placing());
    // While placing only the banner is drawn, and the plug-in buttons are withdrawn.
    const auto banner = p.draw();
    // Holds because of the drawing just above; the click on 307 alone leaves the old area stored.
    EXPECT_FALSE(p.game.cheat().panel());
    EXPECT_FALSE(hit_with(banner, 312));
    EXPECT_TRUE(p.shows("Placing: base (Gebäude) for enemy. Left-click places, right-click ends."));
    std::vector<engine_app::HudAction> actions;
    presentation_role(p.game).overlay_actions(p.m.world, actions);
    EXPECT_TRUE(actions.empty());

    const auto tile_px = p.view.point_on_image(6, 7);
    const std::vector<engine_input::InputEvent> left{event::MouseDown{MouseButton::Left}};
    // Kind 0 is a building: verb 34 with the plain cell 6 + 7 * 20 = 146, sent for player 1
    // although player 0 clicks.
    EXPECT_EQ(p.run(tile_px, left), (std::vector{verb_for(1, 34, 6 + 7 * 20)}));
    // Index 21 lies past the 9 building kinds, so it means unit 12. Units use verb 33 and carry
    // their kind from bit 24 upwards: 12 * 2^24 + 146 = 201326738.
    KalmorTestParts::cheat(p.game).set_kind(9 + 12);  // artillery
    EXPECT_EQ(p.run(tile_px, left), (std::vector{verb_for(1, 33, (12u << 24) + 6 + 7 * 20)}));
    EXPECT_TRUE(p.game.cheat().placing()) << "several tiles in a row";

    // A left click on an item of the UI places nothing.
    engine_render::UiFrame on_ui;
    on_ui.captured = true;
    EXPECT_TRUE(p.run(tile_px, left, on_ui).empty());
    EXPECT_TRUE(p.game.cheat().placing());

    // In the 3D view a click into the sky finds no tile and places nothing.
    engine_render::ScenePick pick;
    pick.viewport_width = 1280, pick.viewport_height = 720, pick.map_width = 20, pick.map_height = 20;
    // A flat view, so that one picture holds both sky and ground. The assertions below confirm it;
    // otherwise an empty result could have another cause.
    pick.camera.pitch = 0.2f;
    pick.camera.distance = 12.0f;
    ASSERT_FALSE(pick.ground_point(640, 0).has_value());
    const auto ground = pick.tile_at(640, 600);
    ASSERT_TRUE(ground.has_value());
    const auto run3d = [&](std::pair<std::int32_t, std::int32_t> at) {
        engine_input::InputState input;
        input.pointer = at;
        input.events = left;
        std::vector<PlayerCommand> out;
        game_role(p.game).commands_3d(p.m.world, pick, input, {}, 0, out);
        return out;
    };
    EXPECT_TRUE(run3d({640, 0}).empty());
    EXPECT_EQ(run3d({640, 600}),
              (std::vector{verb_for(1, 33, (12u << 24) + ground->column + ground->row * 20)}));

    // The right click ends placing but leaves the cheat screen open, so the panel returns at the
    // next drawing.
    EXPECT_TRUE(p.run(tile_px, {event::MouseDown{MouseButton::Right}}).empty());
    EXPECT_FALSE(p.game.cheat().placing());
    EXPECT_TRUE(p.game.cheat().open());
}

TEST(CheatScreen, ThePanelSwallowsInputOverItAndThePauseMenuTakesF9) {
    Cheats p;
    KalmorTestParts::cheat(p.game).set_open(true);
    // Without a drawing no area is recorded, and the clicks below would pass to the map.
    p.draw();
    ASSERT_TRUE(p.game.cheat().panel());
    const std::vector<engine_input::InputEvent> build{event::KeyDown{Key::letter('d')}};
    const auto [x, y, w, h] = *p.game.cheat().panel();
    (void)w;
    (void)h;
    const auto unit = p.m.unit(0, parts::UnitKind::Tank, 3, 15);
    // Ten pixels inside the corner and with no button in the UiFrame, so the panel's area alone
    // has to take the click.
    EXPECT_TRUE(p.run({x + 10, y + 10}, {event::MouseDown{MouseButton::Left}}).empty());
    EXPECT_TRUE(p.game.local_player().selection().empty()) << "a click on the panel selects nothing";
    const auto unit_px = p.view.point_on_image(3, 15);
    // Makes sure the tank's pixel lies left of the panel; under it, the selection expected next
    // could not happen.
    ASSERT_LT(unit_px.first, x);
    p.run(unit_px, {event::MouseDown{MouseButton::Left}, event::MouseUp{MouseButton::Left}});
    EXPECT_EQ(p.game.local_player().selection(), std::vector{unit})
        << "beside the panel the map takes the click";

    // The pause menu takes precedence in input and in drawing, while the cheat state stays open
    // underneath.
    KalmorTestParts::screen_state(p.game).pause();
    EXPECT_TRUE(p.run({0, 0}, {event::KeyDown{Key::f(9)}}).empty());
    EXPECT_TRUE(p.game.cheat().open()) << "F9 does nothing while paused";
    EXPECT_TRUE(hit_with(p.draw(), 110)) << "the pause screen is drawn, not the cheat screen";
}

TEST(CheatScreen, ButtonsTheRowsDoNotBindReportTheirIdPastAMillion) {
    engine_ui::Node doc = engine_ui::Node::container(
        {engine_ui::Node::button("cheat_a__0", "bound"), engine_ui::Node::button("decoration", "x")});
    engine_ui::UiState state;
    std::vector<Overlay> out;
    emit_bound_screen(doc, state, {0, 0, 400, 300}, {{"cheat_a__0", 300}}, std::nullopt, false, 1000000, out);
    const auto hits = hits_of(out);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id, 300u);
    // The unbound button reports the number UiState gives its name plus 1000000, which keeps it
    // apart from bound numbers such as 300.
    EXPECT_EQ(hits[1].id, 1000000u + *state.u32_for("decoration"));
}

}  // namespace
}  // namespace kalmor3d::game
