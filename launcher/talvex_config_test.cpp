#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/config.hpp"
#include "launcher/state.hpp"
#include "launcher/talvex.hpp"

namespace launcher::talvex {
namespace {

using config::ComponentConfig;
using config::ComponentVersion;
using config::LauncherConfig;
using state::LauncherState;
using testing::HasSubstr;
using testing::StartsWith;
using S = ComponentStatus;

ComponentConfig config_row(std::string id, ComponentKind kind, ComponentVersion::Fixed version,
                           bool dev = false) {
    ComponentConfig c;
    c.id = id;
    c.label = "L " + id;
    c.sublabel = "S " + id;
    c.mono = "XY";
    c.kind = kind;
    c.version.source = std::move(version);
    c.dev = dev;
    return c;
}

LauncherConfig three_rows() {
    LauncherConfig c;
    c.title = "Kalmor";
    c.logo = "logo.png";
    c.components = {config_row("engine", ComponentKind::Engine, {"1.0"}),
                    config_row("game", ComponentKind::Game, {"2.0"}),
                    config_row("tools", ComponentKind::Toolchain, {"3.0"})};
    return c;
}

std::vector<std::string> tab_ids(const TalvexConfig& v) {
    std::vector<std::string> ids;
    for (const NavTab& t : v.tabs) ids.push_back(t.id);
    return ids;
}

// No network: the run ends in an error and no summary ever arrived, so nothing is known.
TEST(HomeViewModel, AFailedCheckLeavesTheStateUnknownUntilTheNextCheck) {
    LauncherState s;
    s.version = "4.2";
    s.begin_check();
    s.finish_update(std::unexpected(clients::LauncherError{"keine Verbindung"}));
    TalvexConfig v = build_talvex_config(three_rows(), s, "0.9", "home");
    EXPECT_EQ(v.check_failed, "keine Verbindung");
    EXPECT_EQ(v.updates, (UpdatesSummary{0, 0}));
    // It travels with the view model.
    EXPECT_EQ(TalvexConfig::from_ron(*v.to_ron()).value(), v);

    // A failed start of the game afterwards is no check failure.
    s.status = state::status::Ready{};
    s.begin_check();
    EXPECT_FALSE(build_talvex_config(three_rows(), s, "0.9", "home").check_failed);
    s.finish_update(true);
    s.status = state::status::Error{"das Spiel ließ sich nicht starten"};
    EXPECT_FALSE(build_talvex_config(three_rows(), s, "0.9", "home").check_failed);

    // With a summary the check got through; only the update after it failed.
    s.status = state::status::Checking{};
    s.set_update_summary({"0.9", "4.3", 2, true});
    s.finish_update(std::unexpected(clients::LauncherError{"abgebrochen"}));
    EXPECT_FALSE(build_talvex_config(three_rows(), s, "0.9", "home").check_failed);
}

TEST(HomeViewModel, IdleStateShowsEveryRowCurrentAndTheFiveTabs) {
    LauncherState s;
    s.version = "4.2";
    const TalvexConfig v = build_talvex_config(three_rows(), s, "0.9", "options");
    EXPECT_EQ(v.branding, (Branding{"Kalmor", "4.2", "logo.png"}));
    ASSERT_EQ(v.components.size(), 3u);
    for (const Component& c : v.components) {
        EXPECT_EQ(c.status, S{S::Current{}}) << c.id;
        EXPECT_EQ(c.newest, c.current) << c.id;
    }
    EXPECT_EQ(v.updates, (UpdatesSummary{0, 0}));
    EXPECT_FALSE(v.updating);
    EXPECT_EQ(v.engine_name, "Ostrun Talvex Studio");
    EXPECT_EQ(v.engine_version, "0.9");
    EXPECT_EQ(tab_ids(v), (std::vector<std::string>{"home", "news", "options", "feedback", "guide"}));
    EXPECT_EQ(v.tabs[1].label, "UPDATE NEWS");
    EXPECT_EQ(v.active_tab, "options");
}

TEST(HomeViewModel, EmptyTextsFallBackToTheBuiltInNamesAndDev) {
    LauncherConfig c;  // no title, no components: the built-in rows
    const TalvexConfig v = build_talvex_config(c, LauncherState{}, "", "home");
    EXPECT_EQ(v.branding.product_name, "Ostrun Talvex Launcher");
    EXPECT_EQ(v.branding.version, "dev");
    EXPECT_EQ(v.engine_version, "dev");
    ASSERT_EQ(v.components.size(), 2u);
    EXPECT_EQ(v.components[0].id, "studio");
    EXPECT_EQ(v.components[0].current, "dev");  // resolved from the engine version
    EXPECT_EQ(v.components[1].id, "game");
}

TEST(HomeViewModel, CheckResultMarksRowsWhoseNewestDiffers) {
    LauncherState s;
    s.status = state::status::Ready{};
    s.update_summary = updater::UpdateSummaryData{"1.1", "2.0", 17, true};
    const TalvexConfig v = build_talvex_config(three_rows(), s, "0.9", "home");
    // The engine row gets 1.1; the game row's remote text equals its own; a toolchain keeps its own.
    EXPECT_EQ(v.components[0].newest, "1.1");
    EXPECT_EQ(v.components[0].status, S{S::UpdateAvailable{}});
    EXPECT_EQ(v.components[1].status, S{S::Current{}});
    EXPECT_EQ(v.components[2].newest, "3.0");
    EXPECT_EQ(v.components[2].status, S{S::Current{}});
    EXPECT_EQ(v.updates, (UpdatesSummary{1, 17}));
    EXPECT_FALSE(v.updating);
}

TEST(HomeViewModel, ByteProgressTurnsItsRowsToUpdatingWhateverTheCheckSays) {
    LauncherState s;
    s.status = state::status::Downloading{13, 19};
    s.update_summary = updater::UpdateSummaryData{"1.1", "2.1", 1, true};
    s.update_progress = updater::UpdateProgressData{
        {{"engine", 10, 10, 5, 0}, {"game", 3, 9, 5, 2}, {"game", 99, 99, 0, 0}}, 13, 19, 5};
    const TalvexConfig v = build_talvex_config(three_rows(), s, "0.9", "home");
    EXPECT_EQ(v.components[0].status, (S{S::Updating{10, 10, 5, 0}}));
    EXPECT_EQ(v.components[0].newest, v.components[0].current);
    EXPECT_EQ(v.components[1].status, (S{S::Updating{3, 9, 5, 2}}));  // the first entry of the id
    EXPECT_EQ(v.updates.count, 0u);                                   // updating rows are not counted
    EXPECT_EQ(v.updating, (UpdatingSummary{1, 13, 19}));
}

TEST(HomeViewModel, ProgressWithoutEntriesStillReportsARunningUpdate) {
    LauncherState s;
    s.update_progress = updater::UpdateProgressData{{}, 0, 0, 0};
    const TalvexConfig v = build_talvex_config(three_rows(), s, "0.9", "home");
    EXPECT_EQ(v.updating, (UpdatingSummary{0, 0, 0}));
    for (const Component& c : v.components) EXPECT_EQ(c.status, S{S::Current{}});
}

TEST(HomeViewModel, ADeveloperRowAddsTheDevTabLast) {
    LauncherConfig c = three_rows();
    c.components.push_back(config_row("src", ComponentKind::GameSource, {"abc"}, true));
    const TalvexConfig v = build_talvex_config(c, LauncherState{}, "0.9", "home");
    EXPECT_EQ(tab_ids(v), (std::vector<std::string>{"home", "news", "options", "feedback", "guide", "dev"}));
    EXPECT_TRUE(v.tabs.back().dev);
}

TEST(HomePalette, OverBgBlendsRoundsAwayFromZeroAndIsOpaque) {
    const Palette p;
    EXPECT_EQ(p.over_bg({91, 214, 138, 255}, 0.5f), (Rgba{51, 113, 77, 255}));
    EXPECT_EQ(p.over_bg({91, 214, 138, 0}, -1.0f), (Rgba{10, 12, 15, 255}));
    EXPECT_EQ(p.over_bg({91, 214, 138, 7}, 3.0f), (Rgba{91, 214, 138, 255}));
}

TEST(HomePalette, ReadableConfigColoursReplaceTheirSlotsOnly) {
    LauncherConfig c;
    c.accent = "5bd68b";
    c.background_color = "#010203";
    c.surface = "#12345";  // five digits
    c.text = "#GG0000";    // not hexadecimal
    c.muted = "#ABCDEF";
    c.danger = "#FF0000";  // has no slot here
    const Palette p = home_palette(c);
    Palette want;
    want.accent = {0x5B, 0xD6, 0x8B, 255};
    want.bg = {1, 2, 3, 255};
    want.muted = {0xAB, 0xCD, 0xEF, 255};
    EXPECT_EQ(p, want);
}

TEST(HomeViewModelRon, DemosReadBackEqualFromCrLfText) {
    for (const TalvexConfig& v : {TalvexConfig::demo(), TalvexConfig::demo_updating()}) {
        auto text = v.to_ron();
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_THAT(
            *text,
            StartsWith("(\r\n    branding: (\r\n        product_name: \"Ostrun Talvex Launcher\",\r\n"));
        EXPECT_EQ(text->back(), ')');
        EXPECT_EQ(text->find("\n\n"), std::string::npos);
        EXPECT_THAT(*text, HasSubstr(v.updating ? "updating: Some(" : "updating: None,\r\n"));
        auto back = TalvexConfig::from_ron(*text);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, v);
    }
}

TEST(HomeViewModelRon, DemoUpdatingDiffersOnlyInTheToolchainRowAndTheSummary) {
    const TalvexConfig a = TalvexConfig::demo(), b = TalvexConfig::demo_updating();
    EXPECT_THAT(a.branding.version, testing::MatchesRegex("0\\.1\\.0\\+[0-9a-f]{7}-dirty"));
    EXPECT_EQ(a.branding.version, "0.1.0+" + a.components[3].current + "-dirty");
    ASSERT_EQ(b.components.size(), 4u);
    EXPECT_EQ(b.components[1].status, (S{S::Updating{363855872, 432013312, 63963136, 2}}));
    EXPECT_EQ(b.updating, (UpdatingSummary{1, 363855872, 432013312}));
    EXPECT_EQ(b.updates, a.updates);
}

TEST(HomeViewModelRon, OptionalFieldsMayBeLeftOutAndUnknownOnesAreSkipped) {
    const std::string text = R"(TalvexConfig(
        branding: Branding(product_name: "P", version: "1", colour: 3),
        updates: (count: 0, megabytes: 0),
        components: [],
        engine_name: "E", engine_version: "2",
        tabs: [NavTab(id: "home", label: "HOME")],
        active_tab: "home",
        extra: [1, 2],
    ))";
    auto v = TalvexConfig::from_ron(text);
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(v->branding.logo, "");
    EXPECT_FALSE(v->tabs[0].dev);
    EXPECT_FALSE(v->updating);
}

TEST(HomeViewModelRon, RefusalsCarryThePrefixAndName) {
    struct Case {
        std::string text, part;
    };
    const std::string head =
        R"((branding: (product_name: "P", version: "1"), updates: (count: 0, megabytes: 0), components: [], )"
        R"(engine_name: "E", engine_version: "2", )";
    const std::vector<Case> cases = {
        {head + R"j(active_tab: "home"))j", "tabs"},
        {head + R"j(tabs: [], tabs: [], active_tab: "x"))j", "tabs"},
        {head + R"j(tabs: [], active_tab: "x") ())j", "1:"},
        {"Other" + head + R"j(tabs: [], active_tab: "x"))j", "Other"},
    };
    for (const Case& c : cases) {
        auto v = TalvexConfig::from_ron(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_THAT(v.error().message, StartsWith("talvex launcher config is invalid: ")) << c.text;
        EXPECT_THAT(v.error().message, HasSubstr(c.part)) << c.text;
    }
}

}  // namespace
}  // namespace launcher::talvex
