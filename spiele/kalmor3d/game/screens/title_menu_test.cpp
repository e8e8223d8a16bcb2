// The title screen played with the pointer: the difficulty chosen, the options opened and closed,
// and the match started and built with the chosen difficulty.
#include <gtest/gtest.h>

#include "spiele/common/computer.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/screens/screen_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/title_menu.hpp"

namespace kalmor3d::game {
namespace {

TEST(TitleBackdrop, FourRectanglesInsetByTwelfthsAndNeverNegative) {
    const auto rects = [](std::int32_t w, std::int32_t h) {
        std::vector<Overlay> out;
        draw_backdrop(w, h, out);
        std::vector<std::array<std::int64_t, 4>> r;
        for (const Overlay& item : out) {
            // std::get throws on any other overlay kind, so this also proves that the backdrop
            // consists of rectangles alone.
            const auto& rect = std::get<ov::Rect>(item);
            r.push_back({rect.x, rect.y, rect.width, rect.height});
        }
        return r;
    };
    using R = std::vector<std::array<std::int64_t, 4>>;
    EXPECT_EQ(rects(1200, 600),
              (R{{0, 0, 1200, 600}, {100, 50, 1000, 500}, {200, 100, 800, 400}, {300, 150, 600, 300}}));
    // Integer division drops the remainder: at height 10 the insets are 0, 10/12 = 0, 20/12 = 1
    // and 30/12 = 2, which leaves heights 10, 10, 8 and 6.
    EXPECT_EQ(rects(0, 10), (R{{0, 0, 0, 10}, {0, 0, 0, 10}, {0, 1, 0, 8}, {0, 2, 0, 6}}));
    // With negative sizes the positions follow the sign while the extents stop at 0: for k = 1 x
    // is -24/12 = -2, and the width -24 + 4 = -20 becomes 0.
    EXPECT_EQ(rects(-24, -12), (R{{0, 0, 0, 0}, {-2, -1, 0, 0}, {-4, -2, 0, 0}, {-6, -3, 0, 0}}));

    std::vector<Overlay> out;
    draw_backdrop(100, 100, out);
    const HudColors& c = hud_colors();
    EXPECT_EQ(std::get<ov::Rect>(out[0]).color, c.vign_edge);
    EXPECT_EQ(std::get<ov::Rect>(out[3]).color, c.vign_center);
}

// Keeps one game across several frames, so a test can draw, click on what was drawn and look at
// the next drawing.
struct Title {
    Kalmor game;

    std::vector<Overlay> draw() {
        std::vector<Overlay> out;
        menu_role(game).menu({1280, 720}, out);
        return out;
    }
    // Plays one input frame and passes on menu_start's result, which is true only when the match
    // is to start.
    bool run(const engine_render::UiFrame& ui, std::vector<engine_input::InputEvent> events = {}) {
        engine_input::InputState input;
        input.events = std::move(events);
        return menu_role(game).menu_start(input, ui);
    }
    // Draws afresh and compares whole texts, so "EASY" does not match "[EASY]"; the checks for
    // bracketed and plain labels depend on that.
    bool shows(std::string_view text) {
        const auto shown = texts_of(draw());
        return std::ranges::find(shown, text) != shown.end();
    }
};

// Clicks go through the drawn list instead of setting the level directly, which ties the bound
// numbers, the switch and the brackets together.
TEST(TitleMenu, TheDifficultyIsChosenByClickAndShownInBrackets) {
    Title t;
    EXPECT_EQ(t.game.screen_state().difficulty(), 1);
    EXPECT_TRUE(t.shows("[MEDIUM]"));
    EXPECT_TRUE(t.shows("EASY"));

    EXPECT_FALSE(t.run(click_on(t.draw(), TITLE_EASY)));
    EXPECT_EQ(t.game.screen_state().difficulty(), 0);
    EXPECT_TRUE(t.shows("[EASY]"));
    EXPECT_TRUE(t.shows("MEDIUM"));
    EXPECT_FALSE(t.shows("[MEDIUM]"));
    // The chosen level must also reach the window preferences, from which the match is later
    // built.
    EXPECT_EQ(game_role(t.game).window_prefs().computer_level, 0);

    EXPECT_FALSE(t.run(click_on(t.draw(), TITLE_HARD)));
    // Choosing the level that is already set keeps it; the button is no toggle.
    EXPECT_FALSE(t.run(click_on(t.draw(), TITLE_HARD)));
    EXPECT_EQ(t.game.screen_state().difficulty(), 2);

    // A number the title does not bind, and Escape, change nothing.
    engine_render::UiFrame other;
    // Falls into the switch's default case, so the level stays at 2 and no start is reported.
    other.clicked_button = 1000003;
    EXPECT_FALSE(
        t.run(other, {engine_input::event::KeyDown{engine_input::Key(engine_input::Key::Kind::Escape)}}));
    EXPECT_EQ(t.game.screen_state().difficulty(), 2);

    // The labels are looked up on every draw, so the change of language shows at once and the
    // brackets go around the German word.
    ASSERT_TRUE(t.game.set_language("de"));
    EXPECT_TRUE(t.shows("[SCHWER]"));
    EXPECT_TRUE(t.shows("Echtzeit-Strategie"));
}

TEST(TitleMenu, TheHoveredButtonIsRecordedAndDrawnHighlighted) {
    Title t;
    const auto plain = t.draw();
    EXPECT_FALSE(t.run(hover_on(plain, TITLE_START)));
    EXPECT_EQ(t.game.screen_state().hovered(), TITLE_START);
    // The highlight adds overlays to the list, so its size alone tells the two drawings apart.
    EXPECT_GT(t.draw().size(), plain.size());
    // A frame with nothing under the pointer clears the stored hover instead of keeping the last
    // button.
    EXPECT_FALSE(t.run({}));
    EXPECT_EQ(t.game.screen_state().hovered(), std::nullopt);
}

TEST(TitleMenu, SettingsOpenTheOptionsWhichTakeTheFramesUntilClosed) {
    Title t;
    // Starts from a value other than 255, so that the reset on opening the options can be seen.
    KalmorTestParts::options(t.game).set_rebind_action(7);
    EXPECT_FALSE(t.run(click_on(t.draw(), TITLE_SETTINGS)));
    EXPECT_TRUE(t.game.screen_state().title_controls_open());
    EXPECT_EQ(t.game.options().rebind_action(), 255);
    // The title's buttons are gone; the backdrop stays.
    const auto over = t.draw();
    EXPECT_FALSE(hit_with(over, TITLE_START));
    // The backdrop alone accounts for four entries.
    EXPECT_GE(over.size(), 4u);

    engine_render::UiFrame start;
    // Sends the title's number although its button is no longer drawn, to show that the open
    // options keep it from starting a match.
    start.clicked_button = TITLE_START;
    start.hovered = 184;
    EXPECT_FALSE(t.run(start)) << "the options screen receives the frame";
    EXPECT_EQ(t.game.screen_state().hovered(), 184u);
    engine_render::UiFrame easy;
    easy.clicked_button = TITLE_EASY;
    EXPECT_FALSE(t.run(easy));
    EXPECT_EQ(t.game.screen_state().difficulty(), 1);

    engine_render::UiFrame back;
    // The number on which the options screen's input handler reports that it is done, whereupon
    // menu_start closes it.
    back.clicked_button = 102;
    EXPECT_FALSE(t.run(back));
    EXPECT_FALSE(t.game.screen_state().title_controls_open());
    EXPECT_TRUE(hit_with(t.draw(), TITLE_START));
}

// Follows the level from the click through the preferences into the built world.
TEST(TitleMenu, StartingBuildsTheMatchWithTheChosenDifficulty) {
    Title t;
    EXPECT_FALSE(t.run(click_on(t.draw(), TITLE_HARD)));
    ASSERT_TRUE(t.run(click_on(t.draw(), TITLE_START)));

    // What the shell does in that frame: the computer players get the difficulty of the prefs.
    const auto level = game_role(t.game).window_prefs().computer_level;
    ASSERT_EQ(level, 2);
    const auto terrain = builtin_map();
    SetupFor setup;
    // One entry in the list stands for one computer player, hence the single Computer component
    // expected below.
    setup.levels = {*level};
    auto world = game_role(t.game).build(setup.of(terrain));
    ASSERT_TRUE(world) << world.error().to_text();
    const auto computers = world->ecs.collect1<common::computer::Computer>();
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(std::get<1>(computers.front()).levels, std::vector<std::uint8_t>{2});
}

}  // namespace
}  // namespace kalmor3d::game
