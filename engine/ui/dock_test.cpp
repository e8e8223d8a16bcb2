/*
 * Checks the docking layout from three sides: the rectangles computed for regions and splitter
 * handles, the edits made to trees and floating windows, and the RON text. Trees are built with
 * small helpers and mostly compared whole, which works because nodes own their children by value
 * and compare by content. Several refused edits are checked against a copy taken beforehand, so
 * that a partial change would show. Steps within an editing test often build on the tree left by
 * earlier calls, so their order matters.
 */
#include "engine/ui/dock.hpp"

#include <gtest/gtest.h>

namespace engine_ui {
namespace {

// `active` is passed on unchecked, so tests can build groups whose index lies beyond their panels,
// such as {"q"} with 3.
DockNode group(std::vector<std::string> panels, std::size_t active = 0) {
    return DockNode{DockTabs{std::move(panels), active}};
}

DockNode split(SplitDir dir, std::uint32_t ratio, DockNode first, DockNode second) {
    DockSplit s;
    s.dir = dir;
    s.ratio_permille = ratio;
    s.first = std::move(first);
    s.second = std::move(second);
    return DockNode{std::move(s)};
}

// std::get throws std::bad_variant_access when the node is a split, so a tree of the wrong shape
// fails the test. The reference points into the node and must not outlive it.
const DockTabs& tabs(const DockNode& n) {
    return std::get<DockTabs>(n.value);
}
const DockSplit& split_of(const DockNode& n) {
    return std::get<DockSplit>(n.value);
}

TEST(DockGeometry, SingleGroupRegionAndTallTabBar) {
    const DockNode root = group({"a", "b", "c"}, 1);
    EXPECT_EQ(dock_regions(root, {0, 0, 400, 300}, 24),
              (std::vector<DockRegion>{{{"a", "b", "c"}, 1, {0, 0, 400, 24}, {0, 24, 400, 276}}}));
    // A bar taller than the rectangle is cut to it: all 10 units go to the bar, so the content
    // starts at 7 + 10 = 17 with height 0 rather than wrapping below zero.
    EXPECT_EQ(dock_regions(root, {5, 7, 400, 10}, 24).at(0).content, (DockRect{5, 17, 400, 0}));
    EXPECT_TRUE(splitter_handles(root, {0, 0, 400, 300}, 4).empty());
}

struct SplitCase {
    std::uint32_t ratio;
    DockRect first;
    DockRect second;
};

// The line sits at width x ratio / 1000, rounded down, and each child keeps two units away from
// it. At 500 that is 101 x 500 / 1000 = 50, so the first child is 48 wide and the second starts at
// 52 with 101 - 52 = 49 left. At 1500 the ratio counts as 1000 and the line is at 101; at 0 the
// first child's width stops at 0.
TEST(DockGeometry, SplitExtentsAroundTheLine) {
    for (const SplitCase& c : {SplitCase{500, {0, 0, 48, 10}, {52, 0, 49, 10}},
                               {1500, {0, 0, 99, 10}, {103, 0, 0, 10}},
                               {1000, {0, 0, 99, 10}, {103, 0, 0, 10}},
                               {0, {0, 0, 0, 10}, {2, 0, 99, 10}}}) {
        const DockNode n = split(SplitDir::Horizontal, c.ratio, group({"a"}), group({"b"}));
        const auto regions = dock_regions(n, {0, 0, 101, 10}, 0);
        ASSERT_EQ(regions.size(), 2u);
        EXPECT_EQ(regions[0].content, c.first) << c.ratio;
        EXPECT_EQ(regions[1].content, c.second) << c.ratio;
    }
    const DockNode half = split(SplitDir::Horizontal, 500, group({"a"}), group({"b"}));
    // The handle is centred on the same line, 50 - 4 / 2 = 48, and with thickness 4 it exactly
    // fills the gap.
    EXPECT_EQ(splitter_handles(half, {0, 0, 101, 10}, 4),
              (std::vector<SplitterHandle>{{{}, {48, 0, 4, 10}, SplitDir::Horizontal}}));
}

TEST(DockGeometry, HugeRectanglesNeitherOverflowNorWrap) {
    const DockNode n = split(SplitDir::Vertical, 1000, group({"a"}), group({"b"}));
    const DockRect r{2147483000, 2147483000, 4294967295u, 4294967295u};
    const auto [first, second] = split_rects(split_of(n), r);
    // At ratio 1000 the line lies 4294967295 below the top, two more than the first child's
    // height. Added to y = 2147483000 that passes the 32-bit limit, so the second child and the
    // handle stop at 2147483647.
    EXPECT_EQ(first.h, 4294967293u);
    EXPECT_EQ(second.y, 2147483647);  // limited, not wrapped
    EXPECT_EQ(second.h, 0u);
    EXPECT_EQ(splitter_handles(n, r, 4).at(0).rect.y, 2147483647);
    DockNode wide = split(SplitDir::Horizontal, 500, group({"a"}), group({"b"}));
    EXPECT_TRUE(drag_splitter(wide, {}, {0, 0, 4294967295u, 1}, 2147483647, 0, 10));
    // 2147483647 x 1000 / 4294967295 is just under 500 and is cut to 499; the product alone needs
    // more than 32 bits.
    EXPECT_EQ(split_of(wide).ratio_permille, 499u);
}

TEST(DockGeometry, HandlesInPreOrderWithRoutes) {
    const DockNode n =
        split(SplitDir::Horizontal, 500, split(SplitDir::Vertical, 500, group({"a"}), group({"b"})),
              split(SplitDir::Vertical, 250, group({"c"}), group({"d"})));
    const auto handles = splitter_handles(n, {0, 0, 200, 100}, 4);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[0].path, std::vector<SplitSide>{});
    EXPECT_EQ(handles[1].path, std::vector<SplitSide>{SplitSide::First});
    // The outer line at 100 leaves the left child 98 wide; that child's own line at 50 puts the
    // handle at 48.
    EXPECT_EQ(handles[1].rect, (DockRect{0, 48, 98, 4}));
    EXPECT_EQ(handles[2].path, std::vector<SplitSide>{SplitSide::Second});
    EXPECT_EQ(handles[2].dir, SplitDir::Vertical);
    const auto regions = dock_regions(n, {0, 0, 200, 100}, 0);
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[3].panels, std::vector<std::string>{"d"});
}

TEST(DockEdit, RemovingAdjustsActive) {
    struct Case {
        std::string removed;
        std::size_t active_before;
        std::vector<std::string> left;
        std::size_t active_after;
    };
    // The active panel stays active where it can: removing "a" in front of it moves the index from
    // 1 to 0, removing "c" behind it changes nothing. When the active tab itself goes, the index
    // stays and shows the next tab, or drops to the new last one, here from 2 to 1.
    for (const Case& c : {Case{"c", 2, {"a", "b"}, 1},
                          {"a", 1, {"b", "c"}, 0},
                          {"c", 0, {"a", "b"}, 0},
                          {"b", 1, {"a", "c"}, 1}}) {
        DockNode n = group({"a", "b", "c"}, c.active_before);
        EXPECT_TRUE(remove_from_node(n, c.removed));
        EXPECT_EQ(n, group(c.left, c.active_after)) << c.removed;
    }
    DockNode only = group({"a"});
    EXPECT_TRUE(remove_from_node(only, "a"));
    // The root group stays, empty, since there is no split above it to collapse.
    EXPECT_EQ(only, group({}, 0));
    EXPECT_FALSE(remove_from_node(only, "a"));
}

TEST(DockEdit, EmptiedChildCollapsesItsSplit) {
    const DockNode inner = split(SplitDir::Vertical, 300, group({"b"}), group({"c"}));
    DockNode n = split(SplitDir::Horizontal, 700, group({"a"}), inner);
    EXPECT_TRUE(remove_from_node(n, "a"));
    EXPECT_EQ(n, inner);  // the second subtree moved up with its own split and ratio
    EXPECT_TRUE(remove_from_node(n, "c"));
    EXPECT_EQ(n, group({"b"}));

    // A collapse cascades when the subtree moving up is itself an empty group.
    DockNode deep = split(SplitDir::Horizontal, 500, split(SplitDir::Vertical, 500, group({"x"}), group({})),
                          group({"y"}));
    // Losing "x" lets the inner split be replaced by its empty second child; the outer split then
    // has an empty first child and gives way to "y".
    EXPECT_TRUE(remove_from_node(deep, "x"));
    EXPECT_EQ(deep, group({"y"}));
}

TEST(DockEdit, OpenSwitchAndInsert) {
    DockNode n = split(SplitDir::Horizontal, 500, group({"a"}), group({"b", "c"}));
    EXPECT_FALSE(open_panel(n, "z", "nowhere"));
    EXPECT_TRUE(open_panel(n, "a", "c"));  // a second tab named "a"
    EXPECT_EQ(*split_of(n).second, group({"b", "c", "a"}, 2));
    // Both groups now hold an "a"; the left one is found first, and the right one keeps its active
    // index 2, as the later comparison shows.
    EXPECT_TRUE(switch_tab(n, "a"));
    EXPECT_EQ(tabs(*split_of(n).first).active, 0u);
    EXPECT_FALSE(switch_tab(n, "zz"));

    EXPECT_TRUE(insert_beside(n, "b", "log", DockSide::Top));
    // `top` points into `n`, so it is read before the next insert changes the tree.
    const DockSplit& top = split_of(*split_of(n).second);
    EXPECT_EQ(top.dir, SplitDir::Vertical);
    EXPECT_EQ(top.ratio_permille, 500u);
    EXPECT_EQ(*top.first, group({"log"}));
    EXPECT_EQ(*top.second, group({"b", "c", "a"}, 2));
    EXPECT_TRUE(insert_beside(n, "log", "more", DockSide::Center));
    EXPECT_EQ(*split_of(*split_of(n).second).first, group({"log", "more"}, 1));
    EXPECT_TRUE(insert_beside(n, "a", "right", DockSide::Right));
    EXPECT_EQ(*split_of(*split_of(n).first).second, group({"right"}));
    const DockNode before = n;
    EXPECT_FALSE(insert_beside(n, "none", "x", DockSide::Left));
    EXPECT_EQ(n, before);
}

TEST(DockEdit, DragSplitter) {
    DockNode n = split(SplitDir::Horizontal, 500, group({"a"}),
                       split(SplitDir::Vertical, 500, group({"b"}), group({"c"})));
    const DockRect r{10, 0, 200, 100};
    // The pointer is measured from the rectangle's left edge: (60 - 10) x 1000 / 200 = 250.
    EXPECT_TRUE(drag_splitter(n, {}, r, 60, 0, 20));
    EXPECT_EQ(split_of(n).ratio_permille, 250u);
    EXPECT_TRUE(drag_splitter(n, {}, r, -500, 0, 20));
    EXPECT_EQ(split_of(n).ratio_permille, 100u);  // margin x 1000 / E
    EXPECT_TRUE(drag_splitter(n, {}, r, 5000, 0, 20));
    EXPECT_EQ(split_of(n).ratio_permille, 900u);

    const DockNode before = n;
    EXPECT_FALSE(drag_splitter(n, {SplitSide::First}, r, 50, 50, 2));  // a group
    EXPECT_FALSE(drag_splitter(n, {SplitSide::First, SplitSide::Second}, r, 50, 50, 2));
    EXPECT_FALSE(drag_splitter(n, {}, r, 50, 50, 100));  // E at most twice the margin
    EXPECT_EQ(n, before);
    // The inner split is vertical, so `py` counts: 25 x 1000 / 100 = 250. Its height is 100
    // whatever ratio the drags above left in the outer split.
    EXPECT_TRUE(drag_splitter(n, {SplitSide::Second}, r, 0, 25, 0));
    EXPECT_EQ(split_of(*split_of(n).second).ratio_permille, 250u);
}

TEST(DockEdit, FloatingWindows) {
    DockLayout layout{split(SplitDir::Horizontal, 500, group({"a"}), group({"b", "c"})), {}};
    EXPECT_FALSE(detach_to_floating(layout, "zz", {1, 2, 3, 4}, "Z"));
    EXPECT_TRUE(layout.floating.empty());
    EXPECT_TRUE(detach_to_floating(layout, "a", {1, 2, 3, 4}, "A"));
    EXPECT_EQ(layout.root, group({"b", "c"}));
    ASSERT_EQ(layout.floating.size(), 1u);
    EXPECT_EQ(layout.floating[0], (FloatingWindow{{1, 2, 3, 4}, group({"a"}), "A"}));
    EXPECT_FALSE(close_panel(layout, "a"));  // only in a window

    layout.floating.push_back({{}, group({"x", "y"}, 1), "XY"});
    layout.floating.push_back({{}, group({}, 0), "empty"});
    layout.floating.push_back({{}, group({"q"}, 3), "bad active"});
    layout.floating.push_back({{}, split(SplitDir::Vertical, 500, group({"s"}), group({"t"})), "split"});
    const DockLayout before = layout;
    // Windows 2 to 4 are refused for having no tab, an active index of 3 with a single tab, and a
    // split as their root; 9 is past the end of the list.
    for (std::size_t i : {2u, 3u, 4u, 9u}) EXPECT_FALSE(dock_floating(layout, i, "b", DockSide::Left)) << i;
    // Window 1 itself qualifies, but without a target it has to stay, or its panels would be lost.
    EXPECT_FALSE(dock_floating(layout, 1, "nowhere", DockSide::Left));
    EXPECT_EQ(layout, before);
    // "y" is the active tab, so it alone goes into the tree and "x" disappears with the window;
    // the windows behind move down one place.
    EXPECT_TRUE(dock_floating(layout, 1, "c", DockSide::Bottom));
    EXPECT_EQ(layout.root, split(SplitDir::Vertical, 500, group({"b", "c"}), group({"y"})));
    EXPECT_EQ(layout.floating.size(), 4u);
    EXPECT_EQ(layout.floating[1].title, "empty");
}

TEST(DockRon, WrittenFormAndRoundTrip) {
    // The ratio of 1500 and the active index 7 must survive the round trip without being limited,
    // as must the negative x and the quote in the title.
    DockLayout layout{split(SplitDir::Horizontal, 1500, group({"a", "b"}, 7), group({})),
                      {{{-3, 4, 5, 6}, group({"f"}), "Fen\"ster"}}};
    const auto text = layout.to_ron();
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_TRUE(text->starts_with("DockLayout(\r\n    root: Split(\r\n        dir: Horizontal,\r\n"))
        << *text;
    EXPECT_NE(text->find("ratio_permille: 1500,"), std::string::npos);
    EXPECT_NE(text->find("panels: [],"), std::string::npos);
    EXPECT_NE(text->find("rect: DockRect(\r\n"), std::string::npos);
    EXPECT_TRUE(text->ends_with(")")) << *text;
    for (std::size_t i = text->find('\n'); i != std::string::npos; i = text->find('\n', i + 1))
        EXPECT_EQ(text->at(i - 1), '\r') << i;
    const auto back = DockLayout::from_ron(*text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, layout);

    // Reading accepts more than writing produces: a comment, a left-out record name, fields in
    // another order and an unknown field with a nested value.
    const auto plain = DockLayout::from_ron(R"(// saved by hand
        (floating: [], root: Tabs(panels: ["a"], active: 0, extra: [1, (2, 3)]))  )");
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(*plain, (DockLayout{group({"a"}), {}}));
}

TEST(DockRon, ReaderFaults) {
    for (const char* text : {
             "(root: Tabs(panels: [], active: 0))",                              // floating missing
             "(root: Tabs(panels: [], active: 0), floating: [], floating: [])",  // given twice
             "(root: Tree(panels: [], active: 0), floating: [])",                // no such variant
             "(root: Tabs(panels: [], active: -1), floating: [])",               // does not fit
             "Layout(root: Tabs(panels: [], active: 0), floating: [])",          // wrong record name
             "(root: Tabs(panels: [], active: 0), floating: []) x",              // trailing text
             "(root: Split(dir: Sideways, ratio_permille: 1, first: Tabs(panels: [], active: 0), "
             "second: Tabs(panels: [], active: 0)), floating: [])",
         }) {
        const auto r = DockLayout::from_ron(text);
        ASSERT_FALSE(r) << text;
        EXPECT_TRUE(r.error().message.starts_with("dock RON unreadable: ")) << r.error().message;
    }
    // `second` is written before `first` so that the nested child comes last and 200 closing
    // parentheses finish the splits. The text is balanced and complete, which leaves the depth as
    // its one fault.
    std::string deep = "(root: ";
    for (int i = 0; i < 200; ++i)
        deep += "Split(dir: Vertical, ratio_permille: 1, second: Tabs(panels: [], active: 0), first: ";
    deep += "Tabs(panels: [], active: 0)";
    for (int i = 0; i < 200; ++i) deep += ")";
    deep += ", floating: [])";
    const auto r = DockLayout::from_ron(deep);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("dock RON unreadable: ")) << r.error().message;

    // A tree nested past the limit cannot be written either.
    DockNode n = group({"x"});
    for (int i = 0; i < 200; ++i) n = split(SplitDir::Vertical, 500, std::move(n), group({}));
    const auto w = DockLayout{n, {}}.to_ron();
    ASSERT_FALSE(w);
    EXPECT_TRUE(w.error().message.starts_with("dock RON not writable: ")) << w.error().message;
}

}  // namespace
}  // namespace engine_ui
