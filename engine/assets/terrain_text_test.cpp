/*
 * Checks the text form of a map from both sides: valid texts must parse and be written back
 * unchanged, and broken ones must be refused with an exact line, message and hint. Small builders
 * assemble map texts line by line, and the cases derive faulty variants by swapping one piece of a
 * valid text, so the expected line numbers follow from the builders' fixed layout. Most tests hand
 * strings straight to Terrain::parse_text; the fixture at the end writes real files and goes
 * through Terrain::load_text, which separates read failures from parse failures. Changing the
 * layout of a base text shifts the line numbers expected throughout the refusal table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/terrain.hpp"

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

using engine_test_support::AtLine;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoLine;
using engine_test_support::InFile;
using engine_test_support::TempDir;
using ::testing::AllOf;

using engine_core::ErrorCode;

// The refusal table also spells this line out literally in its hints, so a new format version
// means editing those strings as well as this constant.
const std::string FORMAT = "# operation-kalmor kartenformat v1";
// Hint for a header line that is malformed or carries an unknown key. It lists the same six keys
// as REQUIRED, which is the hint when a key is absent, so a new key has to go into both.
const std::string KNOWN = "known keys: breite, hoehe, spieler, startwert, startplaetze, blueten";
const std::string REQUIRED = "required keys: breite, hoehe, spieler, startwert, startplaetze, blueten";
// Shared by two sections: a bad digit in a 'hoehen' row and a bad level digit in a 'stufen' row
// both produce this hint.
const std::string HEX_HINT = "elevation uses two uppercase hex digits per tile, 00 to FF";

// Each line ended by a line feed.
std::string text(std::initializer_list<std::string> lines) {
    // An empty string in the list becomes a blank line, while an empty list gives an empty text.
    // The latter is what lets two_wide({}) yield a complete map with no optional sections.
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The one-tile map: line 8 is "boden", 9 the ground row, 10 "kalmor", 11 the amount row.
const std::string ONE = text({FORMAT, "breite 1", "hoehe 1", "spieler 1", "startwert 0", "startplaetze 0",
                              "blueten 0", "boden", "0", "kalmor", "0"});

// A 2x1 map with the given extra sections after its amount row (boden at line 8).
std::string two_wide(std::initializer_list<std::string> tail) {
    return text({FORMAT, "breite 2", "hoehe 1", "spieler 1", "startwert 0", "startplaetze 0", "blueten 0",
                 "boden", "00", "kalmor", "00"}) +
           text(tail);
}

// Swaps the first occurrence only. The format line itself contains "kalmor" followed by a space,
// so patterns aimed at the section include the line feed, as in "kalmor\n0\n". A pattern that is
// not found records a failure and then makes replace throw std::out_of_range, so a case cannot
// quietly run on an unmodified text.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

// Parsing and writing must be exact inverses on canonical text. The samples cover a map with
// neither optional section, with both, and with either one alone, so the writer must emit a
// section just when the map has it.
TEST(TerrainText, CanonicalTextsRoundTripByteForByte) {
    const std::vector<std::string> texts = {
        ONE,
        text({FORMAT, "breite 3", "hoehe 2", "spieler 2", "startwert 18446744073709551615",
              "startplaetze 5,0", "blueten 1,2,4", "boden", "016", "345", "kalmor", "9AB", "C01", "hoehen",
              "00FF7A", "10203C", "stufen", "000FF4A01", "120340560"}),
        two_wide({"stufen", "0A2FF0"}),
        two_wide({"hoehen", "0102"}),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        auto terrain = Terrain::parse_text(t, "karte.txt");
        ASSERT_TRUE(terrain.has_value()) << terrain.error().to_text();
        EXPECT_EQ(terrain->to_text(), t);
        auto again = Terrain::parse_text(terrain->to_text(), "karte.txt");
        ASSERT_TRUE(again.has_value());
        // Comparing the terrains as well as the texts catches a field that survives the writing
        // but is not restored by the second parse.
        EXPECT_EQ(*again, *terrain);
    }
    // The loop's ASSERT has already ended the test if this text failed to parse, so the result is
    // dereferenced without another check.
    auto big = Terrain::parse_text(texts[1], "karte.txt");
    // 18446744073709551615 is the largest 64-bit value; the refusal table holds the number one
    // above it.
    EXPECT_EQ(big->start_value(), UINT64_MAX);
    // Tiles are stored row by row: with width 3, index 3 is column 0 of the second row "C01", and
    // C stands for 12.
    EXPECT_EQ(big->kalmor()[3], 12);
    EXPECT_EQ(big->ground()[2], Ground::Road);
    // A tier row spends three hex digits per tile, so "000FF4A01" splits into 000, FF4 and A01.
    // Tile 2 therefore has level A0 and ramp 1.
    EXPECT_EQ(big->level_at(2, 0), 0xA0);
    EXPECT_EQ(big->ramp_at(2, 0), 1);
    // An elevation row spends two digits per tile: "00FF7A" gives 00, FF, 7A.
    EXPECT_EQ((*big->elevation())[1], 0xFF);
    // Start positions keep the order in which they were written, 5 before 0, unlike the blossom
    // list, which is refused unless strictly ascending.
    EXPECT_EQ(std::vector<std::uint32_t>(big->starts().begin(), big->starts().end()),
              (std::vector<std::uint32_t>{5, 0}));
}

// The reader tolerates header keys in another order, a leading plus and leading zeros, but the
// writer has one spelling. Writing such a map back therefore yields the canonical text and not the
// input.
TEST(TerrainText, NonCanonicalSpellingsParseToTheSameTerrain) {
    const Terrain canonical = *Terrain::parse_text(ONE, "a");
    const std::vector<std::string> spellings = {
        text({FORMAT, "hoehe 1", "breite 1", "spieler 1", "startwert 0", "startplaetze 0", "blueten 0",
              "boden", "0", "kalmor", "0"}),
        replaced(ONE, "spieler 1", "spieler +1"),
        replaced(ONE, "startwert 0", "startwert 000"),
        replaced(ONE, "blueten 0", "blueten +00"),
    };
    for (const std::string& s : spellings) {
        SCOPED_TRACE(s);
        auto t = Terrain::parse_text(s, "a");
        ASSERT_TRUE(t.has_value()) << t.error().to_text();
        EXPECT_EQ(*t, canonical);
        // Guards the sample itself: a spelling that already equals the canonical text would prove
        // nothing here.
        EXPECT_NE(t->to_text(), s);
        EXPECT_EQ(t->to_text(), ONE);
    }
}

// Pins the order of checks as well as the wording. A carriage return on the first line is reported
// before the format mismatch it also causes, and a repeated key with a bad value reports the
// value, because that is parsed before the repetition is noticed.
TEST(TerrainText, RefusalsNameLineMessageAndHint) {
    struct Case {
        const char* name;
        std::string text;
        // Counted from 1. Faults that concern the header as a whole, such as a missing key or a
        // bad size, point at the 'boden' line: 8 normally, 7 once one header line is removed. When
        // the text ends too early, the last existing line is named.
        std::uint32_t line;
        std::string message;
        std::string hint;  // empty: none
    };
    const std::string b8 = "boden";
    // Cuts from the end of ONE rely on its last bytes: "kalmor\n0\n" is 9 bytes, so dropping 9
    // removes that section and dropping 2 removes just the amount row. Columns in the messages
    // count tiles from 0, not characters: in "0A0f" the f is character 3 but belongs to tile 1,
    // and in "00A000" the A is the ramp digit of tile 0. The two-byte character \xc3\xa4 counts as
    // one value, so its row passes the width check and fails on the ground kind.
    const std::vector<Case> cases = {
        {"carriage return before the last line feed", replaced(ONE, "kalmor\n0\n", "kalmor\n0\r\n"), 11,
         "the file contains a carriage return",
         "map files use bare newlines; a stripped \\r would make two different files parse the same"},
        {"carriage return on the first line", "\r" + ONE, 1, "the file contains a carriage return",
         "map files use bare newlines; a stripped \\r would make two different files parse the same"},
        {"no final line feed", ONE.substr(0, ONE.size() - 1), 11, "the file does not end with a newline",
         "end the last kalmor row with exactly one newline"},
        {"empty text", "", 1, "the file is empty",
         "a map starts with the line \"# operation-kalmor kartenformat v1\""},
        {"two final line feeds", ONE + "\n", 12, "1 lines follow the map sections",
         "after the kalmor section only an optional 'hoehen' then an optional 'stufen' section may follow, "
         "in that "
         "order"},
        {"wrong format line", replaced(ONE, "v1", "v2"), 1,
         "the first line is \"# operation-kalmor kartenformat v2\"",
         "it must be exactly \"# operation-kalmor kartenformat v1\""},
        {"format line escapes", replaced(ONE, FORMAT, "\tkarte\x01\"\\"), 1,
         "the first line is \"\\tkarte\\u{1}\\\"\\\\\"",
         "it must be exactly \"# operation-kalmor kartenformat v1\""},
        {"key without value", replaced(ONE, "breite 1", "breite"), 2,
         "header line \"breite\" is not 'key value'", KNOWN},
        {"empty header line", replaced(ONE, "breite 1\n", "breite 1\n\n"), 3,
         "header line \"\" is not 'key value'", KNOWN},
        {"unknown key", replaced(ONE, "spieler 1", "farbe blau"), 4, "unknown header key \"farbe\"", KNOWN},
        {"two spaces before a number", replaced(ONE, "breite 1", "breite  1"), 2,
         "the value of \"breite\" is \" 1\", which is not a number: invalid digit found in string", ""},
        {"negative number", replaced(ONE, "spieler 1", "spieler -1"), 4,
         "the value of \"spieler\" is \"-1\", which is not a number: invalid digit found in string", ""},
        {"lone plus", replaced(ONE, "spieler 1", "spieler +"), 4,
         "the value of \"spieler\" is \"+\", which is not a number: invalid digit found in string", ""},
        {"empty number", replaced(ONE, "hoehe 1", "hoehe "), 3,
         "the value of \"hoehe\" is \"\", which is not a number: cannot parse integer from empty string", ""},
        {"players beyond 32 bits", replaced(ONE, "spieler 1", "spieler 4294967296"), 4,
         "the value of \"spieler\" is \"4294967296\", which is not a number: number too large to fit in "
         "target type",
         ""},
        {"start value beyond 64 bits", replaced(ONE, "startwert 0", "startwert 18446744073709551616"), 5,
         "the value of \"startwert\" is \"18446744073709551616\", which is not a number: number too large to "
         "fit in "
         "target type",
         ""},
        {"empty index list", replaced(ONE, "startplaetze 0", "startplaetze "), 6,
         "the value of \"startplaetze\" is empty", ""},
        {"doubled comma", replaced(ONE, "blueten 0", "blueten 0,,1"), 7,
         "\"blueten\" holds \"\", which is not a tile index: cannot parse integer from empty string", ""},
        {"trailing comma", replaced(ONE, "blueten 0", "blueten 0,"), 7,
         "\"blueten\" holds \"\", which is not a tile index: cannot parse integer from empty string", ""},
        {"spaced list item", replaced(ONE, "startplaetze 0", "startplaetze 0, 1"), 6,
         "\"startplaetze\" holds \" 1\", which is not a tile index: invalid digit found in string", ""},
        {"repeated key", replaced(ONE, "breite 1\n", "breite 1\nbreite 1\n"), 3,
         "the header key \"breite\" appears twice", "each key appears exactly once"},
        {"malformed repetition reports the value", replaced(ONE, "breite 1\n", "breite 1\nbreite x\n"), 3,
         "the value of \"breite\" is \"x\", which is not a number: invalid digit found in string", ""},
        {"no boden line", text({FORMAT, "breite 1", "hoehe 1"}), 3,
         "the file ends before the 'boden' section",
         "a map is: format line, header lines, 'boden', rows, 'kalmor', rows"},
        {"format line alone", text({FORMAT}), 1, "the file ends before the 'boden' section",
         "a map is: format line, header lines, 'boden', rows, 'kalmor', rows"},
        {"hoehe missing", replaced(ONE, "hoehe 1\n", ""), 7, "the header is missing the key \"hoehe\"",
         REQUIRED},
        {"breite and hoehe missing", replaced(replaced(ONE, "hoehe 1\n", ""), "breite 1\n", ""), 6,
         "the header is missing the key \"breite\"", REQUIRED},
        {"zero width", replaced(ONE, "breite 1", "breite 0"), 8,
         "the header says 0x1, outside 1..=1024 on each edge", ""},
        {"height 1025", replaced(ONE, "hoehe 1", "hoehe 1025"), 8,
         "the header says 1x1025, outside 1..=1024 on each edge", ""},
        {"ground rows missing", replaced(ONE, "hoehe 1", "hoehe 3").substr(0, ONE.size() - 9), 9,
         "the file holds fewer than 3 rows in this section", ""},
        {"ground row too long", replaced(ONE, "boden\n0\n", "boden\n00\n"), 9,
         "this row holds 2 values, but the map is 1 wide", ""},
        {"ground digit 7 in the last column",
         text({FORMAT, "breite 7", "hoehe 1", "spieler 1", "startwert 0", "startplaetze 0", "blueten 0",
               "boden", "0123457", "kalmor", "0000000"}),
         9, "column 6 holds '7', which is no ground kind", "ground kinds are the digits 0 to 6"},
        {"non-ascii ground character fills one column", replaced(ONE, "boden\n0\n", "boden\n\xc3\xa4\n"), 9,
         "column 0 holds '\xc3\xa4', which is no ground kind", "ground kinds are the digits 0 to 6"},
        {"apostrophe in a row", replaced(ONE, "boden\n0\n", "boden\n'\n"), 9,
         "column 0 holds '\\'', which is no ground kind", "ground kinds are the digits 0 to 6"},
        {"double quote in a row", replaced(ONE, "boden\n0\n", "boden\n\"\n"), 9,
         "column 0 holds '\"', which is no ground kind", "ground kinds are the digits 0 to 6"},
        {"no kalmor line", ONE.substr(0, ONE.size() - 9), 9, "the file ends before the 'kalmor' section", ""},
        {"other line instead of kalmor", replaced(ONE, "kalmor\n", "Kalmor\n"), 10,
         "expected the line 'kalmor' after 1 ground rows, found \"Kalmor\"", ""},
        {"amount rows missing", ONE.substr(0, ONE.size() - 2), 10,
         "the file holds fewer than 1 rows in this section", ""},
        {"lower-case amount", replaced(ONE, "kalmor\n0\n", "kalmor\na\n"), 11,
         "column 0 holds 'a', which is no kalmor amount",
         "amounts are 0 to 9 then uppercase A to C, for 0 to 12"},
        {"amount D", replaced(ONE, "kalmor\n0\n", "kalmor\nD\n"), 11,
         "column 0 holds 'D', which is no kalmor amount",
         "amounts are 0 to 9 then uppercase A to C, for 0 to 12"},
        {"amount row empty", replaced(ONE, "kalmor\n0\n", "kalmor\n\n"), 11,
         "this row holds 0 values, but the map is 1 wide", ""},
        {"elevation rows missing", two_wide({"hoehen"}), 12,
         "the file holds fewer than 1 rows in the 'hoehen' section", ""},
        {"elevation row length", two_wide({"hoehen", "0A0"}), 13,
         "this elevation row holds 3 characters, but a 2 wide map needs 4 hex digits",
         "two uppercase hex digits per tile, 00 to FF"},
        {"lower-case elevation digit names the tile", two_wide({"hoehen", "0A0f"}), 13,
         "column 1 holds 'f', which is no uppercase hex digit", HEX_HINT},
        {"tier rows missing", two_wide({"hoehen", "0000", "stufen"}), 14,
         "the file holds fewer than 1 rows in the 'stufen' section", ""},
        {"tier row length", two_wide({"stufen", "00000"}), 13,
         "this tier row holds 5 characters, but a 2 wide map needs 6 hex digits",
         "three uppercase hex digits per tile: two for the level byte, one for the ramp 0 to 4"},
        {"tier level digit", two_wide({"stufen", "000G00"}), 13,
         "column 1 holds 'G', which is no uppercase hex digit", HEX_HINT},
        {"ramp 9", two_wide({"stufen", "000009"}), 13, "column 1 holds ramp digit 9, which is not 0 to 4",
         "ramp is 0 none, 1 north, 2 east, 3 south, 4 west"},
        {"ramp A", two_wide({"stufen", "00A000"}), 13, "column 0 holds ramp digit 10, which is not 0 to 4",
         "ramp is 0 none, 1 north, 2 east, 3 south, 4 west"},
        {"stufen before hoehen", two_wide({"stufen", "000000", "hoehen", "0000"}), 14,
         "2 lines follow the map sections",
         "after the kalmor section only an optional 'hoehen' then an optional 'stufen' section may follow, "
         "in that "
         "order"},
        {"duplicate starts",
         replaced(replaced(two_wide({}), "spieler 1", "spieler 2"), "startplaetze 0", "startplaetze 1,1"), 8,
         "tile 1 is named twice as a start position", ""},
        {"blossoms out of order", replaced(two_wide({}), "blueten 0", "blueten 1,0"), 8,
         "the kalmor blossom list is not strictly ascending: 1 then 0",
         "a canonical order means one map has exactly one text form"},
        {"blossom beyond the last tile", replaced(two_wide({}), "blueten 0", "blueten 2"), 8,
         "a kalmor blossom names tile 2, but the map holds only 2 tiles", ""},
        {"too few start positions", replaced(two_wide({}), "spieler 1", "spieler 2"), 8,
         "the map says 2 players but names 1 start positions",
         "one start position per player, and at least one player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Terrain::parse_text(c.text, "maps/karte.txt");
        // Must stop the case here, since error() may be read only when there is no value.
        ASSERT_FALSE(t.has_value());
        const engine_core::EngineError& e = t.error();
        EXPECT_EQ(e.code, ErrorCode::MAP_PARSE_FAILED);
        // The name given to parse_text comes back unchanged in the error.
        EXPECT_EQ(e.file, "maps/karte.txt");
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.message, c.message);
        // An absent hint and an empty one compare equal here, so an empty expectation does not
        // tell the two apart.
        EXPECT_EQ(e.hint.value_or(""), c.hint);
    }
}

// The two optional sections are independent: tiers may appear while elevation stays unset.
// "0A2FF0" splits into 0A2 and FF0, giving levels 0A and FF, with ramp digit 2 meaning east on the
// first tile.
TEST(TerrainText, TiersWithoutElevationAreAccepted) {
    auto t = Terrain::parse_text(two_wide({"stufen", "0A2FF0"}), "a");
    ASSERT_TRUE(t.has_value()) << t.error().to_text();
    EXPECT_FALSE(t->elevation().has_value());
    EXPECT_EQ(t->level_at(0, 0), 0x0A);
    EXPECT_EQ(t->ramp_at(0, 0), RAMP_EAST);
    EXPECT_EQ(t->level_at(1, 0), 0xFF);
}

// GoogleTest builds a new fixture object for each test, so every test gets its own TempDir member
// and files are not shared through it.
class TerrainLoad : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the line feeds exactly as given, which matters because a carriage
        // return is refused. The unnamed stream is destroyed at the end of this statement, which
        // flushes and closes the file before its path is handed to a reader.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    // Has to be declared before dir_, because members are initialised in declaration order and
    // dir_ is taken from it.
    TempDir temp_{"terrain-load"};
    std::filesystem::path dir_ = temp_.path();
};

TEST_F(TerrainLoad, ReadsFilesAndNamesThemInErrors) {
    auto ok = Terrain::load_text(write("gut.txt", ONE));
    ASSERT_TRUE(ok.has_value()) << ok.error().to_text();
    EXPECT_EQ(ok->to_text(), ONE);

    const std::filesystem::path bad = write("kaputt.txt", replaced(ONE, "kalmor\n0\n", "kalmor\nx\n"));
    auto parse_error = Terrain::load_text(bad);
    EXPECT_THAT(parse_error, AllOf(InFile(bad.string()), AtLine(11u)));

    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    // Three ways to fail before parsing starts: an absent file, a directory, and bytes that are
    // not UTF-8. In the last, \xe4 announces a multi-byte character but a line feed follows, so
    // the fault counts as a read failure and not as a bad value for "breite".
    const std::vector<Case> unreadable = {
        {dir_ / "fehlt.txt", "No such file or directory"},
        {dir_, "Is a directory"},
        {write("latin1.txt", replaced(ONE, "breite 1", "breite \xe4")), "stream did not contain valid UTF-8"},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.path);
        auto e = Terrain::load_text(c.path);
        ASSERT_THAT(e, AllOf(FailsWith(ErrorCode::IO_READ_FAILED,
                                       "cannot read map " + c.path.string() + ": " + c.reason),
                             HasHint("is the path relative to one of the asset roots?")));
        // A read failure has no position in the text, so the path appears in the message and the
        // file and line fields stay unset.
        EXPECT_THAT(e, AllOf(HasNoFile(), HasNoLine()));
    }
}

}  // namespace
}  // namespace engine_assets
