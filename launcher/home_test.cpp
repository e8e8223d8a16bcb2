/*
 * Composes the home tab from the demo view or a small built one and searches the returned overlay
 * list for exact texts, shapes and colours. The helpers build the views and do the lookups, the
 * composition tests pin places, wording and the order of the click targets, and the interaction
 * test feeds those targets into draw_interaction. A changed layout shows up here as changed
 * numbers.
 */
#include "launcher/home.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/2d/shapes.hpp"
#include "engine/render/text/ui_px_fonts.hpp"
#include "launcher/config.hpp"
#include "launcher/state.hpp"

namespace launcher::home {
namespace {

namespace ov = engine_render::overlay;
using talvex::Component;
using talvex::ComponentKind;
using talvex::ComponentStatus;
using talvex::TalvexConfig;

const Palette PALETTE;

// The label is derived from the id, so a test finds row "c" by the text "Label c".
Component row(std::string id, ComponentStatus status, bool dev = false) {
    return {id, "Label " + id, "Sub " + id, "XY", "1.0", "1.1", ComponentKind::Game, status, dev};
}

// The demo view with its rows replaced and its update counts zeroed. The counts do not follow from
// the rows, so a test that wants an update reported must set `updates` itself.
TalvexConfig view_with(std::vector<Component> rows) {
    TalvexConfig v = TalvexConfig::demo();
    v.components = std::move(rows);
    v.updates = {0, 0};
    return v;
}

// The first text equal to `wanted` as a whole, so "1" does not match "1 component in progress".
// The pointer leads into `list` and holds only while that list lives unchanged; null means the
// text is not drawn.
const ov::TextPx* text(const std::vector<Overlay>& list, std::string_view wanted) {
    for (const Overlay& o : list)
        if (const auto* t = std::get_if<ov::TextPx>(&o); t && t->text == wanted) return t;
    return nullptr;
}

bool has_rect(const std::vector<Overlay>& list, ov::Rect r) {
    return std::find(list.begin(), list.end(), Overlay{r}) != list.end();
}

// The indices follow the declaration order in HomeAction: Start 0, UpdateAll 1, UpdateComponent 2,
// Tab 3, Quit 4. Reordering the alternatives changes the numbers expected below.
std::vector<std::size_t> kinds(const std::vector<HomeHit>& hits) {
    std::vector<std::size_t> out;
    for (const HomeHit& h : hits) out.push_back(h.action.value.index());
    return out;
}

TEST(HomeComposition, TheDemoHitsComeInScreenOrder) {
    const HomeComposition home = compose_home(TalvexConfig::demo(), PALETTE, true, 1100, 680);
    // UpdateAll, three rows with an update, Start, seven tabs, Quit.
    EXPECT_EQ(kinds(home.hits), (std::vector<std::size_t>{1, 2, 2, 2, 0, 3, 3, 3, 3, 3, 3, 3, 4}));
    EXPECT_EQ(home.hits[1].action, (HomeAction{HomeAction::UpdateComponent{"cpp"}}));
    // UpdateAll is at 0 and the three row buttons at 1 to 3, which puts Start at 4.
    EXPECT_EQ(home.hits[4], (HomeHit{{HomeAction::Start{}}, 356, 540, 716, 56, 12, false}));
    EXPECT_TRUE(home.hits.back().subtle);
    ASSERT_NE(text(home.overlays, "3 updates available"), nullptr);
    ASSERT_NE(text(home.overlays, "368 MB to download"), nullptr);
    const ov::TextPx* badge = text(home.overlays, "3");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->y, 644);
    EXPECT_EQ(home.overlays.front(), (Overlay{ov::Rect{0, 0, 1100, 680, PALETTE.bg}}));
}

TEST(HomeComposition, ThePlaceholderFollowsTheRowsAndIsNeverMoved) {
    struct Case {
        std::size_t rows;
        std::int32_t top;
    };
    // Rows start at y 142 and lie 76 apart, so the placeholder's top is 142 + 76 * rows: two rows
    // give 294, five give 522. It follows the rows even there, close above START's top at 540.
    for (const Case c : {Case{0, 142}, Case{2, 294}, Case{5, 522}}) {
        std::vector<Component> rows;
        for (std::size_t i = 0; i < c.rows; ++i)
            rows.push_back(row("r" + std::to_string(i), {ComponentStatus::Current{}}));
        const HomeComposition home = compose_home(view_with(rows), PALETTE, true, 1100, 680);
        EXPECT_TRUE(has_rect(home.overlays, {356, c.top, 6, 1, PALETTE.line})) << c.rows;
        EXPECT_TRUE(has_rect(home.overlays, {1071, c.top + 44, 1, 6, PALETTE.line})) << c.rows;
        const ov::TextPx* more = text(home.overlays, "Space for more game sources");
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(more->y, c.top + 20);
    }
    // Without an available update "Update all" is dimmed but still a target.
    const HomeComposition none = compose_home(view_with({}), PALETTE, true, 1100, 680);
    EXPECT_EQ(none.hits[0].action, (HomeAction{HomeAction::UpdateAll{}}));
    EXPECT_NE(text(none.overlays, "Everything is up to date"), nullptr);
    // The dimmed colour is the accent at 0.4 over the background. A rounded rectangle is a run of
    // several overlays, so std::search looks for the whole run, unbroken and in order.
    const auto dim = PALETTE.over_bg(PALETTE.accent, 0.4f);
    const auto update_all =
        engine_render::round_rect(none.hits[0].x, 68, none.hits[0].w, 36, 8, dim, std::nullopt);
    EXPECT_NE(std::search(none.overlays.begin(), none.overlays.end(), update_all.begin(), update_all.end()),
              none.overlays.end());
}

TEST(HomeComposition, TheDeveloperHeadingComesOnceBeforeTheFirstDeveloperRow) {
    const HomeComposition home = compose_home(
        view_with({row("a", {ComponentStatus::Current{}}), row("b", {ComponentStatus::Current{}}),
                   row("c", {ComponentStatus::Current{}}, true),
                   row("d", {ComponentStatus::Current{}}, true)}),
        PALETTE, true, 1100, 680);
    // Two rows end at 142 + 2 * 76 = 294. The heading's text sits 10 below that and the next row
    // starts at 328, so the heading takes 34 pixels; the labels sit 16 into their rows.
    const ov::TextPx* heading = text(home.overlays, "DEVELOPER");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->y, 304);
    EXPECT_EQ(text(home.overlays, "Label c")->y, 328 + 16);
    EXPECT_EQ(text(home.overlays, "Label d")->y, 328 + 76 + 16);
    // `text` stops at the first match, so only a count can show a repeated heading.
    EXPECT_EQ(std::count_if(home.overlays.begin(), home.overlays.end(),
                            [](const Overlay& o) {
                                const auto* t = std::get_if<ov::TextPx>(&o);
                                return t && t->text == "DEVELOPER";
                            }),
              1);
}

TEST(HomeComposition, UpdatingRowsShowTheirBytesRateAndShare) {
    // At 1048576 bytes per MB, 1572864 of 3145728 bytes is 1.5 of 3.0 MB, so 50% and 130 of the
    // bar's 260 pixels. The second row has a total of 0 and must count as complete: 100% and a
    // full bar.
    const HomeComposition home =
        compose_home(view_with({row("half", {ComponentStatus::Updating{1572864, 3145728, 2097152, 9}}),
                                row("empty", {ComponentStatus::Updating{0, 0, 0, 0}})}),
                     PALETTE, true, 1100, 680);
    EXPECT_NE(text(home.overlays, "1.5 / 3.0 MB"), nullptr);
    EXPECT_NE(text(home.overlays, "2 MB/s - 9s"), nullptr);
    EXPECT_NE(text(home.overlays, "50%"), nullptr);
    EXPECT_NE(text(home.overlays, "100%"), nullptr);
    const auto half_bar = engine_render::round_rect(660, 142 + 21, 130, 8, 4, PALETTE.accent, std::nullopt);
    const auto full_bar = engine_render::round_rect(660, 218 + 21, 260, 8, 4, PALETTE.accent, std::nullopt);
    for (const auto* bar : {&half_bar, &full_bar})
        EXPECT_NE(std::search(home.overlays.begin(), home.overlays.end(), bar->begin(), bar->end()),
                  home.overlays.end());
    EXPECT_EQ(text(home.overlays, "Update"), nullptr);  // no update button on an updating row
}

TEST(HomeComposition, AFailedCheckSaysTheStateIsUnknownAndWhy) {
    TalvexConfig v =
        view_with({row("a", {ComponentStatus::Current{}}), row("b", {ComponentStatus::Current{}})});
    v.check_failed =
        "Error: Spiel-Programm meldet einen Fehler: update skipped (IO_READ_FAILED) because the update "
        "source "
        "could not be reached at all";
    const HomeComposition home = compose_home(v, PALETTE, true, 1100, 680);
    EXPECT_NE(text(home.overlays, "Update state unknown"), nullptr);
    EXPECT_EQ(text(home.overlays, "Everything is up to date"), nullptr);
    EXPECT_EQ(text(home.overlays, "Nothing to download"), nullptr);
    EXPECT_EQ(text(home.overlays, "Current"), nullptr);
    // The reason, wrapped into the card: every word shows, no line runs past it.
    std::string shown;
    int unknown_rows = 0;
    for (const Overlay& o : home.overlays) {
        const auto* t = std::get_if<ov::TextPx>(&o);
        if (t == nullptr) continue;
        if (t->text == "Unknown") ++unknown_rows;
        // The card's lines are picked by their place and joined in drawing order with one space.
        // The result equals the message only if the lines break at its spaces and no word is lost,
        // repeated or cut.
        if (t->x == 48 && t->y >= 386 && t->y < 548) {
            shown += (shown.empty() ? "" : " ") + t->text;
            EXPECT_LE(engine_render::text_width_px(OverlayFont::ManropeRegular, t->text, 13), 260u)
                << t->text;
        }
    }
    EXPECT_EQ(shown, *v.check_failed);
    EXPECT_EQ(unknown_rows, 2);
    // The start stays open: the installed game still runs.
    EXPECT_NE(std::find_if(home.hits.begin(), home.hits.end(),
                           [](const HomeHit& h) { return h.action == HomeAction{HomeAction::Start{}}; }),
              home.hits.end());
}

TEST(HomeComposition, OneUpdateIsSingularAndABlockedStartHasNoTarget) {
    TalvexConfig v = view_with({row("a", {ComponentStatus::UpdateAvailable{}})});
    v.updates = {1, 12};
    HomeComposition home = compose_home(v, PALETTE, false, 1100, 680);
    EXPECT_NE(text(home.overlays, "1 update available"), nullptr);
    // START is still drawn when blocked; only its target is missing, so a click finds no action.
    EXPECT_NE(text(home.overlays, "START"), nullptr);
    for (const HomeHit& h : home.hits) EXPECT_NE(h.action, (HomeAction{HomeAction::Start{}}));

    v.updates = {0, 0};
    // One component at 5 of 10 gives the 50% below. The badge counts waiting updates, not running
    // ones, so it is gone here.
    v.updating = talvex::UpdatingSummary{1, 5, 10};
    home = compose_home(v, PALETTE, false, 1100, 680);
    EXPECT_NE(text(home.overlays, "UPDATING ENGINE..."), nullptr);
    EXPECT_NE(text(home.overlays, "1 component in progress"), nullptr);
    EXPECT_NE(text(home.overlays, "50%"), nullptr);
    EXPECT_EQ(text(home.overlays, "1"), nullptr);  // no badge at count 0
}

// Without an update source nothing is ever checked: no row may claim to be current, while a
// package with a source shows its rows current when no update waits.
TEST(HomeComposition, WithoutAnUpdateSourceNoRowClaimsToBeCurrent) {
    struct Case {
        const char* source;
        int current_rows, unchecked_rows;
    };
    // A source of one space is expected to count as no source. The view comes from
    // build_talvex_config here because the source is a setting of the configuration, which
    // compose_home does not take.
    for (const Case& c : {Case{"", 0, 2}, Case{" ", 0, 2}, Case{"https://updates.example/rel", 2, 0}}) {
        SCOPED_TRACE(c.source);
        config::LauncherConfig config;  // the two built-in rows
        config.update_source = c.source;
        state::LauncherState s;
        s.version = "1.0";
        s.status = state::status::Ready{};
        const TalvexConfig v = talvex::build_talvex_config(config, s, "0.2.0", "home");
        const HomeComposition home = compose_home(v, PALETTE, true, 1100, 680);
        int current = 0, unchecked = 0, newest_shown = 0;
        for (const Overlay& o : home.overlays)
            if (const auto* t = std::get_if<ov::TextPx>(&o)) {
                current += t->text == "Current";
                unchecked += t->text == "Not checked";
                // Texts at x 790 below y 142, where the rows begin, belong to the newest column.
                // Each of the two rows has one, a version or a dash.
                newest_shown += t->x == 790 && t->y > 142;
            }
        EXPECT_EQ(current, c.current_rows);
        EXPECT_EQ(unchecked, c.unchecked_rows);
        // The newest column shows a version only where one was checked.
        const ov::TextPx* dash = text(home.overlays, "-");
        EXPECT_EQ(dash != nullptr && dash->x == 790, c.unchecked_rows > 0);
        EXPECT_EQ(newest_shown, 2);
    }
}

// The picture alone is the composition with START enabled exactly while no update runs.
TEST(HomeComposition, ThePictureAloneEnablesStartOnlyWithoutAnUpdate) {
    TalvexConfig idle = TalvexConfig::demo();
    idle.updating.reset();
    EXPECT_EQ(home_overlays(idle, PALETTE, 1100, 680), compose_home(idle, PALETTE, true, 1100, 680).overlays);
    // Shows that `play_enabled` changes the picture at all; otherwise the equality above would
    // prove little.
    EXPECT_NE(home_overlays(idle, PALETTE, 1100, 680),
              compose_home(idle, PALETTE, false, 1100, 680).overlays);

    TalvexConfig busy = TalvexConfig::demo();
    busy.updating = talvex::UpdatingSummary{1, 5, 10};
    // The other window size checks that width and height are passed on as well.
    EXPECT_EQ(home_overlays(busy, PALETTE, 900, 500), compose_home(busy, PALETTE, false, 900, 500).overlays);
    EXPECT_NE(home_overlays(busy, PALETTE, 900, 500), compose_home(busy, PALETTE, true, 900, 500).overlays);
}

TEST(HomeInteractionDrawing, APressHidesTheHoverHighlight) {
    const HomeComposition home = compose_home(TalvexConfig::demo(), PALETTE, true, 1100, 680);
    std::vector<Overlay> list;
    // The news tab is hovered and UpdateAll pressed; the list must hold the pressed shape alone,
    // in the darkened accent.
    draw_interaction(list, home.hits,
                     {HomeAction{HomeAction::Tab{"news"}}, HomeAction{HomeAction::UpdateAll{}}}, PALETTE);
    const HomeHit& all = home.hits[0];
    EXPECT_EQ(list, engine_render::round_rect(all.x, all.y, all.w, all.h, 8, darken(PALETTE.accent, 0.22f),
                                              std::nullopt));

    list.clear();
    // With nothing pressed the hover shows. QUIT is a subtle target, so its highlight is the tile
    // colour with radius 6.
    draw_interaction(list, home.hits, {HomeAction{HomeAction::Quit{}}, std::nullopt}, PALETTE);
    const HomeHit& quit = home.hits.back();
    EXPECT_EQ(list, engine_render::round_rect(quit.x, quit.y, quit.w, quit.h, 6, PALETTE.tile, std::nullopt));

    list.clear();
    // The highlight takes its rectangle from the matching target, so an action without a target
    // draws nothing.
    draw_interaction(list, {}, {HomeAction{HomeAction::Quit{}}, std::nullopt}, PALETTE);
    EXPECT_TRUE(list.empty());
}

TEST(HomeColours, LightenAndDarkenRoundHalfAwayFromZero) {
    // Each channel moves 22% of the way to 255: 91 + 164 * 0.22 = 127.08 gives 127, 138 + 117 *
    // 0.22 = 163.74 gives 164.
    EXPECT_EQ(lighten({91, 214, 138, 255}, 0.22f), (Rgba{127, 223, 164, 255}));
    // Each channel keeps 78%: 91 * 0.78 = 70.98 gives 71, 138 * 0.78 = 107.64 gives 108. Alpha
    // stays as it is.
    EXPECT_EQ(darken({91, 214, 138, 255}, 0.22f), (Rgba{71, 167, 108, 255}));
}

}  // namespace
}  // namespace launcher::home
