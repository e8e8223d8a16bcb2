/*
 * Covers what the builders set and leave alone, how the tree searches order and limit their
 * matches, and that a copied tree shares nothing with its source. The last two tests check the cut
 * of a rectangle and the two text forms of an error.
 */
#include "engine/ui/node.hpp"

#include <gtest/gtest.h>

namespace engine_ui {
namespace {

// Starts from a container and swaps the widget, since Label has no factory. The id is always set,
// even when empty, which the search test relies on.
Node labelled(std::string id) {
    Node n = Node::container({});
    n.id = std::move(id);
    n.widget = widget::Label{"x", Align::Start, false};
    return n;
}

TEST(NodeBuilders, GiveTheDefaultLayoutAndOnlyTheirOwnFields) {
    const Node button = Node::button("ok", "Weiter");
    EXPECT_EQ(button.id, "ok");
    EXPECT_EQ(button.widget, Widget(widget::Button{"Weiter"}));
    EXPECT_EQ(button.layout, Layout{});
    EXPECT_EQ(button.layout.align, Align::Stretch);
    EXPECT_FALSE(button.style || button.action || button.repeat || button.variant);
    EXPECT_TRUE(button.children.empty());

    const Node dialog = Node::dialog("quit", "Beenden?", {Node::button("a", "A"), Node::button("b", "B")});
    EXPECT_EQ(dialog.id, "quit");
    EXPECT_EQ(dialog.widget, Widget(widget::Dialog{"Beenden?"}));
    ASSERT_EQ(dialog.children.size(), 2u);
    EXPECT_EQ(dialog.children[1].id, "b");

    const Node box = Node::container({Node::button("a", "A")});
    EXPECT_FALSE(box.id.has_value());
    EXPECT_EQ(box.widget, Widget(widget::Container{}));
    EXPECT_EQ(box.layout, Layout{});
}

TEST(NodeBuilders, ModifiersReplaceTheirField) {
    // Calling with_id twice shows that the later value replaces the earlier one.
    Node n = Node::container({})
                 .with_id("first")
                 .with_id("second")
                 .with_action({"go", "1"})
                 .with_repeat({"rows", {}, "kind"});
    EXPECT_EQ(n.id, "second");
    EXPECT_EQ(n.action, (Action{"go", "1"}));
    EXPECT_EQ(n.repeat, (Repeat{"rows", {}, "kind"}));
}

TEST(NodeQueries, FindByIdIsPreOrderAndFirstMatchWins) {
    Node inner = labelled("dup");
    inner.children.push_back(labelled("deep"));
    // Below the root come a container without an id holding the first "dup" and its child "deep",
    // then a second "dup", then a node whose id is the empty string.
    Node root = Node::container({Node::container({inner}), labelled("dup"), labelled("")}).with_id("root");
    // Added last so that a descendant shares the root's id.
    root.children[0].children.push_back(labelled("root"));

    EXPECT_EQ(root.find_by_id("root"), &root);  // shadows the descendant of the same id
    // Depth goes before breadth: the nested "dup" under children[0] is visited ahead of the
    // shallower one at children[1].
    EXPECT_EQ(root.find_by_id("dup"), &root.children[0].children[0]);
    EXPECT_EQ(root.find_by_id("deep"), &root.children[0].children[0].children[0]);
    EXPECT_EQ(root.find_by_id(""), &root.children[2]);  // only a present, empty id matches
    EXPECT_EQ(root.find_by_id("none"), nullptr);
    EXPECT_EQ(Node::container({}).find_by_id(""), nullptr);
}

TEST(NodeQueries, ContainsDialogCountsOnlyDialogs) {
    Node modal = Node::container({});
    modal.widget = widget::Modal{};
    // The modal sits two levels down, so the search passes through it and still reports no dialog.
    EXPECT_FALSE(Node::container({Node::container({modal})}).contains_dialog());
    EXPECT_TRUE(
        Node::container({Node::container({Node::container({Node::dialog("d", "", {})})})}).contains_dialog());
    EXPECT_TRUE(Node::dialog("d", "", {}).contains_dialog());
}

TEST(NodeQueries, CopiesAreDeep) {
    Node original = Node::container({Node::button("a", "A")}).with_repeat({"rows", {{{"k", "v"}}}, {}});
    Node copy = original;
    std::get<widget::Button>(copy.children[0].widget).text = "changed";
    // The edits touch both a child node and a template row, the two nested containers a shallow
    // copy would share.
    copy.repeat->example[0]["k"] = "w";
    EXPECT_EQ(std::get<widget::Button>(original.children[0].widget).text, "A");
    EXPECT_EQ(original.repeat->example[0].at("k"), "v");
}

TEST(RectSplit, ClampsTheCutToTheWidth) {
    const Rect r{-10, 5, 100, 20};
    struct Case {
        std::uint32_t at;
        Rect left, right;
    };
    // The right part starts at -10 plus the clamped cut. A cut of 0 or of the full width leaves
    // one side with width 0, and 4000000000, too large for a signed 32-bit position, gives the
    // same result as 100.
    const Case cases[] = {
        {30, {-10, 5, 30, 20}, {20, 5, 70, 20}},
        {0, {-10, 5, 0, 20}, {-10, 5, 100, 20}},
        {100, {-10, 5, 100, 20}, {90, 5, 0, 20}},
        {4000000000u, {-10, 5, 100, 20}, {90, 5, 0, 20}},
    };
    for (const Case& c : cases) {
        auto [left, right] = r.split_h(c.at);
        EXPECT_EQ(left, c.left) << c.at;
        EXPECT_EQ(right, c.right) << c.at;
    }
}

TEST(UiErrorForms, DisplayIsTheMessageAndDebugTheQuotedRecord) {
    // The quotes and the line feed come out raw in to_string but escaped in debug.
    const UiError e{"UI-RON unlesbar: 1:1: \"x\"\n"};
    EXPECT_EQ(e.to_string(), "UI-RON unlesbar: 1:1: \"x\"\n");
    EXPECT_EQ(e.debug(), "UiError { message: \"UI-RON unlesbar: 1:1: \\\"x\\\"\\n\" }");
}

}  // namespace
}  // namespace engine_ui
