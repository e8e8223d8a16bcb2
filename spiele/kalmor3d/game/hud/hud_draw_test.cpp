/*
 * Compares the exact rectangles, colours, strings and tile numbers that the HUD helpers produce
 * with values worked out by hand. Rectangles are compared in the order they were pushed, so a
 * change of drawing order fails as well as a change of size. The geometry and rally tests need no
 * game; the naming test uses shared_game() and switches its language as it goes.
 */
#include "spiele/kalmor3d/game/hud/hud_draw.hpp"

#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"

namespace kalmor3d::game {
namespace {

using engine_render::overlay::Rect;
// Four different channel values, so channels that changed places would show up in a comparison.
constexpr engine_render::Rgba INK{1, 2, 3, 4};

// std::get throws when an item holds anything but a Rect, so this also checks that the helpers
// push rectangles only.
std::vector<Rect> rects(const Overlays& items) {
    std::vector<Rect> out;
    for (const auto& item : items) out.push_back(std::get<Rect>(item));
    return out;
}

TEST(HudDraw, FramesAreFourBarsNoThickerThanTheFrame) {
    Overlays out;
    // Thickness 3 fits the height of 4, so the bottom bar starts at 4 - 3 = 1 and the right one at
    // 10 - 3 = 7.
    push_frame(out, 0, 0, 10, 4, INK, 3);
    EXPECT_EQ(rects(out), (std::vector<Rect>{
                              {0, 0, 10, 3, INK}, {0, 1, 10, 3, INK}, {0, 0, 3, 4, INK}, {7, 0, 3, 4, INK}}));
    out.clear();
    push_frame(out, 0, 0, 10, 4, INK, 0);
    EXPECT_EQ(
        rects(out),
        (std::vector<Rect>{{0, 0, 10, 0, INK}, {0, 4, 10, 0, INK}, {0, 0, 0, 4, INK}, {10, 0, 0, 4, INK}}));
    out.clear();
    // The first frame has no width and the second is inverted, so neither adds a bar; the four
    // counted below all come from the frame that spans the whole int32 range.
    push_frame(out, 5, 5, 5, 9, INK, 1);
    push_frame(out, 9, 5, 5, 9, INK, 1);
    push_frame(out, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INK, 2);  // no overflow
    EXPECT_EQ(out.size(), 4u);
}

TEST(HudDraw, ArrowsAreDottedWithTwoBarbsAndATip) {
    Overlays out;
    // Length 3 is under the minimum of 4.
    push_arrow(out, 0, 0, 3, 0, INK);
    EXPECT_TRUE(out.empty());
    push_arrow(out, 0, 0, 30, 0, INK);
    const auto dot = [](std::int32_t x, std::int32_t y) { return Rect{x, y, 3, 3, INK}; };
    // The shaft dots stand at 6, 12, 18 and 24, each moved back by one to centre it. The first
    // barb dot is 2.5 pixels out, at about (-2.14, 1.29), which rounds to (-2, 1) and lands on (30
    // - 1 - 2, 0 - 1 + 1) = (27, 0).
    EXPECT_EQ(rects(out), (std::vector<Rect>{dot(5, -1), dot(11, -1), dot(17, -1), dot(23, -1), dot(27, 0),
                                             dot(25, 2), dot(23, 3), dot(20, 4), dot(27, -2), dot(25, -4),
                                             dot(23, -5), dot(20, -6), Rect{28, -2, 5, 5, INK}}));
}

TEST(HudDraw, LifeBarsTurnFromGreenToYellowToRed) {
    const HudColors& c = hud_colors();
    struct Case {
        std::int32_t hp, max;
        std::optional<Rect> fill;
    };
    // The first four cases sit on either side of the colour limits: 500 and 250 permille are still
    // yellow, 510 is green and 240 red. The INT32_MAX case needs 64-bit products, since 100 *
    // 2147483647 does not fit 32 bits.
    const std::vector<Case> cases = {
        {50, 100, Rect{0, 0, 50, 4, c.gelb}},
        {51, 100, Rect{0, 0, 51, 4, c.gruen}},
        {25, 100, Rect{0, 0, 25, 4, c.gelb}},
        {24, 100, Rect{0, 0, 24, 4, c.rot}},
        {-5, 100, std::nullopt},
        {10, 0, std::nullopt},
        {150, 100, Rect{0, 0, 150, 4, c.gruen}},  // above the maximum: wider than the track
        {INT32_MAX, INT32_MAX, Rect{0, 0, 100, 4, c.gruen}},
    };
    for (const Case& k : cases) {
        Overlays out;
        push_life_bar(out, 0, 0, 100, 4, k.hp, k.max);
        std::vector<Rect> want = {Rect{0, 0, 100, 4, c.leben_spur}};
        // Cases without a fill expect the track alone.
        if (k.fill) want.push_back(*k.fill);
        EXPECT_EQ(rects(out), want) << k.hp << "/" << k.max;
    }
}

TEST(HudDraw, ThePowerBarFillsByTheSupplyPercentage) {
    const HudColors& c = hud_colors();
    EXPECT_EQ(energy_fill(100, 224), (std::pair{224u, c.gruen}));
    EXPECT_EQ(energy_fill(250, 224), (std::pair{224u, c.gruen}));
    // 224 * 99 / 100 is 221.76, cut to 221; the 49 percent case is cut from 109.76 to 109 in the
    // same way.
    EXPECT_EQ(energy_fill(99, 224), (std::pair{221u, c.gelb}));
    EXPECT_EQ(energy_fill(75, 224), (std::pair{168u, c.gelb}));
    EXPECT_EQ(energy_fill(50, 224), (std::pair{112u, c.gelb}));
    EXPECT_EQ(energy_fill(49, 224), (std::pair{109u, c.rot}));
    EXPECT_EQ(energy_fill(-20, 224), (std::pair{0u, c.rot}));
}

TEST(HudDraw, KindsAreNamedInTheCurrentLanguageAndTheEndHasItsWord) {
    Kalmor& game = shared_game();
    // Taken once and read after both language switches, so the test relies on the localization
    // object staying in place.
    const auto* texts = &game.localization();
    ASSERT_TRUE(game.set_language("de"));
    EXPECT_EQ(building_label(parts::BuildingKind::PowerPlant, *texts),
              texts->t("kalmor3d.building.powerplant").str());
    EXPECT_EQ(unit_label(parts::UnitKind::Artillery, *texts), texts->t("kalmor3d.unit.artillery").str());
    for (const auto kind : parts::ALL_UNIT_KINDS) EXPECT_FALSE(unit_label(kind, *texts).starts_with("("));
    const auto winner = [&](engine_core::PlayerId p) {
        return texts->t_args("kalmor3d.hud.winner", {{"p", std::to_string(p)}}).str();
    };
    EXPECT_EQ(ending_word(engine_app::outcome::Running{}, winner, "Unentschieden"), std::nullopt);
    // The expected text is German, so this has to run before the switch to English below. The draw
    // word is passed in and comes back unchanged.
    EXPECT_EQ(ending_word(engine_app::outcome::Won{1}, winner, "Unentschieden"), "Sieger: Spieler 1");
    EXPECT_EQ(ending_word(engine_app::outcome::Drawn{}, winner, "Unentschieden"), "Unentschieden");
    ASSERT_TRUE(game.set_language("en"));
    EXPECT_EQ(unit_label(parts::UnitKind::Rifleman, *texts), texts->t("kalmor3d.unit.rifleman").str());
}

TEST(HudDraw, RallyDirectionsPointFourTilesAStepBeyondTheExit) {
    EXPECT_EQ(rally_direction_target(1, 0, 2, 3, 20, 20), 3u * 20 + 6);
    EXPECT_EQ(rally_direction_target(-1, -1, 5, 5, 20, 20), 1u * 20 + 1);
    // These three each miss the map by one axis: column 2 - 4 = -2, then row 16 + 4 = 20 and
    // column 16 + 4 = 20, where 20 is the first value outside.
    EXPECT_EQ(rally_direction_target(-1, 0, 2, 3, 20, 20), std::nullopt);
    EXPECT_EQ(rally_direction_target(0, 1, 2, 16, 20, 20), std::nullopt);
    EXPECT_EQ(rally_direction_target(1, 0, 16, 3, 20, 20), std::nullopt);
}

}  // namespace
}  // namespace kalmor3d::game
