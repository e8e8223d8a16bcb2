/*
 * Checks the quoted form used in messages, a few Unicode table lookups, and strict UTF-8 decoding
 * and validation, all against literal inputs. The same malformed sequences go through decode_utf8
 * on their own and through is_valid_utf8 inside longer texts, so the two must agree on what they
 * refuse.
 */
#include "engine/core/text.hpp"

#include <gtest/gtest.h>

#include "engine/core/unicode.hpp"

namespace engine_core {
namespace {

TEST(Quoted, EscapesControlAndUnprintableCharacters) {
    struct Case {
        std::string_view in;
        const char* out;
    };
    // The explicit length 4 keeps the leading NUL in the view; built from the bare literal, the
    // view would end before it and be empty.
    const Case cases[] = {
        {"plain text", "\"plain text\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string_view("\0\t\r\n", 4), "\"\\0\\t\\r\\n\""},
        {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
        {"Größe €", "\"Größe €\""},
        {"e\xcc\x81", "\"e\\u{301}\""},                      // combining accent (Grapheme_Extend)
        {"\xe2\x80\xa8|\xc2\xa0", "\"\\u{2028}|\\u{a0}\""},  // line separator, no-break space
        {"\xff", "\"\\xff\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted(c.in), c.out) << c.in;
}

TEST(Unicode, TablePropertiesFromThePinnedVersion) {
    EXPECT_EQ(unicode_version(), "15.0.0");
    EXPECT_EQ(general_category(U'A'), GeneralCategory::Lu);
    EXPECT_EQ(general_category(U'ß'), GeneralCategory::Ll);
    EXPECT_EQ(general_category(0x4e00), GeneralCategory::Lo);  // inside a First/Last range
    EXPECT_EQ(general_category(0x0378), GeneralCategory::Cn);
    EXPECT_TRUE(is_white_space(0x3000));
    EXPECT_FALSE(is_white_space(U'x'));
    EXPECT_TRUE(is_grapheme_extend(0x0301));
    // U+E000 is the first private-use code point, one of the categories is_printable refuses.
    EXPECT_FALSE(is_printable(0xe000));
}

TEST(Utf8, DecodeRefusesOverlongSurrogatesAndTruncation) {
    // In order: an overlong NUL, the surrogate U+D800, a three-byte sequence cut after two bytes,
    // and U+110000, one past the last code point. Each moves pos by a single byte, so a caller can
    // go on at the next one.
    for (std::string_view bad : {"\xc0\x80", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"}) {
        std::size_t pos = 0;
        EXPECT_FALSE(decode_utf8(bad, pos).has_value());
        EXPECT_EQ(pos, 1u);
    }
    std::string s;
    append_utf8(s, 0x1f600);
    std::size_t pos = 0;
    EXPECT_EQ(decode_utf8(s, pos), char32_t{0x1f600});
    EXPECT_EQ(pos, 4u);
}

TEST(Utf8, ValidityOfWholeTextsWhereverTheSequenceStands) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"kalmor", true},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         true},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"\x80", false},
        {"\xc0\x80", false},
        {"\xed\xa0\x80", false},
        {"\xe2\x82", false},
        {"\xf4\x90\x80\x80", false},
        {"\xff", false},
    };
    // Behind and before runs of plain ASCII of every length up to past two words.
    for (const Case& c : cases) {
        // Up to 17 letters in front make the sequence start at every offset within an eight-byte
        // word and cross word borders. The cut sequence E2 82 stays invalid with letters behind
        // it, because z is no continuation byte.
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
                const std::string text =
                    std::string(before, 'a') + std::string(c.text) + std::string(after, 'z');
                EXPECT_EQ(is_valid_utf8(text), c.valid) << before << " before, " << after << " after";
            }
        }
    }
}

}  // namespace
}  // namespace engine_core
