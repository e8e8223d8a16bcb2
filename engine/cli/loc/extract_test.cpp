/*
 * Checks the call scanner on C++ texts held in string literals, so nothing in them is compiled.
 * extract_calls gets whole texts with calls to find, decoys to pass over and malformed calls to
 * refuse; parse_string_literal and split_top_level are also tested on their own. In the raw-string
 * fixtures a backslash reaches the scanner as written, and delimiters such as `cpp` or `~` keep an
 * inner )" from ending the fixture.
 */
#include "engine/cli/loc/extract.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;

// One call in the compact form the fixtures below vary.
std::string call(std::string_view key, std::string_view en = "\"E\"") {
    // `key` and `en` go in as source text, quotes included, so a case can pass something that is
    // no literal at all. The other fields are valid, which leaves these two as the cause of a
    // refusal.
    return "ENGINE_T(loc, " + std::string(key) + R"(, .tags = {"t"}, .context = "c", .en = )" +
           std::string(en) + R"(, .de = "D"))";
}

// Only `after.block` and `split.key` are calls. The other mentions sit in comments or literals,
// belong to the longer name FORMAT_ENGINE_T, or are followed by `[` or `{`. The #define has a bare
// name where the key belongs, so reading it as a call would fail the whole text.
TEST(Extract, FindsCallsAmongEveryTrickyForm) {
    // The backslash ending the spliced comment carries it over the next line, so the call there is
    // comment text too. In the second call the ')' inside `.args` must not close the call, and
    // `.english`, `.de2` and `.de ==` must not be taken for the fields they resemble.
    const std::string_view source = R"cpp(
        // ENGINE_T(loc, "in.line.comment", .tags = {}, .context = "", .en = "", .de = "")
        /// ENGINE_T(loc, "in.doc.comment")
        /* ENGINE_T(loc, "in.block") /* not nested in C++ */ auto a = ENGINE_T(
            loc, "after.block",
            .tags =
                {
                    "ui",
                    "menu",
                },
            .context = "a comment /* inside */ the string", .en = "Line // not a comment", .de = "Zeile");
        const char* s = "ENGINE_T(loc, \"in.string\")";
        const char* r = R"x(ENGINE_T(loc, "in.raw") )" )x";
        const char* u = u8R"(ENGINE_T(loc, "in.u8raw"))";
        const char open = '(', quote = '\'', close = ')';
        const long big = 1'000'000;
        // a spliced line comment \
ENGINE_T(loc, "in.spliced.comment")
#define ENGINE_T(loc, key, ...) translate(loc, key)
        FORMAT_ENGINE_T(loc, "longer.name") ENGINE_TRY(x) ENGINE_T[0] ENGINE_T {}
        auto b = ns::ENGINE_T /* gap */ (*localization.borrow(),
                                         "split"
                                         ".key",
                                         .tags = {}, .context = R"(the "raw" context)",
                                         .en = "Tab\there \x41\101 \u00e4\U0001F600 \q",
                                         .de =
                                             "Zeilen"
                                             "umbruch\n",
                                         .en = "Later wins", .english = "ignored",
                                         .args = {{"n", std::string(1, ')')}}, .de2 = "x", .de == "y", );
    )cpp";
    auto calls = extract_calls(source);
    ASSERT_TRUE(calls) << calls.error().to_text();
    // A wrong count stops the test before the indexing below can run past the end.
    ASSERT_EQ(calls->size(), 2u);
    EXPECT_EQ((*calls)[0], (Extracted{"after.block",
                                      {"ui", "menu"},
                                      "a comment /* inside */ the string",
                                      "Line // not a comment",
                                      "Zeile"}));
    // Adjacent literals join without a gap, so "split" ".key" is split.key, and of the two `.en`
    // fields the later one counts.
    EXPECT_EQ((*calls)[1],
              (Extracted{"split.key", {}, "the \"raw\" context", "Later wins", "Zeilenumbruch\n"}));
}

TEST(Extract, ReadsEscapesAndRawStrings) {
    // Both \x41 and \101 are 65, the letter A. The bytes \xc3\xa4 are valid only as a pair, so
    // UTF-8 can't be judged escape by escape. The value ending in \0 needs its length: two bytes
    // for ä, a space and the zero make 4, and a view of the bare literal would stop at the zero.
    const struct {
        std::string_view literal;
        std::string_view value;
    } cases[] = {
        {R"("Tab\there \x41\101 \u00e4\U0001F600")", "Tab\there AA ä\U0001F600"},
        {R"("\q\?\'\"\\")", "q?'\"\\"},
        {R"("\xc3\xa4 \0")", std::string_view("ä \0", 4)},
        {"\"spliced \\\nline\"", "spliced line"},
        {R"~(R"(keeps \n and "quotes")")~", R"~(keeps \n and "quotes")~"},
        {R"~(R"end(a )" b)end")~", R"~(a )" b)~"},
        {R"~(  "a"  "b" R"(c)"  )~", "abc"},
        {R"("")", ""},
    };
    for (const auto& c : cases) {
        auto value = parse_string_literal(c.literal);
        ASSERT_TRUE(value) << c.literal << ": " << value.error().to_text();
        EXPECT_EQ(*value, c.value) << c.literal;
    }
}

TEST(Extract, RefusesMalformedCallsWithTheirReason) {
    // `source` owns its text because call() returns a temporary that a string_view would outlive.
    // Some cases sit just past a limit: \x100 and \400 are both 256, one more than a byte holds,
    // and \U00110000 is one past the last code point.
    const struct {
        std::string source;
        std::string_view reason;
    } cases[] = {
        {"ENGINE_T(loc, \"k\", .tags = {}", "an ENGINE_T call has no closing parenthesis"},
        {"ENGINE_T(\"a \\\" (\")", "an ENGINE_T call needs a localization and a key"},
        {"ENGINE_T(loc)", "an ENGINE_T call needs a localization and a key"},
        {R"(ENGINE_T(loc, "k", .tags = "hud", .context = "", .en = "", .de = ""))",
         "the tags field must be a { ... } list"},
        {R"(ENGINE_T(loc, "k", .context = "", .en = "", .de = ""))",
         "an ENGINE_T call is missing its tags field"},
        {R"(ENGINE_T(loc, "k", .tags = {}, .en = "", .de = ""))",
         "an ENGINE_T call is missing its context field"},
        {R"(ENGINE_T(loc, "k", .tags = {}, .context = "", .de = ""))",
         "an ENGINE_T call is missing its en field"},
        {R"(ENGINE_T(loc, "k", .tags = {}, .context = "", .en = ""))",
         "an ENGINE_T call is missing its de field"},
        {call("key_name"), "expected a string literal"},
        {call("u8\"k\""), "expected a string literal"},
        {call("\"k\"", "\"E\".c_str()"), "trailing characters after a string literal"},
        {call("\"k\"", "\"E\" + name"), "trailing characters after a string literal"},
        {call("\"k\"", R"("\x")"), "a \\x escape needs hex digits"},
        {call("\"k\"", R"("\x100")"), "a \\x escape is out of range"},
        {call("\"k\"", R"("\400")"), "an octal escape is out of range"},
        {call("\"k\"", R"("\u12")"), "a \\u escape needs four hex digits"},
        {call("\"k\"", R"("\U0001F6")"), "a \\U escape needs eight hex digits"},
        {call("\"k\"", R"("\ud800")"), "a \\u escape is not a scalar value"},
        {call("\"k\"", R"("\U00110000")"), "a \\u escape is not a scalar value"},
        {call("\"k\"", R"("\xff")"), "a string literal is not valid UTF-8"},
        {call("\"k\"", R"(R"no paren")"), "a raw string must open with a delimiter and a parenthesis"},
        {R"(ENGINE_T(loc, "k", .tags = {"a", 3}, .context = "", .en = "", .de = ""))",
         "expected a string literal"},
    };
    // An unclosed raw string inside a call swallows the rest of the text, so only a literal read
    // on its own can end there.
    EXPECT_THAT(parse_string_literal(R"~(R"x(open)")~"),
                FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                          "cannot read an ENGINE_T call: a raw string is not closed correctly"));
    for (const auto& c : cases)
        EXPECT_THAT(extract_calls(c.source),
                    FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                              "cannot read an ENGINE_T call: " + std::string(c.reason)))
            << c.source;
}

TEST(Extract, UnclosedLiteralsAndCommentsRunToTheEndWithoutFailing) {
    // An open literal or comment outside a call is no error: it hides the rest of the text, so an
    // ENGINE_T inside it is not found.
    for (std::string_view source :
         {"", "int main() {}", "auto s = \"never closed ENGINE_T(loc, ", "/* open ENGINE_T(loc, \"k\")",
          "R\"x(raw ENGINE_T(loc, \"k\")", "char c = 'x"}) {
        auto calls = extract_calls(source);
        ASSERT_TRUE(calls) << source << ": " << calls.error().to_text();
        EXPECT_TRUE(calls->empty()) << source;
    }
    // A call cut off by an unclosed literal lacks its closing parenthesis.
    EXPECT_THAT(extract_calls("ENGINE_T(loc, \"k\", .en = \"open"),
                FailsWith(ErrorCode::LOCALE_PARSE_FAILED));
}

TEST(Extract, SplitsAtTopLevelCommasOnly) {
    EXPECT_EQ(split_top_level(""), std::vector<std::string_view>{""});
    // Pieces are cut but not trimmed, so the blank after a comma stays at the front of the next
    // piece.
    EXPECT_EQ(split_top_level("a, f(b, c), {d, e}, [g, h], \"i, j\", ','"),
              (std::vector<std::string_view>{"a", " f(b, c)", " {d, e}", " [g, h]", " \"i, j\"", " ','"}));
    // A comma at the end leaves an empty last piece, which a reader of the pieces must expect.
    EXPECT_EQ(split_top_level("a,"), (std::vector<std::string_view>{"a", ""}));
}

}  // namespace
}  // namespace engine_cli::loc
