#include "platform/ron/lexer.hpp"

#include <gtest/gtest.h>

namespace platform_ron {
namespace {

// A hand-written reader's view: an error's span starts where the whitespace and comments
// before the failing token began, and runs across lines and comments in characters.
TEST(RonLexer, SpansStartWhereWhitespaceBegan) {
    Lexer lx("word /* ü */ // rest\n  5 x");
    ASSERT_TRUE(lx.skip_ws());
    auto w = lx.identifier();
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, "word");
    ASSERT_TRUE(lx.skip_ws());
    EXPECT_EQ(lx.whitespace_start(), 4u);
    // Skipping again where nothing was read keeps the stretch's start.
    ASSERT_TRUE(lx.skip_ws());
    EXPECT_EQ(lx.whitespace_start(), 4u);
    auto bad = lx.identifier();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(),
              "1:5-2:3: Found invalid std identifier \"5\", try the raw identifier `r#5` instead");
    auto n = lx.integer<std::uint8_t>();
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 5);
    ASSERT_TRUE(lx.skip_ws());
    EXPECT_EQ(lx.error("x").to_string(), "2:4-2:5: x");
}

TEST(RonLexer, CommentsAndTokens) {
    struct Case {
        const char* text;
        const char* rest;  // after skipping, or the error
    };
    const Case cases[] = {
        {"/* a /* b */ c */x", "x"},
        {"// only a comment", ""},
        {"/* a /* b */", "1:1-1:13: Unclosed block comment"},
        {"/x", "1:1-1:3: Unexpected char 'x'"},
        {"\u2028\u00a0", "\u00a0"},  // a line separator is whitespace, a no-break space is not
        // Runs of spaces longer than a word, ending anywhere in one, then other whitespace.
        {"             y", "y"},
        {"          \t\n        /* c */ \u2028  x", "x"},
        {"           \u00a0", "\u00a0"},
        {"           /x", "1:1-1:14: Unexpected char 'x'"},
    };
    for (const Case& c : cases) {
        Lexer lx(c.text);
        auto r = lx.skip_ws();
        EXPECT_EQ(r ? std::string(lx.rest()) : r.error().to_string(), c.rest) << c.text;
    }
    Lexer raw("r#type r\"s\" b'\\x41' 'ab'");
    EXPECT_EQ(raw.identifier().value_or("?"), "type");
    ASSERT_TRUE(raw.skip_ws());
    EXPECT_FALSE(raw.identifier());
    EXPECT_EQ(raw.string().value_or("?"), "s");
    ASSERT_TRUE(raw.skip_ws());
    EXPECT_EQ(raw.integer<std::uint8_t>().value_or(0), 0x41);
    ASSERT_TRUE(raw.skip_ws());
    EXPECT_EQ(raw.character().error().message(), "Expected char");
}

// Escapes decode wherever they stand relative to the quotes; an unclosed string fails where
// the last escape left the cursor.
TEST(RonLexer, EscapedStrings) {
    struct Case {
        const char* text;
        const char* result;  // the decoded text, or the error
    };
    const Case cases[] = {
        {R"("a\"b\n" x)", "a\"b\n"},
        {R"("\"\"\"")", "\"\"\""},
        {R"("\u{e9}\x41\\")", "\u00e9A\\"},
        {R"("ab\")", "1:1-1:6: Expected end of string"},
        {R"("ab)", "1:1-1:2: Expected end of string"},
        {R"("\q" ")", "1:1-1:4: Unknown escape character"},
        // Consecutive byte escapes spell UTF-8; a refusal ends at the escape that begins the
        // sequence that is not UTF-8.
        {R"("caf\xC3\xA9")", "caf\u00e9"},
        {R"("\xf0\x9F\x98\x80!\x41")", "\U0001F600!A"},
        {R"("\xC3\xA9\u{e9}\xE2\x82\xAC")", "\u00e9\u00e9\u20ac"},
        {R"("\x80")", "1:1-1:6: Not a valid byte-escaped Unicode character"},
        {R"("ok\xC3")", "1:1-1:8: Not a valid byte-escaped Unicode character"},
        {R"("\x41\xC3\x28")", "1:1-1:10: Not a valid byte-escaped Unicode character"},
        {R"("\xC3 \xA9")", "1:1-1:6: Not a valid byte-escaped Unicode character"},
        {R"("\xC3\n\xA9")", "1:1-1:6: Not a valid byte-escaped Unicode character"},
        {R"("\u{e9}\xA9")", "1:1-1:12: Not a valid byte-escaped Unicode character"},
        {R"("\xC0\x80")", "1:1-1:6: Not a valid byte-escaped Unicode character"},      // overlong
        {R"("\xED\xA0\x80")", "1:1-1:6: Not a valid byte-escaped Unicode character"},  // surrogate
        {R"("\xC3\xA")", "1:1-1:10: Non-hex digit found"},
    };
    for (const Case& c : cases) {
        Lexer lx(c.text);
        auto r = lx.string();
        EXPECT_EQ(r ? *r : r.error().to_string(), c.result) << c.text;
    }
    // A character stays one escaped byte below 0x80; byte strings take any byte.
    Lexer chars(R"('\x41' '\xC3' b"\xC3\xFF")");
    EXPECT_EQ(chars.character().value_or(0), U'A');
    ASSERT_TRUE(chars.skip_ws());
    auto wide = chars.character();
    EXPECT_EQ(wide ? "read" : wide.error().to_string(),
              "1:7-1:13: Not a valid byte-escaped Unicode character");
    Lexer bytes(R"(b"\xC3\xFF")");
    EXPECT_EQ(bytes.byte_string().value_or("?"), "\xC3\xFF");
    std::string many = "\"";
    for (int i = 0; i < 1000; ++i) many += "x\\n\\\"";
    many += "\"";
    Lexer lx(many);
    auto r = lx.string();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 3000u);
    EXPECT_TRUE(lx.at_end());
}

}  // namespace
}  // namespace platform_ron
