/*
 * Tests of tree expansion and of the text functions beneath it. Small helpers build labels, rows
 * and a standard repeat block, and the expectations compare ids, texts and child counts, or whole
 * nodes where nothing else may change. The expansion tests cover where rows come from, the choice
 * of variants, nesting and the node cap. The later tests pin down which widget fields are filled
 * and how odd braces and line feeds are treated.
 */
#include "engine/ui/bind.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ui/state.hpp"

namespace engine_ui {
namespace {

using ::testing::HasSubstr;

// Starts from an empty container and swaps its widget, so the other node fields keep what the
// container gave them.
Node label(std::string id, std::string text) {
    Node n = Node::container({});
    n.id = std::move(id);
    n.widget = widget::Label{std::move(text), Align::Start, false};
    return n;
}

// Widgets other than labels and buttons give "?", which makes a wrong widget show up as a failed
// comparison instead of an exception.
std::string text_of(const Node& n) {
    if (auto* l = std::get_if<widget::Label>(&n.widget)) return l->text;
    if (auto* b = std::get_if<widget::Button>(&n.widget)) return b->text;
    return "?";
}

// One row per value, each with the single key "name".
std::vector<DataRow> names(std::vector<std::string> values) {
    std::vector<DataRow> rows;
    for (std::string& v : values) rows.push_back(row({{"name", std::move(v)}}));
    return rows;
}

// A block over "rows" whose first child is the template and whose second stays as it is.
Node block() {
    // Both children contain "{name}", so a test can tell the filled template from the child that
    // must stay unfilled. The one example row, "ex", shows when the examples were used.
    return Node::container({label("row", "{name}"), Node::button("more", "{name}")})
        .with_id("list")
        .with_repeat({"rows", names({"ex"}), std::nullopt});
}

// The texts hold placeholders on purpose: expansion alone fills nothing outside a repeat block.
TEST(ExpandTree, TreeWithoutRepeatsIsUnchanged) {
    Node tree = Node::dialog("d", "{title}", {label("a", "{x}"), Node::container({Node::button("b", "B")})});
    tree.style = "accent";
    EXPECT_EQ(expand_tree(tree, UiState{}).value(), tree);
}

TEST(ExpandTree, OneCopyPerRowThenTheOtherChildren) {
    UiState state;
    state.set_list("rows", names({"Anna", "Ben", "Cleo"}));
    const Node tree = block();
    const Node out = expand_tree(tree, state).value();
    ASSERT_EQ(out.children.size(), 4u);
    // The three copies keep the order of the rows and come before the fixed child, whose id gets
    // no suffix.
    const char* const ids[] = {"row__0", "row__1", "row__2", "more"};
    const char* const texts[] = {"Anna", "Ben", "Cleo", "{name}"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out.children[i].id, ids[i]);
        EXPECT_EQ(text_of(out.children[i]), texts[i]);
    }
    // The block's node keeps its own id and texts, loses its repeat; the argument is unchanged.
    EXPECT_EQ(out.id, "list");
    EXPECT_FALSE(out.repeat.has_value());
    // Building the block afresh gives the value the argument had before the call.
    EXPECT_EQ(tree, block());
}

TEST(ExpandTree, RowsComeFromTheStateEvenWhenEmptyElseFromTheExamples) {
    // The state has no list "rows", so the single example row gives one copy, and "more" follows
    // it.
    const Node absent = expand_tree(block(), UiState{}).value();
    ASSERT_EQ(absent.children.size(), 2u);
    EXPECT_EQ(text_of(absent.children[0]), "ex");

    UiState empty;
    // A list set to no rows must not fall back to the examples, or an empty list would show sample
    // entries; only "more" is left.
    empty.set_list("rows", {});
    const Node none = expand_tree(block(), empty).value();
    ASSERT_EQ(none.children.size(), 1u);
    EXPECT_EQ(none.children[0].id, "more");

    // Two rows but no child to serve as their template: the block ends up empty.
    Node childless = Node::container({}).with_repeat({"rows", names({"a", "b"}), std::nullopt});
    EXPECT_TRUE(expand_tree(childless, UiState{}).value().children.empty());
}

TEST(ExpandTree, VariantKeyChoosesTheTemplatePerRow) {
    Node toggle = label("opt", "toggle {name}");
    toggle.variant = "toggle";
    Node slider = label("opt", "slider {name}");
    slider.variant = "slider";
    // Has the same variant as the slider before it. The text "never" would appear in the output if
    // a later match were taken.
    Node second_slider = label("opt", "never");
    second_slider.variant = "slider";
    Node tree = Node::container({toggle, slider, second_slider, Node::button("back", "Back")})
                    .with_repeat({"opts", {}, "kind"});
    UiState state;
    // Row 0 picks the slider and row 3 the toggle. Row 1 names an unknown variant and row 2 has no
    // "kind", so neither gives a copy.
    state.set_list("opts",
                   {row({{"kind", "slider"}, {"name", "a"}}), row({{"kind", "missing"}, {"name", "b"}}),
                    row({{"name", "c"}}), row({{"kind", "toggle"}, {"name", "d"}})});
    const Node out = expand_tree(tree, state).value();
    ASSERT_EQ(out.children.size(), 3u);
    EXPECT_EQ(out.children[0].id, "opt__0");
    EXPECT_EQ(text_of(out.children[0]), "slider a");
    // The suffix is the row's index in the list, not the position among the copies, so the two
    // skipped rows leave a gap.
    EXPECT_EQ(out.children[1].id, "opt__3");
    EXPECT_EQ(text_of(out.children[1]), "toggle d");
    // Copies lose the variant that selected them.
    EXPECT_FALSE(out.children[0].variant || out.children[1].variant);
    // The button has no variant, so it is appended once behind the rows.
    EXPECT_EQ(out.children[2].id, "back");
}

TEST(ExpandTree, NestedRepeatsCarryTheInnerSuffixFirst) {
    // The inner block is expanded once against its own rows; the outer rows fill what is left.
    Node inner = Node::container({label("cell", "{group}:{name}")}).with_repeat({"cells", {}, std::nullopt});
    // The id sits on the container around the inner block, so it is repeated by the outer rows
    // only and gets one suffix.
    Node tree = Node::container({Node::container({inner}).with_id("group")})
                    .with_repeat({"groups", {}, std::nullopt});
    UiState state;
    state.set_list("cells", names({"x", "y", "z"}));
    state.set_list("groups", {row({{"group", "G0"}}), row({{"group", "G1"}})});
    const Node out = expand_tree(tree, state).value();
    ASSERT_EQ(out.children.size(), 2u);
    // First group, its inner block, third cell. The inner pass made "cell__2" with the text
    // "{group}:z"; the outer row 0 then added "__0" and filled in "G0".
    const Node& cell = out.children[0].children[0].children[2];
    EXPECT_EQ(cell.id, "cell__2__0");
    EXPECT_EQ(text_of(cell), "G0:z");
    EXPECT_EQ(out.children[1].id, "group__1");
    EXPECT_EQ(text_of(out.children[1].children[0].children[0]), "G1:x");
}

TEST(ExpandTree, RefusesATreeThatWouldExceedTheNodeCap) {
    // Four nested blocks of 20 rows each: 20^4 = 160000 leaves from a tree of nine nodes.
    Node tree = label("leaf", "{name}");
    // Each level holds one more than 20 times the level below: 21, 421, 8421. At the outermost
    // level seven copies make 58948 nodes, and the eighth would pass 65536, so it is refused.
    for (int level = 0; level < 4; ++level)
        tree = Node::container({std::move(tree)}).with_repeat({"rows", {}, std::nullopt});
    UiState state;
    std::vector<std::string> twenty(20, "r");
    state.set_list("rows", names(twenty));
    auto out = expand_tree(tree, state);
    ASSERT_FALSE(out.has_value());
    // The message has to name both the cap and the list whose expansion hit it.
    EXPECT_THAT(out.error().message, HasSubstr("65536"));
    EXPECT_THAT(out.error().message, HasSubstr("\"rows\""));

    // Three levels (8000 leaves) stay within it.
    Node smaller = label("leaf", "{name}");
    for (int level = 0; level < 3; ++level)
        smaller = Node::container({std::move(smaller)}).with_repeat({"rows", {}, std::nullopt});
    // The whole tree has 8421 nodes, counting the containers.
    EXPECT_TRUE(expand_tree(smaller, state).has_value());
}

TEST(FillPlaceholders, FillsTheListedTextsOnly) {
    Node tree = Node::container({});
    // Gives each widget an action with a placeholder in both fields, to show that only the
    // arguments are filled.
    auto add = [&](Widget w) {
        Node n = Node::container({});
        n.widget = std::move(w);
        n.action = Action{"{name}", "open {name}"};
        tree.children.push_back(std::move(n));
    };
    add(widget::Checkbox{"{name}"});
    // The same placeholder stands in all three fields, so the check shows that the label alone
    // changes.
    add(widget::Radio{"{name}", "{name}", "{name}"});
    add(widget::Tooltip{"{name}"});
    add(widget::SaveSlot{"{name}", {"{detail}", "x"}, true});
    add(widget::OptionPicker{{"{choices}", "last"}, 0});
    add(widget::Tabs{{"{name}"}});
    // The row does have "hint" and "title", so these two texts stay because their widgets are not
    // filled, not because a key is missing.
    add(widget::TextInput{"{hint}", false});
    add(widget::Dialog{"{title}"});
    fill_placeholders(
        tree, row({{"name", "N"}, {"detail", "a\nb"}, {"choices", "p\nq"}, {"hint", "H"}, {"title", "T"}}));

    using namespace widget;
    EXPECT_EQ(std::get<Checkbox>(tree.children[0].widget).label, "N");
    EXPECT_EQ(tree.children[1].widget, Widget(Radio{"{name}", "{name}", "N"}));
    EXPECT_EQ(std::get<Tooltip>(tree.children[2].widget).text, "N");
    // The value "a\nb" stays in one line of the slot, unlike in the option list below, where
    // "p\nq" becomes two entries.
    EXPECT_EQ(tree.children[3].widget, Widget(SaveSlot{"N", {"a\nb", "x"}, true}));
    EXPECT_EQ(std::get<OptionPicker>(tree.children[4].widget).options,
              (std::vector<std::string>{"p", "q", "last"}));
    EXPECT_EQ(std::get<Tabs>(tree.children[5].widget).tabs, (std::vector<std::string>{"N"}));
    EXPECT_EQ(std::get<TextInput>(tree.children[6].widget).placeholder, "{hint}");
    EXPECT_EQ(std::get<Dialog>(tree.children[7].widget).title, "{title}");
    EXPECT_EQ(tree.children[7].action, (Action{"{name}", "open N"}));
}

TEST(SubstitutePlaceholders, ScansLeftToRight) {
    // The odd keys are deliberate: one contains an opening brace, one has spaces that must not be
    // trimmed, and "loop" has a value that looks like a placeholder itself.
    const DataRow r =
        row({{"name", "World"}, {"b", "x"}, {"a{b", "inner"}, {"loop", "{name}"}, {" s ", "spaced"}});
    const std::pair<const char*, const char*> cases[] = {
        {"Hello {name}!", "Hello World!"},
        {"{missing}", "{missing}"},
        {"a {b", "a {b"},
        {"a} {b}", "a} x"},
        {"{}", "{}"},
        {"{a{b}", "inner"},
        {"{loop}", "{name}"},
        {"{ s }{b}{b}", "spacedxx"},
        {"", ""},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(substitute_placeholders(text, r), expected) << text;
    // The empty key is an ordinary key: "{}" is kept only when the row lacks it.
    EXPECT_EQ(substitute_placeholders("{}", row({{"", "empty"}})), "empty");
    // The key read here is "a{b", which is absent. The known "b" inside it must not be filled.
    EXPECT_EQ(substitute_placeholders("{a{b}", row({{"b", "x"}})), "{a{b}");
}

TEST(ReplaceList, ASolePlaceholderSplitsAtLineFeeds) {
    using V = std::vector<std::string>;
    // The values cover a trailing line feed, an empty string and a carriage return, which is kept
    // because only the line feed separates.
    const DataRow r = row({{"items", "a\nb\n"}, {"empty", ""}, {"crlf", "x\r\ny"}, {"a", "1"}, {"b", "2"}});
    EXPECT_EQ(replace_list("{items}", r), (V{"a", "b", ""}));
    EXPECT_EQ(replace_list("{empty}", r), (V{""}));
    EXPECT_EQ(replace_list("{crlf}", r), (V{"x\r", "y"}));
    EXPECT_EQ(replace_list("{absent}", r), (V{"{absent}"}));
    // Text around the placeholder turns splitting off, so the line feeds stay inside the one
    // entry.
    EXPECT_EQ(replace_list("{items} more", r), (V{"a\nb\n more"}));
    // Starts and ends with braces but holds two placeholders, so it is substituted as plain text.
    EXPECT_EQ(replace_list("{a}{b}", r), (V{"12"}));
    EXPECT_EQ(replace_list("{}", row({{"", "p\nq"}})), (V{"p", "q"}));
}

TEST(SuffixIds, AppendsToEveryPresentId) {
    // Neither container has an id: the outer one must not gain one, and the inner one must not
    // stop the walk to "b".
    Node n = Node::container({label("a", ""), Node::container({label("b", "")})});
    suffix_ids(n, 10);
    EXPECT_FALSE(n.id.has_value());
    EXPECT_EQ(n.children[0].id, "a__10");
    EXPECT_EQ(n.children[1].children[0].id, "b__10");
}

TEST(Rows, LastValueOfAKeyWins) {
    DataRow r = row({{"a", "1"}, {"a", "2"}});
    EXPECT_EQ(r.at("a"), "2");
    // Overwrites a key that is present, then adds one that is not.
    row_set(r, "a", "3");
    row_set(r, "b", "4");
    EXPECT_EQ(r, row({{"a", "3"}, {"b", "4"}}));
}

}  // namespace
}  // namespace engine_ui
