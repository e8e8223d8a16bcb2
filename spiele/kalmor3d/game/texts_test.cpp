/*
 * Checks the game's text tables and its key bindings by loading them through the game's own
 * functions and comparing the results with fixed counts and strings. The text tests address the
 * tables by position, German at 0 and English at 1. The binding tests turn text into an ordered
 * list of bindings, first straight from the built-in text, then after content_text_in has chosen
 * between a loose file and that text. The last test rewrites one file between its checks, so its
 * steps depend on their order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/input/action_map.hpp"
#include "engine/input/names.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::game {
namespace {

using engine_input::Key;
using engine_input::RawInput;

TEST(GameTexts, BothTablesHoldTheSame143KeysInByteOrder) {
    const auto loc = game_localization();
    ASSERT_EQ(loc.tables().size(), 2u);
    const auto& de = loc.tables()[0];
    const auto& en = loc.tables()[1];
    ASSERT_EQ(de.language, "de");
    ASSERT_EQ(en.entries.size(), 143u);
    ASSERT_EQ(de.entries.size(), 143u);
    // The size checks above must stop the test on a mismatch, because this loop indexes the German
    // table with the English size.
    for (std::size_t i = 0; i < en.entries.size(); ++i) {
        EXPECT_EQ(en.entries[i].first, de.entries[i].first);
        EXPECT_TRUE(en.entries[i].first.starts_with("kalmor3d."));
        EXPECT_FALSE(en.entries[i].second.empty()) << en.entries[i].first;
    }
    // The shipped files list their keys in ascending byte order, one entry a line.
    std::string_view text = english_table_text();
    // Starts empty so that the first key compares greater. The strict comparison below also
    // rejects a key that appears twice.
    std::string previous;
    while (!text.empty()) {
        const auto end = text.find('\n');
        ASSERT_NE(end, std::string_view::npos);
        const std::string key(text.substr(0, text.find(" = ")));
        EXPECT_LT(previous, key);
        previous = key;
        text.remove_prefix(end + 1);
    }
}

TEST(GameTexts, GermanAnswersEveryKeyItselfAndFillsPlaceholdersByName) {
    auto loc = game_localization();
    EXPECT_EQ(loc.current_language(), "en");
    EXPECT_EQ(loc.t("kalmor3d.menu.start_match"), "Skirmish vs. computer");
    EXPECT_EQ(loc.t("kalmor3d.no.such_key"), "(kalmor3d.no.such_key)");
    ASSERT_TRUE(loc.set_language("de"));
    // The keys come from the English table while German is the current language, so a key that
    // German cannot answer shows up here by name.
    for (const auto& [key, value] : loc.tables()[1].entries) EXPECT_TRUE(loc.try_t(key).has_value()) << key;
    EXPECT_EQ(loc.t_args("kalmor3d.hud.winner", {{"p", "1"}}), "Sieger: Spieler 1");
    // The arguments name the side first, but the German sentence uses the kind first, so filling
    // by position would give a different text.
    EXPECT_EQ(loc.t_args("kalmor3d.cheat.placing_banner", {{"side", "Gegner"}, {"kind", "Kaserne"}}),
              "Platzieren: Kaserne für Gegner. Linksklick setzt, Rechtsklick beendet.");
    EXPECT_EQ(loc.t("kalmor3d.unit.gunship"), "Kampfhubschrauber");
    // A refused language must leave the earlier choice in force, which the next line checks.
    EXPECT_FALSE(loc.set_language("fr"));
    EXPECT_EQ(loc.current_language(), "de");
}

TEST(DefaultControls, TheBuiltInFileBindsThirtyInputsInOrder) {
    const auto map = controls_from_text(builtin_controls_text());
    ASSERT_EQ(map.bindings.size(), 30u);
    for (std::uint32_t d = 0; d < 10; ++d) {
        EXPECT_EQ(map.bindings[d].input, RawInput(Key::digit(static_cast<std::uint8_t>(d))));
        EXPECT_EQ(map.bindings[d].action, "control_group_recall_" + std::to_string(d));
    }
    const std::pair<char32_t, std::string_view> letters[] = {
        {U'a', "build_radar"},
        {U'b', "build_barracks"},
        {U'c', "build_powerplant"},
        {U'd', "deploy"},
        {U'e', "build_refinery"},
        {U'f', "build_warfactory"},
        {U'g', "build_gunturret"},
        {U'h', "train_heavytank"},
        {U'i', "train_rifleman"},
        {U'k', "train_rocketsoldier"},
        {U'n', "train_tank"},
        {U'o', "repair"},
        {U'p', "place"},
        {U'r', "rally"},
        {U's', "stance"},
        {U't', "build_rocketturret"},
        {U'v', "train_harvester"},
        {U'w', "train_scout"},
        {U'x', "sell"},
        {U'z', "build_techcenter"},
    };
    // The ten digits take positions 0 to 9, so letter i sits at 10 + i and the twenty letters end
    // at 29.
    for (std::size_t i = 0; i < std::size(letters); ++i) {
        EXPECT_EQ(map.bindings[10 + i].input, RawInput(Key::letter(letters[i].first)));
        EXPECT_EQ(map.bindings[10 + i].action, letters[i].second);
    }
}

TEST(DefaultControls, ContentCopiesReplaceTheBuiltInOnlyWhenTheyRead) {
    engine_test_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "input");
    const auto write = [&](std::string_view text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next read.
        std::ofstream(dir.path() / "input/standard.ron", std::ios::binary) << text;
    };
    const auto through_content = [&] {
        return controls_from_text(
            look::content_text_in(dir.path(), std::nullopt, "input/standard.ron", builtin_controls_text()));
    };
    EXPECT_EQ(through_content().bindings.size(), 30u);  // no copy yet

    write("ActionMap(bindings: [Binding(input: Key(Letter('q')), action: \"sell\")])");
    const auto fewer = through_content();
    ASSERT_EQ(fewer.bindings.size(), 1u);  // nothing is filled in from the built-in copy
    EXPECT_EQ(fewer.bindings[0].action, "sell");

    // The byte 0xff cannot occur in UTF-8, so content_text_in itself already hands back the
    // built-in text.
    write("ActionMap(bindings: [Binding(input: Key(Letter('q')), action: \"\xff\")])");
    EXPECT_EQ(through_content().bindings.size(), 30u);  // not UTF-8
    // This cut-off text is valid UTF-8 and passes content_text_in, so here the return to thirty
    // bindings happens in controls_from_text.
    write("ActionMap(bindings: [Binding(input: Key(Letter('q'))");
    EXPECT_EQ(through_content().bindings.size(), 30u);  // does not read
}

}  // namespace
}  // namespace kalmor3d::game
