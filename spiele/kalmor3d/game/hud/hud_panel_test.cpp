// The build list and the selection block of the HUD side panel for fixed match states.
#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/hud/hud_draw.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::game {
namespace {

namespace item = engine_render::overlay;
using parts::BuildingKind;
using parts::UnitKind;
using Items = std::vector<engine_render::Overlay>;

// Left edge and top handed to both push functions; the expected positions are offsets from this
// pair.
constexpr std::int32_t MX = 1012, B0 = 300;

// Matches the exact pixel position and returns the first hit. An empty result means no text starts
// there, which the tests use to prove that a state label or stance line is absent. A text moved by
// one pixel is no longer found.
std::optional<item::Text> text_at(const Items& items, std::int32_t x, std::int32_t y) {
    for (const auto& t : all<item::Text>(items))
        if (t.x == x && t.y == y) return t;
    return std::nullopt;
}

// One game and one hand-built match. The treasury entity also carries the production queue once
// queue() has run, and both drawing helpers fill a new list per call, so item indexes start at
// zero.
struct Panel {
    Kalmor game;
    HandMatch m;
    // Spawned from m, so m must stay declared above it: members are initialised in declaration
    // order.
    EntityId treasury = m.world.ecs.spawn();
    Panel() { (void)m.world.ecs.insert(treasury, parts::Treasury{0, 5000, 0, 0}); }
    std::string t(std::string_view key) { return game.localization().t(key).str(); }
    Items build_list(std::uint32_t s = 1) {
        Items out;
        game.hud().push_build_list(m.world, MX, B0, s, out);
        return out;
    }
    Items block(std::uint32_t s = 1) {
        Items out;
        game.hud().push_selection_block(m.world, MX, B0, s, out);
        return out;
    }
    // A second call in one test takes the place of the first queue. The row test counts on this
    // when its rifleman count drops from three to one.
    void queue(std::vector<parts::QueueEntry> entries) {
        parts::ProductionQueue q;
        q.entries = std::move(entries);
        (void)m.world.ecs.insert(treasury, q);
    }
};

TEST(HudBuildList, TheFocusedBuildingDecidesTheRows) {
    Panel p;
    EXPECT_TRUE(p.build_list().empty());
    const auto base = p.m.building(0, BuildingKind::Base, 2, 2);
    const auto barracks = p.m.building(0, BuildingKind::Barracks, 6, 2);
    // A unit's id in the building focus must give an empty list, just like no focus at all.
    const auto rock = p.m.unit(0, UnitKind::Tank, 9, 9);
    KalmorTestParts::local_player(p.game).select_building(rock);
    EXPECT_TRUE(p.build_list().empty());

    KalmorTestParts::local_player(p.game).select_building(base);
    const auto rows = p.build_list();
    std::vector<std::uint32_t> ids;
    for (const auto& b : all<item::Button>(rows)) ids.push_back(b.id);
    // Compared as a sequence, so the row order is fixed too. The checks below rely on it: row 1
    // (id 5) is the barracks, row 3 (id 7) the war factory.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 5, 6, 7, 8, 9, 13, 14}));
    const HudColors& c = hud_colors();
    EXPECT_EQ(text_at(rows, MX, B0)->text, p.t("kalmor3d.hud.build_heading"));
    EXPECT_EQ(all<item::Rect>(rows).front(), (item::Rect{MX, B0 + 18, 256, 1, c.rand}));
    // Row i starts at B0 + 24 + 40 * i, so row 1 is at 364 and row 3 at 444. The button takes 34
    // of the 40 pixels, and the gap holds the 4-pixel progress bar.
    EXPECT_EQ(all<item::Button>(rows)[1],
              (item::Button{5, MX, B0 + 24 + 40, 256, 34, "", engine_render::OverlayFont::Bitmap}));
    // Inset 5 and size 24 centre the icon in the button (5 + 24 + 5 = 34). Building icons are
    // numbered 13 past the unit ones: the barracks is 48 + 13 + 2 = 63, while the tank in the
    // selection test is 48 + 1 = 49.
    EXPECT_EQ(all<item::Icon>(rows)[1], (item::Icon{MX + 5, B0 + 24 + 40 + 5, 24, 48 + 13 + 2}));
    // The barracks row can be built: name and cost in full colour. The war factory needs a refinery.
    // The name over the cost and the state beside them sit in the middle of the 34-pixel button.
    const std::int32_t y1 = B0 + 24 + 40, y3 = B0 + 24 + 3 * 40;
    EXPECT_EQ(text_at(rows, MX + 37, y1 + 4)->color, c.schrift);
    EXPECT_EQ(text_at(rows, MX + 37, y1 + 4)->scale, 2u);
    EXPECT_EQ(text_at(rows, MX + 37, y1 + 22)->text, "1000");
    EXPECT_EQ(text_at(rows, MX + 37, y1 + 22)->scale, 1u);
    EXPECT_EQ(text_at(rows, MX + 37, y1 + 22)->color, c.gold);
    EXPECT_EQ(text_at(rows, MX + 37, y3 + 4)->color, c.schrift_matt);
    EXPECT_EQ(text_at(rows, MX + 37, y3 + 22)->color, c.schrift_matt);
    EXPECT_EQ(text_at(rows, MX + 208, y3 + 13)->text, p.t("kalmor3d.hud.locked"));
    EXPECT_EQ(text_at(rows, MX + 208, y1 + 13), std::nullopt);

    KalmorTestParts::local_player(p.game).select_building(barracks);
    ids.clear();
    for (const auto& b : all<item::Button>(p.build_list())) ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 3, 10}));
    // At scale 2 every offset doubles.
    const auto big = p.build_list(2);
    // The distances scale but the origin does not, as it is already in pixels: row 1 sits at 300 +
    // 2 * (24 + 40) = 428.
    EXPECT_EQ(all<item::Button>(big)[1],
              (item::Button{3, MX, B0 + 48 + 80, 512, 68, "", engine_render::OverlayFont::Bitmap}));
}

TEST(HudBuildList, RowsShowTheQueueProgressAndAFinishedBuilding) {
    Panel p;
    const HudColors& c = hud_colors();
    const auto barracks = p.m.building(0, BuildingKind::Barracks, 6, 2);
    const auto entry = [](parts::QueueKind kind, std::uint32_t progress) {
        return parts::QueueEntry{rules::post_of(*kalmor3d::catalog::shipped(), kind), kind, progress, 0, 0};
    };
    const std::uint32_t rifle = kalmor3d::catalog::shipped()->unit(UnitKind::Rifleman).build_time;
    p.queue({entry(UnitKind::Rifleman, rifle / 2), entry(UnitKind::Tank, 0), entry(UnitKind::Rifleman, 0),
             entry(UnitKind::Rifleman, 0)});
    KalmorTestParts::local_player(p.game).select_building(barracks);
    const auto rows = p.build_list();
    const std::int32_t y0 = B0 + 24;
    // Progress is scaled to the 256-pixel row and cut to a whole pixel. Halving an odd build time
    // loses a little: 301 would give 150 / 301 * 256 = 127.57, so 127, hence the tolerance of one.
    const auto bar = static_cast<std::uint32_t>(static_cast<double>(rifle / 2) / rifle * 256.0);
    EXPECT_NEAR(bar, 128u, 1u);
    // Index 0 is the rule under the heading, so bars start at index 1. The bar begins at y0 + 34,
    // right where the button ends.
    EXPECT_EQ(all<item::Rect>(rows)[1], (item::Rect{MX, y0 + 34, bar, 4, c.munition}));
    EXPECT_EQ(all<item::Rect>(rows).size(), 2u);  // the rule and one bar: the tank waits behind
    // Entries are counted by kind, wherever they stand in the queue: riflemen at places 1, 3 and 4
    // give x3, the one in progress included.
    EXPECT_EQ(text_at(rows, MX + 208, y0 + 13)->text, "x3");
    EXPECT_EQ(text_at(rows, MX + 208, y0 + 13 + 40)->text, "x1");
    EXPECT_EQ(text_at(rows, MX + 208, y0 + 13 + 80), std::nullopt);

    // A finished refinery heads the building post: ready, no bar; a finished unit is never ready.
    const auto base = p.m.building(0, BuildingKind::Base, 2, 2);
    // Progress equal to the full build time is what counts as finished. The refinery owns the
    // base's first row, so its state text is looked up at y0.
    p.queue({entry(BuildingKind::Refinery,
                   kalmor3d::catalog::shipped()->building(BuildingKind::Refinery).build_time),
             entry(UnitKind::Rifleman, rifle)});
    KalmorTestParts::local_player(p.game).select_building(base);
    const auto ready = p.build_list();
    EXPECT_EQ(text_at(ready, MX + 208, y0 + 13)->text, p.t("kalmor3d.hud.ready"));
    EXPECT_EQ(text_at(ready, MX + 208, y0 + 13)->color, c.gruen);
    EXPECT_EQ(all<item::Rect>(ready).size(), 1u);
    KalmorTestParts::local_player(p.game).select_building(barracks);
    EXPECT_EQ(text_at(p.build_list(), MX + 208, y0 + 13)->text, "x1");
}

TEST(HudBuildList, CompactRowsPutIconNameCostAndStateOnOneLine) {
    Panel p;
    const HudColors& c = hud_colors();
    const auto factory = p.m.building(0, BuildingKind::WarFactory, 6, 2);
    const std::uint32_t light = kalmor3d::catalog::shipped()->unit(UnitKind::LightTank).build_time;
    p.queue({parts::QueueEntry{rules::post_of(*kalmor3d::catalog::shipped(), UnitKind::LightTank),
                               UnitKind::LightTank, light / 4, 0, 0}});
    KalmorTestParts::local_player(p.game).select_building(factory);
    for (const std::uint32_t s : {1u, 2u}) {
        const auto full = p.build_list(s);
        Items rows;
        // Called directly because build_list() leaves out the last argument and so gets the full
        // rows; true asks for the compact ones.
        p.game.hud().push_build_list(p.m.world, MX, B0, s, rows, true);
        const auto buttons = all<item::Button>(rows);
        ASSERT_EQ(buttons.size(), all<item::Button>(full).size());
        ASSERT_EQ(buttons.size(), 9u);
        const auto scaled = [&](std::int32_t units) { return static_cast<std::int32_t>(s) * units; };
        EXPECT_EQ(text_at(rows, MX, B0)->text, p.t("kalmor3d.hud.build_heading"));
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // Rows are 20 units apart with an 18-unit button, and the 2-unit bar takes the rest.
            // Row 1 starts at 300 + 44 = 344 at scale 1 and at 300 + 88 = 388 at scale 2.
            const std::int32_t y = B0 + scaled(24 + 20 * static_cast<std::int32_t>(i));
            EXPECT_EQ(buttons[i].y, y);
            EXPECT_EQ(buttons[i].height, 18 * s);
            EXPECT_EQ(buttons[i].id, all<item::Button>(full)[i].id);
            // The icon is centred in the 18-unit button: 1 + 16 + 1.
            EXPECT_EQ(all<item::Icon>(rows)[i].y, y + scaled(1));
            EXPECT_EQ(all<item::Icon>(rows)[i].size, 16 * s);
        }
        // The light tank's row: the name, the cost and the count on the row's middle line, the bar
        // under its button.
        const auto light_row = std::ranges::find(buttons, 16u, &item::Button::id);
        ASSERT_NE(light_row, buttons.end());
        const std::int32_t y = light_row->y, mid = y + scaled(5);
        const auto name = text_at(rows, MX + scaled(24), mid);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text, unit_label(UnitKind::LightTank, p.game.localization()));
        EXPECT_EQ(name->scale, s);
        EXPECT_EQ(text_at(rows, MX + scaled(160), mid)->text, "500");
        EXPECT_EQ(text_at(rows, MX + scaled(208), mid)->text, "x1");
        const auto bars = all<item::Rect>(rows);
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_EQ(bars[1].y, y + scaled(18));
        EXPECT_EQ(bars[1].height, 2 * s);
        EXPECT_EQ(bars[1].color, c.munition);
    }
}

TEST(HudSelectionBlock, NamesWhatIsSelectedWithHealthAndStance) {
    Panel p;
    const HudColors& c = hud_colors();
    const auto nothing = p.block();
    EXPECT_EQ(text_at(nothing, MX, B0)->text, p.t("kalmor3d.hud.selection_heading"));
    EXPECT_EQ(text_at(nothing, MX, B0 + 24)->text, p.t("kalmor3d.hud.nothing_selected"));
    EXPECT_EQ(text_at(nothing, MX, B0 + 24)->color, c.schrift_matt);

    const auto holding = p.m.unit(0, UnitKind::Tank, 8, 8);
    (void)p.m.world.ecs.insert(holding, parts::Health{300, 400});
    (void)p.m.world.ecs.insert(holding, parts::Stance{parts::Stance::Hold});
    KalmorTestParts::local_player(p.game).select_units({holding});
    const auto one = p.block();
    EXPECT_EQ(all<item::Icon>(one), (std::vector<item::Icon>{{MX, B0 + 24, 24, 48 + 1}}));
    EXPECT_EQ(text_at(one, MX + 32, B0 + 28)->text, p.t("kalmor3d.unit.tank"));
    // The track comes before the fill in the list, so the fill is drawn over it. 300 of 400 health
    // fills 256 * 300 / 400 = 192 pixels.
    EXPECT_EQ(all<item::Rect>(one)[1], (item::Rect{MX, B0 + 52, 256, 12, c.leben_spur}));
    EXPECT_EQ(all<item::Rect>(one)[2], (item::Rect{MX, B0 + 52, 192, 12, c.gruen}));
    const std::string hold =
        p.game.localization()
            .t_args("kalmor3d.hud.stance_line", {{"stance", p.t("kalmor3d.stance.hold")}})
            .str();
    EXPECT_EQ(text_at(one, MX, B0 + 70)->text, hold);

    const auto quiet = p.m.unit(0, UnitKind::Rifleman, 9, 8);
    (void)p.m.world.ecs.insert(quiet, parts::Stance{parts::Stance::Quiet});
    // This unit is given no stance here; beside one set to Quiet that is enough for the mixed
    // line.
    const auto plain = p.m.unit(0, UnitKind::Rifleman, 9, 9);
    KalmorTestParts::local_player(p.game).select_units({plain, quiet});
    const auto two = p.block();
    // With several units a count replaces icon, name and health bar, so the text starts at MX
    // instead of MX + 32 and the stance line moves up from B0 + 70 to B0 + 52.
    EXPECT_EQ(text_at(two, MX, B0 + 28)->text,
              p.game.localization().t_args("kalmor3d.hud.selected_count", {{"count", "2"}}).str());
    EXPECT_EQ(text_at(two, MX, B0 + 52)->text, p.t("kalmor3d.hud.stance_mixed"));
    EXPECT_TRUE(all<item::Icon>(two).empty());

    // A building in the selection list is counted; with its panel open instead it is shown.
    const auto factory = p.m.building(0, BuildingKind::WarFactory, 3, 3);
    (void)p.m.world.ecs.insert(factory, parts::Health{100, 1000});
    KalmorTestParts::local_player(p.game).select_units({factory});
    const auto counted = p.block();
    EXPECT_EQ(text_at(counted, MX, B0 + 28)->text,
              p.game.localization().t_args("kalmor3d.hud.selected_count", {{"count", "1"}}).str());
    // The test sets no stance on the factory, and the line then reads attack.
    EXPECT_EQ(text_at(counted, MX, B0 + 52)->text,
              p.game.localization()
                  .t_args("kalmor3d.hud.stance_line", {{"stance", p.t("kalmor3d.stance.attack")}})
                  .str());
    // The unit list is emptied first so that the block shows the focused building instead of a
    // count.
    KalmorTestParts::local_player(p.game).select_units({});
    KalmorTestParts::local_player(p.game).select_building(factory);
    const auto panel = p.block();
    EXPECT_EQ(all<item::Icon>(panel), (std::vector<item::Icon>{{MX, B0 + 24, 24, 48 + 13 + 4}}));
    EXPECT_EQ(text_at(panel, MX + 32, B0 + 28)->text, p.t("kalmor3d.building.warfactory"));
    // 100 of 1000 health gives 25.6, cut to 25 pixels. At a tenth of full health the fill is red;
    // at three quarters, above, it was green.
    EXPECT_EQ(all<item::Rect>(panel)[2], (item::Rect{MX, B0 + 52, 25, 12, c.rot}));
    EXPECT_EQ(text_at(panel, MX, B0 + 70), std::nullopt);
}

}  // namespace
}  // namespace kalmor3d::game
