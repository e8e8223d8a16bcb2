#pragma once
// Docking layouts: a binary tree of splits whose leaves are tab groups of named panels, plus
// floating windows that each hold a small tree of their own. The geometry turns a tree and a
// screen rectangle into tab-group regions and splitter handles; the editing operations open,
// switch, close, insert, drag, detach and dock; layouts are saved as RON text. Nothing is drawn
// and no input is read: the caller draws regions and handles and hit-tests them itself.
//
//     DockLayout layout{DockNode{DockTabs{{"scene", "log"}, 0}}, {}};
//     insert_beside(layout.root, "scene", "inspector", DockSide::Right);
//     for (const DockRegion& r : dock_regions(layout.root, {0, 0, 1280, 720}, 24)) ...
//
// Panels are compared byte for byte and need not be unique; every lookup searches depth first,
// `first` before `second`, and acts on the first match. A false result leaves the layout as it
// was. Geometry sums are taken in 64 bits and positions limited to the 32-bit range, so no
// rectangle overflows however large the screen.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ui/error.hpp"

namespace engine_ui {

// A child owned by value: copies are deep, comparison compares the contents, and a moved-from
// one holds a default value rather than nothing.
template <class T>
class Owned {
public:
    Owned() : p_(std::make_unique<T>()) {}
    Owned(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: reads as a plain child
    Owned(const Owned& o) : p_(std::make_unique<T>(*o.p_)) {}
    Owned(Owned&& o) : p_(std::make_unique<T>(std::move(*o.p_))) {}
    Owned& operator=(const Owned& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Owned& operator=(Owned&& o) {
        if (this != &o) p_ = std::make_unique<T>(std::move(*o.p_));
        return *this;
    }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    bool operator==(const Owned& o) const { return *p_ == *o.p_; }

private:
    std::unique_ptr<T> p_;  // never null
};

enum class SplitDir : std::uint8_t { Horizontal, Vertical };  // side by side, stacked
enum class SplitSide : std::uint8_t { First, Second };
enum class DockSide : std::uint8_t { Left, Right, Top, Bottom, Center };

struct DockRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool operator==(const DockRect&) const = default;
};

struct DockNode;

struct DockTabs {
    std::vector<std::string> panels;
    std::size_t active = 0;  // stored as given, never checked against the panels
    bool operator==(const DockTabs&) const = default;
};

struct DockSplit {
    SplitDir dir = SplitDir::Horizontal;
    std::uint32_t ratio_permille = 500;  // the share of `first`; above 1000 counts as 1000
    Owned<DockNode> first;
    Owned<DockNode> second;
    bool operator==(const DockSplit&) const = default;
};

struct DockNode {
    std::variant<DockTabs, DockSplit> value;
    bool operator==(const DockNode&) const = default;
};

struct FloatingWindow {
    DockRect rect;
    DockNode node;
    std::string title;
    bool operator==(const FloatingWindow&) const = default;
};

struct DockLayout {
    DockNode root;
    std::vector<FloatingWindow> floating;
    bool operator==(const DockLayout&) const = default;

    // Record names, four-space indents, CR LF, no line end after the last parenthesis; on a
    // fault "dock RON not writable: " and the writer's description.
    engine_core::Result<std::string, UiError> to_ron() const;
    // "dock RON unreadable: " and the reader's description with its position on a fault.
    static engine_core::Result<DockLayout, UiError> from_ron(std::string_view text);
};

struct DockRegion {
    std::vector<std::string> panels;
    std::size_t active = 0;
    DockRect tab_bar;
    DockRect content;
    bool operator==(const DockRegion&) const = default;
};

struct SplitterHandle {
    std::vector<SplitSide> path;  // from the node the computation started at to this split
    DockRect rect;
    SplitDir dir = SplitDir::Horizontal;
    bool operator==(const SplitterHandle&) const = default;
};

// The two children's rectangles, four units apart around the split line.
std::pair<DockRect, DockRect> split_rects(const DockSplit& split, DockRect r);

std::vector<DockRegion> dock_regions(const DockNode& node, DockRect r, std::uint32_t tab_bar_height);
void collect_regions(const DockNode& node, DockRect r, std::uint32_t tab_bar_height,
                     std::vector<DockRegion>& out);
// Pre-order: a split's handle before the handles inside its children.
std::vector<SplitterHandle> splitter_handles(const DockNode& node, DockRect r, std::uint32_t thickness);
void collect_splitters(const DockNode& node, DockRect r, std::uint32_t thickness,
                       std::vector<SplitSide>& route, std::vector<SplitterHandle>& out);

bool open_panel(DockNode& node, std::string panel, std::string_view anchor);
bool switch_tab(DockNode& node, std::string_view panel);
// Removes the first tab equal to `panel`; a split whose child group empties is replaced by
// its other child. The node passed in is never removed itself.
bool remove_from_node(DockNode& node, std::string_view panel);
// The root tree only: floating windows are not searched.
bool close_panel(DockLayout& layout, std::string_view panel);
bool insert_beside(DockNode& node, std::string_view target, std::string_view panel, DockSide side);
// `route`, `r` and `node` as given to `splitter_handles`; the ratio keeps `margin` from both ends.
bool drag_splitter(DockNode& node, const std::vector<SplitSide>& route, DockRect r, std::int32_t px,
                   std::int32_t py, std::uint32_t margin);
bool detach_to_floating(DockLayout& layout, std::string_view panel, DockRect rect, std::string title);
// Docks the window's active panel; its other tabs go with the window.
bool dock_floating(DockLayout& layout, std::size_t index, std::string_view target, DockSide side);

}  // namespace engine_ui
