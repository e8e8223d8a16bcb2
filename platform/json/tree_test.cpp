/*
 * Checks the tree helpers from both ends: the exact text a tree is written as, and which texts
 * parse_tree takes or refuses. Whole output strings are compared, so key order, spacing and number
 * form are pinned together. Nesting is probed right at the limit and far beyond it.
 */
#include "platform/json/tree.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace platform_json {
namespace {

TEST(JsonTree, WritesDoublesInTheGeneralDocumentForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers keep `.0`, so they read back as doubles and not as integers. The rows bracket
    // the switch to exponent form: 0.0001 and 1e14 are still written plainly, 0.00001 and 1e15 are
    // not. Infinity and NaN have no JSON number and become null.
    const Case cases[] = {
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {0.5, "0.5"},
        {123.456, "123.456"},
        // Halfway between two shortest candidates: the upper one.
        {3.40659332275390625, "3.4065933227539063"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.25e-7, "1.25e-07"},
        {1e14, "100000000000000.0"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {-2.5e-300, "-2.5e-300"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) {
        JsonWriter w;
        w.f64(c.value);
        EXPECT_EQ(w.text(), c.text) << c.value;
    }
}

TEST(JsonTree, ReadsAndWritesDocumentsWithKeysAsGivenOrSorted) {
    // The input has blanks, an escape and a spare zero to show what a tree does not keep: the
    // output is without blanks, has the character é itself and gives 2.50 as 2.5.
    const auto tree =
        parse_tree(R"( {"b": [1, -2, 2.50, true, null, "x\u00e9"], "a": {"z": {}, "y": []}, "b": 7} )");
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(json_text(*tree), R"({"b":[1,-2,2.5,true,null,"xé"],"a":{"z":{},"y":[]},"b":7})");
    // Sorted at every depth; of the repeated key only the last stays.
    EXPECT_EQ(json_text(*tree, JsonStyle::Compact, KeyOrder::Sorted), R"({"a":{"y":[],"z":{}},"b":7})");
    // Pretty style indents by two spaces and leaves empty containers on one line.
    EXPECT_EQ(json_text(*tree, JsonStyle::Pretty, KeyOrder::Sorted),
              "{\n  \"a\": {\n    \"y\": [],\n    \"z\": {}\n  },\n  \"b\": 7\n}");

    ASSERT_NE(member(*tree, "b"), nullptr);
    // The first `b` is an array; 7 comes from the second.
    EXPECT_EQ(member(*tree, "b")->unsigned_value(), 7u);
    EXPECT_EQ(member(*tree, "c"), nullptr);
    EXPECT_EQ(member(TextValue::of_text("b"), "b"), nullptr);
}

// A pass-through writes what it read: a double keeps its digits, and an integer beyond 64 bits
// becomes its nearest double once and stays that.
TEST(JsonTree, PassesNumbersThroughUnchanged) {
    // The last number loses a digit but not its value: 2.2250738585072011e-308 and
    // 2.225073858507201e-308 name the same double, and the writer gives the shorter form.
    const auto first = parse_tree(
        "[0.11935319286735585,123456789012345678901234567890123456789,-1e-320,18446744073709551615,"
        "2.2250738585072011e-308]");
    ASSERT_TRUE(first.has_value());
    const std::string text = json_text(*first);
    EXPECT_EQ(text,
              "[0.11935319286735585,1.2345678901234568e+38,-1e-320,18446744073709551615,"
              "2.225073858507201e-308]");
    const auto again = parse_tree(text);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(json_text(*again), text);
}

TEST(JsonTree, RefusesWhatIsNotOneDocument) {
    EXPECT_FALSE(parse_tree("{} {}").has_value());
    EXPECT_FALSE(parse_tree("").has_value());
    // Three open levels need an allowance of 4, because the opening that meets 1 fails.
    EXPECT_FALSE(parse_tree("[[[1]]]", 3).has_value());
    EXPECT_TRUE(parse_tree("[[[1]]]", 4).has_value());
}

TEST(JsonTree, ADeepTextIsRefusedWhateverAllowanceTheCallerGives) {
    const auto nested = [](std::size_t depth, char open, char close, const char* inner) {
        return std::string(depth, open) + inner + std::string(depth, close);
    };
    // 256 levels, one less than the allowance. Larger allowances are cut to the same maximum, so
    // all three must accept this depth and refuse one level more.
    const std::size_t levels = JsonReader::MAX_ALLOWANCE - 1;
    for (const std::uint32_t allowance : {JsonReader::MAX_ALLOWANCE, 1000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(allowance);
        EXPECT_TRUE(parse_tree(nested(levels, '[', ']', "1"), allowance).has_value());
        // The deep texts cover unclosed brackets, balanced brackets and nested objects, which must
        // be stopped by the count before the recursion can exhaust the stack.
        for (const std::string& deep :
             {nested(levels + 1, '[', ']', "1"), std::string(300000, '['), nested(300000, '[', ']', ""), [&] {
                  std::string t;
                  for (int i = 0; i < 300000; ++i) t += "{\"a\":";
                  return t + "1" + std::string(300000, '}');
              }()}) {
            const auto tree = parse_tree(deep, allowance);
            ASSERT_FALSE(tree.has_value());
            // The message tells the nesting refusal from an end-of-text error, which the unclosed
            // brackets would give if the limit did not stop them first.
            EXPECT_EQ(tree.error().message, "recursion limit exceeded");
        }
    }
}

TEST(JsonTree, BuildsObjectsInTheOrderGiven) {
    TextValue event = json_object({{"kind", TextValue::of_text("editor")},
                                   {"path", text_or_null(std::nullopt)},
                                   {"n", TextValue::of_signed(-3)}});
    EXPECT_EQ(json_text(event), R"({"kind":"editor","path":null,"n":-3})");
    // Sorting only chooses the order of writing; the tree itself still holds kind, path, n.
    EXPECT_EQ(json_text(event, JsonStyle::Compact, KeyOrder::Sorted),
              R"({"kind":"editor","n":-3,"path":null})");
    EXPECT_TRUE(is_text(*member(event, "kind"), "editor"));
    EXPECT_TRUE(is_null(*member(event, "path")));
}

}  // namespace
}  // namespace platform_json
