/*
 * Pins what JsonReader and json_number_value make of exact inputs: the value's description, or the
 * error sentence with its line and column. The syntax and nesting tests go through value_outcome,
 * which folds success and failure into one comparable string. The number tests call
 * json_number_value on bare tokens instead, so their refusals carry no position. The last test
 * closes the loop with JsonWriter by reading back what it wrote.
 */
#include "platform/json/reader.hpp"

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/json/writer.hpp"

namespace platform_json {
namespace {

// A failure of `finish` wins over a value already read, so `1 2` yields the trailing characters
// sentence and not the description of 1.
std::string value_outcome(std::string_view text, std::uint32_t allowance = JsonReader::DEFAULT_ALLOWANCE) {
    JsonReader reader(text, allowance);
    auto v = reader.read_value();
    if (v) {
        auto end = reader.finish();
        if (!end) return end.error().to_text();
        return describe_value(*v);
    }
    return v.error().to_text();
}

TEST(JsonReader, GivesTheSentenceAndPositionOfEverySyntaxError) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {R"({"a":1,"a":2})", "map"},
        {"  \"x\"  ", "string \"x\""},
        {"-5", "integer `-5`"},
        {"2.5", "floating point `2.5`"},
        {"null", "null"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[\n1,\n", "EOF while parsing a value at line 3 column 0"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul1", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"\"a\\qb\"", "invalid escape at line 1 column 4"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_outcome(c.text), c.want) << c.text;
}

// Entry 2 repeats the key of entry 0 and still stands as an entry of its own; choosing between
// them is left to the code that searches or writes the map.
TEST(JsonReader, KeepsRepeatedKeysInWrittenOrder) {
    JsonReader reader(R"({"b":1,"a":"x","b":true})");
    auto v = reader.read_value();
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->entry_count(), 3u);
    EXPECT_EQ(v->key(0).text(), "b");
    EXPECT_EQ(v->key(2).text(), "b");
    EXPECT_EQ(describe_value(v->value(2)), "boolean `true`");
}

TEST(JsonReader, CountsEveryOpenContainerAgainstTheAllowance) {
    // An allowance of 3 admits two open levels: the outer bracket takes it to 2, the inner one to
    // 1. Starting from 2, the second opening meets 1 and is refused at its own column.
    EXPECT_EQ(value_outcome("[[]]", 3), "sequence");
    EXPECT_EQ(value_outcome("[[]]", 2), "recursion limit exceeded at line 1 column 2");
    EXPECT_EQ(value_outcome("[{}]", 2), "recursion limit exceeded at line 1 column 2");
    // Closed containers give their unit back.
    EXPECT_EQ(value_outcome("[[],[],[]]", 3), "sequence");
}

TEST(JsonNumbers, ReadAsTheNearestDouble) {
    struct Case {
        std::string text;
        std::string want;  // kind and value, or the refusal
    };
    // The range is judged by the value, not by the exponent alone: 0.00000000001e319 is 1e-11
    // times 1e319, so 1e308 and accepted. Too large is refused, while too small becomes zero and
    // keeps its sign. `-0` is a double because an integer cannot hold that sign.
    const Case cases[] = {
        {"0", "u 0"},
        {"18446744073709551615", "u 18446744073709551615"},
        {"-9223372036854775808", "i -9223372036854775808"},
        {"-9223372036854775809", "f -9.223372036854776e+18"},
        {"-0", "f -0"},
        {"1.5", "f 1.5"},
        {"2E3", "f 2000"},
        {"0.1", "f 0.1"},
        {"0.11935319286735585", "f 0.11935319286735585"},
        {"0.000000000000000000000000000001", "f 1e-30"},
        // Beyond 64 bits an integer is a double like any other number.
        {"123456789012345678901234567890123456789", "f 1.2345678901234568e+38"},
        // 2^53 + 1: a tie that goes to the even neighbour, unless a digit far behind breaks it.
        {"9007199254740993.0", "f 9007199254740992"},
        {"9007199254740993.0000000000000000000000001", "f 9007199254740994"},
        {"1e308", "f 1e+308"},
        {"1.7976931348623157e308", "f 1.7976931348623157e+308"},
        {"1.7976931348623159e308", "number out of range"},
        {"1e309", "number out of range"},
        {"-1e99999999999999999999", "number out of range"},
        {"0.00000000001e319", "f 1e+308"},
        {"0e999999999999999999999", "f 0"},
        {"5e-324", "f 5e-324"},
        {"2.4703282292062328e-324", "f 5e-324"},
        {"2.4703282292062327e-324", "f 0"},
        {"1e-400", "f 0"},
        {"-1e-400", "f -0"},
        {"100000000000e-333", "f 1e-322"},
        {"1e-99999999999999999999", "f 0"},
    };
    for (const auto& c : cases) {
        auto v = json_number_value(c.text);
        std::string got;
        // The leading letter makes the kind part of the comparison; without it the double 2000 and
        // the integer 2000 would look alike.
        if (!v)
            got = v.error().message;
        else if (v->kind() == TextValue::Kind::U64)
            got = "u " + std::to_string(v->unsigned_value());
        else if (v->kind() == TextValue::Kind::I64)
            got = "i " + std::to_string(v->signed_value());
        else
            got = "f " + fmt::format("{}", v->number());
        EXPECT_EQ(got, c.want) << c.text;
    }
}

// Every finite double the writer writes reads back bit for bit: both the common values of [0, 1)
// and any bit pattern, subnormals and extremes included.
TEST(JsonNumbers, GiveBackEveryDoubleTheWriterWrites) {
    // The fixed seed lets a failure show up again on the next run.
    std::mt19937_64 random(481516);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        double v = unit(random);
        // Odd rounds use raw 64-bit patterns, drawn again until finite, because the writer turns
        // infinities and NaN into null, which is no number token.
        if (i % 2 == 1) {
            do v = std::bit_cast<double>(random());
            while (!std::isfinite(v));
        }
        JsonWriter w;
        w.f64(v);
        auto back = json_number_value(w.text());
        // The float check must come before number(), which faults on an integer. Bits are compared
        // because == takes -0.0 and 0.0 as equal.
        if (!back || !back->is_float() ||
            std::bit_cast<std::uint64_t>(back->number()) != std::bit_cast<std::uint64_t>(v)) {
            // Only the first five misses are printed; the final count still covers the rest.
            if (++wrong <= 5) ADD_FAILURE() << w.text();
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace platform_json
