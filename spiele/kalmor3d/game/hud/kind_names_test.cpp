/*
 * Checks the kind names from two sides. The first test asks for the names in both languages
 * through the game's localization; the second gathers the translation calls from the game's
 * sources and compares their texts with the shipped tables. Together they catch a kind without a
 * text and a text changed in one place only.
 */
#include "spiele/kalmor3d/game/hud/kind_names.hpp"

#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "engine/cli/loc/tools.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/game/texts.hpp"

namespace kalmor3d::game {
namespace {

using parts::BuildingKind;
using parts::UnitKind;

TEST(KindNames, EveryKindIsNamedInBothLanguages) {
    auto loc = game_localization();
    for (const std::string_view lang : {"en", "de"}) {
        ASSERT_TRUE(loc.set_language(lang));
        // Runs up to and including Artillery, so Artillery has to stay the last unit kind for the
        // loop to cover them all.
        for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(UnitKind::Artillery); ++k) {
            const auto name = unit_name(loc, static_cast<UnitKind>(k));
            // None of the names begins with a bracket, so a leading one is taken as a failed
            // lookup.
            EXPECT_FALSE(name.view().starts_with("(")) << lang << " unit " << int(k) << ": " << name.view();
        }
        for (std::uint8_t k = 0; k < parts::BUILDING_KIND_COUNT; ++k) {
            const auto name = building_name(loc, static_cast<BuildingKind>(k));
            EXPECT_FALSE(name.view().starts_with("("))
                << lang << " building " << int(k) << ": " << name.view();
        }
    }
    // Still German here, because "de" is the last language of the loop above.
    EXPECT_EQ(unit_name(loc, UnitKind::RocketSoldier), "Raketensoldat");
    EXPECT_EQ(building_name(loc, BuildingKind::Barracks), "Kaserne");
    ASSERT_TRUE(loc.set_language("en"));
    EXPECT_EQ(unit_name(loc, UnitKind::HeavyTank), "Heavy tank");
}

// The texts written beside the calls are the texts the shipped tables hold, so gathering the
// game's sources into a catalog gives the same words the game shows.
TEST(KindNames, TheCallsTextsAreTheShippedTables) {
    engine_test_support::TempDir dir("kalmor-loc");
    const std::vector<std::filesystem::path> sources = {std::filesystem::path(ENGINE_SOURCE_DIR) /
                                                        "spiele/kalmor3d"};
    auto report = engine_cli::loc::gather("kalmor3d", sources, dir.path());
    ASSERT_TRUE(report) << report.error().to_text();
    // 13 unit names and 9 building names. The whole game directory is scanned, so a translation
    // call added elsewhere in it also raises this number.
    EXPECT_EQ(report->keys, 22u);
    EXPECT_TRUE(report->duplicates.empty());
    auto text = engine_cli::loc::read_file(report->written);
    ASSERT_TRUE(text);
    auto entries = engine_cli::loc::parse_base_csv(*text);
    ASSERT_TRUE(entries) << entries.error().to_text();
    auto en = engine_core::StringTable::from_text("en", english_table_text());
    auto de = engine_core::StringTable::from_text("de", german_table_text());
    ASSERT_TRUE(en && de);
    for (const auto& e : *entries) {
        EXPECT_EQ(en->get(e.key), e.en) << e.key;
        EXPECT_EQ(de->get(e.key), e.de) << e.key;
        EXPECT_FALSE(e.context.empty()) << e.key;
    }
}

}  // namespace
}  // namespace kalmor3d::game
