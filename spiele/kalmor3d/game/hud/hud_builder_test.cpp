// The whole HUD over fixed match states: the panel geometry by screen size, map markers, the
// power bar, the status column and the end-of-match banner.
#include <gtest/gtest.h>

#include <sstream>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/hud/hud_draw.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {
namespace {

namespace item = engine_render::overlay;
using parts::BuildingKind;
using parts::UnitKind;
using Items = std::vector<engine_render::Overlay>;

// Takes the first text item, in drawing order, whose whole string equals `text`, so a test must
// pass the finished localized line and not a part of it. The result is empty when nothing matches;
// tests that read a field straight through `->` rely on the line being drawn.
std::optional<item::Text> text_of(const Items& items, const std::string& text) {
    for (const auto& t : all<item::Text>(items))
        if (t.text == text) return t;
    return std::nullopt;
}

// Compares the colour with its alpha: the built-in `auswahl` and `auswahl_fuellung` share their
// RGB and differ in alpha alone, 255 against 90, so a drag box's fill does not count as a
// selection dot.
std::size_t count_color(const Items& items, engine_render::Rgba color) {
    return static_cast<std::size_t>(
        std::ranges::count_if(all<item::Rect>(items), [&](const item::Rect& r) { return r.color == color; }));
}

// Pairs a game, which supplies the player, preferences and texts, with a hand-made match that is
// passed in at each draw. `treasury` is spawned in the world of `m`, so it has to stay declared
// after `m`.
struct Hud {
    Kalmor game;
    HandMatch m;
    EntityId treasury = m.world.ecs.spawn();
    Hud() {
        (void)m.world.ecs.insert(treasury, parts::Treasury{0, 2500, 0, 0});
        // Puts tile (10, 10) at the centre of a 1280x720 screen, (640, 360). One tile step moves
        // 32 pixels sideways and 16 down, so tile (19, 19) lands at x = 640 and y = 360 + 18 * 16
        // = 648.
        KalmorTestParts::local_player(game).remember_view(
            engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 1280, 720, 10, 10, 1));
    }
    std::string t(std::string_view key) { return game.localization().t(key).str(); }
    std::string t(std::string_view key, std::string_view name, std::string_view value) {
        return game.localization().t_args(key, {{name, value}}).str();
    }
    // Draws through the game's presentation role, so the list also holds what lies over the HUD,
    // such as the pause screen. Another size here changes the screen but not the view remembered
    // in the constructor.
    Items draw(std::uint32_t w = 1280, std::uint32_t h = 720) {
        Items out;
        presentation_role(game).overlay(m.world, engine_render::Screen{w, h}, out);
        return out;
    }
    // The ground, the sight and both sight grids must agree on 20 by 20 tiles, hence 400 entries
    // in each vector. The sight is started at that size before its contents are set.
    void with_map() {
        KalmorTestParts::map(game).set_ground(GroundMap{std::vector<std::uint8_t>(400, 0), 20, 20});
        KalmorTestParts::sight(game).start(20, 20);
        KalmorTestParts::sight(game).assume(std::vector<std::uint8_t>(400, 1),
                                            std::vector<std::uint8_t>(400, 1));
    }
};

TEST(HudOverlay, ThePanelFollowsTheHudScale) {
    struct Case {
        std::uint32_t w, h, ui_scale;
        std::int32_t panel_x;
        std::uint32_t width;
    };
    // The panel is 280 pixels wide per scale step and ends at the right edge: 1920 - 280 = 1640 at
    // scale 1, 3840 - 560 = 3280 at scale 2. A stored scale of 3 still gives 280 on 1920x1080,
    // because the height limits it, and a tall narrow screen of 1280x2400 stays at scale 1.
    for (const Case& c : {Case{1920, 1080, 0, 1640, 280}, Case{1920, 1080, 3, 1640, 280},
                          Case{3840, 2160, 0, 3840 - 560, 560}, Case{1280, 2400, 0, 1000, 280}}) {
        Hud h;
        change_preferences(h.game, [&](Preferences& prefs) { prefs.ui_scale = c.ui_scale; });
        const auto items = h.draw(c.w, c.h);
        const auto rects = all<item::Rect>(items);
        const auto panel = std::ranges::find(rects, hud_colors().panel_dark, &item::Rect::color);
        ASSERT_NE(panel, rects.end());
        EXPECT_EQ(*panel, (item::Rect{c.panel_x, 0, c.width, c.h, hud_colors().panel_dark}))
            << c.w << "x" << c.h;
    }
}

TEST(HudOverlay, WithoutAMapTheStatusLinesSitAtTheTop) {
    Hud h;
    const auto items = h.draw();
    EXPECT_TRUE(all<item::Image>(items).empty());
    const auto credits = text_of(items, h.t("kalmor3d.hud.credits", "credits", "2500"));
    ASSERT_TRUE(credits);
    // The panel starts at 1280 - 280 = 1000, and its content is inset by 12 pixels on both axes.
    EXPECT_EQ(credits->x, 1000 + 12);
    EXPECT_EQ(credits->y, 12);
    // The footer help lines stand above the bottom edge.
    EXPECT_EQ(text_of(items, h.t("kalmor3d.hud.help_groups"))->y, 720 - 70 + 50);
}

TEST(HudOverlay, TheMinimapCarriesTheViewFrameAndMovesTheStatusDown) {
    Hud h;
    h.with_map();
    const auto items = h.draw();
    const auto images = all<item::Image>(items);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].x, 1012);
    // The image carries one source pixel per map tile, 20 * 20 = 400, whatever size it is drawn
    // at.
    EXPECT_EQ(images[0].source_width, 20u);
    EXPECT_EQ(images[0].pixels.size(), 400u);
    // The view frame is painted into the minimap's own pixels and is not a separate item, so it
    // has to be looked for there.
    EXPECT_GT(std::ranges::count(images[0].pixels, hud_colors().viewport_rahmen), 0);
    // With a minimap the status column starts 252 pixels lower and keeps its inset of 12: y is 264
    // instead of 12.
    EXPECT_EQ(text_of(items, h.t("kalmor3d.hud.credits", "credits", "2500"))->y, 252 + 12);
}

TEST(HudOverlay, ThePowerBarFillsByTheSupply) {
    const HudColors& c = hud_colors();
    // No power plant with a base drawing power: no fill, the track only.
    Hud h;
    h.with_map();
    (void)h.m.building(0, BuildingKind::Barracks, 4, 4);
    const auto items = h.draw();
    // The bar stands 234 pixels right of the minimap's left edge at 1012, so x = 1246. No other
    // rectangle in this frame starts there, which lets the loop below pick out the bar by x alone.
    const std::int32_t bx = 1012 + 234;
    std::vector<item::Rect> bar;
    for (const auto& r : all<item::Rect>(items))
        if (r.x == bx) bar.push_back(r);
    ASSERT_FALSE(bar.empty());
    // The track is drawn first over the full height of 224. A fill would be a second rectangle at
    // the same x, so a size of 1 shows that no supply means no fill at all, not one of height
    // zero.
    EXPECT_EQ(bar[0], (item::Rect{bx, 12, 16, 224, c.leben_spur}));
    EXPECT_EQ(bar.size(), 1u);
    // The low-power warning blinks: shown on tick 0, hidden on tick 15.
    ASSERT_TRUE(text_of(items, h.t("kalmor3d.hud.low_energy", "prozent", "0")));
    // The blink follows the world's tick and not the clock, so setting the tick is enough to reach
    // either phase.
    h.m.world.tick = 15;
    EXPECT_FALSE(text_of(h.draw(), h.t("kalmor3d.hud.low_energy", "prozent", "0")));
    h.m.world.tick = 0;
    // Back on tick 0 the warning would show again, so its absence now comes from the flipped
    // preference and not from the blink.
    change_preferences(h.game, [&](Preferences& prefs) { prefs.show_energy = !prefs.show_energy; });
    EXPECT_FALSE(text_of(h.draw(), h.t("kalmor3d.hud.low_energy", "prozent", "0")));
}

TEST(HudOverlay, MarkersOverTheMap) {
    const HudColors& c = hud_colors();
    Hud h;
    const auto tank = h.m.unit(0, UnitKind::Tank, 10, 10);
    KalmorTestParts::local_player(h.game).select_units({tank});
    KalmorTestParts::local_player(h.game).assign_group(7);
    KalmorTestParts::local_player(h.game).assign_group(2);
    auto items = h.draw();
    // One selected unit is circled by 48 separate dots, each a small rectangle.
    EXPECT_EQ(count_color(items, c.auswahl), 48u);
    // The tank was assigned to group 7 and then to group 2, yet a single number stands at it.
    EXPECT_TRUE(text_of(items, "2"));
    EXPECT_FALSE(text_of(items, "7"));
    change_preferences(h.game, [&](Preferences& prefs) { prefs.show_groups = !prefs.show_groups; });
    EXPECT_FALSE(text_of(h.draw(), "2"));

    // A drag drawn backwards is the same box; a click without movement still draws one pixel.
    KalmorTestParts::local_player(h.game).select_units({});
    KalmorTestParts::local_player(h.game).start_drag({500, 300});
    KalmorTestParts::local_player(h.game).point_at({400, 200});
    items = h.draw();
    // The selection was cleared above, so no dots precede the fill and it is the first rectangle.
    // The corners (500, 300) and (400, 200) are sorted into origin (400, 200) and size 100 by 100.
    EXPECT_EQ(all<item::Rect>(items).front(), (item::Rect{400, 200, 100, 100, c.auswahl_fuellung}));
    KalmorTestParts::local_player(h.game).point_at({1200, 200});  // right of the panel edge: cut there
    // From 500 to 1200 the box would be 700 wide; cut at the panel's left edge, 1000, it keeps
    // 500.
    EXPECT_EQ(all<item::Rect>(h.draw()).front(), (item::Rect{500, 200, 500, 100, c.auswahl_fuellung}));
    KalmorTestParts::local_player(h.game).point_at({500, 300});
    EXPECT_EQ(all<item::Rect>(h.draw()).front(), (item::Rect{500, 300, 1, 1, c.auswahl_fuellung}));
}

TEST(HudOverlay, InTheSceneViewEllipsesCircleTheProjectedUnit) {
    const HudColors& c = hud_colors();
    Hud h;
    // The fixture's constructor remembered a 2D view, so the whole player is replaced to drop it
    // before the camera is set.
    KalmorTestParts::local_player(h.game) = LocalPlayer{};  // no 2D view: the 3D camera alone
    engine_render::ScenePick pick;
    pick.viewport_width = 1280, pick.viewport_height = 720, pick.map_width = 20, pick.map_height = 20;
    pick.camera.pitch = 0.6f;
    pick.camera.distance = 14.0f;
    KalmorTestParts::local_player(h.game).remember_camera(pick);
    const auto centre = h.m.unit(0, UnitKind::Tank, 9.5f, 9.5f);
    KalmorTestParts::local_player(h.game).select_units({centre});
    const auto at = pick.project_tile(9.5f, 9.5f);
    ASSERT_TRUE(at);
    std::vector<item::Rect> dots;
    for (const auto& r : all<item::Rect>(h.draw()))
        if (r.color == c.auswahl) dots.push_back(r);
    // The count guards the fixed indices below: with 48 dots to a full turn, index 12 is a quarter
    // turn.
    ASSERT_EQ(dots.size(), 48u);
    // The first dot lies on the x axis at the radius, the 13th straight below the centre.
    const SceneGround flat{pick, std::nullopt, 20, 20};
    // The radius is 0.6 tiles at the unit's place, measured in screen pixels and cut to a whole
    // number.
    const auto span = static_cast<std::int32_t>(scene_pixel_span(flat, 9.5f, 9.5f, 0.6f));
    // The ellipse is half as high as it is wide, with minimum radii of 3 across and 2 down so a
    // distant unit stays visibly circled. A span of 20 gives 20 and 10; a span of 2 gives 3 and 2.
    // The - 1 shifts each dot from its centre to its top left corner.
    EXPECT_EQ(dots[0].x, at->x - 1 + std::max(span, 3));
    EXPECT_EQ(dots[0].y, at->y - 1);
    EXPECT_EQ(dots[12].x, at->x - 1);
    EXPECT_EQ(dots[12].y, at->y - 1 + std::max(span / 2, 2));
    // A unit that projects behind the side panel gets no ellipse.
    h.m.move(centre, 19.0f, 0.0f);
    // Checks the test's own premise: the unit must project successfully and land at x = 1000 or
    // beyond, or else the missing ellipse would prove nothing about the panel.
    const auto far = pick.project_tile(19.0f, 0.0f);
    ASSERT_TRUE(far && far->x >= 1000);
    EXPECT_EQ(count_color(h.draw(), c.auswahl), 0u);
}

TEST(HudOverlay, AFootprintOffTheMapShowsOneBlockedSquare) {
    const HudColors& c = hud_colors();
    Hud h;
    (void)h.m.building(0, BuildingKind::Base, 10, 10);
    KalmorTestParts::local_player(h.game).wait_to_place(static_cast<std::uint8_t>(BuildingKind::PowerPlant));
    KalmorTestParts::local_player(h.game).point_at(
        {640, 2000});  // nearest to the bottom corner tile (19, 19)
    auto items = h.draw();
    // The player's own base gives the building range that is marked on the map, even while the
    // pointed spot itself is blocked.
    EXPECT_GT(count_color(items, c.bau_reichweite), 0u);
    EXPECT_EQ(count_color(items, c.bau_ok), 0u);
    std::vector<item::Rect> blocked;
    for (const auto& r : all<item::Rect>(items))
        if (r.color == c.bau_sperre) blocked.push_back(r);
    // The mark is a 7 pixel square centred on the tile's projected point (640, 648), hence the - 3
    // on both axes. Comparing the whole vector also proves that there is just one.
    EXPECT_EQ(blocked, (std::vector<item::Rect>{{640 - 3, 648 - 3, 7, 7, c.bau_sperre}}));
    const auto hint = text_of(items, h.t("kalmor3d.hud.place_hint", "building",
                                         building_label(BuildingKind::PowerPlant, h.game.localization())));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->y, 720 - 70);
}

TEST(HudOverlay, TheBannerNamesTheEnding) {
    Hud h;
    // The match holds just a treasury, and that does not keep a player in the game, so it counts
    // as ended at once. The banner spans all 1280 pixels, the side panel included.
    EXPECT_EQ(all<item::Bar>(h.draw()), (std::vector<item::Bar>{{0, 350, 1280, 32}}));
    EXPECT_EQ(text_of(h.draw(), h.t("kalmor3d.hud.draw"))->y, 354);  // nobody left: drawn
    const auto own = h.m.building(0, BuildingKind::Base, 3, 3);
    (void)h.m.building(1, BuildingKind::Base, 15, 15);
    EXPECT_TRUE(all<item::Bar>(h.draw()).empty());  // still running
    // Removing player 0's last building leaves player 1 as the winner; the result is worked out
    // from the world at the next draw.
    ASSERT_TRUE(h.m.world.ecs.despawn(own));
    EXPECT_TRUE(text_of(h.draw(), h.t("kalmor3d.hud.winner", "p", "1")));
    // Opens the cheat screen in a decided match. Drawing is not free of side effects here: the
    // next frame closes the screen in the game's state.
    KalmorTestParts::cheat(h.game).set_panel(std::array<std::int32_t, 4>{1, 2, 3, 4});
    (void)h.draw();
    EXPECT_EQ(h.game.cheat().panel(), std::nullopt);  // the cheat screen is closed
}

TEST(HudOverlay, ADecidedMatchStillShowsThePauseScreenAndItsWayOut) {
    Hud h;
    (void)h.m.building(1, BuildingKind::Base, 15, 15);
    KalmorTestParts::screen_state(h.game).pause();
    const auto items = h.draw();
    ASSERT_TRUE(text_of(items, h.t("kalmor3d.hud.winner", "p", "1")));
    // The pause screen lies over the banner, its quit button on top.
    const auto banner =
        std::ranges::find_if(items, [](const auto& i) { return std::holds_alternative<item::Bar>(i); });
    // The quit control is found by its id, 112, and may come as a bare hit area or as a button.
    const auto quit = std::ranges::find_if(items, [](const auto& i) {
        const auto* hit = std::get_if<item::HitRect>(&i);
        const auto* button = std::get_if<item::Button>(&i);
        return (hit && hit->id == 112) || (button && button->id == 112);
    });
    ASSERT_NE(quit, items.end());
    // Later items are painted over earlier ones, so the banner must have the smaller index. A
    // missing banner would give the end index and fail here too.
    EXPECT_LT(banner - items.begin(), quit - items.begin());
}

TEST(HudOverlay, EveryBuildRowLiesOnTheScreenAboveTheSelectionAndTheHelpLines) {
    struct Case {
        BuildingKind producer;
        std::uint32_t w, h;
        std::size_t rows;
        bool compact;
    };
    // Nine full rows need 24 + 9 * 40 = 384 pixels, compact ones 24 + 9 * 20 = 204. A change to
    // what a building can produce changes `rows` here.
    const Case cases[] = {
        {BuildingKind::WarFactory, 1280, 720, 9, true}, {BuildingKind::Base, 1280, 720, 8, true},
        {BuildingKind::Barracks, 1280, 720, 3, false},  {BuildingKind::WarFactory, 1920, 1080, 9, false},
        {BuildingKind::WarFactory, 1280, 800, 9, true},
    };
    for (const Case& c : cases) {
        Hud h;
        h.with_map();
        KalmorTestParts::local_player(h.game).select_building(h.m.building(0, c.producer, 5, 5));
        const auto items = h.draw(c.w, c.h);
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        const auto rows = all<item::Button>(items);
        ASSERT_EQ(rows.size(), c.rows) << at;
        // A button is a little lower than its row pitch, leaving a gap: 34 of 40 pixels, or 18 of
        // 20 when compact. The first row's height therefore tells which form was chosen.
        EXPECT_EQ(rows[0].height, c.compact ? 18u : 34u) << at;
        const auto heading = text_of(items, h.t("kalmor3d.hud.selection_heading"));
        const auto help = text_of(items, h.t("kalmor3d.hud.help_select"));
        ASSERT_TRUE(heading && help);
        // The selection block is 80 pixels high and stays clear of the placement hint's line.
        EXPECT_LE(heading->y + 80, static_cast<std::int32_t>(c.h) - 70) << at;
        for (const auto& r : rows) {
            EXPECT_GE(r.x, static_cast<std::int32_t>(c.w) - 280) << at;
            EXPECT_LE(r.x + static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(c.w)) << at;
            // Strictly less, so a row may not even touch the line where the heading begins.
            EXPECT_LT(r.y + static_cast<std::int32_t>(r.height), heading->y) << at << " row " << r.id;
            EXPECT_LT(r.y + static_cast<std::int32_t>(r.height), help->y) << at << " row " << r.id;
        }
        // Each row's labels lie inside its button.
        for (const auto& r : rows) {
            // Counts the texts that start inside the button and whose height, 8 pixels times the
            // text scale, ends within it. Each row needs at least two, so a label that slips out
            // of a compact row is noticed.
            std::size_t inside = 0;
            for (const auto& t : all<item::Text>(items))
                if (t.x > r.x && t.y > r.y &&
                    t.y + 8 * static_cast<std::int32_t>(t.scale) <=
                        r.y + static_cast<std::int32_t>(r.height) &&
                    t.x < r.x + static_cast<std::int32_t>(r.width))
                    ++inside;
            EXPECT_GE(inside, 2u) << at << " row " << r.id;
        }
    }
}

// The 3D view leaves a, d, r, s and w to the camera: a help line that names one of them for
// something else promises what the key does not do there.
TEST(HudOverlay, TheHelpLinesNameNoKeyThatTheCameraTakes) {
    for (const char* language : {"en", "de"}) {
        Hud h;
        ASSERT_TRUE(h.game.set_language(language));
        for (const char* key : {"kalmor3d.hud.help_select", "kalmor3d.hud.help_order",
                                "kalmor3d.hud.help_build", "kalmor3d.hud.help_groups"}) {
            const std::string line = h.t(key);
            // Makes sure the line is really on the HUD, so the words checked are those the player
            // sees.
            ASSERT_TRUE(text_of(h.draw(), line)) << key;
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                while (!word.empty() && (word.back() == ',' || word.back() == ':')) word.pop_back();
                // Just words of a single letter count as keys once commas and colons are stripped:
                // "S:" fails, "Shift" passes. The article "a" would fail as well, so the help
                // texts have to do without it.
                EXPECT_FALSE(word.size() == 1 &&
                             std::string_view("adrswADRSW").find(word[0]) != std::string::npos)
                    << language << ": " << line;
            }
        }
    }
}

}  // namespace
}  // namespace kalmor3d::game
