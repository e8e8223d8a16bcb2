#pragma once
// The layout engine: an expanded node tree, a viewport and a theme in, one rectangle per node
// out, as a `Laid` tree that mirrors the nodes (entry i of `children` belongs to child i). Pure
// functions that keep nothing between calls; the caller owns the result.
//
//     Laid root = layout_tree(tree, {0, 0, 1280, 720}, theme);
//     Rect ok = root.children[1].rect;
//
// Flow children of columns and rows share the free length by their grow weights; grids resolve
// fixed, weighted and automatic tracks; at the root, dialogs and viewport-anchored children are
// centred in the viewport. The one exception to the mirroring: a Grid without columns or rows
// lays out no children. Sizes never wrap: differences stop at 0 and sums saturate.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/geometry.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/theme.hpp"

namespace engine_ui {

struct Laid {
    Rect rect;
    std::vector<Laid> children;
    bool operator==(const Laid&) const = default;
};

// The root's `Laid` has the viewport as its rect; the root's own sizing and anchor play no part.
Laid layout_tree(const Node& root, Rect viewport, const Theme& theme);
// A subtree placed at `rect` as a parent would place it.
Laid layout_one(const Node& node, Rect rect, const Theme& theme);
// One `Laid` per child of `node` in `content` (none for a Grid without tracks).
std::vector<Laid> layout_children(const Node& node, Rect content, const Theme& theme);
// Exactly one `Laid` per given child, in order, by the container's dir, gap, justify and align.
std::vector<Laid> layout_flow(const Node& container, Rect content,
                              std::span<const std::reference_wrapper<const Node>> children,
                              const Theme& theme);
std::vector<Laid> layout_grid(const Node& grid, Rect content, const Theme& theme);

std::vector<std::uint32_t> resolve_tracks(std::span<const Track> tracks, std::uint32_t available,
                                          std::uint32_t gap);
std::vector<std::int32_t> prefix_offsets(std::span<const std::uint32_t> lengths, std::uint32_t gap,
                                         std::int32_t origin);

// A dialog is as wide as its title or its content with growing children at their own width, so
// a growing message fits its box; a list is as high as its rows.
std::uint32_t intrinsic_width(const Node& node, const Theme& theme);
std::uint32_t intrinsic_height(const Node& node, const Theme& theme);
// The two measures below are what the layout itself applies inside, offered whole for tools that
// place nodes beside it.
// The extent of a container's flow children along one axis (true: horizontal), padding included.
std::uint32_t container_content(const Node& node, const Theme& theme, bool horizontal);
// A node's size along one axis as its container measures it: intrinsic, fixed, or 0 for Grow.
std::uint32_t child_axis_intrinsic(const Node& node, const Theme& theme, bool horizontal);

// Text set in one line in the theme's font; the character-cell fonts take `scale` unchanged.
std::uint32_t text_width(std::string_view text, const Theme& theme, std::uint32_t scale);
// One line of UI text: 8 or 18 pixels times the text scale (0 counts as 1).
std::uint32_t line_height(const Theme& theme);
// The label a button shows, measured and drawn alike: in capitals (the full mapping, ß as SS)
// when the theme asks for them.
std::string button_label(std::string_view text, const Theme& theme);

}  // namespace engine_ui
