/*
 * Lays out and edits a tree of dock panels, whose leaves are groups of tabs and whose inner nodes
 * split their rectangle in two. Regions, splitter handles and drags get their geometry from the
 * same split computation, so what is drawn and what is dragged agree. The editing functions look
 * up a group by a panel's name, change the tree in place and return false when they find nothing
 * to change. Removing a panel collapses a split whose side became empty, and docking beside a
 * group turns that group's node into a split.
 */
#include "engine/ui/dock.hpp"

#include <algorithm>
#include <limits>

namespace engine_ui {
namespace {

// Positions are computed in 64 bits and pinned to the 32-bit range, so a huge extent added to an
// origin ends at the limit instead of wrapping round.
std::int32_t to_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool horizontal(SplitDir d) {
    return d == SplitDir::Horizontal;
}

std::uint32_t extent(DockRect r, SplitDir d) {
    return horizontal(d) ? r.w : r.h;
}

// The split line's distance from the origin: E x min(ratio, 1000) / 1000, never above E.
std::uint32_t split_at(std::uint32_t e, std::uint32_t ratio) {
    // The product is taken in 64 bits, since an extent above about 4.29 million times 1000 no
    // longer fits in 32. The division rounds down.
    return static_cast<std::uint32_t>(std::uint64_t{e} * std::min<std::uint32_t>(ratio, 1000) / 1000);
}

// The first side ends two units before the split line, and at 0 when the line is closer than that
// to the origin.
std::uint32_t first_extent(std::uint32_t a) {
    return a < 2 ? 0 : a - 2;
}

DockTabs* tabs_of(DockNode& n) {
    return std::get_if<DockTabs>(&n.value);
}

// Searches depth first, first side before second, so a name that occurs twice resolves to the
// earlier group.
DockTabs* find_group(DockNode& node, std::string_view panel) {
    if (DockTabs* t = tabs_of(node))
        return std::find(t->panels.begin(), t->panels.end(), panel) != t->panels.end() ? t : nullptr;
    DockSplit& s = std::get<DockSplit>(node.value);
    if (DockTabs* t = find_group(*s.first, panel)) return t;
    return find_group(*s.second, panel);
}

// The node of the first group holding `panel`, so it can be replaced in place.
DockNode* find_group_node(DockNode& node, std::string_view panel) {
    if (DockTabs* t = tabs_of(node))
        return std::find(t->panels.begin(), t->panels.end(), panel) != t->panels.end() ? &node : nullptr;
    DockSplit& s = std::get<DockSplit>(node.value);
    if (DockNode* n = find_group_node(*s.first, panel)) return n;
    return find_group_node(*s.second, panel);
}

// False for a split, whatever its children hold.
bool is_empty_group(const DockNode& n) {
    const auto* t = std::get_if<DockTabs>(&n.value);
    return t && t->panels.empty();
}

}  // namespace

// Leaves a gap of four units around the split line. With an extent of 100 and a ratio of 500 the
// line is at 50: the first side covers 48, and the second starts at 52 and covers 48. The extent
// across the split direction is passed on unchanged.
std::pair<DockRect, DockRect> split_rects(const DockSplit& split, DockRect r) {
    const std::uint32_t e = extent(r, split.dir);
    const std::uint32_t a = split_at(e, split.ratio_permille);
    // The test comes before the subtraction because the extents are unsigned: a line within two
    // units of the far edge would wrap to a huge size.
    const std::uint32_t second_extent = std::uint64_t{e} < std::uint64_t{a} + 2 ? 0 : e - a - 2;
    DockRect first = r;
    DockRect second = r;
    if (horizontal(split.dir)) {
        first.w = first_extent(a);
        second.x = to_i32(std::int64_t{r.x} + a + 2);
        second.w = second_extent;
    } else {
        first.h = first_extent(a);
        second.y = to_i32(std::int64_t{r.y} + a + 2);
        second.h = second_extent;
    }
    return {first, second};
}

std::vector<DockRegion> dock_regions(const DockNode& node, DockRect r, std::uint32_t tab_bar_height) {
    std::vector<DockRegion> out;
    collect_regions(node, r, tab_bar_height, out);
    return out;
}

// Appends one region per tab group, the first side of a split before the second.
void collect_regions(const DockNode& node, DockRect r, std::uint32_t tab_bar_height,
                     std::vector<DockRegion>& out) {
    if (const auto* t = std::get_if<DockTabs>(&node.value)) {
        // A group lower than its tab bar gives all its height to the bar: with a bar of 24 and a
        // height of 10 the bar gets 10 and the content 0.
        const std::uint32_t b = std::min(tab_bar_height, r.h);
        out.push_back(
            {t->panels, t->active, {r.x, r.y, r.w, b}, {r.x, to_i32(std::int64_t{r.y} + b), r.w, r.h - b}});
        return;
    }
    const DockSplit& s = std::get<DockSplit>(node.value);
    const auto [first, second] = split_rects(s, r);
    collect_regions(*s.first, first, tab_bar_height, out);
    collect_regions(*s.second, second, tab_bar_height, out);
}

std::vector<SplitterHandle> splitter_handles(const DockNode& node, DockRect r, std::uint32_t thickness) {
    std::vector<SplitterHandle> out;
    // One route serves the whole walk as a stack; each handle stores a copy of it.
    std::vector<SplitSide> route;
    collect_splitters(node, r, thickness, route, out);
    return out;
}

// The route holds the sides taken from the root to this node and is the same on return as on
// entry. A split is listed before the splits inside it, and the root split has an empty route.
void collect_splitters(const DockNode& node, DockRect r, std::uint32_t thickness,
                       std::vector<SplitSide>& route, std::vector<SplitterHandle>& out) {
    const auto* s = std::get_if<DockSplit>(&node.value);
    if (!s) return;
    const auto [first, second] = split_rects(*s, r);
    // The handle starts where the first side ends. In the example of an extent of 100 split in
    // half that is 48, so a thickness of 4 exactly fills the gap up to 52.
    const std::uint32_t f = horizontal(s->dir) ? first.w : first.h;
    const DockRect handle = horizontal(s->dir) ? DockRect{to_i32(std::int64_t{r.x} + f), r.y, thickness, r.h}
                                               : DockRect{r.x, to_i32(std::int64_t{r.y} + f), r.w, thickness};
    out.push_back({route, handle, s->dir});
    route.push_back(SplitSide::First);
    collect_splitters(*s->first, first, thickness, route, out);
    // Replaces the step in place; the call before has already removed whatever it pushed.
    route.back() = SplitSide::Second;
    collect_splitters(*s->second, second, thickness, route, out);
    route.pop_back();
}

// The new panel goes last in the anchor's group and becomes the active tab.
bool open_panel(DockNode& node, std::string panel, std::string_view anchor) {
    DockTabs* g = find_group(node, anchor);
    if (!g) return false;
    g->panels.push_back(std::move(panel));
    g->active = g->panels.size() - 1;
    return true;
}

bool switch_tab(DockNode& node, std::string_view panel) {
    DockTabs* g = find_group(node, panel);
    if (!g) return false;
    // The group was found by this name, so the search succeeds and the index is in range.
    g->active =
        static_cast<std::size_t>(std::find(g->panels.begin(), g->panels.end(), panel) - g->panels.begin());
    return true;
}

// Removes the first occurrence, searching in the same order as find_group. The last panel of a
// root group leaves an empty group behind, since there is no split above it to collapse.
bool remove_from_node(DockNode& node, std::string_view panel) {
    if (DockTabs* t = tabs_of(node)) {
        const auto it = std::find(t->panels.begin(), t->panels.end(), panel);
        if (it == t->panels.end()) return false;
        const auto removed = static_cast<std::size_t>(it - t->panels.begin());
        t->panels.erase(it);
        // Keeps the same panel active where possible. With A, B, C and C active, removing A moves
        // the index from 2 to 1, still C. Removing the active B leaves the index at 1, now C;
        // removing the active C steps back to B.
        if (t->panels.empty())
            t->active = 0;
        else if (removed < t->active)
            --t->active;
        else if (t->active >= t->panels.size())
            t->active = t->panels.size() - 1;
        return true;
    }
    DockSplit& s = std::get<DockSplit>(node.value);
    if (remove_from_node(*s.first, panel)) {
        if (is_empty_group(*s.first)) {
            DockNode moved = std::move(*s.second);  // out of the split before the split goes
            // This assignment destroys the split that s refers to, so s must not be used
            // afterwards.
            node = std::move(moved);
        }
        return true;
    }
    if (remove_from_node(*s.second, panel)) {
        if (is_empty_group(*s.second)) {
            DockNode moved = std::move(*s.first);
            node = std::move(moved);
        }
        return true;
    }
    return false;
}

// Searches the docked tree only; floating windows are not looked at.
bool close_panel(DockLayout& layout, std::string_view panel) {
    return remove_from_node(layout.root, panel);
}

// Center adds a tab to the target's group; the other sides put a new group next to it.
bool insert_beside(DockNode& node, std::string_view target, std::string_view panel, DockSide side) {
    DockNode* g = find_group_node(node, target);
    if (!g) return false;
    if (side == DockSide::Center) {
        DockTabs& t = std::get<DockTabs>(g->value);
        t.panels.emplace_back(panel);
        t.active = t.panels.size() - 1;
        return true;
    }
    DockNode added{DockTabs{{std::string(panel)}, 0}};
    // The group must be moved out before its node receives the split, because it becomes a child
    // of that same node. Pointers to the node stay valid but then lead to the split.
    DockNode kept = std::move(*g);
    DockSplit split;
    // Left and right divide the width, top and bottom the height; left and top place the new group
    // first.
    split.dir = side == DockSide::Left || side == DockSide::Right ? SplitDir::Horizontal : SplitDir::Vertical;
    split.ratio_permille = 500;
    const bool added_first = side == DockSide::Left || side == DockSide::Top;
    split.first = added_first ? std::move(added) : std::move(kept);
    split.second = added_first ? std::move(kept) : std::move(added);
    g->value = std::move(split);
    return true;
}

// The route and the rectangle must match those of the splitter_handles call that produced the
// handle, since the walk recomputes each nested rectangle from them.
bool drag_splitter(DockNode& node, const std::vector<SplitSide>& route, DockRect r, std::int32_t px,
                   std::int32_t py, std::uint32_t margin) {
    DockNode* at = &node;
    for (const SplitSide step : route) {
        auto* s = std::get_if<DockSplit>(&at->value);
        // The route goes on below a tab group, so it does not belong to this tree.
        if (!s) return false;
        const auto [first, second] = split_rects(*s, r);
        at = step == SplitSide::First ? &*s->first : &*s->second;
        r = step == SplitSide::First ? first : second;
    }
    auto* s = std::get_if<DockSplit>(&at->value);
    if (!s) return false;
    // Distance of the pointer from the start of this split's own rectangle, not from that of the
    // whole dock area.
    const std::int64_t d = horizontal(s->dir) ? std::int64_t{px} - r.x : std::int64_t{py} - r.y;
    const std::uint64_t e = extent(r, s->dir);
    // Needs room for the margin on both sides. This also keeps the clamp's lower bound below its
    // upper one and rules out a division by zero.
    if (e <= 2 * std::uint64_t{margin}) return false;
    // A pointer before the origin counts as 0. With an extent of 200 and a margin of 20, a
    // distance of 10 gives 20 and a ratio of 100, while 195 gives 180 and a ratio of 900.
    const std::uint64_t pos = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<std::int64_t>(d, 0)), margin, e - margin);
    // Thousandths round down, so the line can land just short of the pointer: 100 of 300 is stored
    // as 333, which split_at turns into 99.
    s->ratio_permille = static_cast<std::uint32_t>(std::min<std::uint64_t>(pos * 1000 / e, 1000));
    return true;
}

// The name is read again after the removal, so the view must not point at the string stored in the
// layout.
bool detach_to_floating(DockLayout& layout, std::string_view panel, DockRect rect, std::string title) {
    if (!remove_from_node(layout.root, panel)) return false;
    layout.floating.push_back({rect, DockNode{DockTabs{{std::string(panel)}, 0}}, std::move(title)});
    return true;
}

bool dock_floating(DockLayout& layout, std::size_t index, std::string_view target, DockSide side) {
    if (index >= layout.floating.size()) return false;
    const auto* t = std::get_if<DockTabs>(&layout.floating[index].node.value);
    // Only a floating window that holds a plain tab group with a valid active tab can be docked.
    if (!t || t->active >= t->panels.size()) return false;
    const std::string panel = t->panels[t->active];
    // Inserts before erasing, so an unknown target leaves the floating window where it is.
    if (!insert_beside(layout.root, target, panel, side)) return false;
    // The windows behind this one move down by one index.
    layout.floating.erase(layout.floating.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

}  // namespace engine_ui
