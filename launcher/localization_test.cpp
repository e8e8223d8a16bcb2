/*
 * Checks the two built-in tables as raw text first, for keys, order and line ends, and then
 * through the localization built from them, in English and after the switch to German.
 */
#include "launcher/localization.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace launcher::localization {
namespace {

// Takes the part of each line before the first " = ", so a later equals sign stays in the text.
// Every line, the last one included, must end with a line feed, because the next line starts one
// past it.
std::vector<std::string> keys_of(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        keys.emplace_back(line.substr(0, line.find(" = ")));
        pos = end + 1;
    }
    return keys;
}

// The German keys are compared with the sorted English list, which proves their order too. A new
// text needs an entry in both tables and a new count here.
TEST(EmbeddedTexts, TwoTablesOfTheSame41KeysInByteOrder) {
    const auto en = keys_of(EN_TEXT);
    EXPECT_EQ(en.size(), 41u);
    EXPECT_TRUE(std::is_sorted(en.begin(), en.end()));
    EXPECT_EQ(keys_of(DE_TEXT), en);
    EXPECT_TRUE(EN_TEXT.ends_with('\n'));
    EXPECT_TRUE(DE_TEXT.ends_with('\n'));
}

TEST(EmbeddedLocalization, AnswersEveryKeyInBothLanguages) {
    engine_core::Localization loc = embedded_localization();
    EXPECT_EQ(loc.base_language(), "en");
    EXPECT_EQ(loc.current_language(), "en");
    for (const std::string& key : keys_of(EN_TEXT)) {
        EXPECT_TRUE(loc.try_t(key)) << key;
    }
    EXPECT_EQ(loc.t("launcher.status.play"), "PLAY");
    EXPECT_EQ(loc.t("launcher.feedback.placeholder"), "Describe the problem...");
    EXPECT_EQ(loc.t_args("launcher.header.version", {{"version", "1.2"}}), "Version 1.2");
    EXPECT_EQ(loc.t_args("launcher.error.start_failed", {{"path", "/g/kalmor"}, {"error", "denied"}}),
              "the game could not be started (/g/kalmor): denied");

    ASSERT_TRUE(loc.set_language("de"));
    for (const std::string& key : keys_of(DE_TEXT)) {
        EXPECT_TRUE(loc.try_t(key)) << key;
    }
    EXPECT_EQ(loc.t("launcher.status.play"), "SPIELEN");
    EXPECT_EQ(loc.t("launcher.nav.feedback"), "Feedback");
    EXPECT_EQ(loc.t("launcher.guide.reset"), "R setzt die Kamera zurück, Escape schließt.");
    EXPECT_EQ(loc.t_args("launcher.header.version", {{"version", "1.2"}}), "Version 1.2");
    EXPECT_EQ(loc.t_args("launcher.status.downloading", {{"done", "3"}, {"total", "9"}}), "Lädt 3/9 MB...");
    // An unknown key comes back in parentheses instead of failing.
    EXPECT_EQ(loc.t("launcher.no.such.key"), "(launcher.no.such.key)");
}

}  // namespace
}  // namespace launcher::localization
