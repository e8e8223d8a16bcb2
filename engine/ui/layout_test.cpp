#include "engine/ui/layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/render/text/font_sheets.hpp"
#include "engine/ui/print_fixture_test.hpp"

namespace engine_ui {
namespace {

namespace w = widget;
using ::testing::ElementsAre;

// Bitmap font, text scale 2 (lines 16 high), theme padding 10.
const Theme THEME = Theme::dark();

// `set` is tested before the call because calling an empty std::function throws. It sees a default
// Layout, so a test states only what differs.
Node make(Widget wd, std::function<void(Layout&)> set = {}, std::vector<Node> kids = {}) {
    Node n;
    n.widget = std::move(wd);
    if (set) set(n.layout);
    n.children = std::move(kids);
    return n;
}
// A Spacer measures 0 both ways, so the given sizes alone decide the result. `more` runs last and
// may add bounds or an anchor.
Node sized(Size width, Size height, std::function<void(Layout&)> more = {}) {
    return make(w::Spacer{}, [=](Layout& l) {
        l.sizing.width = width;
        l.sizing.height = height;
        if (more) more(l);
    });
}
// For columns: it fills the width, leaving the height as the only length under test. `wide` is the
// same for rows.
Node high(Size height) {
    return sized(Size::grow(1), height);
}
Node wide(Size width) {
    return sized(width, Size::grow(1));
}

// Looks at direct children only; grandchildren have to be checked separately.
std::vector<Rect> child_rects(const Laid& laid) {
    std::vector<Rect> out;
    for (const Laid& c : laid.children) out.push_back(c.rect);
    return out;
}

// A root of the given direction laid out in (0, 0, w, h).
Laid flow(Dir dir, std::uint32_t w, std::uint32_t h, std::vector<Node> kids,
          std::function<void(Layout&)> set = {}) {
    // The setters may capture by reference because make runs them before it returns.
    Node root = make(
        w::Container{},
        [&](Layout& l) {
            l.dir = dir;
            if (set) set(l);
        },
        std::move(kids));
    return layout_tree(root, {0, 0, w, h}, THEME);
}

// 200 less two gaps of 10 and the fixed 50 leaves 130. Three units of weight get 43 each and the
// odd pixel goes to the first growing child: 44 and 86.
TEST(Layout, ColumnSharesTheFreeLengthByWeightWithTheRemainderFirst) {
    const Laid laid =
        flow(Dir::Column, 100, 200, {high(Size::fixed(50)), high(Size::grow(1)), high(Size::grow(2))},
             [](Layout& l) { l.gap = 10; });
    EXPECT_EQ(laid.rect, (Rect{0, 0, 100, 200}));
    EXPECT_THAT(child_rects(laid),
                ElementsAre(Rect{0, 0, 100, 50}, Rect{0, 60, 100, 44}, Rect{0, 114, 100, 86}));

    EXPECT_THAT(child_rects(flow(Dir::Row, 101, 10, {wide(Size::grow(1)), wide(Size::grow(1))})),
                ElementsAre(Rect{0, 0, 51, 10}, Rect{51, 0, 50, 10}));
    // A weight of 0 behaves as 1, so the result equals the one above.
    EXPECT_THAT(child_rects(flow(Dir::Row, 101, 10, {wide(Size::grow(0)), wide(Size::grow(1))})),
                ElementsAre(Rect{0, 0, 51, 10}, Rect{51, 0, 50, 10}));
}

TEST(Layout, JustifyPlacesTheFreeSpace) {
    struct Case {
        Justify justify;
        std::vector<std::int32_t> xs;
    };
    // Two children of 10 and 20 with gap 5 in 100: 65 pixels free.
    for (const Case& c : {Case{Justify::Start, {0, 15}}, Case{Justify::Center, {32, 47}},
                          Case{Justify::End, {65, 80}}, Case{Justify::SpaceBetween, {0, 80}}}) {
        // Centre starts at 65 / 2 = 32, rounded down, and the second child follows at 32 + 10 + 5
        // = 47. Between adds all 65 to the only gap, which puts the second child at 10 + 5 + 65 =
        // 80.
        const Laid laid =
            flow(Dir::Row, 100, 10, {wide(Size::fixed(10)), wide(Size::fixed(20))}, [&](Layout& l) {
                l.gap = 5;
                l.justify = c.justify;
            });
        EXPECT_EQ(laid.children[0].rect.x, c.xs[0]) << int(c.justify);
        EXPECT_EQ(laid.children[1].rect.x, c.xs[1]) << int(c.justify);
        // A growing child takes all free space, so justify has nothing left to place.
        const Laid grown = flow(Dir::Row, 100, 10, {wide(Size::fixed(10)), wide(Size::grow(1))},
                                [&](Layout& l) { l.justify = c.justify; });
        EXPECT_THAT(child_rects(grown), ElementsAre(Rect{0, 0, 10, 10}, Rect{10, 0, 90, 10}));
    }
    // The first gaps take the extra pixels: 5 free over two gaps is 2 each and one left over.
    const Laid between =
        flow(Dir::Row, 35, 10, {wide(Size::fixed(10)), wide(Size::fixed(10)), wide(Size::fixed(10))},
             [](Layout& l) { l.justify = Justify::SpaceBetween; });
    // The gaps are 3 and 2, so the children start at 0, 10 + 3 = 13 and 13 + 10 + 2 = 25.
    EXPECT_THAT(child_rects(between),
                ElementsAre(Rect{0, 0, 10, 10}, Rect{13, 0, 10, 10}, Rect{25, 0, 10, 10}));
    const Laid single =
        flow(Dir::Row, 35, 10, {wide(Size::fixed(10))}, [](Layout& l) { l.justify = Justify::SpaceBetween; });
    // With one child there is no gap to divide the space by, and it stays at the start.
    EXPECT_EQ(single.children[0].rect.x, 0);
}

// Two gaps of 10 leave 80, so 500 is cut to 80 while 80 and 30 stay as they are. The last child
// ends at 210 in a column 100 high: the sum is not cut.
TEST(Layout, FixedLengthsAreEachCutToTheRoomButOverflowTogether) {
    const Laid laid =
        flow(Dir::Column, 10, 100, {high(Size::fixed(80)), high(Size::fixed(500)), high(Size::fixed(30))},
             [](Layout& l) { l.gap = 10; });
    EXPECT_THAT(child_rects(laid),
                ElementsAre(Rect{0, 0, 10, 80}, Rect{0, 90, 10, 80}, Rect{0, 180, 10, 30}));
}

// The first label asks for Start but comes out 100 wide, because Start defers to the container,
// which stretches here. The others keep their 60 and are offset by 20 and 40.
TEST(Layout, CrossAlignmentOfAChildOverridesItsContainerExceptStart) {
    const auto label = [](Align a) {
        return make(w::Label{"abcde", Align::Start, false}, [=](Layout& l) { l.align = a; });  // 60 x 16
    };
    const Laid laid =
        flow(Dir::Column, 100, 200, {label(Align::Start), label(Align::Center), label(Align::End)});
    EXPECT_THAT(child_rects(laid),
                ElementsAre(Rect{0, 0, 100, 16}, Rect{20, 16, 60, 16}, Rect{40, 32, 60, 16}));

    // With the container at Start an automatic child keeps its intrinsic width: 0 for a checkbox.
    const Laid start =
        flow(Dir::Column, 100, 200,
             {label(Align::Start), make(w::Checkbox{"x"}, [](Layout& l) { l.align = Align::Start; })},
             [](Layout& l) { l.align = Align::Start; });
    // The checkbox still has its height of 16 + 20 = 36; its caption does not count towards the
    // width.
    EXPECT_THAT(child_rects(start), ElementsAre(Rect{0, 0, 60, 16}, Rect{0, 16, 0, 36}));
    // Fixed and growing cross sizes, each limited to the cross extent.
    const Laid cross = flow(Dir::Row, 100, 50,
                            {sized(Size::fixed(10), Size::fixed(80)), sized(Size::fixed(10), Size::grow(3))},
                            [](Layout& l) { l.align = Align::Center; });
    // The fixed 80 is cut to 50, and a weight of 3 means no more than 1 across the axis. Both fill
    // the extent, so centring moves nothing.
    EXPECT_THAT(child_rects(cross), ElementsAre(Rect{0, 0, 10, 50}, Rect{10, 0, 10, 50}));
}

TEST(Layout, MinimaAndMaximaClampAfterPlacementWithoutMovingTheNextChild) {
    struct Case {
        std::uint32_t min_w, max_w, expected;
    };
    // The cases are: no bounds, a maximum alone, a maximum below the minimum (the maximum wins), a
    // minimum alone that makes the child longer, and a range around it.
    for (const Case& c :
         {Case{0, 0, 80}, Case{0, 30, 30}, Case{40, 30, 30}, Case{120, 0, 120}, Case{90, 200, 90}}) {
        const Laid laid = flow(Dir::Row, 300, 10,
                               {sized(Size::fixed(80), Size::grow(1),
                                      [&](Layout& l) {
                                          l.sizing.min_w = c.min_w;
                                          l.sizing.max_w = c.max_w;
                                      }),
                                wide(Size::fixed(5))},
                               [](Layout& l) { l.gap = 4; });
        EXPECT_EQ(laid.children[0].rect.w, c.expected) << c.min_w << " " << c.max_w;
        // 80 + 4 in each case: the next child follows the length before the bounds, even where the
        // first one is drawn 120 wide and covers it.
        EXPECT_EQ(laid.children[1].rect.x, 84);
    }
    // The cross offset comes from the unclamped length.
    const Laid centred = flow(Dir::Column, 100, 50, {sized(Size::fixed(20), Size::fixed(10), [](Layout& l) {
                                  l.align = Align::Center;
                                  l.sizing.min_w = 60;
                              })});
    // (100 - 20) / 2 = 40 is fixed before the minimum of 60 applies, so the box reaches the right
    // edge rather than being centred anew.
    EXPECT_EQ(centred.children[0].rect, (Rect{40, 0, 60, 10}));
}

// Padding 4 leaves 92 x 42 for both; the fixed 5 x 5 and the centring are ignored.
TEST(Layout, StackGivesEveryChildTheWholeContent) {
    const Laid laid = flow(Dir::Stack, 100, 50, {sized(Size::fixed(5), Size::fixed(5)), wide(Size::grow(2))},
                           [](Layout& l) {
                               l.padding = 4;
                               l.align = Align::Center;
                           });
    EXPECT_THAT(child_rects(laid), ElementsAre(Rect{4, 4, 92, 42}, Rect{4, 4, 92, 42}));
}

// The viewport starts at 10, 20 so that a forgotten origin would show. Children in and out of the
// flow alternate, which also checks that the results come back in node order.
TEST(Layout, RootCentresDialogsAndViewportChildrenOutsideItsFlow) {
    Node dialog = make(w::Dialog{"Hi"},
                       [](Layout& l) {
                           l.sizing.width = Size::grow(7);
                           l.sizing.height = Size::fixed(100);
                       },
                       {high(Size::fixed(10))});
    Node centred =
        make(w::Label{"abcde", Align::Start, false}, [](Layout& l) { l.anchor = Anchor::ViewportCenter; });
    Node huge =
        sized(Size::fixed(5000), Size::fixed(10), [](Layout& l) { l.anchor = Anchor::ViewportCenter; });
    Node root = make(w::Container{}, [](Layout& l) { l.gap = 10; },
                     {high(Size::fixed(30)), dialog, centred, huge, high(Size::fixed(30))});
    const Laid laid = layout_tree(root, {10, 20, 400, 300}, THEME);
    // The second flow child is at 20 + 30 + 10 = 60, so the three children between add neither
    // length nor gap. The dialog gets half of 400 whatever its weight of 7, and the width of 5000
    // is cut to the viewport.
    EXPECT_THAT(child_rects(laid),
                ElementsAre(Rect{10, 20, 400, 30}, Rect{110, 120, 200, 100}, Rect{180, 162, 60, 16},
                            Rect{10, 165, 400, 10}, Rect{10, 60, 400, 30}));
    // The dialog's content: its padding plus the theme's, less the title band (16 + 10).
    EXPECT_EQ(laid.children[1].children[0].rect, (Rect{120, 156, 180, 10}));

    // Below the root the same nodes are laid out in their parent's flow.
    Node inner = make(w::Container{}, [](Layout& l) { l.sizing.height = Size::grow(1); }, {dialog, centred});
    // One level down, neither the dialog nor the anchor is special: the dialog takes the full
    // width at the top and the label follows at 100.
    const Laid nested = layout_tree(make(w::Container{}, {}, {inner}), {0, 0, 400, 300}, THEME);
    EXPECT_THAT(child_rects(nested.children[0]), ElementsAre(Rect{0, 0, 400, 100}, Rect{0, 100, 400, 16}));
}

// As root, a Panel or Dialog is inset by its padding of 5 alone, and its fixed width and anchor
// are ignored. Through layout_one the frame counts as well: 5 + 10 = 15 on each side, and for the
// dialog 16 + 10 more at the top, giving 41.
TEST(Layout, RootIsTheViewportAndFramesInsetByItsOwnPaddingOnly) {
    for (Widget wd : {Widget{w::Panel{}}, Widget{w::Dialog{"T"}}}) {
        Node framed = make(wd,
                           [](Layout& l) {
                               l.padding = 5;
                               l.sizing.width = Size::fixed(10);
                               l.anchor = Anchor::ViewportCenter;
                           },
                           {high(Size::fixed(10))});
        const Laid root = layout_tree(framed, {0, 0, 200, 100}, THEME);
        EXPECT_EQ(root.rect, (Rect{0, 0, 200, 100}));
        EXPECT_EQ(root.children[0].rect, (Rect{5, 5, 190, 10}));

        const Laid below = layout_one(framed, {0, 0, 200, 100}, THEME);
        const bool dialog = std::holds_alternative<w::Dialog>(wd);
        EXPECT_EQ(below.children[0].rect, (Rect{15, dialog ? 41 : 15, 170, 10})) << dialog;
    }
    // Padding larger than half the rectangle leaves an empty content rectangle.
    Node padded = make(w::Container{}, [](Layout& l) { l.padding = 4000000000u; }, {high(Size::grow(1))});
    // Twice the padding saturates and leaves a size of 0, while the position stops at the largest
    // signed 32-bit value instead of turning negative.
    EXPECT_EQ(layout_one(padded, {0, 0, 50, 50}, THEME).children[0].rect,
              (Rect{2147483647, 2147483647, 0, 0}));
}

TEST(Layout, GridResolvesTracksAndPlacesChildrenBySpan) {
    const std::vector<Track> cols{Track::fixed(100), Track::grow(1), Track::auto_()};
    // Two gaps leave 280 and the fixed track takes 100, so the growing track gets 180 and the
    // automatic one 0.
    EXPECT_THAT(resolve_tracks(cols, 300, 10), ElementsAre(100, 180, 0));
    EXPECT_THAT(prefix_offsets(std::vector<std::uint32_t>{100, 180, 0}, 10, 7), ElementsAre(7, 117, 307));
    // The weights count as 1, 1 and 2: 101 / 4 is 25 with 1 left over, which goes to the first
    // track.
    EXPECT_THAT(resolve_tracks(std::vector<Track>{Track::grow(1), Track::grow(0), Track::grow(2)}, 101, 0),
                ElementsAre(26, 25, 50));
    // The fixed track keeps 500 although only 290 is available, and the growing one is left with
    // 0.
    EXPECT_THAT(resolve_tracks(std::vector<Track>{Track::fixed(500), Track::grow(1)}, 300, 10),
                ElementsAre(500, 0));

    const auto cell = [](std::uint32_t col, std::uint32_t span, std::uint32_t row) {
        return make(w::Spacer{}, [=](Layout& l) {
            l.col = col;
            l.col_span = span;
            l.row = row;
            l.anchor = Anchor::ViewportCenter;  // plays no part in a grid
        });
    };
    // The width of 310 used below, less the padding on both sides, is 300, so the columns resolve
    // to the 100, 180 and 0 checked above.
    Node grid = make(w::Grid{cols, {Track::fixed(20), Track::fixed(30)}},
                     [](Layout& l) {
                         l.gap = 10;
                         l.padding = 5;
                     },
                     {cell(0, 1, 0), cell(1, 0, 1), cell(5, 1, 9), cell(2, 3, 0), cell(0, 2, 0)});
    const Laid laid = layout_tree(grid, {0, 0, 310, 200}, THEME);
    // In order: a plain cell; a span of 0 read as 1; column 5 and row 9 moved to the last tracks;
    // a span of 3 from the last column, which is 0 wide but still counts two gaps, hence 20; and a
    // span of 2 as 100 + 10 + 180 = 290.
    EXPECT_THAT(child_rects(laid),
                ElementsAre(Rect{5, 5, 100, 20}, Rect{115, 35, 180, 30}, Rect{305, 35, 0, 30},
                            Rect{305, 5, 20, 20}, Rect{5, 5, 290, 20}));

    // One missing axis is enough for no cells at all, both for the root and below it.
    for (auto empty : {w::Grid{{}, {Track::fixed(5)}}, w::Grid{{Track::fixed(5)}, {}}}) {
        Node g = make(empty, {}, {cell(0, 1, 0)});
        EXPECT_TRUE(layout_one(g, {0, 0, 50, 50}, THEME).children.empty());
        EXPECT_TRUE(layout_tree(g, {0, 0, 50, 50}, THEME).children.empty());
    }
}

// Each case gives the width and height a node asks for by itself. Where the width is 0, the widget
// relies on its container for it.
TEST(Layout, IntrinsicSizesFollowTheWidgetKind) {
    struct Case {
        const char* name;
        Node node;
        std::uint32_t w, h;
    };
    const Node flow_kid = sized(Size::fixed(30), Size::fixed(7));
    // These two have sizes of their own, so a container that wrongly counted them could not
    // measure 0.
    const Node off_flow = make(w::Dialog{"abc"}, {}, {flow_kid});
    const Node anchored =
        sized(Size::fixed(99), Size::fixed(99), [](Layout& l) { l.anchor = Anchor::ViewportCenter; });
    const auto pad = [](std::uint32_t p) { return [=](Layout& l) { l.padding = p; }; };
    // Twelve characters, 144 wide, yet 0 in a container because it grows; only a dialog asks for
    // its full width.
    const Node grow_label = make(w::Label{"abcdefghijkl", Align::Start, false},
                                 [](Layout& l) { l.sizing.width = Size::grow(1); });
    const auto grow_row = [](Layout& l) {
        l.dir = Dir::Row;
        l.gap = 12;
        l.sizing.width = Size::grow(1);
    };
    // 2 * 12 + 20 = 44 wide; the dialog cases further down add up several of these.
    const Node ok = make(w::Button{"ok"});
    const Case cases[] = {
        {"label", make(w::Label{"abcde", Align::Start, true}), 60, 16},
        {"button", make(w::Button{"ok"}), 44, 36},
        {"checkbox", make(w::Checkbox{"long label"}), 0, 36},
        {"divider", make(w::Divider{}), 0, 10},
        {"image", make(w::Image{7, 9, {}}), 7, 9},
        {"icon", make(w::Icon{3, 24}), 24, 24},
        {"progress", make(w::Progress{1, 2}), 0, 16},
        {"save slot", make(w::SaveSlot{"t", {"a", "b"}, true}), 0, 68},
        {"picker", make(w::OptionPicker{{"abc", "abcdef"}, 0}), 116, 36},
        {"picker without options", make(w::OptionPicker{}), 44, 36},
        {"empty container", make(w::Container{}, pad(50)), 0, 0},
        {"container of off-flow children", make(w::Modal{}, pad(50), {off_flow, anchored}), 0, 0},
        {"empty panel", make(w::Panel{}, pad(50)), 20, 20},
        {"empty dialog", make(w::Dialog{"abcd"}, pad(50)), 68, 46},
        {"column",
         make(w::Container{},
              [](Layout& l) {
                  // The height is 7 + 3 + 0 + 2 * 4 + 2 * 1 = 20: the growing child has no length
                  // but its gap counts. The width is the widest child plus the padding, 30 + 2.
                  l.gap = 4;
                  l.padding = 1;
              },
              {flow_kid, sized(Size::fixed(10), Size::fixed(3)), sized(Size::grow(1), Size::grow(1))}),
         32, 20},
        {"row",
         make(w::Container{},
              [](Layout& l) {
                  // In a row the widths add up, 30 + 4 + 10 = 44, and the height is that of the
                  // tallest child.
                  l.dir = Dir::Row;
                  l.gap = 4;
              },
              {flow_kid, sized(Size::fixed(10), Size::fixed(3))}),
         44, 7},
        {"stack",
         make(w::Container{},
              [](Layout& l) {
                  // The gap is set to show that it is ignored: the children lie on top of each
                  // other, so both axes take the largest.
                  l.dir = Dir::Stack;
                  l.gap = 4;
              },
              {flow_kid, sized(Size::fixed(10), Size::fixed(9))}),
         30, 9},
        {"panel", make(w::Panel{}, {}, {flow_kid}), 50, 27},
        {"dialog with a wide title", make(w::Dialog{"abcdefghij"}, {}, {flow_kid}), 140, 53},
        // A growing child counts 0 in a container but its own width in a dialog, at any depth.
        {"container of a growing label", make(w::Container{}, {}, {grow_label}), 0, 16},
        {"dialog of a growing message and buttons",
         make(w::Dialog{"ab"}, {}, {grow_label, make(w::Container{}, grow_row, {ok, ok})}), 164, 98},
        {"dialog of a growing row of buttons",
         make(w::Dialog{"ab"}, {}, {make(w::Container{}, grow_row, {ok, ok, ok})}), 176, 82},
        {"list", make(w::List{{"a", "b", "c"}}), 0, 60},
        {"empty list", make(w::List{}), 0, 0},
        {"grid", make(w::Grid{{Track::fixed(50)}, {Track::fixed(50)}}, {}, {flow_kid}), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intrinsic_width(c.node, THEME), c.w) << c.name;
        EXPECT_EQ(intrinsic_height(c.node, THEME), c.h) << c.name;
    }
    Theme zero = THEME;
    zero.text_scale = 0;
    // The width multiplies by the scale as given and becomes 0, while the height counts 0 as 1 and
    // keeps 8 pixels.
    EXPECT_EQ(intrinsic_width(make(w::Label{"abcde", Align::Start, false}), zero), 0u);
    EXPECT_EQ(intrinsic_height(make(w::Label{"abcde", Align::Start, false}), zero), 8u);
}

// A container measures each flow child by its axis size (intrinsic for Auto, the value for Fixed,
// 0 for Grow, bounds not applied) and adds its own padding only when something was measured.
TEST(Layout, ContainersMeasureTheirFlowChildrenByTheirAxisSize) {
    struct Case {
        const char* name;
        Node node;
        std::uint32_t w, h;
    };
    const Node label = make(w::Label{"abcde", Align::Start, false});
    // Both bounds contradict the fixed size, so applying either of them while measuring would
    // change the result.
    const Node bounded = sized(Size::fixed(30), Size::fixed(7), [](Layout& l) {
        l.sizing.max_w = 10;
        l.sizing.min_h = 50;
    });
    const Node growing = make(w::Label{"abcde", Align::Start, false}, [](Layout& l) {
        l.sizing.width = Size::grow(2);
        l.sizing.height = Size::grow(1);
    });
    const Case children[] = {
        {"auto label", label, 60, 16},
        {"fixed, bounds not applied", bounded, 30, 7},
        {"growing label", growing, 0, 0},
        {"fixed container of a label",
         make(w::Container{}, [](Layout& l) { l.sizing.width = Size::fixed(5); }, {label}), 5, 16},
    };
    // The last case asks for 5, not the 60 of the label inside: a fixed size hides the content
    // along that axis only.
    for (const Case& c : children) {
        EXPECT_EQ(child_axis_intrinsic(c.node, THEME, true), c.w) << c.name;
        EXPECT_EQ(child_axis_intrinsic(c.node, THEME, false), c.h) << c.name;
    }

    // The fixed width of 500 must not show up in any result, because container_content looks at
    // the children and the padding, not at the container's own size.
    const auto with = [](Dir dir) {
        return [=](Layout& l) {
            l.dir = dir;
            l.gap = 4;
            l.padding = 3;
            l.sizing.width = Size::fixed(500);
        };
    };
    const Node dialog = make(w::Dialog{"abc"}, {}, {label});
    const Node anchored =
        sized(Size::fixed(99), Size::fixed(99), [](Layout& l) { l.anchor = Anchor::ViewportCenter; });
    // The column adds gaps for three measured children only, two of 4, as the dialog and the
    // anchored child are skipped. The panel gives 60 + 6 without the theme's frame, which
    // intrinsic_width would add on top.
    const Case containers[] = {
        {"column", make(w::Container{}, with(Dir::Column), {label, bounded, growing, dialog, anchored}), 66,
         16 + 7 + 0 + 2 * 4 + 6},
        {"row", make(w::Container{}, with(Dir::Row), {label, bounded, growing}), 60 + 30 + 2 * 4 + 6, 22},
        {"stack", make(w::Container{}, with(Dir::Stack), {label, bounded}), 66, 22},
        {"only off-flow children", make(w::Container{}, with(Dir::Column), {dialog, anchored}), 0, 0},
        {"a panel measures like a container", make(w::Panel{}, with(Dir::Row), {label}), 66, 22},
    };
    for (const Case& c : containers) {
        EXPECT_EQ(container_content(c.node, THEME, true), c.w) << c.name;
        EXPECT_EQ(container_content(c.node, THEME, false), c.h) << c.name;
    }
}

TEST(Layout, TextMeasuresFollowTheFont) {
    Theme t = THEME;
    EXPECT_EQ(text_width("\xc3\xa9\xc3\xa0\xc3\xbc", t, 1), 18u);  // three characters, six bytes
    EXPECT_EQ(line_height(t), 16u);
    t.font = engine_render::OverlayFont::Mono;
    // Mono has lines of 18 * 2 but shares the 6 pixel cell with the bitmap font, so four
    // characters at scale 3 are 72 wide.
    EXPECT_EQ(line_height(t), 36u);
    EXPECT_EQ(text_width("abcd", t, 3), 72u);
    t.font = engine_render::OverlayFont::Sans;
    EXPECT_EQ(text_width("Menu", t, 2), engine_render::sans_text_width("Menu", 2));
    // The scale is passed on as 0, and the font's own function measures it like 1.
    EXPECT_EQ(text_width("Menu", t, 0), engine_render::sans_text_width("Menu", 1));
    t.font = engine_render::OverlayFont::UiSans;
    EXPECT_EQ(text_width("Menu", t, 1), engine_render::plex_sans_text_width("Menu", 1));
    t.font = engine_render::OverlayFont::Manrope;
    EXPECT_EQ(text_width("Menu", t, 1), engine_render::manrope_text_width("Menu", 1));
    // If the two fonts measured this word alike, the checks above could not tell a mixed-up case
    // in text_width.
    EXPECT_NE(engine_render::manrope_text_width("Menu", 1), engine_render::plex_sans_text_width("Menu", 1));
}

// A button is as wide as the label it shows: in capitals when the theme draws them so.
TEST(Layout, AButtonMeasuresTheLabelItDraws) {
    Theme t = THEME;
    t.font = engine_render::OverlayFont::Sans;
    const Node options = Node::button("o", "Options");
    const std::uint32_t p2 = 2 * t.padding;
    // The copied theme has capitals switched on, so the node holds "Options" but is measured as
    // "OPTIONS".
    EXPECT_EQ(intrinsic_width(options, t), engine_render::sans_text_width("OPTIONS", t.text_scale) + p2);
    // The literal is split because the e after \x9f would otherwise be read as part of the hex
    // escape. The sharp s becomes two letters, so the measured label has one character more than
    // the given one.
    EXPECT_EQ(intrinsic_width(Node::button("s",
                                           "Stra\xc3\x9f"
                                           "e"),
                              t),
              engine_render::sans_text_width("STRASSE", t.text_scale) + p2);
    t.uppercase_labels = false;
    EXPECT_EQ(intrinsic_width(options, t), engine_render::sans_text_width("Options", t.text_scale) + p2);
}

// The number is above the signed 32-bit range and twice it is above the unsigned one, so positions
// and sums both reach their limits.
TEST(Layout, HugeSizesSaturateInsteadOfWrapping) {
    const std::uint32_t big = 4000000000u;
    const Laid laid =
        flow(Dir::Row, big, 10, {wide(Size::fixed(big)), wide(Size::fixed(big)), wide(Size::grow(big))},
             [](Layout& l) { l.gap = big; });
    // No room is left after the gaps; every length is cut to 0 and positions run on, held in range.
    EXPECT_THAT(child_rects(laid),
                ElementsAre(Rect{0, 0, 0, 10}, Rect{2147483647, 0, 0, 10}, Rect{2147483647, 0, 0, 10}));
    Node column =
        make(w::Container{}, [&](Layout& l) { l.gap = big; },
             {sized(Size::fixed(big), Size::fixed(big)), sized(Size::fixed(big), Size::fixed(big))});
    // Two heights and a gap of 4000000000 stop at the largest unsigned value; a wrapped sum would
    // look like an ordinary size.
    EXPECT_EQ(intrinsic_height(column, THEME), 4294967295u);
    EXPECT_THAT(
        resolve_tracks(std::vector<Track>{Track::fixed(big), Track::fixed(big), Track::grow(big)}, 100, big),
        ElementsAre(big, big, 0));
}

}  // namespace
}  // namespace engine_ui
