/*
 * Exercises the JSON field tables from end to end: text goes through a record into a struct and
 * out again through the same table, so one string comparison covers both directions. The record
 * tests cover accepted forms, error sentences with their columns, and the options; the report
 * tests write structs through tables that have no reading side. The namespace constants are shared
 * by the tests and refer to one another, so an inner table stands above the one that uses it.
 */
#include "platform/json/fields.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform_json {
namespace {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Shape {
    std::string name;
    // Not zero, so an absent `size` shows in the output as 7 and cannot be mistaken for a zeroed
    // value.
    std::uint8_t size = 7;
    bool filled = false;
    std::optional<std::string> note;
    std::vector<Point> points;
    std::uint32_t colour = 0;  // written as "#rrggbb"
    bool operator==(const Shape&) const = default;
};

// `SHAPE` keeps a reference to this table. Constants in one source file are built in order of
// definition and destroyed in reverse, so standing first keeps it alive as long as `SHAPE`.
const Record<Point> POINT{"Point", {required("x", &Point::x), required("y", &Point::y)}};

// A codec for a member whose JSON form differs from its type: "#00ff10" is held as 0x00ff10, that
// is 65296. Reading goes through the string codec first, so a number here gets that codec's
// "expected a string" sentence before the colour form is looked at.
struct ColourCodec {
    Result<void, JsonError> read(JsonReader& r, std::uint32_t& out) const {
        std::string text;
        ENGINE_TRY(ScalarCodec<std::string>{}.read(r, text));
        if (text.size() != 7 || text[0] != '#') return std::unexpected(r.error("a colour is #rrggbb"));
        out = static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
        return {};
    }
    void write(JsonWriter& w, const std::uint32_t& v) const {
        // Room for `#`, six hex digits and the terminator, which is exact for values up to
        // 0xffffff.
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%06x", v);
        w.string(buf);
    }
};

// The order of this list is the order of the array form and of the written keys; the order of the
// members in `Shape` plays no part. `points` needs a codec of its own because `Point` has no
// default one.
const Record<Shape> SHAPE{"Shape",
                          {
                              required("name", &Shape::name),
                              field("size", &Shape::size),
                              field("filled", &Shape::filled),
                              field("note", &Shape::note),
                              required("points", &Shape::points, list_of(POINT)),
                              field("colour", &Shape::colour, ColourCodec{}),
                          }};

// Gives the rewritten record, or the text of the first error. `finish` runs only after a
// successful read and turns text left behind the record into an error too.
std::string outcome(const Record<Shape>& record, std::string_view text) {
    JsonReader reader(text);
    auto shape = record.read(reader);
    if (!shape) return shape.error().to_text();
    if (auto end = reader.finish(); !end) return end.error().to_text();
    JsonWriter w;
    record.write(w, *shape);
    return w.take();
}

TEST(JsonRecord, ReadsBothFormsAndWritesEveryFieldInTableOrder) {
    const std::string full =
        R"({"name":"tri","size":3,"filled":true,"note":null,"points":[{"x":-1,"y":2},{"x":3,"y":4}],"colour":"#00ff10"})";
    // Keys out of order, no `note`, and the second point in array form: writing restores table
    // order, the object form and an explicit null.
    EXPECT_EQ(outcome(SHAPE, R"({"colour":"#00ff10","points":[{"y":2,"x":-1},[3,4]],"name":"tri","size":3,
                                  "filled":true})"),
              full);
    // Values in the array form are matched by position, so even the optional `note` needs a null
    // to hold its place.
    EXPECT_EQ(outcome(SHAPE, R"(["tri",3,true,null,[[-1,2],[3,4]],"#00ff10"])"), full);
    // Absent fields keep the defaults.
    EXPECT_EQ(outcome(SHAPE, R"({"name":"a","points":[]})"),
              R"({"name":"a","size":7,"filled":false,"note":null,"points":[],"colour":"#000000"})");
}

TEST(JsonRecord, RefusesWithTheSentenceAndPositionOfEachRule) {
    struct Case {
        std::string text;
        std::string want;
    };
    // Columns count the characters taken so far on the line. In the first case `nmae` ends at
    // column 18, so the key is refused before its colon is read. Several texts also lack required
    // fields, yet the bad value is what gets reported, because it is met before the object closes;
    // a missing field is placed at the closing brace.
    const Case cases[] = {
        {R"({"name":"a","nmae":1})",
         "unknown field `nmae`, expected one of `name`, `size`, `filled`, `note`, `points`, `colour` at line "
         "1 "
         "column 18"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        {R"({"name":"a"})", "missing field `points` at line 1 column 12"},
        {R"(["a",1,true,null,[]])",
         "invalid length 5, expected struct Shape with 6 elements at line 1 column 20"},
        {R"(["a",1,true,null,[],"#000000",1])", "trailing characters at line 1 column 31"},
        {"5", "invalid type: integer `5`, expected struct Shape at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"size":256})", "invalid value: integer `256`, expected u8 at line 1 column 11"},
        {R"({"size":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 10"},
        {R"({"size":1.5})", "invalid type: floating point `1.5`, expected u8 at line 1 column 11"},
        {R"({"size":[1]})", "invalid type: sequence, expected u8 at line 1 column 11"},
        {R"({"filled":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
        {R"({"note":5})", "invalid type: integer `5`, expected a string or null at line 1 column 9"},
        {R"({"note":nul})", "expected ident at line 1 column 12"},
        {R"({"points":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
        {R"({"points":[{"x":1}]})", "missing field `y` at line 1 column 18"},
        {R"({"points":[[1]]})",
         "invalid length 1, expected struct Point with 2 elements at line 1 column 14"},
        {R"({"colour":"red"})", "a colour is #rrggbb at line 1 column 15"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(SHAPE, c.text), c.want) << c.text;
}

TEST(JsonRecord, QuotesFieldNamesWhenTheRecordSaysSo) {
    // The braced `true` sets the first member of `RecordOptions`, so this line depends on
    // `quote_field_names` staying first there.
    const Record<Point> quoted_point{"Point", {required("x", &Point::x), field("y", &Point::y)}, {true}};
    const auto read = [&](std::string_view text) {
        JsonReader reader(text);
        auto p = quoted_point.read(reader);
        return p ? std::string("ok") : p.error().to_text();
    };
    // Only the offending name is quoted; the list of expected names keeps its backticks.
    EXPECT_EQ(read(R"({"z":1})"), "unknown field \"z\", expected one of `x`, `y` at line 1 column 4");
    EXPECT_EQ(read(R"({"x":1,"x":1})"), "duplicate field \"x\" at line 1 column 10");
    EXPECT_EQ(read(R"({"y":1})"), "missing field \"x\" at line 1 column 7");
}

TEST(JsonRecord, SkipsUnknownKeysWhenTheRecordSaysSo) {
    RecordOptions options;
    options.skip_unknown_fields = true;
    const Record<Point> open_point{"Point", {required("x", &Point::x), required("y", &Point::y)}, options};
    const auto read = [&](std::string_view text) {
        JsonReader reader(text);
        auto p = open_point.read(reader);
        return p ? std::to_string(p->x) + "," + std::to_string(p->y) : p.error().to_text();
    };
    // The skipped `title` value nests an object in an array in an object, so skipping has to find
    // the matching brace and not just the next comma.
    EXPECT_EQ(read(R"({"title":{"a":[1,{"b":null}]},"x":1,"z":"s","y":2})"), "1,2");
    // Skipped values must still be JSON, and the other rules still hold.
    EXPECT_EQ(read(R"({"z":[1,,2],"x":1,"y":2})"), "expected value at line 1 column 9");
    EXPECT_EQ(read(R"({"x":1,"x":1,"y":2})"), "duplicate field `x` at line 1 column 10");
    EXPECT_EQ(read(R"({"z":1,"y":2})"), "missing field `x` at line 1 column 13");
}

TEST(JsonRecord, PlacesCodecErrorsWithoutAPositionWhereTheRecordReaderStands) {
    struct Holder {
        int value = 0;
    };
    // Reads the whole value before refusing it, so the reader stands behind the value when the
    // error without a position comes back.
    const auto refuse = [](JsonReader& r, int&) -> Result<void, JsonError> {
        ENGINE_TRY(r.read_value());
        return std::unexpected(JsonError{"no good", std::nullopt});
    };
    // `codec` takes both callables; the writer is empty because this test only reads.
    const Record<Holder> holder{
        "Holder", {required("v", &Holder::value, codec<int>(refuse, [](JsonWriter&, const int&) {}))}};
    const auto read = [&](std::string_view text) {
        JsonReader reader(text);
        auto h = holder.read(reader);
        return h ? std::string("ok") : h.error().to_text();
    };
    // In an object the closing brace is taken first when only blanks stand before it.
    EXPECT_EQ(read(R"({"v":1  })"), "no good at line 1 column 9");
    // With a comma next nothing more is taken, so the column is that of the value itself.
    EXPECT_EQ(read(R"({"v":1,"w":2})"), "no good at line 1 column 6");
    EXPECT_EQ(read(R"([1])"), "no good at line 1 column 2");
}

// A report type with no reading codec at all: only `write` is ever asked of its table.
struct Sample {
    float value = 0;
    bool operator==(const Sample&) const = default;
};

// Holds optionals of both sorts: `winner` and `best` are written as null when empty, while
// `changed` and `extra` lose their keys.
struct Summary {
    std::string title;
    std::optional<std::uint8_t> winner;
    std::vector<Sample> samples;
    std::optional<Sample> best;
    std::int64_t delta = 0;
    std::optional<bool> changed;
    std::optional<Sample> extra;
};

// `float` has no default codec, so one must be passed here.
const Report<Sample> SAMPLE{{
    out_field("value", &Sample::value, writes<float>([](JsonWriter& w, float v) { w.f32_or_null(v); })),
}};

// `count` has no member behind it and is computed from `samples` at write time. `extra` can take
// the plain `SAMPLE` codec because it is written only while the optional holds a value.
const Report<Summary> SUMMARY{{
    out_field("title", &Summary::title),
    out_value<Summary>("count", [](JsonWriter& w, const Summary& s) { w.unsigned_number(s.samples.size()); }),
    out_field("winner", &Summary::winner),
    out_field("samples", &Summary::samples, list_of(SAMPLE)),
    out_field("best", &Summary::best, optional_of(SAMPLE)),
    out_field("delta", &Summary::delta),
    out_present("changed", &Summary::changed),
    out_present("extra", &Summary::extra, SAMPLE),
}};

TEST(JsonReport, WritesEveryFieldInTableOrderCompactOrPretty) {
    // The infinity has no JSON number and must come out as null, and the two empty optionals at
    // the end must not leave a trailing comma.
    Summary s{"a \"b\"\n", 2, {{0.1f}, {std::numeric_limits<float>::infinity()}}, Sample{1.5f}, -3, {}, {}};
    EXPECT_EQ(SUMMARY.text(s),
              R"({"title":"a \"b\"\n","count":2,"winner":2,"samples":[{"value":0.1},{"value":null}],)"
              R"("best":{"value":1.5},"delta":-3})");
    EXPECT_EQ(SUMMARY.text(Summary{}, JsonStyle::Pretty),
              "{\n  \"title\": \"\",\n  \"count\": 0,\n  \"winner\": null,\n  \"samples\": [],\n"
              "  \"best\": null,\n  \"delta\": 0\n}");
    // Keys of empty optionals given by `out_present` are left out, also the last one.
    s.changed = false;
    // An optional holding `false` still holds a value, so its key is written.
    EXPECT_EQ(SUMMARY.text(s).substr(SUMMARY.text(s).find("\"delta\"")), R"("delta":-3,"changed":false})");
    s.changed.reset();
    s.extra = Sample{4};
    EXPECT_EQ(SUMMARY.text(s).substr(SUMMARY.text(s).find("\"delta\"")),
              R"("delta":-3,"extra":{"value":4}})");
    // Inside a larger document the table writes just its object.
    JsonWriter w;
    w.begin_array();
    SAMPLE.write(w, Sample{2});
    w.end_array();
    EXPECT_EQ(w.take(), R"([{"value":2}])");
}

}  // namespace
}  // namespace platform_json
