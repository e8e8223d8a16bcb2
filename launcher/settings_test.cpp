/*
 * Checks the launcher settings at two levels: from_ron and to_ron on plain text, then load and
 * save on real files in a temporary folder. Records that must be refused mostly carry values
 * unlike the defaults, so a partly applied record shows up as a failure. The defaults come from a
 * default-constructed Settings, whose exact values the first test pins.
 */
#include "launcher/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/test_support/temp_dir.hpp"

namespace launcher::settings {
namespace {

using engine_test_support::TempDir;

// Filled by position, so the arguments follow the member order of Settings: auto_update,
// nach_start_offen, language.
Settings with(bool auto_update, bool stay_open, std::string language) {
    return Settings{auto_update, stay_open, std::move(language)};
}

TEST(LauncherSettings, DefaultsAndTheirExactFileText) {
    EXPECT_EQ(Settings{}, with(true, false, "en"));
    EXPECT_EQ(default_language(), "en");
    // Compared character by character, so a change of spacing, field order or a final line end in
    // the writer fails here.
    EXPECT_EQ(Settings{}.to_ron(), R"((auto_update:true,nach_start_offen:false,language:"en"))");
}

TEST(LauncherSettings, ReadsRecordsAndFallsBackToTheWholeDefaults) {
    const Settings defaults;
    // The first six rows are accepted: a missing language, an optional record name, a trailing
    // comma, comments, reordering and unknown fields do no harm. The others must give the whole
    // defaults. The `deep` row fails for its 200 nested brackets, not for being unknown, since
    // `extra` above is skipped.
    const std::vector<std::pair<std::string, Settings>> cases = {
        {R"((auto_update:false,nach_start_offen:true,language:"de"))", with(false, true, "de")},
        {"(auto_update:false,nach_start_offen:true)", with(false, true, "en")},
        {R"(Settings(auto_update:false,nach_start_offen:false,language:"de",))", with(false, false, "de")},
        {"Settings(\n    language: \"de\", // pretty, reordered\n    nach_start_offen: true,\n"
         "    auto_update: false,\n)\n",
         with(false, true, "de")},
        {R"((auto_update:false,nach_start_offen:false,language:"de",theme:1,extra:(a:[1])))",
         with(false, false, "de")},
        {R"((auto_update:false,nach_start_offen:true,language:"fr"))", with(false, true, "fr")},
        // A named language without one of the flags starts in "en".
        {R"((language:"de"))", defaults},
        {R"((auto_update:false,language:"de"))", defaults},
        {R"((nach_start_offen:true,language:"de"))", defaults},
        {R"(Options(auto_update:false,nach_start_offen:false,language:"de"))", defaults},
        {R"((auto_update:false,auto_update:false,nach_start_offen:true,language:"de"))", defaults},
        {R"((auto_update:false,nach_start_offen:true,language:"de")(auto_update:false))", defaults},
        {R"((auto_update:0,nach_start_offen:true,language:"de"))", defaults},
        {R"((auto_update:false,nach_start_offen:true,language:de))", defaults},
        {"", defaults},
        {"(auto_update:false,nach_start_offen:true,deep:" + std::string(200, '[') + std::string(200, ']') +
             ")",
         defaults},
        {"(auto_update:false,nach_start_offen:true,language:\"\xff\")", defaults},
    };
    // The row's text is printed on failure because the loop gives no other hint which case broke.
    for (const auto& [text, expected] : cases) EXPECT_EQ(Settings::from_ron(text), expected) << text;
}

TEST(LauncherSettings, SaveAndLoadRoundTripAndAMissingFileIsNotCreated) {
    TempDir dir("launcher-settings");
    const auto path = dir / std::string(SETTINGS_FILE_NAME);
    // Loading comes before the first save, to show that it returns the defaults without creating
    // the file.
    EXPECT_EQ(Settings::load(path), Settings{});
    EXPECT_FALSE(std::filesystem::exists(path));

    // All three values differ from the defaults, so a load that silently fell back could not pass
    // the round trip.
    const Settings french = with(false, true, "fr");
    ASSERT_TRUE(french.save(path));
    EXPECT_EQ(dir.read(SETTINGS_FILE_NAME), R"((auto_update:false,nach_start_offen:true,language:"fr"))");
    EXPECT_EQ(Settings::load(path), french);

    // This second save goes over an existing file and must replace its text completely.
    ASSERT_TRUE(Settings{}.save(path));
    EXPECT_EQ(dir.read(SETTINGS_FILE_NAME), R"((auto_update:true,nach_start_offen:false,language:"en"))");
}

TEST(LauncherSettings, DamagedFilesLoadAsTheDefaults) {
    TempDir dir("launcher-settings");
    // The two damaged records name false and true, the reverse of the defaults, so a flag rescued
    // from the readable part would be noticed.
    const std::vector<std::string> damaged = {
        "",
        R"((auto_update:false,nach_start_offen:tr)",  // cut short
        "\xff\xfe(auto_update:false,nach_start_offen:true)",
    };
    for (const std::string& bytes : damaged) {
        const auto path = dir.write("launcher-einstellungen.ron", bytes);
        EXPECT_EQ(Settings::load(path), Settings{}) << bytes;
    }
    // A folder in the file's place cannot be read as text either.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(Settings::load(dir / "folder"), Settings{});
}

TEST(LauncherSettings, AFailedSaveReportsTheErrorAndKeepsTheOldFile) {
    TempDir dir("launcher-settings");
    const auto path = dir / std::string(SETTINGS_FILE_NAME);
    ASSERT_TRUE(with(false, true, "de").save(path));

    // The file's folder cannot be written: a plain file stands where a folder should.
    dir.write("not-a-folder", "x");
    // The path runs through a plain file, so the system refuses it before a new file can be made.
    auto failed = Settings{}.save(dir / "not-a-folder" / std::string(SETTINGS_FILE_NAME));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::errc::not_a_directory);

    // A read-only folder refuses the new file and leaves the old one whole.
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Asked while the folder is still read-only; for root the answer is yes and the checks below
    // are skipped.
    const bool writable = ::access(dir.path().c_str(), W_OK) == 0;  // root writes anyway
    failed = Settings{}.save(path);
    // Restored before the checks, because a failing ASSERT returns at once and would leave the
    // folder read-only.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    if (!writable) {
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), std::errc::permission_denied);
        EXPECT_EQ(Settings::load(path), with(false, true, "de"));
    }
}

}  // namespace
}  // namespace launcher::settings
