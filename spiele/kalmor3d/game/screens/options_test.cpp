// The options screen driven frame by frame: scripted UI frames in, the game's preference fields
// and the rows it shows out.
#include "spiele/kalmor3d/game/screens/options.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/texts.hpp"

namespace kalmor3d::game {
namespace {

using engine_input::Key;
using engine_settings::QualityPreset;
using engine_settings::RenderQualitySettings;
using engine_settings::Settings;
namespace event = engine_input::event;

// Builds one scripted frame. Each setter returns the same object, so a test can chain several
// results into one frame, such as a scroll and a click; what is not set keeps the default of
// UiFrame.
struct Ui {
    engine_render::UiFrame frame;
    // The frame holds a single clicked button, so a second call replaces the first. Two clicks
    // need two frames, hence two calls of input.
    Ui& click(std::uint32_t id) {
        frame.clicked_button = id;
        return *this;
    }
    // The value goes in unclamped, which lets a test report a position outside the slider's range.
    Ui& slide(std::uint32_t id, std::uint32_t value) {
        frame.slider = std::pair{id, value};
        return *this;
    }
    Ui& scroll(std::uint32_t id, std::uint32_t offset) {
        frame.scroll = std::pair{id, offset};
        return *this;
    }
};

// Plays one frame without any input events, so only the scripted UI results act on the game. The
// result is the screen's wish to close. A test that needs a key press calls controls_screen_input
// itself.
bool input(Kalmor& game, const Ui& ui) {
    return controls_screen_input(KalmorTestParts::options_screen(game), {}, ui.frame);
}

// The rows are built anew from the game's state on each call, so a test asks again after a change
// rather than keeping an earlier list. The page is passed in and need not be the one the options
// screen has open.
std::vector<OptRow> rows(const Kalmor& game, std::uint32_t page) {
    return options_rows(game, page, game.localization());
}

// The reference points into the row. Callers pass an element of a temporary list, which lives only
// to the end of the full expression, so the result has to be used there and not bound to a name
// for later.
template <class T>
const T& kind(const OptRow& row) {
    const T* k = std::get_if<T>(&row.kind);
    if (!k) ADD_FAILURE() << row.label << " is of another kind";
    // Returned when the row holds another alternative: the test is already marked as failed, and
    // the caller goes on with a default value instead of a null pointer. It is static because a
    // reference to it leaves the function.
    static const T none{};
    return k ? *k : none;
}

TEST(OptionsScreen, EachPageHasItsRowsInScreenOrder) {
    Kalmor game;
    // Pages 1 to 3 are compared in full, so a row added, dropped or moved there needs its number
    // and its label changed here at the same position. Page 0 is checked by its row count alone.
    const struct {
        std::uint32_t page;
        std::vector<std::uint32_t> ids;
        std::vector<std::string> labels;
    } pages[] = {
        {1, {161, 162, 163, 164}, {"Master volume", "Music", "Effects", "Speech"}},
        {2,
         {130, 131, 165, 180, 174, 175, 176, 177, 178},
         {"Glow (bloom)", "Lighting", "Particles", "Quality", "Anti-aliasing", "Environment light",
          "Ambient occlusion", "Glow in 3D", "Tone mapping"}},
        {3,
         {103, 181, 182, 183, 166, 147, 148, 149},
         {"Fullscreen", "Resolution", "Font", "Language", "Game speed", "Group numbers", "Power warning",
          "Ground shadows"}},
    };
    for (const auto& p : pages) {
        std::vector<std::uint32_t> ids;
        std::vector<std::string> labels;
        for (const OptRow& r : rows(game, p.page)) {
            ids.push_back(r.id);
            labels.push_back(r.label);
        }
        EXPECT_EQ(ids, p.ids) << p.page;
        EXPECT_EQ(labels, p.labels) << p.page;
    }
    EXPECT_EQ(rows(game, 0).size(), 31u);
    EXPECT_EQ(rows(game, 7), rows(game, 0));  // any other page number is the controls page

    // Trimmed switch labels lose the colon in German too.
    ASSERT_TRUE(game.set_language("de"));
    EXPECT_EQ(rows(game, 3)[0].label, "Vollbild");
    EXPECT_EQ(rows(game, 2)[0].label, "Leuchten (Bloom)");
    EXPECT_EQ(rows(game, 3)[3].label, "Sprache");
}

// The row lists its three sizes whatever the window's own is, at index 0 until one of them is
// chosen: a 0 x 0 screen or a size the list lacks adds nothing.
TEST(OptionsScreen, TheResolutionRowKeepsItsThreeSizes) {
    Kalmor game;
    // draw_options takes the page from the game, unlike rows. On the starting page 0 the
    // resolution row would not be drawn, and the search through the texts below would prove
    // nothing about it.
    KalmorTestParts::options(game).set_tab(3);
    const std::vector<std::string> listed = {"1280x720", "1600x900", "1920x1080"};
    std::vector<engine_render::Overlay> items;
    // Only the drawing gets these sizes; the preferences stay untouched, so the row has to read
    // index 0 in each round, even at 1600 x 900, which is in the list.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{1366, 768}, std::pair{1600, 900}}) {
        EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[1]), (opt::Choice{listed, 0}));
        items.clear();
        draw_options(game, w, h, items);
        // An empty frame would let the loop below pass without looking at anything. Even a 0 x 0
        // area must therefore give items.
        ASSERT_FALSE(items.empty());
        for (const auto& item : items)
            std::visit(
                [](const auto& i) {
                    // Overlay kinds without a text member that converts to a string_view are
                    // skipped at compile time. 1600x900 is not searched for, as it is a listed
                    // size that may rightly appear.
                    if constexpr (requires { std::string_view(i.text); }) {
                        EXPECT_EQ(std::string_view(i.text).find("0x0"), std::string_view::npos) << i.text;
                        EXPECT_EQ(std::string_view(i.text).find("1366x768"), std::string_view::npos)
                            << i.text;
                    }
                },
                item);
    }
    change_preferences(game, [&](Preferences& prefs) {
        prefs.chosen_resolution = Preferences::Size{1920, 1080};
    });
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[1]), (opt::Choice{listed, 2}));
}

TEST(OptionsScreen, RowsShowTheGamesValues) {
    Kalmor game;
    // Every slider moves in fives over its own range.
    EXPECT_EQ(kind<opt::Slider>(rows(game, 0)[0]), (opt::Slider{0, 200, 5, 35}));
    EXPECT_EQ(kind<opt::Slider>(rows(game, 1)[1]), (opt::Slider{0, 100, 5, 50}));
    EXPECT_EQ(kind<opt::Slider>(rows(game, 2)[2]), (opt::Slider{0, 100, 5, 100}));
    // The four numbers are lower bound, upper bound, step and current value: the game speed runs
    // from 25 to 400 and stands at 100.
    EXPECT_EQ(kind<opt::Slider>(rows(game, 3)[4]), (opt::Slider{25, 400, 5, 100}));
    // A new game stands on Ultra, index 3. Custom comes last, at index 4.
    EXPECT_EQ(kind<opt::Choice>(rows(game, 2)[3]),
              (opt::Choice{{"Low", "Medium", "High", "Ultra", "Custom"}, 3}));
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[1]), (opt::Choice{{"1280x720", "1600x900", "1920x1080"}, 0}));
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[2]), (opt::Choice{{"Auto", "1x", "2x", "3x"}, 0}));
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[3]), (opt::Choice{{"English", "Deutsch"}, 0}));
    EXPECT_EQ(kind<opt::Toggle>(rows(game, 3)[0]), opt::Toggle{false});

    // a stored size the list lacks
    change_preferences(game, [&](Preferences& prefs) { prefs.chosen_resolution = std::pair{1366u, 768u}; });
    // 1366x768 is not among the choices, so the row falls back to the first one, while 1920x1080
    // below is found at index 2.
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[1]).selected, 0u);
    change_preferences(game, [&](Preferences& prefs) { prefs.chosen_resolution = std::pair{1920u, 1080u}; });
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[1]).selected, 2u);
    change_preferences(game, [&](Preferences& prefs) { prefs.ui_scale = 2; });
    // The stored scale is itself the index into the list: 0 is Auto and 2 is "2x".
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[2]).selected, 2u);
    auto quality = game.preferences().quality;
    // Only the preset's name is written here and the flags stay as they were. The row goes by the
    // stored name, so it shows Custom.
    quality.preset = QualityPreset::Custom;
    change_preferences(game, [&](Preferences& prefs) { prefs.quality = quality; });
    EXPECT_EQ(kind<opt::Choice>(rows(game, 2)[3]).selected, 4u);
    quality.ambient_occlusion = false;
    change_preferences(game, [&](Preferences& prefs) { prefs.quality = quality; });
    EXPECT_EQ(kind<opt::Toggle>(rows(game, 2)[6]), opt::Toggle{false});
    ASSERT_TRUE(game.set_language("de"));
    EXPECT_EQ(kind<opt::Choice>(rows(game, 3)[3]).selected, 1u);
    EXPECT_EQ(kind<opt::Choice>(rows(game, 2)[3]).choices[0], "Niedrig");
}

TEST(OptionsScreen, SwitchClicksFlipTheirFieldAndTheWindowSwitchIsRaised) {
    Kalmor game;
    // Member pointers let one loop check all six switches. Each is compared with its own value
    // before the click, so the defaults do not matter to the loop.
    const struct {
        std::uint32_t click;
        bool Preferences::*field;
    } cases[] = {
        {130, &Preferences::bloom},       {131, &Preferences::lighting},     {147, &Preferences::show_groups},
        {148, &Preferences::show_energy}, {149, &Preferences::show_shadows}, {103, &Preferences::fullscreen},
    };
    for (const auto& c : cases) {
        const bool before = game.preferences().*c.field;
        EXPECT_FALSE(input(game, Ui().click(c.click)));
        EXPECT_NE(game.preferences().*c.field, before) << c.click;
    }
    // The click on 103, the last case, raised this request along with flipping the field.
    EXPECT_TRUE(game.preferences().fullscreen_toggle_requested());
    // Bloom starts switched on, and its one click in the loop turned it off; the game role has to
    // hand out that changed value.
    EXPECT_FALSE(game_role(game).bloom(engine_app::World(*engine_core::TickRate::new_(60), 1)));

    // The four choices go round: two clicks lead from 0 over 1 to 2, and the next two over 3 back
    // to 0.
    input(game, Ui().click(182));
    input(game, Ui().click(182));
    EXPECT_EQ(game.preferences().ui_scale, 2u);
    input(game, Ui().click(182));
    input(game, Ui().click(182));
    EXPECT_EQ(game.preferences().ui_scale, 0u);

    input(game, Ui().click(183));
    EXPECT_EQ(game.language_pref(), "de");
    EXPECT_EQ(rows(game, 1)[1].label, "Musik");
    input(game, Ui().click(183));
    EXPECT_EQ(game.language_pref(), "en");
}

TEST(OptionsScreen, ResolutionClicksCycleTheListAndAskTheWindow) {
    Kalmor game;
    using Resolution = Preferences::Size;
    // With no size chosen the row counts as index 0, so the first click lands on index 1,
    // 1600x900, and not on 1280x720. The third click wraps from the last entry to the first.
    for (const Resolution& want :
         {Resolution{1600, 900}, Resolution{1920, 1080}, Resolution{1280, 720}, Resolution{1600, 900}}) {
        input(game, Ui().click(181));
        EXPECT_EQ(game.preferences().chosen_resolution, want);
        EXPECT_EQ(game.preferences().resolution_request(), want);
    }
    // A size the list lacks counts as index 0 too, so the next click gives index 1 again.
    change_preferences(game, [&](Preferences& prefs) { prefs.chosen_resolution = Resolution{1366, 768}; });
    input(game, Ui().click(181));
    EXPECT_EQ(game.preferences().chosen_resolution, (Resolution{1600, 900}));
}

TEST(OptionsScreen, QualityFlagsFollowThePresetAndTheirOwnClicks) {
    // Every call plays its clicks on a new game, so no case inherits the flags of another. Without
    // a start value the clicks begin at the default settings, which are Ultra.
    const auto quality_after = [](std::vector<std::uint32_t> clicks, RenderQualitySettings start = {}) {
        Kalmor game;
        change_preferences(game, [&](Preferences& prefs) { prefs.quality = start; });
        for (const std::uint32_t c : clicks) input(game, Ui().click(c));
        return game.preferences().quality;
    };
    // Ultra without ambient occlusion is named High, so a click on a single flag can end on a
    // named preset and not only on Custom.
    EXPECT_EQ(quality_after({176}).preset, QualityPreset::High);  // occlusion off
    const auto no_aa = quality_after({174});
    // No preset is named for the flags left without anti-aliasing. The other flags keep their
    // values, as the environment light shows.
    EXPECT_EQ(no_aa.preset, QualityPreset::Custom);
    EXPECT_FALSE(no_aa.anti_aliasing);
    EXPECT_TRUE(no_aa.environment);
    // The preset row from Custom selects Low with every flag off.
    EXPECT_EQ(quality_after({174, 180}),
              (RenderQualitySettings{QualityPreset::Low, false, false, false, false, false}));
    // Clicks on the preset row skip Custom: from Ultra the first click gives Low and the second
    // Medium.
    EXPECT_EQ(quality_after({180, 180}),
              (RenderQualitySettings{QualityPreset::Medium, false, true, false, false, true}));
    // Ultra, Low, Medium, High, Ultra: four clicks close the circle and restore every flag as well
    // as the name.
    EXPECT_EQ(quality_after({180, 180, 180, 180}), RenderQualitySettings{});
}

TEST(OptionsScreen, SlidersStoreTheirValueWithinTheirRange) {
    Kalmor game;
    const struct {
        std::uint32_t id;
        std::uint32_t value;
        std::uint32_t Preferences::*field;
        std::uint32_t stored;
    } cases[] = {
        {160, 250, &Preferences::edge_scroll_speed, 200}, {160, 55, &Preferences::edge_scroll_speed, 55},
        {161, 101, &Preferences::master_volume, 100},     {162, 0, &Preferences::music_volume, 0},
        {163, 45, &Preferences::effects_volume, 45},      {164, 70, &Preferences::speech_volume, 70},
        {165, 300, &Preferences::particle_density, 100},  {166, 10, &Preferences::game_speed, 25},
        {166, 500, &Preferences::game_speed, 400},        {166, 150, &Preferences::game_speed, 150},
    };
    // All cases run on one game, so their order counts. The 101 sent to slider 161 is cut to 100,
    // and the two checks after the loop rely on the master volume still being 100 and not the 20
    // they send.
    for (const auto& c : cases) {
        EXPECT_FALSE(input(game, Ui().slide(c.id, c.value)));
        EXPECT_EQ(game.preferences().*c.field, c.stored) << c.id << " " << c.value;
    }
    // A click the screen handles makes the frame's drag count for nothing.
    input(game, Ui().click(130).slide(161, 20));
    EXPECT_EQ(game.preferences().master_volume, 100u);
    // A slider of another screen changes nothing here.
    input(game, Ui().slide(42, 20));
    EXPECT_EQ(game.preferences().master_volume, 100u);
}

TEST(OptionsScreen, ScrollAndTabsKeepTheirPlace) {
    Kalmor game;
    // 151 is the list of page 1. The screen keeps one offset for whichever page is shown, so the
    // number is stored all the same.
    input(game, Ui().scroll(151, 240));  // any page's list, even while page 0 shows
    EXPECT_EQ(game.options().scroll(), 240u);
    // The lists of the four pages report 150 to 153. 149 lies just below and belongs to a switch,
    // so its offset must be ignored.
    input(game, Ui().scroll(149, 10));
    EXPECT_EQ(game.options().scroll(), 240u);
    // The scroll of this frame is kept even when the frame closes the screen.
    EXPECT_TRUE(input(game, Ui().scroll(150, 80).click(102)));
    EXPECT_EQ(game.options().scroll(), 80u);

    // Changing the page drops the kept offset, here from 80 to 0, because it was measured on
    // another page's rows.
    input(game, Ui().click(122));
    EXPECT_EQ(game.options().tab(), 2);
    EXPECT_EQ(game.options().scroll(), 0u);
    EXPECT_TRUE(input(game, Ui().click(184)));
    EXPECT_EQ(game.options().tab(), 2);  // the page survives closing
}

TEST(OptionsScreen, ResetRestoresTheDefaultsButNotBindingsOrLanguage) {
    // Fullscreen decides whether the reset has to ask the window for a change, so both starting
    // states are played.
    for (const bool was_fullscreen : {true, false}) {
        engine_input::ActionMap changed = kalmor_default_controls();
        // With the default bindings in place, a reset that wrongly restored them would go
        // unnoticed; this one differs.
        changed.rebind("sell", engine_input::Key::letter(U'q'));
        Kalmor game(std::move(changed));
        RenderQualitySettings low;
        low.apply_preset(QualityPreset::Low);
        change_preferences(game, [&](Preferences& prefs) {
            prefs.edge_scroll_speed = 90;
            prefs.master_volume = 1;
            prefs.music_volume = 2;
            prefs.effects_volume = 3;
            prefs.speech_volume = 4;
            prefs.bloom = false;
            prefs.lighting = false;
            prefs.particle_density = 10;
            prefs.quality = low;
            prefs.game_speed = 300;
            prefs.show_groups = !prefs.show_groups;
            prefs.show_energy = !prefs.show_energy;
            prefs.show_shadows = !prefs.show_shadows;
            prefs.ui_scale = 3;
            prefs.fullscreen = was_fullscreen;
            prefs.chosen_resolution = std::pair{1920u, 1080u};
        });
        // Difficulty, page and scroll offset are not preferences. They get values other than their
        // starting ones so that the checks at the end can tell a kept value from a reset one.
        KalmorTestParts::screen_state(game).set_difficulty(2);
        KalmorTestParts::options(game).set_tab(3);
        KalmorTestParts::options(game).set_scroll(40);
        ASSERT_TRUE(game.set_language("de"));
        const auto bindings = game.controls_snapshot();

        EXPECT_FALSE(input(game, Ui().click(185)));
        EXPECT_EQ(game.preferences().edge_scroll_speed, 35u);
        const Preferences& prefs = game.preferences();
        EXPECT_EQ(
            (std::array{prefs.master_volume, prefs.music_volume, prefs.effects_volume, prefs.speech_volume}),
            (std::array{100u, 50u, 90u, 100u}));
        EXPECT_TRUE(prefs.bloom && prefs.lighting);
        EXPECT_EQ(prefs.particle_density, 100u);
        EXPECT_EQ(prefs.quality, RenderQualitySettings{});
        EXPECT_EQ(prefs.game_speed, 100u);
        EXPECT_TRUE(prefs.show_groups && prefs.show_energy && prefs.show_shadows);
        EXPECT_EQ(game.preferences().ui_scale, 0u);
        EXPECT_FALSE(game.preferences().fullscreen);
        // Leaving fullscreen raises the request in the first round. In the second the field was
        // already false, so nothing may be asked of the window.
        EXPECT_EQ(game.preferences().fullscreen_toggle_requested(),
                  was_fullscreen);  // a window stays as it is
        // The reset leaves no size chosen rather than choosing the first of the list, and
        // therefore no size is requested either.
        EXPECT_FALSE(game.preferences().chosen_resolution);
        EXPECT_FALSE(game.preferences().resolution_request());

        EXPECT_EQ(game.controls_snapshot(), bindings);
        EXPECT_EQ(game.language_pref(), "de");
        EXPECT_EQ(game.screen_state().difficulty(), 2);
        EXPECT_EQ(game.options().tab(), 3);
        EXPECT_EQ(game.options().scroll(), 40u);
    }
}

TEST(OptionsScreen, WhatThePlayerChangesIsInTheSettingsFileAndComesBack) {
    engine_test_support::TempDir dir("kalmor-options");
    const auto path = dir / "kalmor-einstellungen.ron";
    Settings loaded;
    loaded.controls = kalmor_default_controls();
    Kalmor game = build_game(loaded.controls);
    apply_settings(game, loaded);

    const std::vector<engine_input::InputEvent> j = {event::KeyDown{Key::letter(U'j')}};
    // The click on the row and the key press arrive in the same frame, and that one frame must
    // complete the rebinding.
    controls_screen_input(KalmorTestParts::options_screen(game), j, Ui().click(219).frame);  // repair on j
    // One change for each kind of value: from their starting points the single clicks give High,
    // 1600x900, scale 1, German and fullscreen, which the second game must show at the end.
    input(game, Ui().slide(162, 25));
    input(game, Ui().click(130));
    input(game, Ui().click(176));
    input(game, Ui().click(181));
    input(game, Ui().click(182));
    input(game, Ui().click(183));
    input(game, Ui().click(103));

    // Starting from a copy of the loaded settings means that the difference checked below comes
    // only from what the game wrote into it.
    Settings gathered = loaded;
    gather_settings(game, gathered);
    ASSERT_NE(gathered, loaded);  // so the game start saves it
    ASSERT_TRUE(gathered.save(path));
    const std::string text = dir.read("kalmor-einstellungen.ron");
    // The search text spans two lines to tie the key to its action, so it also depends on the
    // file's line ends and indentation.
    EXPECT_NE(text.find("input: Key(Letter('j')),\r\n                action: \"repair\""), std::string::npos)
        << text;
    // The whole file is searched, so this holds only while no other action is bound to the letter
    // o.
    EXPECT_EQ(text.find("Letter('o')"), std::string::npos);  // repair's old key went with the rebind
    EXPECT_NE(text.find("language: \"de\""), std::string::npos);

    auto back = Settings::load(path);
    ASSERT_TRUE(back) << back.error().to_text();
    EXPECT_EQ(*back, gathered);
    // The second game is built from the loaded file alone, in the same order as the first:
    // bindings at construction, then the remaining settings.
    Kalmor next = build_game(back->controls);
    apply_settings(next, *back);
    EXPECT_EQ(next.controls_snapshot(), game.controls_snapshot());
    EXPECT_EQ(next.preferences().music_volume, 25u);
    EXPECT_FALSE(next.preferences().bloom);
    EXPECT_EQ(next.preferences().quality.preset, QualityPreset::High);
    EXPECT_EQ(next.preferences().chosen_resolution, (std::pair{1600u, 900u}));
    EXPECT_EQ(next.preferences().ui_scale, 1u);
    EXPECT_EQ(next.language_pref(), "de");
    EXPECT_TRUE(next.preferences().fullscreen);
    // Gathering into a copy of the loaded settings must change nothing; a value altered on its way
    // through the game would make an untouched run look changed.
    Settings again = *back;
    gather_settings(next, again);
    EXPECT_EQ(again, *back);  // nothing left to save on the next run
}

}  // namespace
}  // namespace kalmor3d::game
