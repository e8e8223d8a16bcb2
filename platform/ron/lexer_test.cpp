#include "platform/ron/lexer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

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
        // One space, then a token or more to skip.
        {" x", "x"},
        {" /* c */x", "x"},
        {" \u2028x", "x"},
        {" \tx", "x"},
        {" /x", "1:1-1:4: Unexpected char 'x'"},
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

// Integers of every form and at the edges of their types: the value and what follows it, or
// the error.
TEST(RonLexer, IntegersAtTheirBounds) {
    const auto read = [](const char* text, auto zero) {
        Lexer lx(text);
        const auto v = lx.integer<decltype(zero)>();
        return v ? std::to_string(+*v) + " " + std::string(lx.rest()) : v.error().to_string();
    };
    const struct {
        std::string got, expected;
    } cases[] = {
        {read("255,", std::uint8_t{}), "255 ,"},
        {read("256", std::uint8_t{}), "1:1-1:4: Integer is out of bounds"},
        {read("-0", std::uint8_t{}), "0 "},
        {read("-1", std::uint8_t{}), "1:1-1:3: Integer is out of bounds"},
        {read("007]", std::uint8_t{}), "7 ]"},
        {read("0x1F", std::uint8_t{}), "31 "},
        {read("0o17", std::uint8_t{}), "15 "},
        {read("0b101", std::uint8_t{}), "5 "},
        {read("12e", std::uint8_t{}), "1:1-1:3: Invalid digit 'e' for base 10 integers"},
        {read("12x", std::uint8_t{}), "12 x"},
        {read("1_000", std::uint16_t{}), "1000 "},
        {read("+65535", std::uint16_t{}), "65535 "},
        {read("-128", std::int8_t{}), "-128 "},
        {read("-129", std::int8_t{}), "1:1-1:5: Integer is out of bounds"},
        {read("+-5", std::int8_t{}), "1:1-1:2: Expected integer"},
        {read("123456789012345678", std::int64_t{}), "123456789012345678 "},
        {read("-9223372036854775808", std::int64_t{}), "-9223372036854775808 "},
        {read("9223372036854775808", std::int64_t{}), "1:1-1:20: Integer is out of bounds"},
        {read("18446744073709551615", std::uint64_t{}), "18446744073709551615 "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Underscores in a number stand only between two digits: next to the point, the exponent's
// letter or sign, another underscore, a base prefix or the end they are refused, the span
// running from the number's start to the underscore.
TEST(RonLexer, UnderscoresOnlyBetweenDigits) {
    const auto as_float = [](const char* text) {
        Lexer lx(text);
        const auto v = lx.floating<double>();
        if (!v) return v.error().to_string();
        char buf[32];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, *v).ptr) + " " + std::string(lx.rest());
    };
    const auto as_int = [](const char* text) {
        Lexer lx(text);
        const auto v = lx.integer<std::uint32_t>();
        return v ? std::to_string(*v) + " " + std::string(lx.rest()) : v.error().to_string();
    };
    const struct {
        std::string got, expected;
    } cases[] = {
        {as_float("1_0.2_5e1_0,"), "1.025e+11 ,"},
        {as_float("1_0.1_0"), "10.1 "},
        {as_float("1e_10"), "1:1-1:3: Unexpected underscore in float"},
        {as_float("1.5_"), "1:1-1:4: Unexpected underscore in float"},
        {as_float("1_e10"), "1:1-1:2: Unexpected underscore in float"},
        {as_float("1_.5"), "1:1-1:2: Unexpected underscore in float"},
        {as_float("1._5"), "1:1-1:3: Unexpected underscore in float"},
        {as_float("1e+_5"), "1:1-1:4: Unexpected underscore in float"},
        {as_float("1__0.5"), "1:1-1:2: Unexpected underscore in float"},
        {as_float("_1.5"), "1:1: Unexpected leading underscore in a number"},
        {as_int("1_000_000]"), "1000000 ]"},
        {as_int("0x1_F"), "31 "},
        {as_int("1000_"), "1:1-1:5: Unexpected underscore in integer"},
        {as_int("1__000"), "1:1-1:2: Unexpected underscore in integer"},
        {as_int("0x_1F"), "1:1-1:3: Unexpected leading underscore in a number"},
        {as_int("_1"), "1:1: Unexpected leading underscore in a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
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
        // Plain and escaped bodies longer than the first look for the quote.
        {R"("0123456789abcdef0123456789abcdef0123456789")", "0123456789abcdef0123456789abcdef0123456789"},
        {R"("0123456789abcdef0123456789abcdef0\"x")", "0123456789abcdef0123456789abcdef0\"x"},
        {R"("0123456789abcdef0123456789abcdef0)", "1:1-1:2: Expected end of string"},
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

// The bits from_chars gives the text, with the sign it does not take.
template <class T>
auto from_chars_bits(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(negative ? -value
                                                                                                    : value);
}

// Alone and with more text after it (digits are read by the word where a word can be read).
template <class T>
void expect_as_from_chars(const std::string& text) {
    for (const std::string_view after : {"", ",        0"}) {
        const std::string whole = text + std::string(after);
        Lexer lx(whole);
        auto r = lx.floating<T>();
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(std::bit_cast<decltype(from_chars_bits<T>(text))>(*r), from_chars_bits<T>(text)) << text;
        EXPECT_EQ(lx.rest(), after) << text;
    }
}

// Short decimals take a shortcut past from_chars; it must give the same bits for every text,
// including those close to the midpoint between two floats, where a double rounded again to
// a float can land on the wrong side.
TEST(RonLexer, FloatsReadAsFromChars) {
    for (const char* text : {"0", "-0.0", "+0.5", ".5", "5.", "-.25", "16777217", "16777216.5", "0.1",
                             "0.000000000000001", "999999999999999", "9999999999999999", "123456789.012345",
                             "3.4028235e38", "340282350000000000000000000000000000000", "1e-46", "-504.23438",
                             "0.30000000000000004", "000000000000000000001.5",
                             // runs of digits that fill a word of eight bytes, or end inside one
                             "12345678", "87654321.5", "0.12345678", "1234567.12345678", "00000000.00000001",
                             "7.0000001", "-99999999.9999999"}) {
        expect_as_from_chars<float>(text);
        expect_as_from_chars<double>(text);
    }
    std::mt19937_64 rng(7);
    char buf[64];
    for (int i = 0; i < 200000; ++i) {
        // Shortest texts of random floats and doubles, as a writer leaves them.
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0x7FFFFFFFu);
        const auto d = std::bit_cast<double>(rng() & 0x7FFFFFFFFFFFFFFFull);
        for (double x : {static_cast<double>(f), d}) {
            if (!std::isfinite(x) || x > 1e15 || x < 1e-7) continue;
            const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed).ptr;
            expect_as_from_chars<float>(std::string(buf, end));
            expect_as_from_chars<double>(std::string(buf, end));
        }
        // Decimals of 7 to 15 digits around the midpoint above a float of moderate size.
        const float g = std::ldexp(static_cast<float>(rng() % (1u << 24)), static_cast<int>(rng() % 40) - 30);
        const double mid = (static_cast<double>(g) + std::nextafter(g, INFINITY)) / 2;
        const int digits = 7 + static_cast<int>(rng() % 9);
        const int decimals = std::max(0, digits - 1 - static_cast<int>(std::floor(std::log10(mid))));
        std::snprintf(buf, sizeof buf, "%.*f", decimals, mid);
        expect_as_from_chars<float>(buf);
        expect_as_from_chars<double>(buf);
    }
}

}  // namespace
}  // namespace platform_ron
