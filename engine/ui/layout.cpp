/*
 * Places nodes from the top down and measures them from the bottom up. layout_tree handles the
 * root, then layout_one takes a finished rectangle, insets it and hands the content to layout_flow
 * or layout_grid, which call layout_one again for each child. Whenever an automatic size is
 * needed, the intrinsic functions walk the subtree below that node; nothing is cached, so a deep
 * subtree is measured again at each level that asks for it. Sums that could pass 32 bits are kept
 * in 64 and cut back at the end.
 */
#include "engine/ui/layout.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <variant>

#include "engine/core/fault.hpp"
#include "engine/render/text/font_sheets.hpp"
#include "engine/ui/pixels.hpp"

namespace engine_ui {
namespace {

using engine_render::OverlayFont;
namespace w = widget;

template <class W>
bool is(const Node& n) {
    return std::holds_alternative<W>(n.widget);
}

// Asked by layout_tree and by content, but not by layout_children: below the root a dialog or
// anchored child is placed in its parent's flow, yet adds nothing to that parent's measured size.
bool takes_part_in_flow(const Node& n) {
    return n.layout.anchor == Anchor::Flow && !is<w::Dialog>(n);
}

// Must name the same fonts as the cases of text_width, since option_width uses it to choose
// between measuring each string and counting characters.
bool proportional(OverlayFont font) {
    return font == OverlayFont::Sans || font == OverlayFont::UiSans || font == OverlayFont::Manrope;
}

// The title band of a dialog: one line and the theme padding.
std::uint32_t title_band(const Theme& t) {
    // content_rect takes this off the top of a dialog and intrinsic adds it to the dialog's
    // height, so both have to use the same value.
    return px::add(line_height(t), t.padding);
}

// The origin moves by k even when nothing is left: a 50 x 50 rectangle at 0, 0 shrunk by 30
// becomes 30, 30 with size 0 x 0.
Rect shrink(Rect r, std::uint32_t k) {
    const std::uint32_t twice = px::mul(k, 2);
    return {px::at(r.x, k), px::at(r.y, k), px::sub(r.w, twice), px::sub(r.h, twice)};
}

// The inset has to match what intrinsic adds for the same widget, or an automatic size would not
// fit its content. With theme padding 10, a 26 pixel band and no padding of its own, a dialog at
// 110, 120 of 200 x 100 has its content at 120, 156 of 180 x 54.
Rect content_rect(const Node& n, Rect r, const Theme& t) {
    const bool framed = is<w::Panel>(n) || is<w::Dialog>(n);
    Rect c = shrink(r, framed ? px::add(n.layout.padding, t.padding) : n.layout.padding);
    if (is<w::Dialog>(n)) {
        const std::uint32_t band = title_band(t);
        c.y = px::at(c.y, band);
        c.h = px::sub(c.h, band);
    }
    return c;
}

// Zero items are handled first because count - 1 is unsigned and would wrap.
std::uint32_t sum_gaps(std::uint32_t gap, std::size_t count) {
    return count == 0 ? 0 : px::mul(gap, px::sat_u32(count - 1));
}

const Size& axis_size(const Node& n, bool horizontal) {
    return horizontal ? n.layout.sizing.width : n.layout.sizing.height;
}

// A maximum of 0 means no maximum. 80 with bounds 40 and 30 gives 30; 10 with bounds 40 and 0
// gives 40.
std::uint32_t clamp_length(std::uint32_t v, std::uint32_t min, std::uint32_t max) {
    v = std::max(v, min);
    return max != 0 ? std::min(v, max) : v;  // the maximum wins over a larger minimum
}

}  // namespace

// Only the height lifts a scale of 0 to 1; the character-cell width multiplies by the scale as
// given, so there a label is 0 wide but still one line high.
std::uint32_t line_height(const Theme& t) {
    return px::mul(std::max(t.text_scale, 1u), t.font == OverlayFont::Bitmap ? 8 : 18);
}

std::uint32_t text_width(std::string_view text, const Theme& t, std::uint32_t scale) {
    switch (t.font) {
        case OverlayFont::Sans:
            return engine_render::sans_text_width(text, scale);
        case OverlayFont::UiSans:
            return engine_render::plex_sans_text_width(text, scale);
        case OverlayFont::Manrope:
            return engine_render::manrope_text_width(text, scale);
        default:
            // Counts characters, not bytes: five characters at scale 2 are 5 * 12 = 60. A new
            // proportional font without a case above would end up here.
            return px::mul(px::mul(6, scale), px::chars(text));
    }
}

std::string button_label(std::string_view text, const Theme& t) {
    if (!t.uppercase_labels) return std::string(text);
    // Plain ASCII, the usual label, maps byte for byte without the round trip through UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The range test on a to z keeps this path independent of the process locale, as the root
        // locale does for the path below.
        return out;
    }
    std::string out;
    // The root locale avoids language rules such as the Turkish dotted i. The result may be longer
    // than the input, so it cannot be written in place; toUTF8String appends, which is why `out`
    // starts empty.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Unlike layout_one, this insets by the root's own padding alone, even when the root is a Panel or
// a Dialog. Children outside the flow are taken out first and merged back afterwards, so that the
// output keeps the order of the nodes.
Laid layout_tree(const Node& root, Rect viewport, const Theme& t) {
    Laid out{viewport, {}};
    const Rect c = shrink(viewport, root.layout.padding);
    if (is<w::Grid>(root)) {
        out.children = layout_grid(root, c, t);
        return out;
    }
    std::vector<std::reference_wrapper<const Node>> flow;
    for (const Node& child : root.children)
        if (takes_part_in_flow(child)) flow.emplace_back(child);
    std::vector<Laid> flowed = layout_flow(root, c, flow, t);
    // The merge below moves one entry per flow child through `next`, so a shorter list would be
    // read past its end.
    if (flowed.size() != flow.size()) engine_core::fault("ein Fluss-Kind je Fluss-Knoten");

    auto next = flowed.begin();
    out.children.reserve(root.children.size());
    for (const Node& child : root.children) {
        if (takes_part_in_flow(child)) {
            out.children.push_back(std::move(*next++));
            continue;
        }
        // Grow means half the viewport here, whatever its weight: 200 of 400 for a weight of 7.
        // The minimum and maximum of the child are not applied; only layout_flow does that.
        const auto extent = [&](const Size& s, std::uint32_t intrinsic, std::uint32_t room) {
            const std::uint32_t v = s.kind == Size::Kind::Fixed  ? s.value
                                    : s.kind == Size::Kind::Grow ? room / 2
                                                                 : intrinsic;
            // This cap also keeps the unsigned subtractions in the centring below from wrapping.
            return std::min(v, room);
        };
        const Sizing& sz = child.layout.sizing;
        const std::uint32_t wdt = extent(sz.width, intrinsic_width(child, t), viewport.w);
        const std::uint32_t hgt = extent(sz.height, intrinsic_height(child, t), viewport.h);
        const Rect r{px::at(viewport.x, (viewport.w - wdt) / 2), px::at(viewport.y, (viewport.h - hgt) / 2),
                     wdt, hgt};
        out.children.push_back(layout_one(child, r, t));
    }
    return out;
}

Laid layout_one(const Node& node, Rect rect, const Theme& t) {
    return Laid{rect, layout_children(node, content_rect(node, rect, t), t)};
}

// Every child goes in, whatever its anchor; only the root separates dialogs and anchored children.
std::vector<Laid> layout_children(const Node& node, Rect content, const Theme& t) {
    if (is<w::Grid>(node)) return layout_grid(node, content, t);
    std::vector<std::reference_wrapper<const Node>> all(node.children.begin(), node.children.end());
    return layout_flow(node, content, all, t);
}

// Works in three steps: measure fixed and automatic children, share what is left among the growing
// ones, then walk along the main axis and place each child. The cross axis is settled per child in
// the last step.
std::vector<Laid> layout_flow(const Node& container, Rect c,
                              std::span<const std::reference_wrapper<const Node>> children, const Theme& t) {
    std::vector<Laid> out;
    const std::size_t n = children.size();
    if (n == 0) return out;
    out.reserve(n);
    const Layout& lay = container.layout;
    // In a stack the sizes, bounds and alignment of the children are not read.
    if (lay.dir == Dir::Stack) {
        for (const Node& child : children) out.push_back(layout_one(child, c, t));
        return out;
    }

    const bool row = lay.dir == Dir::Row;
    const std::uint32_t main_extent = row ? c.w : c.h;
    const std::uint32_t cross_extent = row ? c.h : c.w;
    const std::uint32_t avail = px::sub(main_extent, sum_gaps(lay.gap, n));

    std::vector<std::uint32_t> lengths(n);
    std::uint64_t bases = 0, weights = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Node& child = children[i];
        const Size& s = axis_size(child, row);
        if (s.kind == Size::Kind::Fixed) {
            // Each length is cut to the room on its own, not the sum. With 80 available, 80, 500
            // and 30 become 80, 80 and 30, so together they overflow and nothing is left to grow
            // into.
            lengths[i] = std::min(s.value, avail);
        } else if (s.kind == Size::Kind::Auto) {
            lengths[i] = std::min(row ? intrinsic_width(child, t) : intrinsic_height(child, t), avail);
        } else {
            // A weight of 0 counts as 1, so one growing child is enough to make `weights` positive
            // and the division below possible.
            weights += std::max(s.value, 1u);
        }
        // For a growing child this adds the 0 the vector was filled with.
        bases += lengths[i];
    }
    const std::uint32_t free = px::sub(avail, px::sat_u32(bases));
    // q is the whole pixels per unit of weight and `rest` the remainder, less than the sum of the
    // weights. 130 pixels over weights 1 and 2 give q = 43 and rest 1.
    const std::uint64_t q = weights > 0 ? free / weights : 0;
    std::uint64_t rest = weights > 0 ? free - q * weights : 0;
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Size& s = axis_size(children[i], row);
        if (s.kind == Size::Kind::Grow) {
            const std::uint64_t g = std::max(s.value, 1u);
            // Earlier children take the remainder first, up to one pixel per unit of weight. In
            // the example above the lengths are 43 + 1 = 44 and 86, which add up to exactly 130.
            const std::uint64_t e = std::min(g, rest);
            rest -= e;
            lengths[i] = px::sat_u32(q * g + e);
        }
        used += lengths[i];
    }
    // Becomes 0 as soon as one child grows, so justify then has no effect.
    const std::uint32_t space = px::sub(avail, px::sat_u32(used));

    // Kept in 64 bits because overflowing children can push it past the range of a coordinate;
    // px::pos brings it back when a rectangle is built.
    std::int64_t p = row ? c.x : c.y;
    std::uint64_t step = lay.gap;
    std::uint32_t extra = 0;
    switch (lay.justify) {
        case Justify::Start:
            break;
        case Justify::Center:
            p += space / 2;
            break;
        case Justify::End:
            p += space;
            break;
        case Justify::SpaceBetween:
            // A single child has no gap to widen, and n - 1 would be a division by zero.
            if (n >= 2) {
                const std::uint32_t q2 = space / px::sat_u32(n - 1);
                // Pixels that do not divide evenly go one each to the first gaps: 5 over two gaps
                // gives 3 and 2.
                extra = space - q2 * px::sat_u32(n - 1);
                step += q2;
            }
            break;
    }

    for (std::size_t i = 0; i < n; ++i) {
        const Node& child = children[i];
        // Start on a child reads as not set and falls back to the container, so a child cannot ask
        // for Start inside a stretching container.
        const Align a = child.layout.align != Align::Start ? child.layout.align : lay.align;
        const Size& cs = axis_size(child, !row);
        std::uint32_t cross =
            cs.kind == Size::Kind::Grow ? cross_extent
            : cs.kind == Size::Kind::Fixed
                ? std::min(cs.value, cross_extent)
                : std::min(row ? intrinsic_height(child, t) : intrinsic_width(child, t), cross_extent);
        // Stretch overrides even a fixed cross size; the bounds further down still apply.
        if (a == Align::Stretch) cross = cross_extent;
        // `cross` is at most the extent by now, so neither subtraction can wrap. The offset uses
        // the length before its bounds: 20 in 100 is centred at 40 and stays there if a minimum
        // widens it to 60.
        const std::uint32_t offset = a == Align::Center ? (cross_extent - cross) / 2
                                     : a == Align::End  ? cross_extent - cross
                                                        : 0;
        const Sizing& sz = child.layout.sizing;
        const std::uint32_t main_len =
            clamp_length(lengths[i], row ? sz.min_w : sz.min_h, row ? sz.max_w : sz.max_h);
        const std::uint32_t cross_len =
            clamp_length(cross, row ? sz.min_h : sz.min_w, row ? sz.max_h : sz.max_w);
        const std::int32_t pp = px::pos(p);
        const Rect r = row ? Rect{pp, px::at(c.y, offset), main_len, cross_len}
                           : Rect{px::at(c.x, offset), pp, cross_len, main_len};
        out.push_back(layout_one(child, r, t));
        // Advances by the unclamped length, so a minimum or maximum changes the child's own
        // rectangle but never moves its siblings; a child widened by its minimum can overlap the
        // next one.
        p += std::int64_t(lengths[i]) + std::int64_t(step);
        if (extra > 0) {
            ++p;
            --extra;
        }
    }
    return out;
}

// The node must hold a Grid, or std::get throws. A child fills its whole cell span: its size,
// alignment and bounds are not read, and children may share a cell.
std::vector<Laid> layout_grid(const Node& grid, Rect c, const Theme& t) {
    const auto& g = std::get<w::Grid>(grid.widget);
    std::vector<Laid> out;
    // Also protects the size() - 1 below, which would wrap for an empty track list.
    if (g.cols.empty() || g.rows.empty()) return out;
    const std::uint32_t gap = grid.layout.gap;
    const std::vector<std::uint32_t> widths = resolve_tracks(g.cols, c.w, gap);
    const std::vector<std::uint32_t> heights = resolve_tracks(g.rows, c.h, gap);
    const std::vector<std::int32_t> xs = prefix_offsets(widths, gap, c.x);
    const std::vector<std::int32_t> ys = prefix_offsets(heights, gap, c.y);
    // The gap term counts the declared span even where the tracks stop at the last one.
    const auto spanned = [gap](const std::vector<std::uint32_t>& lengths, std::size_t first,
                               std::uint32_t span) {
        // Added in 64 bits so that a huge span cannot wrap around and end before `first`.
        const std::size_t end = std::min<std::uint64_t>(first + std::uint64_t(span), lengths.size());
        std::uint32_t total = 0;
        for (std::size_t i = first; i < end; ++i) total = px::add(total, lengths[i]);
        // Needs a span of at least 1, which the callers below ensure. Starting at the last of
        // three tracks, 0 wide, a span of 3 with gap 10 gives 0 + 20.
        return px::add(total, px::mul(gap, span - 1));
    };
    out.reserve(grid.children.size());
    for (const Node& child : grid.children) {
        const Layout& l = child.layout;
        // An index past the end lands in the last track instead of being dropped.
        const std::size_t col = std::min<std::size_t>(l.col, widths.size() - 1);
        const std::size_t row = std::min<std::size_t>(l.row, heights.size() - 1);
        const Rect r{xs[col], ys[row], spanned(widths, col, std::max(l.col_span, 1u)),
                     spanned(heights, row, std::max(l.row_span, 1u))};
        out.push_back(layout_one(child, r, t));
    }
    return out;
}

// Fixed tracks keep their full value even beyond the room, unlike fixed children in layout_flow,
// and automatic tracks get 0 because contents are not looked at. {500, grow} in 300 gives 500 and
// 0.
std::vector<std::uint32_t> resolve_tracks(std::span<const Track> tracks, std::uint32_t available,
                                          std::uint32_t gap) {
    const std::uint32_t avail = px::sub(available, sum_gaps(gap, tracks.size()));
    std::uint64_t fixed = 0, weights = 0;
    for (const Track& tr : tracks) {
        if (tr.kind == Track::Kind::Fixed) fixed += tr.value;
        if (tr.kind == Track::Kind::Grow) weights += std::max(tr.value, 1u);
    }
    const std::uint32_t free = px::sub(avail, px::sat_u32(fixed));
    // Shares the rest as layout_flow does: 101 over weights 1, 0 and 2 gives 26, 25 and 50.
    const std::uint64_t q = weights > 0 ? free / weights : 0;
    std::uint64_t rest = weights > 0 ? free - q * weights : 0;
    std::vector<std::uint32_t> out;
    out.reserve(tracks.size());
    for (const Track& tr : tracks) {
        if (tr.kind == Track::Kind::Fixed) {
            out.push_back(tr.value);
        } else if (tr.kind == Track::Kind::Auto) {
            out.push_back(0);
        } else {
            const std::uint64_t g = std::max(tr.value, 1u);
            const std::uint64_t e = std::min(g, rest);
            rest -= e;
            out.push_back(px::sat_u32(q * g + e));
        }
    }
    return out;
}

std::vector<std::int32_t> prefix_offsets(std::span<const std::uint32_t> lengths, std::uint32_t gap,
                                         std::int32_t origin) {
    std::vector<std::int32_t> out;
    out.reserve(lengths.size());
    std::int32_t p = origin;
    for (std::uint32_t len : lengths) {
        out.push_back(p);
        // Length and gap are added in 64 bits, since their 32-bit sum could wrap before px::at
        // sees it.
        p = px::at(p, std::int64_t(len) + gap);
    }
    return out;
}

namespace {

// How a measure counts a child that grows along the measured axis. A container asks 0 of it, as
// it takes only the room left; a dialog, which has no parent to give it room, asks its text's
// own width of it, so that a growing message is not cut to the width of the title.
enum class Grown { Zero, Intrinsic };

// Declared ahead because axis_intrinsic, content and intrinsic call each other in a circle.
std::uint32_t intrinsic(const Node& n, const Theme& t, bool horizontal, Grown grown);

std::uint32_t axis_intrinsic(const Node& node, const Theme& t, bool horizontal, Grown grown) {
    const Size& s = axis_size(node, horizontal);
    // A fixed size ends the descent here; the subtree below is not measured.
    if (s.kind == Size::Kind::Fixed) return s.value;
    if (s.kind == Size::Kind::Grow && grown == Grown::Zero) return 0;
    return intrinsic(node, t, horizontal, grown);
}

// Lengths add up along the main axis and the largest counts across it; a stack has no main axis,
// so both axes take the largest. Children of 7, 3 and a growing one in a column with gap 4 and
// padding 1 give 7 + 3 + 0 + 8 + 2 = 20.
std::uint32_t content(const Node& node, const Theme& t, bool horizontal, Grown grown) {
    std::uint32_t total = 0;
    std::size_t measured = 0;
    const bool along_main =
        (node.layout.dir == Dir::Row && horizontal) || (node.layout.dir == Dir::Column && !horizontal);
    for (const Node& child : node.children) {
        if (!takes_part_in_flow(child)) continue;
        const std::uint32_t v = axis_intrinsic(child, t, horizontal, grown);
        total = along_main ? px::add(total, v) : std::max(total, v);
        // Growing children count too, although they add 0, because their gaps are real.
        ++measured;
    }
    // Without a measured child even the padding is dropped, so an empty container takes no room.
    if (measured == 0) return 0;
    if (along_main) total = px::add(total, sum_gaps(node.layout.gap, measured));
    return px::add(total, px::mul(node.layout.padding, 2));
}

// Widest option plus the room of the two arrows.
std::uint32_t option_width(const w::OptionPicker& p, const Theme& t) {
    if (proportional(t.font)) {
        std::uint32_t widest = 0;
        for (const std::string& o : p.options) widest = std::max(widest, text_width(o, t, t.text_scale));
        return px::add(widest, text_width("<>", t, t.text_scale));
    }
    std::uint32_t most = 0;
    for (const std::string& o : p.options) most = std::max(most, px::chars(o));
    return px::mul(px::add(most, 2), px::mul(6, t.text_scale));
}

// A width of 0 marks a widget with no width of its own, which is then visible only if it
// stretches, grows or is fixed. A widget kind without a branch ends in the last one and measures 0
// both ways.
std::uint32_t intrinsic(const Node& n, const Theme& t, bool horizontal, Grown grown) {
    const std::uint32_t P = t.padding;
    const std::uint32_t P2 = px::mul(P, 2);
    const std::uint32_t L = line_height(t);
    const std::uint32_t control = px::add(L, P2);  // single-line controls
    return std::visit(
        [&](const auto& wd) -> std::uint32_t {
            using W = std::decay_t<decltype(wd)>;
            if constexpr (std::is_same_v<W, w::Container> || std::is_same_v<W, w::Modal>) {
                return content(n, t, horizontal, grown);
            } else if constexpr (std::is_same_v<W, w::Label>) {
                return horizontal ? text_width(wd.text, t, t.text_scale) : L;
            } else if constexpr (std::is_same_v<W, w::Image>) {
                return horizontal ? wd.source_width : wd.source_height;
            } else if constexpr (std::is_same_v<W, w::Icon>) {
                return wd.size;
            } else if constexpr (std::is_same_v<W, w::Progress>) {
                return horizontal ? 0 : L;
            } else if constexpr (std::is_same_v<W, w::Divider>) {
                return horizontal ? 0 : std::max(P, 2u);
            } else if constexpr (std::is_same_v<W, w::Button>) {
                // Measures the label after its capitals are applied, since they can be wider or
                // more numerous than the given letters.
                return horizontal ? px::add(text_width(button_label(wd.text, t), t, t.text_scale), P2)
                                  : control;
            } else if constexpr (std::is_same_v<W, w::Checkbox> || std::is_same_v<W, w::Switch> ||
                                 std::is_same_v<W, w::Radio> || std::is_same_v<W, w::Slider> ||
                                 std::is_same_v<W, w::TextInput> || std::is_same_v<W, w::Dropdown> ||
                                 std::is_same_v<W, w::Tabs>) {
                return horizontal ? 0 : control;
            } else if constexpr (std::is_same_v<W, w::OptionPicker>) {
                return horizontal ? px::add(option_width(wd, t), P2) : control;
            } else if constexpr (std::is_same_v<W, w::SaveSlot>) {
                return horizontal ? 0 : px::add(px::mul(px::add(px::sat_u32(wd.lines.size()), 1), L), P2);
            } else if constexpr (std::is_same_v<W, w::List>) {
                // Its rows, as they are drawn: one line and 4 pixels each.
                return horizontal ? 0 : px::mul(px::sat_u32(wd.items.size()), px::add(L, 4));
            } else if constexpr (std::is_same_v<W, w::Panel>) {
                // content already holds the node's own padding; P2 is the frame that content_rect
                // takes off again.
                return px::add(content(n, t, horizontal, grown), P2);
            } else if constexpr (std::is_same_v<W, w::Dialog>) {
                // Switches to Intrinsic for the whole subtree, so growing children inside nested
                // rows count as well. Three buttons of 44 with gap 12 in a growing row give 156,
                // plus 20 for the frame: 176.
                if (horizontal)
                    return px::add(std::max(text_width(wd.title, t, t.text_scale),
                                            content(n, t, true, Grown::Intrinsic)),
                                   P2);
                return px::add(px::add(content(n, t, false, grown), P2), title_band(t));
            } else {
                return 0;  // Grid, Spacer, Tooltip, ScrollArea
            }
        },
        n.widget);
}

}  // namespace

std::uint32_t child_axis_intrinsic(const Node& node, const Theme& t, bool horizontal) {
    return axis_intrinsic(node, t, horizontal, Grown::Zero);
}

std::uint32_t container_content(const Node& node, const Theme& t, bool horizontal) {
    return content(node, t, horizontal, Grown::Zero);
}

std::uint32_t intrinsic_width(const Node& node, const Theme& t) {
    return intrinsic(node, t, true, Grown::Zero);
}

std::uint32_t intrinsic_height(const Node& node, const Theme& t) {
    return intrinsic(node, t, false, Grown::Zero);
}

}  // namespace engine_ui
