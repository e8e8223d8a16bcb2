/*
 * Checks the path from the text of hud.ron to the final colours without touching the real file:
 * `hud_text` writes a complete document or one with a single defect, and `bytes` turns it into
 * what a pack read would deliver. Parsing and the fallback are tested on the same broken texts, so
 * both must agree on what is unusable. The last test covers where the loose UI folder is looked
 * for and works in a temporary directory.
 */
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"

#include "spiele/kalmor3d/game/screens/ui_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <string>

namespace kalmor3d::game {
namespace {

// The position in this list decides the colour that `hud_text` writes, so the order matters to the
// expectations below: `munition` at index 13 gets (13, 14, 15, 200). As each field has its own
// value, two swapped entries in the record would show.
const std::vector<std::string> NAMES = {"panel_dark",
                                        "rand",
                                        "gold",
                                        "gruen",
                                        "gelb",
                                        "rot",
                                        "schrift",
                                        "schrift_matt",
                                        "vign_edge",
                                        "vign_1",
                                        "vign_2",
                                        "vign_center",
                                        "leben_spur",
                                        "munition",
                                        "auswahl",
                                        "auswahl_fuellung",
                                        "auswahl_rand_dunkel",
                                        "viewport_rahmen",
                                        "bau_ok",
                                        "rally_pfeil",
                                        "bau_sperre",
                                        "bau_reichweite"};

// Field i gets the colour (i, i + 1, i + 2, 200); `skip`/`extra`/`value` bend one field.
std::string hud_text(std::string head = "HudFarben", std::string skip = "", std::string extra = "",
                     std::string first_value = "", bool reversed = false) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        // Skipping a field leaves the index of the others alone, so they keep their usual colours.
        if (NAMES[i] == skip) continue;
        std::string v =
            "(" + std::to_string(i) + ", " + std::to_string(i + 1) + ", " + std::to_string(i + 2) + ", 200)";
        // The replacement value goes to `panel_dark`, the field at index 0, and to no other.
        if (i == 0 && !first_value.empty()) v = first_value;
        fields.push_back("    " + NAMES[i] + ": " + v);
    }
    // Reversed before `extra` is added, so the extra field is last in either order.
    if (reversed) std::reverse(fields.begin(), fields.end());
    if (!extra.empty()) fields.push_back("    " + extra);
    // The text opens with a comment line and each field ends in a comma, the last one too, so the
    // good cases also show that the reader accepts both.
    std::string text = "// the HUD's colours\n" + head + "(\n";
    for (const auto& f : fields) text += f + ",\n";
    return text + ")\n";
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(HudColors, AWholeFileGivesEveryFieldItsOwnColour) {
    // The reversed text must give the same colours, since fields are matched by name and not by
    // position.
    for (const auto& text : {hud_text(), hud_text(""), hud_text("HudFarben", "", "", "", true)}) {
        const auto colors = parse_hud_colors(bytes(text));
        ASSERT_TRUE(colors.has_value()) << text;
        EXPECT_EQ(colors->panel_dark, (Rgba{0, 1, 2, 200}));
        EXPECT_EQ(colors->munition, (Rgba{13, 14, 15, 200}));
        EXPECT_EQ(colors->bau_reichweite, (Rgba{21, 22, 23, 200}));
    }
}

TEST(HudColors, AnyFaultMakesTheWholeFileUnusable) {
    // Each entry bends one thing in an otherwise good file or is no such file at all. An extra
    // `rot` comes on top of the full set, so it is the repetition that is refused.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"a field missing", hud_text("HudFarben", "bau_reichweite")},
        {"a channel above 255", hud_text("HudFarben", "", "", "(300, 0, 0, 255)")},
        {"three channels", hud_text("HudFarben", "", "", "(1, 2, 3)")},
        {"five channels", hud_text("HudFarben", "", "", "(1, 2, 3, 4, 5)")},
        {"a negative channel", hud_text("HudFarben", "", "", "(-1, 2, 3, 4)")},
        {"an unknown field", hud_text("HudFarben", "", "blau: (0, 0, 255, 255)")},
        {"a field twice", hud_text("HudFarben", "", "rot: (1, 1, 1, 1)")},
        {"another struct name", hud_text("HudColors")},
        {"trailing text", hud_text() + "rest"},
        {"not RON", "panel_dark = 1"},
        {"empty", ""},
        {"not UTF-8", std::string("HudFarben(\xff)")},
    };
    for (const auto& [what, text] : broken) {
        EXPECT_EQ(parse_hud_colors(bytes(text)), std::nullopt) << what;
        std::ostringstream err;
        // The bytes convert to a successful read, so this takes the branch for an unreadable
        // document, not the one for a failed read. One bad field costs the whole file: no good
        // colour from it is kept.
        EXPECT_EQ(hud_colors_from(bytes(text), err), HudColors{}) << what;
        EXPECT_EQ(err.str(), "kalmor3d: hud.ron nicht lesbar, nutze die Standard-HUD-Farben\n") << what;
    }
}

TEST(HudColors, AMissingFileGivesTheBuiltInColoursSilently) {
    std::ostringstream err;
    const HudColors got =
        hud_colors_from(engine_pack::pack_fail(engine_core::ErrorCode::ENTITY_NOT_FOUND, "none"), err);
    EXPECT_EQ(got, HudColors{});
    EXPECT_EQ(got.panel_dark, (Rgba{22, 27, 31, 235}));
    EXPECT_EQ(got.auswahl_fuellung, (Rgba{120, 220, 255, 90}));
    EXPECT_TRUE(err.str().empty());
    std::ostringstream ok;
    // A usable file is silent as well; `gold` is at index 2 and so gets (2, 3, 4, 200).
    EXPECT_EQ(hud_colors_from(bytes(hud_text()), ok).gold, (Rgba{2, 3, 4, 200}));
    EXPECT_TRUE(ok.str().empty());
}

TEST(HudColorsDeathTest, AFileThatCannotBeReadStopsTheGame) {
    std::ostringstream err;
    // The call ends the process, so it runs in a child whose error output is matched against the
    // pattern. The brackets are escaped because the pattern is a regular expression.
    EXPECT_DEATH(
        (void)hud_colors_from(engine_pack::pack_fail(engine_core::ErrorCode::IO_READ_FAILED,
                                                     "cannot read ui/hud.ron: Permission denied"),
                              err),
        "kalmor3d: hud.ron nicht ladbar \\(IoReadFailed\\): cannot read ui/hud.ron: Permission denied");
}

TEST(UiFiles, TheLooseFolderIsUnderTheBaseElseBesideTheProgramElseTheSourceTree) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("kalmor-ui-" + std::to_string(::getpid()));
    const fs::path with_ui = root / "with", without_ui = root / "without";
    fs::create_directories(with_ui / "ui");
    fs::create_directories(without_ui);
    // Neither folder is created. An explicit base wins although `with_ui` has a real "ui" folder,
    // and `dev` is returned unchecked too; the folder beside the program is the one that must
    // exist to be chosen.
    const fs::path base = root / "base", dev = root / "dev";
    EXPECT_EQ(ui_folder(base, with_ui, dev), base / "ui");
    EXPECT_EQ(ui_folder(std::nullopt, with_ui, dev), with_ui / "ui");
    EXPECT_EQ(ui_folder(std::nullopt, without_ui, dev), dev / "ui");
    EXPECT_EQ(ui_folder(std::nullopt, std::nullopt, dev), dev / "ui");
    EXPECT_EQ(ui_folder(std::nullopt, without_ui, std::nullopt), std::nullopt);
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this removal.
    fs::remove_all(root);
}

}  // namespace
}  // namespace kalmor3d::game
