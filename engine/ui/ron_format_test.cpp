/*
 * Pins the node text form from both sides: texts are read and compared with trees built in C++,
 * and trees are written and compared with text or read back. The helpers put one changed piece
 * into an otherwise complete node text, so a case shows only the widget or layout line it is
 * about. The refusal tables compare whole messages with their positions and therefore depend on
 * the exact line breaks and indents of the helper texts. The tests share only constant text and
 * can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "build_paths.hpp"
#include "engine/ui/node.hpp"

namespace engine_ui {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Binary mode keeps carriage returns visible, which a byte comparison needs. The path starts at
// the source directory, so the working directory does not matter. A file that cannot be opened
// gives an empty string, and the failure then shows in the caller.
std::string read_file(const std::string& relative) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// This is exactly what the writer prints one level below the root. The first line has no indent
// because it follows "layout: ", and the others carry their full indent. It covers 21 lines, which
// the expected error positions count on.
const char* const DEFAULT_LAYOUT = R"(Layout(
        dir: Column,
        gap: 0,
        padding: 0,
        justify: Start,
        align: Stretch,
        sizing: Sizing(
            width: Auto,
            height: Auto,
            min_w: 0,
            min_h: 0,
            max_w: 0,
            max_h: 0,
        ),
        anchor: Flow,
        disabled: false,
        col: 0,
        col_span: 0,
        row: 0,
        row_span: 0,
    ))";

// A node text around one widget and one layout, the other fields as given.
std::string node_text(const std::string& widget, const std::string& layout = DEFAULT_LAYOUT,
                      const std::string& more = "") {
    return "Node(\n    widget: " + widget + ",\n    layout: " + layout + ",\n    children: [],\n" + more +
           ")\n";
}

std::string layout_with(const std::string& from, const std::string& to) {
    std::string text = DEFAULT_LAYOUT;
    // Only the first match is replaced. A piece that does not occur in the layout makes replace
    // throw, so a mistyped case cannot pass as an unchanged layout.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A text that is read without an error fails the test here and returns an empty message, so
// error() is not called on a result that holds a node.
std::string error_of(const std::string& text) {
    auto node = Node::from_ron(text);
    EXPECT_FALSE(node.has_value()) << text;
    return node ? std::string() : node.error().message;
}

TEST(NodeText, ShippedExampleReadsAndWritesBackByteForByte) {
    const std::string text = read_file("engine/ui/testdata/menu.ron");
    // The stored file has to be in canonical form itself, because the last check compares the
    // output with it byte by byte. A change of field order, indent or line end in the writer shows
    // there.
    auto node = Node::from_ron(text);
    ASSERT_TRUE(node.has_value()) << node.error().message;
    EXPECT_EQ(node->id, "menu");
    EXPECT_EQ(node->style, "accent");
    EXPECT_EQ(node->layout.sizing.width, Size::grow(1));
    ASSERT_EQ(node->children.size(), 2u);
    EXPECT_EQ(node->children[0].action, (Action{"start", ""}));
    EXPECT_EQ(node->children[1].variant, "slider");
    ASSERT_TRUE(node->repeat.has_value());
    // The line break inside the value is a real line feed in the tree and has to be written back
    // in the form the file uses.
    EXPECT_EQ(node->repeat->example[0].at("b"), "x\ny");
    EXPECT_EQ(node->repeat->variant_key, "kind");
    EXPECT_EQ(node->to_ron().value(), text);
}

TEST(NodeText, MinimalNodeWritesNoneForIdAndStyleAndNothingForTheRest) {
    // The input leaves out the record name as well as id and style; all three appear in the
    // output.
    auto node =
        Node::from_ron("(widget: Container, layout: " + std::string(DEFAULT_LAYOUT) + ", children: [])");
    ASSERT_TRUE(node.has_value()) << node.error().message;
    EXPECT_EQ(*node, Node::container({}));
    const std::string expected =
        "Node(\n    id: None,\n    widget: Container,\n    layout: " + std::string(DEFAULT_LAYOUT) +
        ",\n    style: None,\n    children: [],\n)\n";
    EXPECT_EQ(node->to_ron().value(), expected);
}

TEST(NodeText, AuthorsFreedomsReadAsTheCanonicalTree) {
    // Unnamed records, fields in any order, unknown fields skipped, comments, trailing commas,
    // an extension header, defaults of the optional fields.
    const std::string text =
        R"(#![enable(implicit_some)]
// the start menu
(
    children: [
        (layout: )" +
        std::string(DEFAULT_LAYOUT) +
        R"(, widget: Label(wrap: true, align: Center, text: "Hi"), icon: [1, 2], children: []),
    ],
    layout: )" +
        std::string(DEFAULT_LAYOUT) +
        R"(, /* block */ widget: Container,
    id: "root",
    action: Action(name: "quit"),
    repeat: (source: "rows"),
) // after the root only comments
/* and white space */
)";
    auto node = Node::from_ron(text);
    ASSERT_TRUE(node.has_value()) << node.error().message;
    // The header's implicit_some lets the bare string stand for a present option. The id: 5 among
    // the refusals below has no such header and gets "Expected option".
    EXPECT_EQ(node->id, "root");
    EXPECT_EQ(node->action, (Action{"quit", ""}));
    EXPECT_EQ(node->repeat, (Repeat{"rows", {}, std::nullopt}));
    ASSERT_EQ(node->children.size(), 1u);
    // The label's fields were matched by name although they came in another order, and the unknown
    // icon was skipped together with its list.
    EXPECT_EQ(node->children[0].widget, Widget(widget::Label{"Hi", Align::Center, true}));
    // The output uses none of the freedoms of the input, so this second read checks that the plain
    // form means the same tree.
    auto again = Node::from_ron(node->to_ron().value());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *node);
}

TEST(NodeText, RefusalsCarryThePrefixAndThePosition) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string layout = DEFAULT_LAYOUT;
    // Positions are line:column, counted from 1. A missing field is reported where its record
    // closes. For a repeated field the span starts behind the token before it and ends one past
    // its last character: the second widget fills columns 21 to 26 and is reported as 1:20-1:27.
    const Case cases[] = {
        {"(layout: " + layout + ", children: [])",
         "UI-RON unlesbar: 21:20: Unexpected missing field named `widget` in `Node`"},
        {"(widget: Container, children: [])",
         "UI-RON unlesbar: 1:33: Unexpected missing field named `layout` in `Node`"},
        {"(widget: Container, layout: " + layout + ")",
         "UI-RON unlesbar: 21:6: Unexpected missing field named `children` in `Node`"},
        {"(widget: Container, widget: Spacer, layout: " + layout + ", children: [])",
         "UI-RON unlesbar: 1:20-1:27: Unexpected duplicate field named `widget` in `Node`"},
        {"Knoten(widget: Container, layout: " + layout + ", children: [])",
         "UI-RON unlesbar: 1:1-1:7: Expected struct `Node` but found `Knoten`"},
        {node_text("Container") + "x", "UI-RON unlesbar: 25:2-26:1: Non-whitespace trailing characters"},
        {node_text("Container", layout, "    action: Some(Action(args: \"a\")),\n"),
         "UI-RON unlesbar: 25:34: Unexpected missing field named `name` in `Action`"},
        {node_text("Container", layout, "    repeat: Some(Repeat(example: [])),\n"),
         "UI-RON unlesbar: 25:36: Unexpected missing field named `source` in `Repeat`"},
        {node_text("Container", layout, "    id: 5,\n"), "UI-RON unlesbar: 25:8-25:9: Expected option"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(NodeText, NestingStopsAtTheLimitOnBothSides) {
    // Each node level costs two levels (the record and its children list), the widget none more.
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "(widget: Container, layout: " + std::string(DEFAULT_LAYOUT) + ", children: [";
        for (int i = 0; i < levels; ++i) text += "])";
        return text;
    };
    // Forty nodes come to 80 levels and fit under 128; seventy come to 140 and do not.
    auto ok = Node::from_ron(nested(40));
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_THAT(error_of(nested(70)), AllOf(StartsWith("UI-RON unlesbar: "), HasSubstr("recursion limit")));

    // The deep tree is built in memory, since a text of that depth cannot be read. Each round
    // wraps the tree so far as the only child of a new container.
    Node deep = Node::container({});
    for (int i = 0; i < 70; ++i) deep = Node::container({std::move(deep)});
    auto written = deep.to_ron();
    ASSERT_FALSE(written.has_value());
    EXPECT_THAT(written.error().message, StartsWith("UI-RON nicht schreibbar: "));
}

TEST(NodeText, NoCarriageReturnsAndExactlyOneFinalLineFeed) {
    // The carriage return is part of the button's text, so it must be written as an escape. The
    // last check shows that both characters come back.
    Node n = Node::button("b", "line\r\nbreak");
    const std::string text = n.to_ron().value();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // For a text of fewer than two characters, the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), ")\n");
    EXPECT_EQ(Node::from_ron(text).value(), n);
}

// ---- widgets ----

Widget one_of_each(std::size_t index) {
    using namespace widget;
    // The case numbers are the positions in the Widget variant. Several values sit at an edge on
    // purpose: the largest numbers, empty lists and strings, a step of 0, quotes inside a string
    // and a character outside ASCII.
    switch (index) {
        case 0:
            return Container{};
        case 1:
            // Holds one track of each kind, so both the bare and the parenthesised form are
            // written, next to an empty list of rows.
            return Grid{{Track::fixed(100), Track::auto_(), Track::grow(1)}, {}};
        case 2:
            return Label{"{line}", Align::End, true};
        case 3:
            return Image{2, 1, {{255, 128, 0, 255}, {0, 0, 0, 0}}};
        case 4:
            return Icon{7, 24};
        case 5:
            return Progress{12, 10};
        case 6:
            return Spacer{};
        case 7:
            return Divider{};
        case 8:
            return Button{"{confirm}"};
        case 9:
            return Checkbox{"Musik"};
        case 10:
            return Switch{"Vollbild"};
        case 11:
            return Radio{"level", "hard", "Schwer"};
        case 12:
            return Slider{4294967295u, 0};
        case 13:
            return TextInput{"Name…", true};
        case 14:
            return Dropdown{{"a", "b"}};
        case 15:
            return List{{}};
        case 16:
            return Tabs{{"Bild", "Ton"}};
        case 17:
            return Tooltip{"tip \"quoted\""};
        case 18:
            return Modal{};
        case 19:
            return ScrollArea{};
        case 20:
            // This is the largest 64-bit number, so a reader or writer that went through 32 bits
            // or a signed type would change it.
            return OptionPicker{{"a", "b"}, 18446744073709551615u};
        case 21:
            return SaveSlot{"Slot 1", {"Tag 3", ""}, true};
        case 22:
            return Panel{};
        // A kind added to the variant without a case of its own also ends up here, and the index
        // check in the test below then stops at it.
        default:
            return Dialog{"Beenden?"};
    }
}

TEST(WidgetText, EveryKindReadsBackEqual) {
    for (std::size_t i = 0; i < WIDGET_KIND_NAMES.size(); ++i) {
        Node n = Node::container({});
        n.widget = one_of_each(i);
        // Without this check a case in the wrong place would test one kind twice and report it
        // under another kind's name.
        ASSERT_EQ(n.widget.index(), i);
        auto back = Node::from_ron(n.to_ron().value());
        ASSERT_TRUE(back.has_value()) << WIDGET_KIND_NAMES[i] << ": " << back.error().message;
        EXPECT_EQ(back->widget, n.widget) << WIDGET_KIND_NAMES[i];
    }
}

TEST(WidgetText, WrittenFormsOfFieldsAndPixels) {
    // Cuts the widget's lines out of the written node. This relies on the widget being written
    // directly before the layout, and the four leading blanks make the search match fields of the
    // root.
    auto widget_lines = [](Widget w) {
        Node n = Node::container({});
        n.widget = std::move(w);
        const std::string text = n.to_ron().value();
        const auto from = text.find("    widget: ");
        return text.substr(from, text.find("    layout: ") - from);
    };
    // A kind without data is a single word; the kinds below take one line per field, even when a
    // list in them is empty.
    EXPECT_EQ(widget_lines(widget::ScrollArea{}), "    widget: ScrollArea,\n");
    EXPECT_EQ(widget_lines(widget::Button{"{confirm}"}),
              "    widget: Button(\n        text: \"{confirm}\",\n    ),\n");
    EXPECT_EQ(widget_lines(widget::Label{"{line}", Align::Start, false}),
              "    widget: Label(\n        text: \"{line}\",\n        align: Start,\n        wrap: false,\n  "
              "  ),\n");
    EXPECT_EQ(widget_lines(widget::Grid{}),
              "    widget: Grid(\n        cols: [],\n        rows: [],\n    ),\n");
    // A pixel stays on one line as a tuple, while the list around it is broken into one line per
    // element.
    EXPECT_EQ(widget_lines(widget::Image{1, 1, {{255, 128, 0, 255}}}),
              "    widget: Image(\n        source_width: 1,\n        source_height: 1,\n        pixels: [\n"
              "            (255, 128, 0, 255),\n        ],\n    ),\n");
    EXPECT_EQ(widget_lines(widget::Grid{{Track::grow(2), Track::auto_()}, {Track::fixed(30)}}),
              "    widget: Grid(\n        cols: [\n            Grow(2),\n            Auto,\n        ],\n"
              "        rows: [\n            Fixed(30),\n        ],\n    ),\n");
}

TEST(WidgetText, FieldsInAnyOrderAndUnknownOnesSkipped) {
    // The comma behind the last field is accepted as well.
    auto node = Node::from_ron(node_text("Label(wrap: true, align: End, text: \"t\",)"));
    ASSERT_TRUE(node.has_value()) << node.error().message;
    EXPECT_EQ(node->widget, Widget(widget::Label{"t", Align::End, true}));
    // Whatever order was read, the writer follows the field table: text, align, wrap.
    EXPECT_THAT(node->to_ron().value(), HasSubstr("text: \"t\",\n        align: End,\n        wrap: true,"));

    // A skipped field is not kept anywhere in the tree, so reading and writing a text drops its
    // icon for good.
    auto button = Node::from_ron(node_text("Button(icon: 5, text: \"ok\")"));
    ASSERT_TRUE(button.has_value()) << button.error().message;
    EXPECT_EQ(button->widget, Widget(widget::Button{"ok"}));
    EXPECT_THAT(button->to_ron().value(), Not(HasSubstr("icon")));

    // Well-formed but unfitting values are kept as they are.
    auto image =
        Node::from_ron(node_text("Image(source_width: 2, source_height: 2, pixels: [(1, 2, 3, 4)])"));
    ASSERT_TRUE(image.has_value()) << image.error().message;
    // The size calls for four pixels and the text gives one; the list is neither filled up nor
    // refused.
    EXPECT_EQ(std::get<widget::Image>(image->widget).pixels.size(), 1u);
}

TEST(WidgetText, Refusals) {
    struct Case {
        std::string widget;
        std::string message;  // after "UI-RON unlesbar: L:C"
    };
    const Case cases[] = {
        {"button(text: \"a\")",
         "2:12-2:19: Unexpected variant named `button` in enum `Widget`, expected one of `Container`, "
         "`Grid`, "
         "`Label`, `Image`, `Icon`, `Progress`, `Spacer`, `Divider`, `Button`, `Checkbox`, `Switch`, "
         "`Radio`, "
         "`Slider`, `TextInput`, `Dropdown`, `List`, `Tabs`, `Tooltip`, `Modal`, `ScrollArea`, "
         "`OptionPicker`, "
         "`SaveSlot`, `Panel`, or `Dialog` instead"},
        {"Button", "2:19: Expected opening `(`"},
        {"Label(text: \"a\", align: Start)", "2:42: Unexpected missing field named `wrap` in `Label`"},
        {"Label(text: \"a\", text: \"b\", align: Start, wrap: false)",
         "2:29-2:34: Unexpected duplicate field named `text` in `Label`"},
        {"Label(text: \"a\", align: start, wrap: false)",
         "2:36-2:42: Unexpected variant named `start` in enum `Align`, expected one of `Start`, `Center`, "
         "`End`, "
         "or `Stretch` instead"},
        {"Button(text: \"a\", icon: [1,)", "2:40: Unexpected char ')'"},
        {"Image(source_width: 1, source_height: 1, pixels: [(1, 2, 3)])",
         "2:71: Expected a tuple of size 4 but found 3 elements instead"},
        {"Image(source_width: 1, source_height: 1, pixels: [(1, 2, 3, 256)])",
         "2:72-2:76: Integer is out of bounds"},
        {"Progress(value: -1, max: 10)", "2:28-2:31: Integer is out of bounds"},
        {"Slider(max: 4294967296, step: 1)", "2:24-2:35: Integer is out of bounds"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(node_text(c.widget)), "UI-RON unlesbar: " + c.message) << c.widget;
}

// ---- layout ----

TEST(LayoutText, DefaultLayoutIsWrittenInFullWithAlignStretch) {
    // Stretch is the default although Start is the first name of the enumeration, so a default
    // lost to plain zero would show here.
    const std::string text = Node::container({}).to_ron().value();
    EXPECT_THAT(text, HasSubstr("    layout: " + std::string(DEFAULT_LAYOUT) + ",\n"));
    EXPECT_EQ(Node::from_ron(text).value().layout, Layout{});
}

TEST(LayoutText, EveryValueReadsAndWritesBack) {
    Node n = Node::container({});
    // All values but the last differ from the defaults, so a field that is written but not read
    // back, or the other way round, breaks the comparison.
    n.layout = Layout{Dir::Stack,
                      4294967295u,
                      3,
                      Justify::SpaceBetween,
                      Align::Center,
                      Sizing{Size::fixed(80), Size::grow(0), 1, 2, 3, 4},
                      Anchor::ViewportCenter,
                      true,
                      7,
                      2,
                      1,
                      0};
    auto back = Node::from_ron(n.to_ron().value());
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->layout, n.layout);
}

TEST(LayoutText, UnknownFieldIsSkippedWhenWellFormed) {
    // The unknown margin is skipped, but skipping still parses it. The second text lacks the comma
    // inside the parentheses and is refused although nobody uses the value.
    auto ok = Node::from_ron(node_text("Container", layout_with("gap: 0,", "gap: 0, margin: (1, 2),")));
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(ok->layout, Layout{});
    EXPECT_EQ(error_of(node_text("Container", layout_with("gap: 0,", "gap: 0, margin: (1 2),"))),
              "UI-RON unlesbar: 5:27-5:28: Expected comma");
}

TEST(LayoutText, Refusals) {
    struct Case {
        std::string from, to;
        std::string message;  // after "UI-RON unlesbar: "
    };
    // Replacing a field with nothing leaves its line in place, so the lines below keep their
    // numbers. The span of a missing field runs from behind the last comma, 22:21, to the closing
    // parenthesis at 23:5. A gap of 1.5 is read as the integer 1 up to the dot in column 15, where
    // a comma is expected instead.
    const Case cases[] = {
        {"disabled: false,", "", "22:21-23:5: Unexpected missing field named `disabled` in `Layout`"},
        {"gap: 0,", "", "22:21-23:5: Unexpected missing field named `gap` in `Layout`"},  // `col` missing too
        {"max_h: 0,", "", "14:22-16:9: Unexpected missing field named `max_h` in `Sizing`"},
        {"gap: 0,", "gap: 0, gap: 1,", "5:16-5:20: Unexpected duplicate field named `gap` in `Layout`"},
        {"dir: Column", "dir: column",
         "4:13-4:20: Unexpected variant named `column` in enum `Dir`, expected one of `Column`, `Row`, or "
         "`Stack` "
         "instead"},
        {"width: Auto", "width: Grow", "10:24: Expected opening `(`"},
        {"width: Auto", "width: auto",
         "10:19-10:24: Unexpected variant named `auto` in enum `Size`, expected one of `Auto`, `Fixed`, or "
         "`Grow` "
         "instead"},
        {"gap: 0", "gap: 4294967296", "5:13-5:24: Integer is out of bounds"},
        {"gap: 0", "gap: -1", "5:13-5:16: Integer is out of bounds"},
        {"gap: 0", "gap: 1.5", "5:15: Expected comma"},
        {"disabled: false", "disabled: 0", "18:18-18:19: Expected boolean"},
        {"justify: Start", "justify: \"Start\"", "7:17-7:18: Expected identifier"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(node_text("Container", layout_with(c.from, c.to))),
                  "UI-RON unlesbar: " + c.message)
            << c.to;
    std::string without_gap_and_col = layout_with("gap: 0,", "");
    // The 7 is the length of the searched text. The colon in it keeps the search from matching
    // col_span. With both fields gone, the message names gap, which comes first in the field
    // table.
    without_gap_and_col.erase(without_gap_and_col.find("col: 0,"), 7);
    EXPECT_THAT(error_of(node_text("Container", without_gap_and_col)),
                HasSubstr("field named `gap` in `Layout`"));
}

TEST(LayoutText, GrowZeroReadsAsWrittenAndTracksAcceptEmptyAndTrailingComma) {
    // The list of columns ends with a comma and the list of rows is empty; both are accepted.
    auto n = Node::from_ron(node_text("Grid(cols: [Grow(0), Fixed(100), Auto,], rows: [])",
                                      layout_with("width: Auto", "width: Grow(0)")));
    ASSERT_TRUE(n.has_value()) << n.error().message;
    // A weight of 0 keeps the kind Grow; it is not turned into Auto or raised to 1.
    EXPECT_EQ(n->layout.sizing.width, Size::grow(0));
    EXPECT_EQ(std::get<widget::Grid>(n->widget).cols,
              (std::vector<Track>{Track::grow(0), Track::fixed(100), Track::auto_()}));
}

}  // namespace
}  // namespace engine_ui
