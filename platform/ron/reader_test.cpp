/*
 * Checks a reader of RON text by running small documents through it and comparing the values,
 * messages and positions that come back. Most tests hand read_document a text and a callback; the
 * callback either fills the caller's variables through nested typed reads or buffers whatever it
 * meets as a Value tree. Field and element callbacks receive the same kind of reader plus an
 * index, and a failure travels outwards as an Error, which error_of turns into text. Tests that
 * build a Reader themselves call begin() before reading. The later tests cover who owns the memory
 * of trees, texts given up during the read, and the UTF-8 check.
 */
#include "platform/ron/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/messages.hpp"

namespace platform_ron {
namespace {

// A success gives a fixed text, so a comparison with an expected message fails readably when the
// read unexpectedly succeeds, and error() is reached only when there is an error.
template <class T>
std::string error_of(const Result<T, Error>& r) {
    return r ? std::string("(no error)") : r.error().to_string();
}

// A record of one text field, for what the reader does inside any record.
struct Note {
    std::string language;
};
// The record knows language alone, so a name such as extra in the nesting test is an unknown field
// whose value gets skipped. A text without language still reads.
const Record<Note> NOTE{"Note", {field("language", &Note::language)}};

// Runs a whole document as one Note, so anything wrong with the record comes back as the Error of
// the Result.
Result<Note, Error> read_note(std::string_view text) {
    return read_document<Note>(text, [](Reader& r) { return NOTE.read(r); });
}

// Under default options the deepest text that reads has 128 open levels. Each pair of checks
// stands on both sides of that edge, so a level counted twice or missed breaks one of them.
TEST(RonReader, NestingLimitCountsEveryOpenLevel) {
    // Builds n levels around a single 1, so nested(2) is Some(Some(1)). The innermost number opens
    // no level of its own.
    const auto nested = [](std::size_t n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i) t += "Some(";
        t += "1";
        t.append(n, ')');
        return t;
    };
    const auto read = [](const std::string& text) {
        return read_document<Value>(text, [](Reader& r) { return r.read_value(); });
    };
    EXPECT_TRUE(read(nested(128)));
    // Each Some( takes 5 characters, so 129 of them fill columns 1 to 645 and the error stands at
    // column 646, just after the parenthesis that went too deep.
    EXPECT_EQ(error_of(read(nested(129))),
              "1:646: Exceeded recursion limit, try increasing `Options::recursion_limit` of the RON reader");
    // A skipped field counts too: the record, the field's value, then each level inside it.
    std::string deep = "(extra: " + nested(126) + ")";
    // One level for the record, one for the field's value and 126 inside it make 128, the last
    // depth that reads.
    EXPECT_TRUE(read_note(deep)) << error_of(read_note(deep));
    deep = "(extra: " + nested(127) + ")";
    // The 8 characters of "(extra: " and 127 times 5 make 643, so the error is at column 644.
    // Skipping a value must count depth just as reading one does.
    EXPECT_EQ(error_of(read_note(deep)),
              "1:644: Exceeded recursion limit, try increasing `Options::recursion_limit` of the RON reader");
    // Counting containers only: 128 nested lists read, 129 do not.
    Options containers;
    containers.count_elements = false;
    // The texts are empty lists nested n deep. With count_elements off, a list costs one level,
    // however it is reached as an element of the list around it.
    const auto lists_of = [&](std::size_t n) {
        return read_document<Value>(
            std::string(n, '[') + std::string(n, ']'), [](Reader& r) { return r.read_value(); }, containers);
    };
    EXPECT_TRUE(lists_of(128));
    EXPECT_FALSE(lists_of(129));
    // Deep lists fail cleanly instead of running out of stack.
    const std::string lists(100000, '[');
    EXPECT_FALSE(read(lists));
}

// With recursion_limit unset, only MAX_NESTING bounds the depth. Reading, skipping and typed
// callbacks all recurse, so each path has to stop there by itself, and at the same level.
TEST(RonReader, NestingStopsAtTheFixedLimitWithTheLimitSwitchedOff) {
    struct Shape {
        const char* open;
        const char* close;
    };
    // Each opening text leaves one level open and ends where a value may follow, so repeating it n
    // times gives n levels. The record checks further down pick shapes[4] by index, so the order
    // matters.
    const Shape shapes[] = {{"[", "]"},    {"Some(", ")"}, {"(1, ", ")"},
                            {"{1: ", "}"}, {"A(a: ", ")"}, {"(a: ", ")"}};
    const auto nested = [](const Shape& s, std::size_t n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i) t += s.open;
        t += "1";
        for (std::size_t i = 0; i < n; ++i) t += s.close;
        return t;
    };
    Options unlimited;
    unlimited.recursion_limit = std::nullopt;
    const auto value = [&](const std::string& text) {
        return read_document<Value>(
            text, [](Reader& r) { return r.read_value(); }, unlimited);
    };
    // Skipping yields no value, so the callback returns true once skip_value has succeeded; a
    // failure leaves through ENGINE_TRY instead.
    const auto skipped = [&](const std::string& text) {
        return read_document<bool>(
            text,
            [](Reader& r) -> Result<bool, Error> {
                ENGINE_TRY(r.skip_value());
                return true;
            },
            unlimited);
    };
    // A typed reader of nested lists, recursing through the caller's own callback.
    const auto typed = [&](const std::string& text) {
        return read_document<bool>(
            text,
            [](Reader& r) -> Result<bool, Error> {
                // A lambda can't name itself, so it takes itself as the parameter self and passes
                // that on for each inner list.
                const auto list = [](auto& self, Reader& vr2) -> Result<void, Error> {
                    // Whatever doesn't start with a bracket has to be a unit, which ends the
                    // recursion. An empty list ends it too, as its element callback is not called.
                    if (!vr2.lexer().check_char('[')) return vr2.read_unit();
                    return vr2.read_list([&](Reader& vr) { return self(self, vr); });
                };
                ENGINE_TRY(list(list, r));
                return true;
            },
            unlimited);
    };
    const std::string limit_text =
        "Exceeded the RON reader's fixed nesting limit of 256 open levels, which no "
        "`Options::recursion_limit` "
        "raises";
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.open);
        EXPECT_TRUE(value(nested(shape, MAX_NESTING))) << error_of(value(nested(shape, MAX_NESTING)));
        EXPECT_TRUE(skipped(nested(shape, MAX_NESTING)));
        // The position depends on the length of the shape's opening text, so only the end of the
        // message is compared.
        EXPECT_TRUE(error_of(value(nested(shape, MAX_NESTING + 1))).ends_with(limit_text));
        std::string unclosed;
        for (int i = 0; i < 100000; ++i) unclosed += shape.open;
        // The second text has no closing marks at all. Both must fail on depth, so the limit has
        // to be met before the reader finds that the end is missing.
        for (const std::string& deep : {nested(shape, 100000), unclosed}) {
            EXPECT_TRUE(error_of(value(deep)).ends_with(limit_text)) << error_of(value(deep));
            EXPECT_TRUE(error_of(skipped(deep)).ends_with(limit_text)) << error_of(skipped(deep));
        }
    }
    // In a skipped field, and through the caller's callbacks.
    const RecordSpec only_y{"R", {"y"}, {}};
    const auto record = [&](const std::string& text) {
        return read_document<int>(
            text,
            [&](Reader& r) -> Result<int, Error> {
                int y = 0;
                // The index is ignored because the spec has a single field, y.
                ENGINE_TRY(r.read_record(only_y, [&](Reader& vr, std::size_t) { return vr.read_into(y); }));
                return y;
            },
            unlimited);
    };
    // The record itself holds one level, so its field has room for MAX_NESTING - 1 more. Reading y
    // afterwards shows that skipping 255 levels also gave them back.
    EXPECT_EQ(record("(x: " + nested(shapes[4], MAX_NESTING - 1) + ", y: 2)"), 2);
    EXPECT_TRUE(error_of(record("(x: " + nested(shapes[4], 100000) + ")")).ends_with(limit_text));
    EXPECT_TRUE(typed("()"));
    EXPECT_TRUE(typed(std::string(MAX_NESTING, '[') + std::string(MAX_NESTING, ']')));
    // 256 brackets open and the 257th is refused, so the error spans column 257 alone.
    EXPECT_EQ(error_of(typed(std::string(100000, '['))), "1:257-1:258: " + limit_text);
    // A limit set above the fixed one does not raise it.
    Options high;
    high.recursion_limit = 100000;
    EXPECT_TRUE(error_of(read_document<Value>(
                             std::string(100000, '['), [](Reader& r) { return r.read_value(); }, high))
                    .ends_with(limit_text));
}

// Pins how read_value picks a kind from the text alone, with no type asked for, and how found_text
// then words that value for messages.
TEST(RonReader, BufferedValuesTakeTheirKinds) {
    struct Case {
        const char* text;
        Value::Kind kind;
        // Zero stands for kinds without a width; the width is then not compared.
        int width;
        const char* found;
    };
    using K = Value::Kind;
    // An integer takes the smallest width that holds it: 300 is above 255 and needs 16 bits, -129
    // is below -128 and needs 16 too. A float is F32 when nothing is lost, as with 2.5, and F64
    // otherwise, as with 0.1 or 1e40. 18446744073709551616 is 2 to the 64th, one past the largest
    // 64-bit integer, so it becomes a float. Parentheses give a map when their fields are named, a
    // sequence when not, and a unit when empty.
    const Case cases[] = {
        {"5", K::Unsigned, 8, "the unsigned integer `5`"},
        {"+300", K::Unsigned, 16, "the unsigned integer `300`"},
        {"0x1_F", K::Unsigned, 8, "the unsigned integer `31`"},
        {"0b1000000000000000000", K::Unsigned, 32, "the unsigned integer `262144`"},
        {"-1", K::Signed, 8, "the signed integer `-1`"},
        {"-129", K::Signed, 16, "the signed integer `-129`"},
        {"2.5", K::F32, 0, "the floating point number `2.5`"},
        {"0.1", K::F64, 0, "the floating point number `0.1`"},
        {"1e5", K::F32, 0, "the floating point number `100000`"},
        {"1e40", K::F64, 0, "the floating point number `10000000000000000000000000000000000000000`"},
        {"18446744073709551616", K::F32, 0, "the floating point number `18446744073709552000`"},
        {"inf", K::F32, 0, "the floating point number `inf`"},
        {"NaNf64", K::F64, 0, "the floating point number `NaN`"},
        {"'c'", K::Char, 0, "the UTF-8 character `c`"},
        {"b'a'", K::Unsigned, 8, "the unsigned integer `97`"},
        {"b\"a\\x00\"", K::Bytes, 0, "the byte string b\"a\\x00\""},
        {"\"q\\\"\"", K::String, 0, "the string \"q\\\"\""},
        {"r##\"x\"#\"##", K::String, 0, "the string \"x\\\"#\""},
        {"true", K::Bool, 0, "the boolean `true`"},
        {"()", K::Unit, 0, "a unit value"},
        {"None", K::Option, 0, "an optional value"},
        {"Some ( 1 , )", K::Option, 0, "an optional value"},
        {"[1, (2, 3)]", K::Seq, 0, "a sequence"},
        {"(1, 2)", K::Seq, 0, "a sequence"},
        {"(a: 1, b: [])", K::Map, 0, "a map"},
        {"{\"k\": 1, 2: 3}", K::Map, 0, "a map"},
        {"stop", K::String, 0, "the string \"stop\""},
        {"EntityId(index: 4)", K::Map, 0, "a map"},
        {"1..3", K::Map, 0, "a map"},
        {"..=-2", K::Map, 0, "a map"},
        {"0.5..", K::Map, 0, "a map"},
        {"..", K::Unit, 0, "a unit value"},
    };
    for (const Case& c : cases) {
        auto v = read_document<Value>(c.text, [](Reader& r) { return r.read_value(); });
        // Stops the test on a failed read, because the checks below dereference the result.
        ASSERT_TRUE(v) << c.text << ": " << error_of(v);
        EXPECT_EQ(v->kind, c.kind) << c.text;
        if (c.width) {
            EXPECT_EQ(v->width, c.width) << c.text;
        }
        EXPECT_EQ(found_text(*v), c.found) << c.text;
    }
    // A word in front of parentheses keys a one-entry map; its inner value is what they hold.
    auto named = read_document<Value>("EntityId(index: 4)", [](Reader& r) { return r.read_value(); });
    ASSERT_TRUE(named);
    ASSERT_EQ(named->entries().size(), 1u);
    EXPECT_EQ(named->entries()[0].first.text(), "EntityId");
    EXPECT_EQ(named->entries()[0].first.begin, 0u);
    // Offsets count from 0 and end is one past the last character: EntityId covers 0 to 8, and the
    // whole text with its parentheses ends at 18.
    EXPECT_EQ(named->entries()[0].first.end, 8u);
    EXPECT_EQ(named->end, 18u);
    ASSERT_NE(named->entries()[0].second.find("index"), nullptr);
    EXPECT_EQ(named->entries()[0].second.find("index")->unsigned_value, 4u);
    // A range becomes a map keyed by start and end, and a bound that isn't written has no entry to
    // rely on; the bare .. in the table above is a unit.
    auto range = read_document<Value>("1..=3", [](Reader& r) { return r.read_value(); });
    ASSERT_TRUE(range);
    EXPECT_EQ(range->find("end")->unsigned_value, 3u);
    EXPECT_EQ(range->find("start")->unsigned_value, 1u);
    auto wrapped = read_document<Value>("Point(5)", [](Reader& r) { return r.read_value(); });
    ASSERT_TRUE(wrapped);
    // One unnamed value in the parentheses stands for itself: Point(5) maps to the number 5 and
    // not to a sequence of one.
    EXPECT_EQ(wrapped->entries()[0].second.kind, Value::Kind::Unsigned);
}

// The buffered tree holds every child in written order; strings that need no decoding are
// views of the document, decoded ones and texts set by hand are the value's own, and a copy of
// the tree stands on its own when the original is gone.
TEST(RonReader, BufferedTreesKeepTheirChildrenAndCopyDeeply) {
    // In the raw literal the esc field holds a backslash and an n, which the reader must decode to
    // a line feed. The string is declared before the tree because undecoded texts point into it
    // and it has to outlive them.
    const std::string text = R"((name: "plain", esc: "a\nb", nest: [[1, 2], [], [Some(3)]], map: {"k": -4}))";
    std::optional<Value> tree;
    {
        auto read = read_document<Value>(text, [](Reader& r) { return r.read_value(); });
        ASSERT_TRUE(read) << error_of(read);
        // Moves the tree out of the result, which dies with this block, so the checks below run on
        // a tree whose first holder is gone.
        tree = std::move(*read);
    }
    // Tests whether both ends of a view lie in the document's buffer, which tells a borrowed text
    // from an owned one even when the letters are equal.
    const auto within_document = [&](std::string_view t) {
        return t.data() >= text.data() && t.data() + t.size() <= text.data() + text.size();
    };
    ASSERT_EQ(tree->entries().size(), 4u);
    EXPECT_EQ(tree->entries()[3].first.text(), "map");
    EXPECT_EQ(tree->find("name")->text(), "plain");
    EXPECT_TRUE(within_document(tree->find("name")->text()));
    EXPECT_EQ(tree->find("esc")->text(), "a\nb");
    // The decoded text is one character shorter than the written one, so it can't be a view of the
    // document.
    EXPECT_FALSE(within_document(tree->find("esc")->text()));
    const Value& nest = *tree->find("nest");
    ASSERT_EQ(nest.items().size(), 3u);
    EXPECT_EQ(nest.items()[0].items().size(), 2u);
    EXPECT_EQ(nest.items()[0].items()[1].unsigned_value, 2u);
    EXPECT_TRUE(nest.items()[1].items().empty());
    ASSERT_EQ(nest.items()[2].items().size(), 1u);
    // An option keeps its content as its only item, so the path is the third list, its first
    // element Some(3), then the 3 inside.
    EXPECT_EQ(nest.items()[2].items()[0].items().front().unsigned_value, 3u);
    const Value& map = *tree->find("map");
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.entries()[0].first.text(), "k");
    EXPECT_EQ(map.entries()[0].second.signed_value, -4);

    Value copy = *tree;
    // Destroys the first tree before the copy is looked at, so a copy that shared its nodes or
    // decoded strings would be reading freed memory.
    tree.reset();
    EXPECT_EQ(copy.find("esc")->text(), "a\nb");
    EXPECT_EQ(copy.find("nest")->items()[2].items()[0].items().front().unsigned_value, 3u);
    Value other = copy;
    // Changes one copy only; the other must still say plain, which shows that copies share no
    // entries.
    other.entries()[0].second.set_text("changed");
    EXPECT_EQ(copy.find("name")->text(), "plain");
    EXPECT_EQ(other.find("name")->text(), "changed");
}

// The blocks of a tree belong to its root: a part moved out of it (into a value or a list of
// values) and a part moved within it must stay whole after the root is gone, and a tree given
// up half-way through leaves nothing in the reader that refers to it (the sanitizer build
// checks both).
TEST(RonReader, PartsMovedOutOfATreeOutliveIt) {
    const std::string text = "[(1, \"a\"), {\"k\": [2, Some([3])]}, Node(x: 4), [5, 6]]";
    // Both holders are declared outside the block, so they live on when the tree the parts come
    // from is destroyed at its end.
    Value part;
    std::vector<Value> kept;
    {
        auto tree = read_document<Value>(text, [](Reader& r) { return r.read_value(); });
        ASSERT_TRUE(tree) << tree.error().to_string();
        part = std::move(tree->items()[1]);
        kept.push_back(std::move(tree->items()[2]));
        // After the swap the first place holds [5, 6], so the next line moves out a part that has
        // already been moved once within the tree.
        std::swap(tree->items()[0], tree->items()[3]);
        kept.push_back(std::move(tree->items()[0]));
        // A value that was moved from is left with no entries, and the tree around it can still be
        // walked.
        EXPECT_TRUE(tree->items()[1].entries().empty());
    }
    ASSERT_EQ(part.kind, Value::Kind::Map);
    const Value& list = part.entries()[0].second;
    EXPECT_EQ(part.entries()[0].first.text(), "k");
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[0].unsigned_value, 2u);
    // The steps are Some, then the list it holds, then the 3 in that list.
    EXPECT_EQ(list.items()[1].items()[0].items()[0].unsigned_value, 3u);
    ASSERT_EQ(kept[0].entries().size(), 1u);
    EXPECT_EQ(kept[0].entries()[0].second.find("x")->unsigned_value, 4u);
    ASSERT_EQ(kept[1].items().size(), 2u);
    EXPECT_EQ(kept[1].items()[1].unsigned_value, 6u);

    // The text stops inside its third list, after two finished children. The read therefore fails
    // with half a tree gathered, and the reader is destroyed with that state at the end of the
    // test.
    Reader r("[[1, [2, 3]], {\"a\": (4, 5)}, [6, x");
    // begin() comes first when a Reader is used without read_document.
    ASSERT_TRUE(r.begin());
    EXPECT_FALSE(r.read_value());
}

// Long lists and maps keep the chunks they were gathered in; one that starts part-way into a
// chunk (siblings before it) and one gathered after a longer one was dropped must still hold
// every element in order, through indexing, iteration and copies.
TEST(RonReader, LongListsAndMapsKeepEveryElementInOrder) {
    // Writes n consecutive numbers from first on, each followed by a comma, so list(3, 9) is
    // [9,10,11,]. The trailing comma is allowed.
    const auto list = [](std::size_t n, std::size_t first) {
        std::string t = "[";
        for (std::size_t i = 0; i < n; ++i) t += std::to_string(first + i) + ",";
        return t + "]";
    };
    std::string map = "{";
    for (std::size_t i = 0; i < 2500; ++i)
        map += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    map += "}";
    // The 7 and the 5000-element list put siblings before the later lists. The 3000-element list
    // is nested one level deeper, and lists of 3000 and 2048 follow a longer one.
    const std::string text =
        "[7, " + list(5000, 0) + ", [" + list(3000, 100) + ", 1], " + list(2048, 9) + ", " + map + ", 8]";
    auto read = read_document<Value>(text, [](Reader& r) { return r.read_value(); });
    ASSERT_TRUE(read) << error_of(read);
    // Compares size, iteration, indexing and back() with the run first, first + 1 and so on; for
    // 3000 from 100 the last must be 3099. The size is checked first so that indexing stays in
    // range, and n must be at least 1 because back() is called.
    const auto holds_run = [](const Value& v, std::size_t n, std::size_t first) {
        if (v.items().size() != n) return false;
        std::size_t expected = first;
        for (const Value& item : v.items())
            if (item.unsigned_value != expected++) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (v.items()[i].unsigned_value != first + i) return false;
        return v.items().back().unsigned_value == first + n - 1;
    };
    for (const Value& tree : {*read, Value(*read)}) {
        const auto top = tree.items();
        ASSERT_EQ(top.size(), 6u);
        EXPECT_EQ(top[0].unsigned_value, 7u);
        EXPECT_TRUE(holds_run(top[1], 5000, 0));
        ASSERT_EQ(top[2].items().size(), 2u);
        EXPECT_TRUE(holds_run(top[2].items()[0], 3000, 100));
        EXPECT_EQ(top[2].items()[1].unsigned_value, 1u);
        EXPECT_TRUE(holds_run(top[3], 2048, 9));
        ASSERT_EQ(top[4].entries().size(), 2500u);
        std::size_t i = 0;
        for (const auto& [key, value] : top[4].entries()) {
            EXPECT_EQ(key.text(), "k" + std::to_string(i));
            // The counter moves on here, after the key has been compared, so key and value of one
            // entry are held against the same number.
            EXPECT_EQ(value.unsigned_value, i++);
        }
        EXPECT_EQ(top[4].find("k2499")->unsigned_value, 2499u);
        EXPECT_EQ(top[5].unsigned_value, 8u);
    }
}

// A record field read as a buffered value and built afterwards, as tagged commands are: errors
// found while building carry the position just past the value and the record's name.
// Numbers beyond every floating type still overflow to infinity and underflow to zero, with
// their sign, in the buffered value and in both typed readers.
TEST(RonReader, FloatsOutOfEveryRangeKeepTheirDirection) {
    const double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double expected;
    };
    // The exponent alone doesn't decide: 0.0001e5004 is 1e5000 and overflows, 1000e-5010 is
    // 1e-5007 and underflows, and 0.000e5000 stays zero however large its exponent. 1_0e4_999 is
    // 10e4999, with underscores on both sides of the e.
    const Case cases[] = {
        {"1e5000", INF},      {"-1e5000", -INF},  {"1e400", INF},     {"123.4e99999999999999999999", INF},
        {"0.0001e5004", INF}, {"1e-5000", 0.0},   {"-1e-5000", -0.0}, {"1000e-5010", 0.0},
        {"0.000e5000", 0.0},  {"1_0e4_999", INF},
    };
    for (const Case& c : cases) {
        auto v = read_document<Value>(c.text, [](Reader& r) { return r.read_value(); });
        ASSERT_TRUE(v) << c.text << ": " << error_of(v);
        auto d = read_document<double>(c.text, [](Reader& r) { return r.read_f64(); });
        auto f = read_document<float>(c.text, [](Reader& r) { return r.read_f32(); });
        ASSERT_TRUE(d && f) << c.text;
        for (double got : {v->float_value, *d, static_cast<double>(*f)}) {
            EXPECT_EQ(got, c.expected) << c.text;
            // Needed beside the comparison above because -0.0 equals 0.0; only the sign bit shows
            // that -1e-5000 kept its sign.
            EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.text;
        }
    }
}

// The check for entity runs after the command has been buffered, so the lexer already stands
// behind the value when the error is made.
TEST(RonReader, ErrorsAfterABufferedValueCarryItsEndAndTheRecordName) {
    const std::string script =
        "(\n"
        "inputs: [\n"
        "// steps\n"
        "  (tick: 0, player: 0, command: (kind: \"stop\")),\n"
        "],\n"
        ")";
    // Both specs are static so that the lambdas below, which capture nothing, can use them.
    static const RecordSpec script_spec = all_required("Szenario", {"inputs"});
    static const RecordSpec step_spec = all_required("InputStep", {"tick", "player", "command"});
    auto r = read_document<int>(script, [](Reader& vr4) -> Result<int, Error> {
        auto res = vr4.read_record(script_spec, [](Reader& vr3, std::size_t) {
            return vr3.read_list([](Reader& vr2) {
                return vr2.read_record(step_spec, [](Reader& vr, std::size_t f) -> Result<void, Error> {
                    // The index is the field's place in the spec, so 0 and 1 are tick and player,
                    // and only command is buffered.
                    if (f < 2) return vr.skip_value();
                    auto command = ENGINE_TRY(vr.read_value());
                    if (!command.find("entity"))
                        return std::unexpected(vr.lexer().error(ErrorKind::MissingField, "entity"));
                    return {};
                });
            });
        });
        if (!res) return std::unexpected(res.error());
        return 0;
    });
    // In the fourth line of the script the command value fills columns 33 to 46, so the error
    // spans its closing parenthesis. The callback names only the field; InputStep is added on the
    // way out by the read of the record.
    EXPECT_EQ(error_of(r), "4:46-4:47: Unexpected missing field named `entity` in `InputStep`");
}

// Variants and record names are matched against the text first; a word that only begins
// there, or is written another way, reads as the full scan reads it.
TEST(RonReader, VariantAndRecordNamesReadAlikeHoweverTheyAreWritten) {
    // The names are picked to collide: b and r also begin byte strings and raw identifiers, and
    // Mesh is the start of MeshSet, so a match must look at what follows the name.
    static const EnumSpec shapes{"Shape", {"b", "r", "Mesh", "MeshSet"}};
    static const RecordSpec node{"Node", {"x"}, {}};
    struct Case {
        const char* text;
        const char* result;  // the variant's index and the record's field, or the error
    };
    // Spaces, comments and the r# prefix change nothing, and a record may leave its name out.
    // Meshes and Node2 must be reported whole instead of matching their first letters, and b
    // followed by a quote is a byte string. For Nodé the span ends at column 12, since é counts as
    // one column.
    const Case cases[] = {
        {"(Mesh, Node(x: 1))", "2 1"},
        {"(MeshSet, Node(x: 1))", "3 1"},
        {"(r#Mesh, r#Node(x: 1))", "2 1"},
        {"(Mesh , Node (x: 1))", "2 1"},
        {"(Mesh/**/, Node/**/(x: 1))", "2 1"},
        {"(Mesh.a, Node(x: 1))",
         "1:2: Found invalid std identifier \"Mesh.a\", try the raw identifier `r#Mesh.a` instead"},
        {"(Meshes, Node(x: 1))",
         "1:2-1:8: Unexpected variant named `Meshes` in enum `Shape`, expected one of `b`, `r`, `Mesh`, or `MeshSet` "
         "instead"},
        {"(b, Node(x: 1))", "0 1"},
        {"(b\"\", Node(x: 1))", "1:2: Expected identifier"},
        {"(r#b, Node(x: 1))", "0 1"},
        {"(r, Node(x: 1))", "1 1"},
        {"(Mesh, Node2(x: 1))", "1:7-1:13: Expected struct `Node` but found `Node2`"},
        {"(Mesh, Node-(x: 1))", "1:7-1:8: Expected opening `(` for struct `Node`"},
        {"(Mesh, (x: 1))", "2 1"},
        {"(Mesh, Nodé(x: 1))", "1:7-1:12: Expected struct `Node` but found `Nodé`"},
    };
    for (const Case& c : cases) {
        auto r = read_document<std::string>(c.text, [](Reader& rd) -> Result<std::string, Error> {
            std::size_t variant = 0;
            int x = 0;
            // Element 0 is the variant and element 1 the record, so one text tests both kinds of
            // name and the second starts behind a comma and a space.
            auto res = rd.read_tuple("a pair", 2, [&](Reader& er, std::size_t i) -> Result<void, Error> {
                if (i == 0) {
                    variant = ENGINE_TRY(er.read_unit_enum(shapes));
                    return {};
                }
                return er.read_record(node, [&](Reader& fr, std::size_t) { return fr.read_into(x); });
            });
            if (!res) return std::unexpected(res.error());
            return std::to_string(variant) + " " + std::to_string(x);
        });
        // Success and failure end up in one string, so the table needs no separate column for
        // errors.
        EXPECT_EQ(r ? *r : r.error().to_string(), c.result) << c.text;
    }
}

TEST(RonReader, NamesInMessages) {
    EXPECT_EQ(identifier_text("kind"), "`kind`");
    // A name that starts with a digit or holds a dot or a dash is legal only in raw form, so
    // messages show it with r#. A space or an empty name is not legal even there and gets the
    // marked form.
    EXPECT_EQ(identifier_text("0"), "`r#0`");
    EXPECT_EQ(identifier_text("a.b-c"), "`r#a.b-c`");
    EXPECT_EQ(identifier_text("a b"), "\"a b\"_[invalid identifier]");
    EXPECT_EQ(identifier_text(""), "\"\"_[invalid identifier]");
    const std::vector<std::string> none, one{"a"}, four{"spawn_unit", "move_to", "stop", "game_verb"};
    // The second argument is used only when the list is empty; one name and several names have
    // wordings of their own.
    EXPECT_EQ(expected_list(none, "there are no variants"), "there are no variants");
    EXPECT_EQ(expected_list(one, ""), "expected `a` instead");
    EXPECT_EQ(expected_list(four, ""),
              "expected one of `spawn_unit`, `move_to`, `stop`, or `game_verb` instead");
    // The message is put together from kind, text and expected alone, with no document or position
    // involved.
    Error unknown;
    unknown.kind = ErrorKind::UnknownVariant;
    unknown.text = "fly";
    unknown.expected = four;
    EXPECT_EQ(unknown.message(),
              "Unexpected enum variant named `fly`, expected one of `spawn_unit`, `move_to`, `stop`, or "
              "`game_verb` "
              "instead");
    EXPECT_EQ(invalid_type_text("internally tagged enum Command", "a unit value"),
              "Expected internally tagged enum Command but found a unit value instead");
    EXPECT_EQ(invalid_length_text("a tuple of size 3", 0),
              "Expected a tuple of size 3 but found zero elements instead");
    // Floats are written without an exponent, however small, and a whole number gets no decimal
    // point.
    EXPECT_EQ(float_text(0.0000001), "0.0000001");
    EXPECT_EQ(float_text(-3.0), "-3");
    // The shortest digits are those of the float itself; the same value widened to double would
    // need 0.10000000149011612.
    EXPECT_EQ(float_text(0.1f), "0.1");
}

// The arrays start as zeros, and their lengths must agree with the tuple sizes that read_transform
// asks for.
struct Transform {
    float t[3] = {}, r[4] = {}, s[3] = {};
    std::uint32_t parent_index = 0;
};

// One callback serves all three fields: the field index picks the array and its length, and the
// tuple read fills it element by element.
Result<Transform, Error> read_transform(std::string_view text) {
    return read_document<Transform>(text, [](Reader& r) -> Result<Transform, Error> {
        static const RecordSpec spec = all_required("LocalTransform", {"translation", "rotation", "scale"});
        Transform t;
        auto res = r.read_record(spec, [&](Reader& vr2, std::size_t f) -> Result<void, Error> {
            // Follows the order of names in the spec: 0 is translation, 1 rotation and 2 scale.
            // Reordering the spec without this line would put numbers into the wrong array.
            float* out = f == 0 ? t.t : f == 1 ? t.r : t.s;
            // Bounds the writes to out[i], so it must not exceed the length of the array picked
            // above: four for rotation, three for the others.
            const std::size_t n = f == 1 ? 4 : 3;
            return vr2.read_tuple(f == 1 ? "a tuple of size 4" : "a tuple of size 3", n,
                                  [&](Reader& vr, std::size_t i) { return vr.read_into(out[i]); });
        });
        if (!res) return std::unexpected(res.error());
        return t;
    });
}

// Reads a record inside a newtype, two levels that normally each have their own parentheses. Both
// numbers are read but only index is returned.
Result<std::uint32_t, Error> read_parent(std::string_view text) {
    return read_document<std::uint32_t>(text, [](Reader& r) -> Result<std::uint32_t, Error> {
        static const RecordSpec id = all_required("EntityId", {"index", "generation"});
        std::uint32_t index = 0, generation = 0;
        auto res = r.read_newtype("Parent", [&](Reader& vr2) {
            return vr2.read_record(
                id, [&](Reader& vr, std::size_t f) { return vr.read_into(f == 0 ? index : generation); });
        });
        if (!res) return std::unexpected(res.error());
        return index;
    });
}

TEST(RonReader, TuplesNewtypesAndExtensions) {
    auto t = read_transform(
        "LocalTransform(translation: (1.0, 0.0, -2.5), rotation: (0.0, 0.0, 0.0, 1.0), scale: (1, 1e0, "
        "1.0,))");
    ASSERT_TRUE(t) << error_of(t);
    EXPECT_EQ(t->t[2], -2.5f);
    EXPECT_EQ(t->r[3], 1.0f);
    EXPECT_EQ(t->s[1], 1.0f);
    // A list is no substitute for a tuple. The span starts at the space after the colon, column
    // 14, and ends before the bracket in column 15.
    EXPECT_EQ(error_of(read_transform("(translation: [1.0, 0.0, 0.0])")), "1:14-1:15: Expected opening `(`");
    EXPECT_EQ(error_of(read_transform("(translation: (1.0, x, 0.0))")), "1:20-1:21: Expected float");

    // The three spellings mean the same: plain, with the inner name and a trailing comma, and with
    // the extension that lets the record stand without the newtype around it.
    for (const char* text :
         {"Parent((index: 4, generation: 0))", "Parent(EntityId(index: 4, generation: 0),)",
          "#![enable(unwrap_newtypes)] (index: 4, generation: 0)"}) {
        auto p = read_parent(text);
        ASSERT_TRUE(p) << text << ": " << error_of(p);
        EXPECT_EQ(*p, 4u);
    }
    EXPECT_EQ(error_of(read_parent("Child((index: 4, generation: 0))")),
              "1:1-1:6: Expected struct `Parent` but found `Child`");

    // A variant whose payload is a record: with unwrapped variant newtypes the record's own
    // parentheses are the variant's.
    static const EnumSpec shape{"Shape", {"Circle"}};
    static const RecordSpec circle = all_required("CircleSpec", {"r"});
    // Chains three reads: the variant, its newtype payload, then the record. The payload read is
    // the step that decides whether a second pair of parentheses is expected.
    const auto read_shape = [](std::string_view text) {
        return read_document<std::uint32_t>(text, [](Reader& r) -> Result<std::uint32_t, Error> {
            std::uint32_t radius = 0;
            auto res = r.read_enum(shape, [&](Reader& vr3, std::size_t) {
                return vr3.read_newtype_payload([&](Reader& vr2) {
                    return vr2.read_record(circle,
                                           [&](Reader& vr, std::size_t) { return vr.read_into(radius); });
                });
            });
            if (!res) return std::unexpected(res.error());
            return radius;
        });
    };
    // A failed read turns into 0, which differs from both expected radii, so it can't pass
    // unnoticed.
    EXPECT_EQ(read_shape("Circle((r: 2))").value_or(0), 2u);
    EXPECT_EQ(read_shape("#![enable(unwrap_variant_newtypes)]\nCircle(r: 3)").value_or(0), 3u);
    // Without the extension the parenthesis after Circle belongs to the variant, so the record is
    // expected next and the field name r is taken for its struct name.
    EXPECT_EQ(error_of(read_shape("Circle(r: 2)")), "1:8-1:9: Expected struct `CircleSpec` but found `r`");

    // Names of the input enums refuse numbers with the plain message.
    static const EnumSpec key{"Key", {"Escape", "Space"}, true};
    auto k = read_document<std::size_t>("3", [](Reader& r) { return r.read_unit_enum(key); });
    EXPECT_EQ(error_of(k), "1:1: Expected identifier");
}

TEST(RonReader, ColumnsCountCharacters) {
    auto r = read_note("(language: \"zurück\", x)");
    // x stands in column 22 and the colon is missed right after it, in column 23. Counting bytes
    // would give 24, because ü takes two.
    EXPECT_EQ(error_of(r), "1:23: Expected colon");
    auto bad = read_note(std::string("(language: \"\xff\")"));
    // The column counts from 1 and the index in the message from 0, so both 13 and 12 point at the
    // same bad byte.
    EXPECT_EQ(error_of(bad), "1:13: invalid utf-8 sequence of 1 bytes from index 12");
}

}  // namespace
}  // namespace platform_ron

namespace platform_ron {
namespace {

// A text of many megabytes given up to the read (a map of lists of names, with line feeds and
// letters of two and three bytes) reads to the same records as one kept, its memory behind the
// reader handed back on the way; an error far into it carries the same line and column, and a
// buffered value read late keeps its strings, though the text it came from is gone.
TEST(RonReader, ASpentTextReadsAndFailsAsAKeptOne) {
    std::string text = "{\n  \"first\": [(name: \"früh\", word: Anfang)],\n";
    // Adds groups of 2000 names until the text reaches 20 MiB, so the size, not the number of
    // groups, decides when to stop.
    for (int group = 0; text.size() < (std::size_t{20} << 20); ++group) {
        text += "  \"gruppe_" + std::to_string(group) + "\": [\n";
        for (int i = 0; i < 2000; ++i) text += "    \"Brücke €" + std::to_string(i) + "\",\n";
        text += "  ],\n";
    }
    text += "  \"last\": [(name: \"spät\", word: Späher)],\n}";
    using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    struct Read {
        Groups groups;
        // Hold the two buffered values, the first and last entries of the map, while everything
        // between them is read typed into groups.
        std::optional<Value> first, last;
    };
    // With spend set, the buffer behind the view is given up during the read, so the caller has to
    // pass a string of its own that it no longer needs.
    const auto read = [](std::string_view t, bool spend) {
        Options options;
        options.spend_text = spend;
        return read_document<Read>(
            t,
            [](Reader& r) -> Result<Read, Error> {
                Read out;
                // Shared by the two callbacks: the key callback fills it just before the value
                // callback of the same entry looks at it.
                std::string key;
                ENGINE_TRY(r.read_map([&](Reader& k) { return k.read_into(key); },
                                      [&](Reader& v) -> Result<void, Error> {
                                          if (key == "first" || key == "last") {
                                              (key == "first" ? out.first : out.last) =
                                                  ENGINE_TRY(v.read_value());
                                              return {};
                                          }
                                          out.groups.emplace_back(key, std::vector<std::string>{});
                                          return v.read_list([&](Reader& e) {
                                              // Adds an empty string to the newest group and reads
                                              // straight into it. No group is added while a list
                                              // is being read, so back() stays the right one.
                                              return e.read_into(out.groups.back().second.emplace_back());
                                          });
                                      }));
                return out;
            },
            options);
    };
    const auto kept = read(text, false);
    ASSERT_TRUE(kept) << error_of(kept);
    // A copy is spent, because text is still needed below to build the broken document.
    std::string spent_text = text;
    const auto spent = read(spent_text, true);
    ASSERT_TRUE(spent) << error_of(spent);
    EXPECT_EQ(spent->groups, kept->groups);
    ASSERT_TRUE(spent->last && kept->last);
    // Wipes the tail by hand. The last entry with its closing brace takes 45 bytes, so all of its
    // letters fall within these 64, and a value that still pointed into the text would now show
    // zeros.
    std::memset(spent_text.data() + spent_text.size() - 64, 0, 64);
    // Writes the single record of a buffered list as key=value pairs. A list of another length
    // gives an empty string, which matches no expectation.
    const auto words = [](const Value& v) {
        std::string out;
        if (v.items().size() != 1) return out;
        for (const auto& [k, val] : v.items()[0].entries())
            out += std::string(k.text()) + "=" + std::string(val.text()) + ";";
        return out;
    };
    EXPECT_EQ(words(*kept->last), "name=spät;word=Späher;");
    EXPECT_EQ(words(*spent->last), "name=spät;word=Späher;");
    ASSERT_TRUE(spent->first);
    EXPECT_EQ(words(*spent->first), "name=früh;word=Anfang;");
    // The read handed the text's first megabytes back: their whole pages read as zeros now.
    EXPECT_GE(spent_text.find_first_not_of('\0', 4096), (std::size_t{2} << 20) - 4096);

    std::string broken = text;
    // Lands inside the key last and makes it laxst. That entry then goes to the branch that reads
    // names, which fails on the record in its list, on the same text line.
    broken.insert(broken.size() - 40, "x");
    // Each read gets its own copy, since the spending one destroys what it reads.
    std::string spent_broken = broken;
    EXPECT_EQ(error_of(read(spent_broken, true)), error_of(read(broken, false)));
    // The text grew by one, so size minus 41 is the index of the inserted x. Counting the line
    // feeds before it and adding 1 gives its line.
    const std::size_t at = broken.size() - 41;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(broken.begin(), broken.begin() + at, '\n'));
    EXPECT_TRUE(error_of(read(broken, false)).starts_with(std::to_string(line) + ":"))
        << error_of(read(broken, false));
}

}  // namespace
}  // namespace platform_ron

namespace platform_ron {
namespace {

// The UTF-8 check finds the first byte that starts no character wherever it stands among
// ASCII and letters of two, three and four bytes: inside, at the edge of or across the blocks
// it takes at once. The index is the one a character-by-character decoding stops at. Some
// texts hold only ASCII, two-byte letters and lone halves of them, which the blocks check in
// place.
TEST(RonReader, TheUtf8CheckStopsWhereDecodingDoes) {
    // The first five pieces are whole characters. The rest are a lead byte alone, a continuation
    // byte alone, an overlong form, a surrogate, and letters of three and four bytes cut short.
    const char* const pieces[] = {"a",    "bcdefgh",  "\u00fc",       "\u20ac",   "\U0001F600",  "\xC3",
                                  "\xBC", "\xC0\x80", "\xED\xA0\x80", "\xE2\x82", "\xF0\x9F\x98"};
    // Indexes into pieces: half of the picks are ü, two are ASCII and two are the halves of ü.
    const std::size_t two_byte_pieces[] = {0, 1, 2, 2, 2, 2, 5, 6};
    std::uint32_t x = 7;
    for (int round = 0; round < 4500; ++round) {
        std::string text = "\"";
        // Rounds go in threes: whole characters only, then all pieces, then the two-byte mix.
        const bool broken = round % 3 != 0, two_byte = round % 3 == 2;
        // Between 4 and 63 pieces, so bad bytes fall at many different offsets.
        for (int i = 0, count = 4 + round % 60; i < count; ++i) {
            // A fixed seed and wrapping 32-bit arithmetic give the same texts on each run. The
            // picks use x shifted right by 8, because the lowest bits of such a generator repeat
            // quickly.
            x = x * 1664525u + 1013904223u;
            text += pieces[two_byte ? two_byte_pieces[(x >> 8) % 8] : (x >> 8) % (broken ? 11 : 5)];
        }
        text += "\"";
        // The full size stands for a text without faults. It has to be worked out by decoding,
        // since a lone \xC3 followed by a lone \xBC joins into a valid ü even in a broken round.
        std::size_t expected = text.size();
        for (std::size_t pos = 0; pos < text.size();) {
            // Remembers where the character starts, so the expected index doesn't depend on where
            // a failed decode leaves pos.
            const std::size_t at = pos;
            if (!engine_core::decode_utf8(text, pos)) {
                expected = at;
                break;
            }
        }
        Reader r(text);
        // The whole text is checked here, before any value is read, so no read call is needed.
        const auto began = r.begin();
        if (expected == text.size()) {
            EXPECT_TRUE(began) << round;
        } else {
            // Ends the test if a broken text was accepted, because the next check reads the error.
            ASSERT_FALSE(began) << round;
            EXPECT_EQ(began.error().text,
                      "invalid utf-8 sequence of 1 bytes from index " + std::to_string(expected))
                << round;
        }
    }
}

}  // namespace
}  // namespace platform_ron
