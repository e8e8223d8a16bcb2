/*
 * Holds the text form of the key bindings to exact strings in both directions. Two texts, one laid
 * out as the writer does it and one loosely written, must read to the same in-memory map, and the
 * writer must give back the first of them byte for byte. Tables of small texts then fix what the
 * reader tolerates, which message each refusal carries and where in the text it points. The tables
 * run through one loop per test, so a new rule usually needs only a new row.
 */
#include "engine/input/bindings_ron.hpp"

#include <gtest/gtest.h>

namespace engine_input {
namespace {

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The raw strings here
// use bare line feeds while the writer ends lines with "\r\n". Text that already has "\r\n" must
// not be passed in, as it would come out with two carriage returns.
std::string crlf(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The writer's own layout: struct names spelled out, four spaces per level and a comma after the
// last field and the last element. Any change of the writer's spacing has to be repeated here.
constexpr std::string_view WRITTEN = R"(ActionMap(
    bindings: [
        Binding(
            input: Key(Letter('a')),
            action: "build_radar",
        ),
        Binding(
            input: MouseButton(Right),
            action: "rally",
        ),
        Binding(
            input: GamepadButton(South),
            action: "auswahl_stop",
        ),
        Binding(
            input: GamepadAxis(
                axis: LeftX,
                direction: Negative,
            ),
            action: "kamera_links",
        ),
    ],
)
)";

// The same four bindings with the freedoms a person may take: a leading comment, struct names left
// out or given, fields in either order, a comma inside Key(...), no comma after the last element,
// and a field the map has no place for (priority), which is skipped.
constexpr std::string_view BY_HAND = R"(// default bindings of a test game
(
    bindings: [
        (input: Key(Letter('a'),), action: "build_radar"),
        Binding(action: "rally", input: MouseButton(Right)),
        (input: GamepadButton(South), action: "auswahl_stop", priority: 2),
        (input: GamepadAxis(direction: Negative, axis: LeftX), action: "kamera_links")
    ]
)
)";

// The value that both texts above must read to. Each entry is the input followed by its action,
// and the strings must stay equal to those in the texts.
ActionMap example() {
    ActionMap m;
    m.bindings = {{Key::letter('a'), "build_radar"},
                  {MouseButton::Right, "rally"},
                  {GamepadButton::South, "auswahl_stop"},
                  {AxisInput{GamepadAxis::LeftX, AxisDirection::Negative}, "kamera_links"}};
    return m;
}

TEST(BindingsRon, BothExamplesReadToTheSameMapAndTheWriterReproducesTheFirst) {
    // The written form has no final line end after ")".
    const std::string written = crlf(WRITTEN.substr(0, WRITTEN.size() - 1));
    // Compares every byte, including line ends and the absence of a line end after the last
    // parenthesis.
    EXPECT_EQ(action_map_to_ron(example()), written);
    EXPECT_EQ(parse_action_map(written).value(), example());
    EXPECT_EQ(parse_action_map(BY_HAND).value(), example());
    EXPECT_EQ(parse_action_map(action_map_to_ron(example())).value(), example());
    // An empty list stays on one line as [], while the struct around it is still broken over lines
    // and keeps its trailing comma.
    EXPECT_EQ(action_map_to_ron(ActionMap{}), "ActionMap(\r\n    bindings: [],\r\n)");
    EXPECT_TRUE(is_binding_file(written));
    // Blank lines, a comment and spaces may stand before the struct name, and a space may stand
    // between it and the parenthesis.
    EXPECT_TRUE(is_binding_file("\n// c\n  ActionMap (bindings: [])"));
    // The loosely written text parses, yet it is not recognised, because it opens with a bare
    // parenthesis instead of ActionMap. A false result therefore does not mean that the parser
    // would refuse the text.
    EXPECT_FALSE(is_binding_file(BY_HAND));
}

// Some rows fix limits that are easy to tighten by accident: Digit(12) and F(0) are accepted, 'W'
// keeps its case, and two equal bindings both stay in the map. An unknown field is skipped
// together with its nested lists and tuples, and r# may precede both field and variant names.
TEST(BindingsRon, AcceptedVariations) {
    const std::pair<std::string_view, ActionMap> cases[] = {
        {"ActionMap (bindings: [])", ActionMap{}},
        {"(bindings: [(input: Key(Space,), action: \"a\"), (input: Key(Space), action: r\"a\")])",
         ActionMap{{{Key(Key::Kind::Space), "a"}, {Key(Key::Kind::Space), "a"}}}},
        {"(bindings: [(input: Key(Digit(12)), action: \"d\", extra: [(1, 2), (3, [4])])])",
         ActionMap{{{Key::digit(12), "d"}}}},
        {"(bindings: [(input: Key(F(0)), action: \"f\"), (input: Key(Letter('W')), action: \"w\")])",
         ActionMap{{{Key::f(0), "f"}, {Key::letter('W'), "w"}}}},
        {"(r#bindings: [(input: r#Key(Escape), action: \"e\")])", ActionMap{{{Key(Key::Kind::Escape), "e"}}}},
        {R"((bindings: [(input: Key(Space,), action: r#"a "q""#)]))",
         ActionMap{{{Key(Key::Kind::Space), "a \"q\""}}}},
        {"#![enable(explicit_struct_names)]\nActionMap(bindings: [Binding(input: Key(Tab), action: \"t\")])",
         ActionMap{{{Key(Key::Kind::Tab), "t"}}}},
    };
    for (const auto& [text, map] : cases) {
        auto r = parse_action_map(text);
        // ASSERT leaves the test at the first text that is refused, since the next line
        // dereferences the result.
        ASSERT_TRUE(r) << text << ": " << r.error().to_string();
        EXPECT_EQ(*r, map) << text;
    }
}

// Names are matched with their case, so escape is not Escape. A list of two choices reads "either
// A or B", a longer one "one of A, B, or C". A text that ends right after the opening bracket is
// reported as a missing Binding, not as an unclosed list.
TEST(BindingsRon, RefusalsWithTheirMessages) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ActionMaps(bindings: [])", "Expected struct `ActionMap` but found `ActionMaps`"},
        {"#![enable(explicit_struct_names)]\n(bindings: [])",
         "Expected the explicit struct name `ActionMap`, but none was found"},
        {"(bindings: [(action: \"a\")])", "Unexpected missing field named `input` in `Binding`"},
        {"(bindings: [()])", "Unexpected missing field named `input` in `Binding`"},
        {"(bindings: [(input: Key(Tab), input: Key(Tab), action: \"a\")])",
         "Unexpected duplicate field named `input` in `Binding`"},
        {"(bindings: [(\"input\": Key(Tab), action: \"a\")])", "Expected identifier"},
        {"(bindings: [(input: 3, action: \"a\")])", "Expected identifier"},
        {"(bindings: [(input: \"Key\", action: \"a\")])", "Expected identifier"},
        {"(bindings: [(input: Key(3), action: \"a\")])", "Expected identifier"},
        {"(bindings: [(input: Key(escape), action: \"a\")])",
         "Unexpected variant named `escape` in enum `Key`, expected one of `Escape`, `Space`, `Enter`, "
         "`Tab`, "
         "`Left`, `Right`, `Up`, `Down`, `Control`, `Shift`, `Digit`, `Letter`, or `F` instead"},
        {"(bindings: [(input: Key Space, action: \"a\")])", "Expected opening `(`"},
        {"(bindings: [(input: Keyboard(Space), action: \"a\")])",
         "Unexpected variant named `Keyboard` in enum `RawInput`, expected one of `Key`, `MouseButton`, "
         "`GamepadButton`, or `GamepadAxis` instead"},
        {"(bindings: [(input: GamepadAxis(axis: LeftX, direction: Up), action: \"a\")])",
         "Unexpected variant named `Up` in enum `AxisDirection`, expected either `Negative` or `Positive` "
         "instead"},
        {"(bindings: [(input: GamepadAxis(axis: LeftX), action: \"a\")])",
         "Unexpected missing field named `direction` in `GamepadAxis`"},
        {"(bindings: [(input: GamepadAxis(axis: LeftX, direction: 1), action: \"a\")])",
         "Expected identifier"},
        {"(bindings: [(input: Key(Tab), action: build)])", "Expected string"},
        {"(bindings: [(input: Key(Tab), action: \"a)])", "Expected end of string"},
        {"(bindings: 5)", "Expected opening `[`"},
        {"(bindings: [(input: Key(Tab), action: \"a\") (input: Key(Tab), action: \"b\")])", "Expected comma"},
        {"(bindings: [])\nActionMap(bindings: [])", "Non-whitespace trailing characters"},
        {"(bindings: [", "Expected opening `(` for struct `Binding`"},
        {"/* open (bindings: [])", "Unclosed block comment"},
        {"#![enable(colours)]\n(bindings: [])", "No RON extension named `colours`"},
        {"(bindings: [(input: Key(Tab), action: \"a\")]", "Expected comma"},
    };
    for (const auto& [text, message] : cases) {
        auto r = parse_action_map(text);
        ASSERT_FALSE(r) << text;
        // message() is the text without its position. The failure output prints to_string() as
        // well, so that the place is visible when a row breaks.
        EXPECT_EQ(r.error().message(), message) << text << "\n  got: " << r.error().to_string();
    }
    // Positions are line and column.
    auto e = parse_action_map("(\n  bindings: [(input: Key(Tab), action: 5)])");
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().to_string().starts_with("2:")) << e.error().to_string();
}

// A position is a point or a span whose end is exclusive. A span starts where the previous token
// ended, so it takes in the blank before the word: Keyboard fills columns 21 to 28 and is reported
// as 1:20-1:29. A missing field points at the closing parenthesis. Several rows also lack an
// action, but reading stops at the first error, so that is never reported.
TEST(BindingsRon, RefusalsCarryTheirPositions) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(bindings: [(action: \"x\")])", "1:25: Unexpected missing field named `input` in `Binding`"},
        {"(bindings: [()])", "1:14: Unexpected missing field named `input` in `Binding`"},
        {"ActionMap()", "1:11: Unexpected missing field named `bindings` in `ActionMap`"},
        {"(bindings: [(input: Key(Up), input: Key(Up))])",
         "1:29-1:35: Unexpected duplicate field named `input` in `Binding`"},
        {"(bindings: [(input: Key, action: \"x\")])", "1:24: Expected opening `(`"},
        {"(bindings: [(input: Keyboard(Up))])",
         "1:20-1:29: Unexpected variant named `Keyboard` in enum `RawInput`, expected one of `Key`, "
         "`MouseButton`, `GamepadButton`, or `GamepadAxis` instead"},
        {"(bindings: [(input: GamepadAxis(axis: LeftX, direction: Up))])",
         "1:56-1:59: Unexpected variant named `Up` in enum `AxisDirection`, expected either `Negative` or "
         "`Positive` instead"},
        {"(bindings: [(input: GamepadAxis(axis: LeftX), action: \"a\")])",
         "1:44: Unexpected missing field named `direction` in `GamepadAxis`"},
        {"(bindings: 3)", "1:11-1:12: Expected opening `[`"},
        {"(bindings: [(input: Key(Up Down))])", "1:27-1:28: Expected closing `)`"},
        {"#![enable(explicit_struct_names)]\n(bindings: [])",
         "1:34-2:1: Expected the explicit struct name `ActionMap`, but none was found"},
        {"(bindings: [Binding])", "1:20: Expected opening `(` for struct `Binding`"},
    };
    for (const auto& [text, error] : cases) {
        auto r = parse_action_map(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().to_string(), error) << text;
    }
}

// Builds its map by parsing instead of from example(), and adds a digit key. Of the inputs shown,
// GamepadAxis is the one spread over several lines, because it has named fields.
TEST(BindingsRon, WriterLaysOutEveryInputKind) {
    auto map = parse_action_map(
        "(bindings: [(input: Key(Letter('a')), action: \"build_radar\"), (input: MouseButton(Right), action: "
        "\"rally\"), (input: GamepadButton(South), action: \"auswahl_stop\"), (input: GamepadAxis(axis: "
        "LeftX, direction: Negative), action: \"kamera_links\"), (input: Key(Digit(3)), action: \"d\")])");
    ASSERT_TRUE(map) << map.error().to_string();
    // This raw string ends directly after the parenthesis, so no final line feed has to be cut off
    // as with WRITTEN.
    EXPECT_EQ(action_map_to_ron(*map), crlf(R"(ActionMap(
    bindings: [
        Binding(
            input: Key(Letter('a')),
            action: "build_radar",
        ),
        Binding(
            input: MouseButton(Right),
            action: "rally",
        ),
        Binding(
            input: GamepadButton(South),
            action: "auswahl_stop",
        ),
        Binding(
            input: GamepadAxis(
                axis: LeftX,
                direction: Negative,
            ),
            action: "kamera_links",
        ),
        Binding(
            input: Key(Digit(3)),
            action: "d",
        ),
    ],
))"));
}

}  // namespace
}  // namespace engine_input
