/*
 * Checks exact English messages, equal keys in both tables and the answers for ids that are no
 * service. Each test builds its own set, so switching one to German cannot affect the others.
 */
#include "plugins/cheat/locale.hpp"

#include <gtest/gtest.h>

namespace cheatbox {
namespace {

TEST(CheatTexts, MessagesComeOutInEnglishWithTheirNumbers) {
    const auto texts = localization();
    EXPECT_EQ(texts.current_language(), "en");
    EXPECT_EQ(msg_bad_args(texts, "why"), "Could not read the arguments: why");
    EXPECT_EQ(msg_disabled(texts), "Cheats are switched off, nothing was enqueued.");
    EXPECT_EQ(msg_enqueue_failed(texts), "The command could not be enqueued; there is no live host.");
    // The largest 32-bit value proves that the amount is written as unsigned; a signed conversion
    // would print -1.
    EXPECT_EQ(msg_credits_ok(texts, 4294967295u), "Enqueued: give 4294967295 credits.");
    EXPECT_EQ(msg_spawn_unit_ok(texts, 2, 300), "Enqueued: spawn unit 2 on tile 300.");
    EXPECT_EQ(msg_spawn_building_ok(texts, 0, 7), "Enqueued: spawn building 0 on tile 7.");
    EXPECT_EQ(msg_zorvite_ok(texts, 1), "Enqueued: set zorvite to mode 1.");
    EXPECT_EQ(msg_power_ok(texts, 0), "Enqueued: unlimited power set to 0.");
    EXPECT_EQ(msg_instant_build_ok(texts, 1), "Enqueued: instant build set to 1.");
    EXPECT_EQ(category(texts), "Cheats");
}

TEST(CheatTexts, BothTablesHoldTheSameKeysAndTheGermanOneReads) {
    // Not const, unlike in the other tests, because set_language changes the set.
    auto texts = localization();
    ASSERT_EQ(texts.tables().size(), 2u);
    const auto& de = texts.tables()[0];
    const auto& en = texts.tables()[1];
    ASSERT_EQ(de.language, "de");
    // Must hold before the loop, which indexes de by the length of en and would run past the end
    // of a shorter table.
    ASSERT_EQ(de.entries.size(), en.entries.size());
    for (std::size_t i = 0; i < en.entries.size(); ++i) EXPECT_EQ(de.entries[i].first, en.entries[i].first);
    ASSERT_TRUE(texts.set_language("de"));
    EXPECT_EQ(msg_spawn_building_ok(texts, 1, 2), "Eingereiht: Gebäude 1 auf Feld 2 erzeugen.");
}

TEST(CheatTexts, LabelsAndDescriptionsFallBackDifferently) {
    const auto texts = localization();
    EXPECT_EQ(service_label(texts, "cheat.power"), "Unlimited power");
    EXPECT_EQ(service_description(texts, "cheat.credits"),
              "Grant the local player the given amount of credits.");
    // Begins like real message keys but is no service id.
    EXPECT_EQ(service_label(texts, "cheat.message"), "cheat.message");
    EXPECT_EQ(service_description(texts, "cheat.message"), "");
    EXPECT_EQ(service_label(texts, ""), "");
}

}  // namespace
}  // namespace cheatbox
