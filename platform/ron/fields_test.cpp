/*
 * Checks that one table of fields per record drives both the reading and the writing of RON text.
 * OUTER and INNER pair field names with struct members, read_outer and write_outer run a table
 * over a Reader or a Writer, and the tests compare the structs, texts and error messages that
 * result. Several tests make a full round trip, so a fault on either side shows as an inequality;
 * others feed hand-written text and pin the exact position of an error.
 */
#include "platform/ron/fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform_ron {
namespace {

// The names in MODE stand in the order of the enumerators, so position 0 is Slow and position 1 is
// Fast; a new mode has to go to the same place in both.
enum class Mode : std::uint8_t { Slow, Fast };
const EnumSpec MODE{"Mode", {"Slow", "Fast"}};

struct Inner {
    // Both defaults differ from zero and false, so a field left out of the text can be told from
    // one that was zeroed.
    std::uint8_t level = 7;
    bool on = true;
    bool operator==(const Inner&) const = default;
};

struct Outer {
    std::string name;
    std::uint32_t count = 3;
    Mode mode = Mode::Slow;
    std::optional<std::uint16_t> limit;
    std::vector<std::string> tags;
    std::array<std::uint32_t, 2> size{};
    Inner inner;
    std::optional<Inner> extra;
    std::vector<Inner> items;
    bool operator==(const Outer&) const = default;
};

// INNER has to stand before OUTER: objects at namespace scope are initialised from top to bottom
// within a file, and OUTER's table takes INNER in three of its rows.
const Record<Inner> INNER{"Inner", {field("level", &Inner::level), field("on", &Inner::on)}};
const Record<Outer> OUTER{"Outer",
                          {
                              required("name", &Outer::name),
                              field("count", &Outer::count),
                              field("mode", &Outer::mode, unit_enum<Mode>(MODE)),
                              field("limit", &Outer::limit),
                              field("tags", &Outer::tags),
                              field("size", &Outer::size),
                              field("inner", &Outer::inner, INNER),
                              field("extra", &Outer::extra, optional_of(INNER)),
                              field("items", &Outer::items, list_of(INNER)),
                          }};

Result<Outer, Error> read_outer(std::string_view text) {
    return read_document<Outer>(text, [](Reader& r) { return OUTER.read(r); });
}

std::string write_outer(const Outer& value, bool pretty_form = false) {
    Writer w(pretty_form ? pretty("\n", true) : compact());
    OUTER.write(w, value);
    return w.finish().value();
}

TEST(RonFields, AbsentFieldsKeepDefaultsAndNestedRecordsStartFresh) {
    auto a = read_outer(R"((name: "a"))");
    ASSERT_TRUE(a) << a.error().to_string();
    Outer expected;
    expected.name = "a";
    EXPECT_EQ(*a, expected);

    // The fields come out of table order, and inner gives level alone, so on stays true from
    // Inner's own initialiser and the expected value is Inner{2, true}.
    auto c = read_outer(R"((inner: (level: 2), mode: Fast, limit: Some(9), name: "c"))");
    ASSERT_TRUE(c) << c.error().to_string();
    EXPECT_EQ(c->inner, (Inner{2, true}));
    EXPECT_EQ(c->mode, Mode::Fast);
    EXPECT_EQ(c->limit, std::optional<std::uint16_t>(9));
}

TEST(RonFields, ReaderAndWriterWalkTheSameTable) {
    Outer v;
    v.name = "x";
    // Zero differs from count's default of 3, so reading it back shows that the 0 was written and
    // not left out.
    v.count = 0;
    v.mode = Mode::Fast;
    v.limit = 65535;
    v.tags = {"p", "q"};
    v.size = {640, 480};
    v.inner = {1, false};
    v.extra = Inner{9, true};
    v.items = {{1, true}, {2, false}};
    const std::string text = write_outer(v);
    EXPECT_EQ(
        text,
        "(name: \"x\", count: 0, mode: Fast, limit: Some(65535), tags: [\"p\", \"q\"], size: (640, 480), "
        "inner: (level: 1, on: false), extra: Some((level: 9, on: true)), items: [(level: 1, on: true), "
        "(level: 2, on: false)])");
    auto back = read_outer(text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, v);
}

// Long lists grow their own way while reading and large texts while writing (past a few
// megabytes): every element still comes back, in order, before text that follows the list.
TEST(RonFields, LongListsAndLargeTextsComeBackWhole) {
    Outer v;
    v.name = std::string(3u << 20, 'n');
    // i stops at 250 because a uint8_t wraps from 255 to 0 and would never reach a bound of 256.
    // The two loops make 250 * 20 = 5000 records.
    for (std::uint8_t i = 0; i < 250; ++i)
        for (int j = 0; j < 20; ++j) v.items.push_back({i, j % 2 == 0});
    for (int i = 0; i < 3000; ++i) v.tags.push_back(std::to_string(i));
    v.extra = Inner{4, false};
    for (const bool pretty_form : {false, true}) {
        const std::string text = write_outer(v, pretty_form);
        EXPECT_GT(text.size(), 3u << 20);
        auto back = read_outer(text);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, v);
    }
}

// A list's first elements are read into its reader's frame and the rest into a block of their
// own: lists that end before, at and after that bound (16 strings, 256 of these records) keep
// every element, and a bad element after the bound leaves the record as it was.
TEST(RonFields, ListsOfEveryLengthAroundTheFirstElementsComeBackWhole) {
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 33u, 255u, 256u, 257u, 600u}) {
        Outer v;
        v.name = "n";
        for (std::size_t i = 0; i < length; ++i) {
            v.tags.push_back(i % 3 == 0 ? "tag number " + std::to_string(i) + " of a long list" : "t");
            // The cast wraps at 256, so record 256 has level 0 again and equals record 0;
            // neighbours still differ, so a lost or swapped neighbour shows.
            v.items.push_back({static_cast<std::uint8_t>(i), i % 2 == 0});
        }
        auto back = read_outer(write_outer(v));
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, v) << length;
    }
    // kept holds a value before the read, which fails on the 21st element, past the bound of 16
    // strings. read_into works on the caller's record, so the test can still look at it after the
    // failure.
    Outer kept;
    kept.tags = {"old"};
    std::string text = "(name: \"n\", tags: [";
    for (int i = 0; i < 20; ++i) text += "\"long enough to be held apart " + std::to_string(i) + "\", ";
    auto r = read_document<Outer>(text + "7])", [&](Reader& rd) -> Result<Outer, Error> {
        ENGINE_TRY(OUTER.read_into(rd, kept));
        return kept;
    });
    ASSERT_FALSE(r);
    // The opening is 19 characters and the 20 strings with their separators add 10 * 34 + 10 * 35
    // = 690, so the last space is column 709 and the 7 is column 710. The span starts right after
    // the comma and stops before the 7, which was not consumed.
    EXPECT_EQ(r.error().to_string(), "1:709-1:710: Expected string");
    EXPECT_EQ(kept.tags, std::vector<std::string>{"old"});
}

// Lists of integers in every spacing, with comments, other bases and bad elements anywhere in
// them: the numbers read, or the error where it is.
TEST(RonFields, ListsOfIntegersReadAsWritten) {
    struct Bytes {
        std::vector<std::uint8_t> b;
    };
    static const Record<Bytes> BYTES{"Bytes", {field("b", &Bytes::b)}};
    const auto read = [](const std::string& list) -> std::string {
        const auto r = read_document<Bytes>("(b: " + list + ")", [](Reader& rd) { return BYTES.read(rd); });
        if (!r) return r.error().to_string();
        std::string out;
        for (const std::uint8_t v : r->b) out += std::to_string(v) + " ";
        return out;
    };
    // The `(b: ` that read puts in front makes the list start at column 5. A span starts right
    // behind the previous token and its end is exclusive: in `[1, 2, 300, 4]` the second comma is
    // column 10 and 300 takes 12 to 14, which gives 1:11-1:15. The unclosed comment also swallows
    // the parenthesis that read appends, so its span ends at 20.
    const struct {
        std::string list, expected;
    } cases[] = {
        {"[]", ""},
        {"[7]", "7 "},
        {"[1, 2, 3]", "1 2 3 "},
        {"[1,2,3,]", "1 2 3 "},
        {"[ 1 , /* c */ 2 ,\n    3 // d\n ]", "1 2 3 "},
        {"[1, 0x10, 0b11, 4]", "1 16 3 4 "},
        {"[1, 2, 300, 4]", "1:11-1:15: Integer is out of bounds"},
        {"[1, 2, -1]", "1:11-1:14: Integer is out of bounds"},
        {"[1, 2 3]", "1:10-1:11: Expected comma"},
        {"[1, 2, a]", "1:11-1:12: Invalid digit 'a' for base 10 integers"},
        {"[1, 2, 1_0]", "1 2 10 "},
        {"[1, 2, /* open", "1:11-1:20: Unclosed block comment"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.list), c.expected) << c.list;
    // Longer than any room made ahead: the list grows across its first guess.
    std::string list = "[";
    std::string expected;
    // i % 256 stays within a uint8_t, and one number in seven is followed by a line break instead
    // of a space. The last number has a comma too, which is accepted as in `[1,2,3,]`.
    for (int i = 0; i < 5000; ++i) {
        list += std::to_string(i % 256) + (i % 7 == 0 ? ",\n" : ", ");
        expected += std::to_string(i % 256) + " ";
    }
    EXPECT_EQ(read(list + "]"), expected);
}

TEST(RonFields, ErrorsNameTheFieldAndTheRecord) {
    struct Case {
        const char* text;
        const char* error;
    };
    // An error about something absent has a single position, such as 1:2 for `()`, where the
    // record closes; one about a token has a span. The duplicate is reported against the innermost
    // record, `Inner`, not `Outer`.
    const Case cases[] = {
        {"()", "1:2: Unexpected missing field named `name` in `Outer`"},
        {R"((name: "a", mode: Quick))",
         "1:18-1:24: Unexpected variant named `Quick` in enum `Mode`, expected either `Slow` or `Fast` "
         "instead"},
        {R"((name: "a", size: (1)))", "1:21: Expected a tuple of size 2 but found one element instead"},
        {R"((name: "a", limit: Some(65536)))", "1:25-1:30: Integer is out of bounds"},
        {R"((name: "a", inner: (on: 1)))", "1:24-1:25: Expected boolean"},
        {R"((name: "a", items: [(level: 1, level: 2)]))",
         "1:31-1:37: Unexpected duplicate field named `level` in `Inner`"},
    };
    for (const Case& c : cases) {
        auto r = read_outer(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
}

TEST(RonFields, AnArrayMayWordItsLengthItsOwnWay) {
    struct Point {
        std::array<float, 3> at{};
    };
    const Record<Point> point{"Point", {field("at", &Point::at, tuple_of<float, 3>("an array of length 3"))}};
    const auto read = [&](std::string_view text) {
        return read_document<Point>(text, [&](Reader& r) { return point.read(r); });
    };
    auto short_one = read("(at: (1, 2))");
    ASSERT_FALSE(short_one);
    EXPECT_EQ(short_one.error().to_string(),
              "1:11: Expected an array of length 3 but found 2 elements instead");
    auto whole = read("(at: (1, 2.5, -3))");
    ASSERT_TRUE(whole) << whole.error().to_string();
    Writer w(compact());
    point.write(w, *whole);
    EXPECT_EQ(w.finish().value(), "(at: (1.0, 2.5, -3.0))");
}

TEST(RonFields, AFieldWhenSomeIsWrittenOnlyWhenItHoldsAValue) {
    struct Note {
        std::string text;
        std::optional<std::uint8_t> level;
        bool operator==(const Note&) const = default;
    };
    const Record<Note> NOTE{"Note", {field("text", &Note::text), field_when_some("level", &Note::level)}};
    const auto write = [&](const Note& n) {
        Writer w(compact());
        NOTE.write(w, n);
        return w.finish().value();
    };
    EXPECT_EQ(write({"a", std::nullopt}), "(text: \"a\")");
    EXPECT_EQ(write({"a", 3}), "(text: \"a\", level: Some(3))");
    // An absent level and an explicit None both read as an empty optional, so leaving the field
    // out when writing loses nothing.
    for (const char* text : {"(text: \"a\")", "(text: \"a\", level: None)"}) {
        auto n = read_document<Note>(text, [&](Reader& r) { return NOTE.read(r); });
        ASSERT_TRUE(n) << text;
        EXPECT_EQ(*n, (Note{"a", std::nullopt}));
    }
}

TEST(RonFields, UnknownFieldsAreSkippedUnlessTheRecordDeniesThem) {
    // Inner has a member on, but this table lists level alone, so `on` is an unknown field here:
    // the table decides, not the struct.
    const Record<Inner> strict{"Inner", {field("level", &Inner::level)}, {.deny_unknown_fields = true}};
    // Skipping has to step over the whole value, here a list with a comma of its own, to find the
    // end of the record.
    auto lax = read_document<Inner>("(level: 4, colour: [1, 2])", [](Reader& r) { return INNER.read(r); });
    ASSERT_TRUE(lax);
    EXPECT_EQ(lax->level, 4);
    auto refused = read_document<Inner>("(level: 4, on: true)", [&](Reader& r) { return strict.read(r); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "1:11-1:14: Unexpected field named `on` in `Inner`, expected `level` instead");
}

// The field that the table expects next is matched against the text directly; every other
// way of writing it, and names that are no plain identifier, read as any other field does.
TEST(RonFields, FieldNamesReadAlikeHoweverTheyAreWritten) {
    struct Odd {
        std::uint32_t plain = 0, wide = 0, digit = 0;
    };
    const Record<Odd> odd{"Odd",
                          {field("a", &Odd::plain), field("größe", &Odd::wide), field("1st", &Odd::digit)}};
    struct Case {
        const char* text;
        const char* result;  // the fields read, or the error
    };
    // `(ab: 2)` begins with the expected name a, so matching the beginning alone would store 2; it
    // is an unknown field and all three members stay 0. Columns count characters, not bytes: the
    // error for `1st` starts at 17, where UTF-8 bytes would give 19. The last case puts größe
    // first, so a is met out of table order.
    const Case cases[] = {
        {"(a: 2)", "2 0 0"},
        {"(a:2)", "2 0 0"},
        {"(a\t:\n2)", "2 0 0"},
        {"(a/* c */: 2)", "2 0 0"},
        {"(r#a: 2)", "2 0 0"},
        {"(ab: 2)", "0 0 0"},
        {"(a.b: 2)", "1:2: Found invalid std identifier \"a.b\", try the raw identifier `r#a.b` instead"},
        {"(a-: 2)", "1:2: Found invalid std identifier \"a-\", try the raw identifier `r#a-` instead"},
        {"(a)", "1:3: Expected colon"},
        {"(a", "1:3: Expected colon"},
        {"(a: 2, größe: 3)", "2 3 0"},
        {"(a: 2, größe: 3, 1st: 4)",
         "1:17-1:18: Found invalid std identifier \"1st\", try the raw identifier `r#1st` instead"},
        {"(a: 2, größe: 3, r#1st: 4)", "2 3 4"},
        {"(größe: 3, a: 2, a: 3)", "1:17-1:19: Unexpected duplicate field named `a` in `Odd`"},
    };
    for (const Case& c : cases) {
        auto r = read_document<Odd>(c.text, [&](Reader& rd) { return odd.read(rd); });
        const std::string got =
            r ? std::to_string(r->plain) + " " + std::to_string(r->wide) + " " + std::to_string(r->digit)
              : r.error().to_string();
        EXPECT_EQ(got, c.result) << c.text;
    }
}

}  // namespace
}  // namespace platform_ron
