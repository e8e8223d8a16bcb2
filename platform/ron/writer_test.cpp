/*
 * Drives the RON writer through its public calls and compares the finished text with exact
 * literals, so a change in layout, escaping or number format shows up as a text difference.
 * Several tests also pass the text through `read_document` and compare the values, which ties
 * writer and reader together. Values are written by calls in document order, with `finish()` last
 * to hand over the text or the first fault kept as an error. Misuse of containers ends the process
 * instead, so those cases run as death tests. The float tests share the helper `literal`, which
 * writes one value as a whole document.
 */
#include "platform/ron/writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "platform/ron/messages.hpp"
#include "platform/ron/reader.hpp"

namespace platform_ron {
namespace {

TEST(RonWriter, NamelessRecordsWithLineFeedsAndEscapedTexts) {
    Writer w(pretty("\n", false));
    w.begin_record("Manifest");
    w.field("engine_version"), w.string("1.0");
    // The largest 64-bit value is unsigned, so `integer` sends it down the unsigned path; the
    // signed one could not hold it.
    w.field("build_compat_hash"), w.integer(std::uint64_t{18446744073709551615u});
    w.field("files");
    w.begin_list();
    w.begin_record("FileEntry");
    w.field("path"), w.string("a/b.txt");
    w.field("size"), w.integer(3);
    w.end_record();
    w.end_list();
    w.field("pack_entries");
    w.begin_list();
    w.end_list();
    w.field("launcher_config");
    w.begin_some();
    w.string("(\n  name: \"Kalmor\",\tü\n)");
    w.end_some();
    w.field("signature"), w.none();
    w.end_record();
    // The raw string needs the delimiter `x` because the expected text itself contains `)"`, which
    // would end a plain one. Inside it `\n` and `\"` are two characters each, the escapes as
    // written, while real line breaks are the layout.
    EXPECT_EQ(*w.finish(), R"x((
    engine_version: "1.0",
    build_compat_hash: 18446744073709551615,
    files: [
        (
            path: "a/b.txt",
            size: 3,
        ),
    ],
    pack_entries: [],
    launcher_config: Some("(\n  name: \"Kalmor\",\tü\n)"),
    signature: None,
))x");
}

TEST(RonWriter, EscapingByCategory) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The control character case gives its length, 7, because a string built from the bare literal
    // would stop at the leading NUL and be empty.
    const Case cases[] = {
        {"zurück wählen", "\"zurück wählen\""},
        {std::string("\0\t\n\r\"'\\", 7), R"("\0\t\n\r\"\'\\")"},
        {"a\u200Bb", R"("a\u{200b}b")"},  // format character
        {"e\u0301", R"("e\u{301}")"},     // combining mark
        {"x\u00A0y", R"("x\u{a0}y")"},    // a space other than the plain one
        {"\u2028", R"("\u{2028}")"},      // line separator
        {"\x7f", R"("\u{7f}")"},
        {"\xff", "\"\uFFFD\""},  // not UTF-8
        {"Ωmega 😀", "\"Ωmega 😀\""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_ron_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.written;
        // The invalid byte is replaced by U+FFFD when written, so the original cannot come back;
        // the other cases must survive the round trip.
        if (c.text != "\xff") {
            auto back = read_document<std::string>(out, [](Reader& r) { return r.read_string(); });
            ASSERT_TRUE(back) << back.error().to_string();
            EXPECT_EQ(*back, c.text);
        }
    }
    std::string ch;
    append_ron_char(ch, U'\'');
    EXPECT_EQ(ch, R"('\'')");
}

// The names passed to `begin_record` don't appear in the expected text: compact form opens a
// record with a bare parenthesis. No comma follows the last field or element.
TEST(RonWriter, CompactFormOnOneLine) {
    Writer w(compact());
    w.begin_record("PluginManifest");
    w.field("plugins");
    w.begin_list();
    for (const char* id : {"update", "cheat\"box"}) {
        w.begin_record("ManifestEntry");
        w.field("id"), w.string(id);
        w.field("kind"), w.integer(0);
        w.field("version"), w.string("0.1.0");
        w.field("build_compat_hash"), w.integer(std::uint64_t{42});
        w.end_record();
    }
    w.end_list();
    w.end_record();
    EXPECT_EQ(
        *w.finish(),
        R"((plugins: [(id: "update", kind: 0, version: "0.1.0", build_compat_hash: 42), (id: "cheat\"box", kind: 0, version: "0.1.0", build_compat_hash: 42)]))");
}

TEST(RonWriter, MapsOptionalRecordsAndNumbers) {
    Writer w(pretty("\n", true));
    w.begin_record("Node");
    w.field("id"), w.none();
    w.field("repeat");
    // `Some(` adds no indentation of its own, since `indents` counts just records, lists and maps.
    // The fields of `Repeat` therefore sit two units deep, eight spaces, and its `)` lines up with
    // `repeat`.
    w.begin_some();
    w.begin_record("Repeat");
    w.field("source"), w.string("rows");
    w.field("example");
    w.begin_list();
    w.begin_map();
    // A map has no call for keys: values alternate, the first being a key and the second its
    // value, so an odd number of calls would leave a key without one.
    w.string("name"), w.string("a");
    w.string("score"), w.string("7");
    w.end_map();
    w.end_list();
    w.end_record();
    w.end_some();
    w.field("floats");
    w.begin_tuple();
    w.f32(1.0f), w.f32(0.1f), w.f64(1e-7), w.f64(-2.5), w.f32(NAN), w.f64(-INFINITY);
    w.end_tuple();
    w.field("color"), w.begin_newtype("Color"), w.integer(-3), w.end_newtype();
    w.field("a.b"), w.character(U'ü');
    w.end_record();
    EXPECT_EQ(*w.finish(), R"(Node(
    id: None,
    repeat: Some(Repeat(
        source: "rows",
        example: [
            {
                "name": "a",
                "score": "7",
            },
        ],
    )),
    floats: (1.0, 0.1, 0.0000001, -2.5, NaN, -inf),
    color: Color(-3),
    r#a.b: 'ü',
))");
}

// A tuple variant's values are separated as a tuple's, in either form, and read back as the
// variant's tuple.
TEST(RonWriter, TupleVariantsSeparateTheirValues) {
    // The tuple variants look the same in both forms because a tuple stays on one line; what
    // changes is the list around them.
    for (const bool pretty_form : {true, false}) {
        Writer w(pretty_form ? pretty("\n", false) : compact());
        w.begin_list();
        w.begin_variant_tuple("Hit");
        w.f64(51.5), w.integer(2);
        w.end_variant_tuple();
        w.begin_variant_tuple("Miss");
        w.end_variant_tuple();
        w.end_list();
        const auto text = w.finish();
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, pretty_form ? "[\n    Hit(51.5, 2),\n    Miss(),\n]" : "[Hit(51.5, 2), Miss()]");
        const EnumSpec shots{"Shot", {"Hit", "Miss"}};
        auto read = read_document<std::vector<std::pair<double, int>>>(*text, [&](Reader& r) {
            std::vector<std::pair<double, int>> out;
            auto listed = r.read_list([&](Reader& list) {
                return list.read_enum(
                    shots, [&](Reader& v, std::size_t index) -> engine_core::Result<void, Error> {
                        // The -1 pair marks a variant that carried no values. `Miss()` has length
                        // 0, so the element callback does not run and the pair reaches `out`
                        // unchanged, which is the second pair expected below.
                        std::pair<double, int> hit{-1, -1};
                        // `index` is the variant's position in `shots`: 0 is `Hit` with two
                        // values, 1 is `Miss` with none.
                        const std::size_t length = index == 0 ? 2 : 0;
                        auto tuple = v.read_tuple("a tuple variant", length, [&](Reader& e, std::size_t i) {
                            return i == 0 ? e.read_into(hit.first) : e.read_into(hit.second);
                        });
                        if (!tuple) return tuple;
                        out.push_back(hit);
                        return {};
                    });
            });
            // The list's result carries just success or an error, as the elements were collected
            // in `out` through the captured reference; an error has to be rewrapped in the outer
            // result type.
            if (!listed)
                return engine_core::Result<std::vector<std::pair<double, int>>, Error>(
                    std::unexpected(listed.error()));
            return engine_core::Result<std::vector<std::pair<double, int>>, Error>(out);
        });
        ASSERT_TRUE(read) << read.error().to_string();
        EXPECT_EQ(*read, (std::vector<std::pair<double, int>>{{51.5, 2}, {-1, -1}}));
    }
}

// Calls that would write a text that reads as something else, or not at all, are faults.
TEST(RonWriterDeathTest, MisusedContainersAreFaults) {
    // Each misuse is wrapped in a lambda so that the writer is created and driven entirely inside
    // the child process of `EXPECT_DEATH`. The newtype variant is expected to report the same
    // message as `Some`, as both hold exactly one value.
    const auto second_value = [] {
        Writer w(compact());
        w.begin_variant_newtype("Hit");
        w.f64(51.5);
        w.integer(2);
    };
    EXPECT_DEATH(second_value(), "a second value in Some");
    const auto second_in_some = [] {
        Writer w(compact());
        w.begin_some();
        w.integer(1);
        w.integer(2);
    };
    EXPECT_DEATH(second_in_some(), "a second value in Some");
    const auto empty_newtype = [] {
        Writer w(compact());
        w.begin_newtype("Id");
        w.end_newtype();
    };
    EXPECT_DEATH(empty_newtype(), "closed without its value");
    // The variant tuple holds exactly one value here, so a newtype's count rule would be met; what
    // must be caught is the kind of the frame being closed.
    const auto wrong_end = [] {
        Writer w(compact());
        w.begin_variant_tuple("Hit");
        w.integer(1);
        w.end_newtype();
    };
    EXPECT_DEATH(wrong_end(), "closed by the end of another kind");
    const auto list_as_record = [] {
        Writer w(compact());
        w.begin_list();
        w.end_record();
    };
    EXPECT_DEATH(list_as_record(), "closed by the end of another kind");
}

// A float's text as the writer writes it, alone in a compact document.
template <class T>
std::string literal(T v) {
    // The overload has to follow the type: a float sent through `f64` would be widened first, and
    // 0.1f would come out with the digits of 0.10000000149011612.
    Writer w(compact());
    if constexpr (std::is_same_v<T, float>)
        w.f32(v);
    else
        w.f64(v);
    return *w.finish();
}

TEST(RonWriter, FloatsInShortestPlainDigits) {
    using D = std::numeric_limits<double>;
    using F = std::numeric_limits<float>;
    // The extremes fix the number of zeros. The largest double is 1.7976931348623157e308, so its
    // 17 digits are followed by 292 zeros to make 309 places; the smallest is 5e-324, so 323 zeros
    // stand between the point and the 5.
    const struct {
        std::string written, expected;
    } cases[] = {
        {literal(0.0), "0.0"},
        {literal(-0.0), "-0.0"},
        {literal(-3.0), "-3.0"},
        {literal(1e21), "1000000000000000000000.0"},
        {literal(1.5e-10), "0.00000000015"},
        {literal(123456.789), "123456.789"},
        {literal(0.1f), "0.1"},  // the float's digits, not those of its widening
        {literal(16777216.0f), "16777216.0"},
        {literal(-1500.0137f), "-1500.0137"},
        {literal(F::max()), "340282350000000000000000000000000000000.0"},
        {literal(F::denorm_min()), "0." + std::string(44, '0') + "1"},
        {literal(D::max()), "17976931348623157" + std::string(292, '0') + ".0"},
        {literal(-D::denorm_min()), "-0." + std::string(323, '0') + "5"},
        {literal(D::infinity()), "inf"},
        {literal(-F::infinity()), "-inf"},
        {literal(D::quiet_NaN()), "NaN"},
        {literal(-F::quiet_NaN()), "-NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

// Random floats and doubles of every magnitude: the text has no exponent, reads back through the
// reader to the same value, and has as few digits as the shortest round-trip form.
TEST(RonWriter, FloatsRoundTripInFewestDigits) {
    // The fixed seed makes each run check the same values, so a failure can be repeated.
    std::mt19937_64 rng(94);
    const auto check = [](auto v) {
        using T = decltype(v);
        const std::string text = literal(v);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        const auto back = read_document<T>(text, [](Reader& r) {
            if constexpr (std::is_same_v<T, float>)
                return r.read_f32();
            else
                return r.read_f64();
        });
        ASSERT_TRUE(back) << text;
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        // Comparing bits rather than values also tells -0.0 from 0.0, which `==` treats as equal.
        EXPECT_EQ(std::bit_cast<Bits>(*back), std::bit_cast<Bits>(v)) << text;
        char sci[64];
        // Without a precision argument `to_chars` gives the fewest digits that read back to the
        // same value, which serves as the reference.
        const std::string_view shortest(
            sci, std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr);
        // Reduces both notations to their significant digits: "0.00000000015" and "1.5e-10" both
        // become "15". The exponent is cut off first, or its digits would be counted too, and
        // zeros at either end go because they only place the decimal point.
        const auto significant = [](std::string_view s) {
            s = s.substr(0, s.find('e'));
            std::string d;
            for (char c : s)
                if (c >= '0' && c <= '9') d += c;
            // For a zero no other digit is found and `npos` comes back; the minimum then erases
            // the whole string, leaving both sides empty and equal.
            d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
            while (!d.empty() && d.back() == '0') d.pop_back();
            return d;
        };
        EXPECT_EQ(significant(text), significant(shortest)) << text;
    };
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns, rather than a range of numbers, spread the values over all
        // exponents, including subnormals. Some patterns are infinities or NaNs, which are
        // filtered out below.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(f)) check(f);
        if (std::isfinite(d)) check(d);
    }
}

// A NaN keeps its sign through a write and a read, typed and as a generic value.
TEST(RonWriter, NaNsReadBackWithTheirSign) {
    for (const bool negative : {false, true}) {
        const double d =
            negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
        const float f = static_cast<float>(d);
        const auto f32 = read_document<float>(literal(f), [](Reader& r) { return r.read_f32(); });
        const auto f64 = read_document<double>(literal(d), [](Reader& r) { return r.read_f64(); });
        const auto value = read_document<Value>(literal(d), [](Reader& r) { return r.read_value(); });
        ASSERT_TRUE(f32 && f64 && value) << literal(d);
        // A NaN is unequal even to itself, so the values can't be compared directly; being a NaN
        // and the sign bit are checked separately.
        EXPECT_TRUE(std::isnan(*f32) && std::isnan(*f64) && std::isnan(value->float_value));
        EXPECT_EQ(std::signbit(*f32), negative) << literal(f);
        EXPECT_EQ(std::signbit(*f64), negative) << literal(d);
        EXPECT_EQ(std::signbit(value->float_value), negative) << literal(d);
    }
}

TEST(RonWriter, IdentifiersPlainRawOrRefused) {
    const struct {
        const char* name;
        const char* written;  // nothing: refused
    } cases[] = {
        {"scale", "scale"}, {"_x1", "_x1"},   {"größe", "größe"},     {"a.b", "r#a.b"},
        {"1st", "r#1st"},   {"x-y", "r#x-y"}, {"two words", nullptr}, {"a\"b", nullptr},
    };
    for (const auto& c : cases) {
        Writer w(compact());
        // A unit variant is used because its name is written even in compact form, where a
        // record's name would be left out.
        w.unit_variant(c.name);
        const auto out = w.finish();
        if (c.written)
            EXPECT_EQ(out.value_or("refused"), c.written);
        else
            EXPECT_FALSE(out) << c.name;
    }
}

// A text of several megabytes: it grows many times, across room made ahead by `reserve_more`,
// and its texts alternate between those copied as they stand and those escaped.
TEST(RonWriter, LongTextKeepsEveryByte) {
    // `expected` is built alongside with the standalone text functions, so the comparison tests
    // the writer's buffer handling and separators, not the escaping or float digits themselves.
    Writer w(compact());
    std::string expected = "[";
    w.begin_list();
    for (int i = 0; i < 200000; ++i) {
        if (i == 50000) w.reserve_more(1 << 20);
        if (i > 0) expected += ", ";
        std::string text = "node_" + std::to_string(i);
        // Odd entries are written as floats and drop `text`, so the escaped form reaches the
        // writer at multiples of 6; the other even entries are plain.
        if (i % 3 == 0) text += " \"Brücke\"\n";
        if (i % 2 == 0) {
            w.string(text);
            append_ron_string(expected, text);
        } else {
            const float f = static_cast<float>(2 * i + 1) / 14.0f;  // never whole
            w.f32(f);
            expected += float_text(f);
        }
        if (i % 50000 == 0) {
            // `size()` counts written bytes, not room set aside, so it must match even at entry
            // 50000, just after `reserve_more`.
            ASSERT_EQ(w.size(), expected.size());
        }
    }
    w.end_list();
    expected += "]";
    const auto out = w.finish();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), expected.size());
    // Comparing inside `EXPECT_TRUE` keeps a mismatch from printing both texts of several
    // megabytes.
    EXPECT_TRUE(*out == expected);
}

TEST(RonWriter, Failures) {
    Writer deep(pretty("\n", false));
    // One list more than the limit of 128. The error is held until `finish()`, and the closing
    // calls that follow must still run without a fault.
    for (int i = 0; i < 129; ++i) deep.begin_list();
    for (int i = 0; i < 129; ++i) deep.end_list();
    auto d = deep.finish();
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().to_string(),
              "Exceeded recursion limit, try increasing `WriterSettings::recursion_limit` of the RON writer");

    // Exactly 128 open lists is still allowed, which pins the boundary from the other side.
    Writer shallow(pretty("\n", false));
    for (int i = 0; i < 128; ++i) shallow.begin_list();
    for (int i = 0; i < 128; ++i) shallow.end_list();
    EXPECT_TRUE(shallow.finish());

    Writer bad(pretty("\n", true));
    bad.begin_record("Node");
    // The refused name doesn't stop the writer: the value and the end of the record are still
    // accepted, and the error surfaces at `finish()`.
    bad.field("two words");
    bad.integer(1);
    bad.end_record();
    EXPECT_EQ(bad.finish().error().to_string(), "Invalid identifier \"two words\"");
}

}  // namespace
}  // namespace platform_ron
