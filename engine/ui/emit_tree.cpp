// The emission walk: node tree and laid tree side by side, scroll areas with their bars, and the
// modal rule by which an open dialog alone receives input.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/ui/emit.hpp"
#include "engine/ui/pixels.hpp"

namespace engine_ui {
namespace {

namespace ov = engine_render::overlay;

// Moves a rectangle vertically only, because scroll areas scroll in y; x and the size pass through
// unchanged.
Rect shifted(Rect r, std::int32_t shift) {
    return {r.x, px::at(r.y, shift), r.w, r.h};
}

// Children are walked pairwise; the shorter list wins.
template <class F>
void each_child(const Node& node, const Laid& laid, F&& visit) {
    // A node with no laid partner is not visited at all, so it emits nothing and its id is not
    // interned.
    const std::size_t n = std::min(node.children.size(), laid.children.size());
    for (std::size_t i = 0; i < n; ++i) visit(node.children[i], laid.children[i]);
}

// The part of [a, a + al) inside [b, b + bl), as (start, length); length 0 when apart.
std::pair<std::int64_t, std::int64_t> overlap(std::int64_t a, std::int64_t al, std::int64_t b,
                                              std::int64_t bl) {
    // Worked in 64 bits so that a + al cannot overflow. A row at 80, 40 long, against a view at
    // 10, 100 long, gives lo 80 and hi min(120, 110) = 110, hence (80, 30).
    const std::int64_t lo = std::max(a, b), hi = std::min(a + al, b + bl);
    return {lo, std::max<std::int64_t>(hi - lo, 0)};
}

bool within(Rect view, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return x >= view.x && y >= view.y && x + w <= std::int64_t(view.x) + view.w &&
           y + h <= std::int64_t(view.y) + view.h;
}

// Cuts a box or hit region to `view`; false when nothing of it is left.
template <class Box>
bool cut(Box& b, Rect view) {
    // Both axes are worked out before the first write, so a rejected box keeps its old values.
    const auto [x, w] = overlap(b.x, b.width, view.x, view.w);
    const auto [y, h] = overlap(b.y, b.height, view.y, view.h);
    if (w == 0 || h == 0) return false;
    // The casts cannot lose anything: a start is one of the two input starts, and a length is no
    // longer than either input length.
    b.x = static_cast<std::int32_t>(x);
    b.y = static_cast<std::int32_t>(y);
    b.width = static_cast<std::uint32_t>(w);
    b.height = static_cast<std::uint32_t>(h);
    return true;
}

// A scale of 0 counts as 1. The bitmap font is 8 high per scale step and the other fonts 18, so
// bitmap text at scale 2 needs 16.
std::int64_t line_height(engine_render::OverlayFont font, std::uint32_t scale) {
    return std::int64_t(std::max(scale, 1u)) * (font == engine_render::OverlayFont::Bitmap ? 8 : 18);
}

// Whether an item of a row cut by the viewport's edge may stay: boxes and hit regions are cut to
// the viewport, so the row neither covers nor takes the clicks of what lies outside it; items that
// cannot be cut (texts, pictures, whole widgets) stay only when their first line or box is inside.
bool keep_in(Overlay& item, Rect view) {
    return std::visit(
        [&](auto& i) -> bool {
            using T = std::decay_t<decltype(i)>;
            // Items that can be cut are changed in place here; the branches below only answer yes
            // or no. Texts pass width 0, so only their start is tested horizontally, while their
            // first line must fit vertically.
            if constexpr (std::is_same_v<T, ov::Rect> || std::is_same_v<T, ov::HitRect> ||
                          std::is_same_v<T, ov::Bar>)
                return cut(i, view);
            else if constexpr (std::is_same_v<T, ov::Text> || std::is_same_v<T, ov::TextBlock>)
                return within(view, i.x, i.y, 0, line_height(i.font, i.scale));
            else if constexpr (std::is_same_v<T, ov::TextPx> || std::is_same_v<T, ov::TextBlockPx>)
                return within(view, i.x, i.y, 0, static_cast<std::int64_t>(std::ceil(i.px)));
            else if constexpr (std::is_same_v<T, ov::RichText>)
                return within(view, i.x, i.y, 0, line_height(engine_render::OverlayFont::Bitmap, i.scale));
            else if constexpr (std::is_same_v<T, ov::Icon>)
                return within(view, i.x, i.y, i.size, i.size);
            else
                return within(view, i.x, i.y, i.width, i.height);
        },
        item);
}

// Applies keep_in to the items from index first onward, and leaves earlier ones alone. The
// predicate cuts as it tests, and remove_if keeps the survivors in order, so the drawing order
// holds.
void clip_from(std::vector<Overlay>& out, std::size_t first, Rect view) {
    const auto gone = std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                     [&](Overlay& item) { return !keep_in(item, view); });
    out.erase(gone, out.end());
}

}  // namespace

void walk(Ctx& ctx, const Node& node, const Laid& laid, UiState& state, std::int32_t shift,
          bool inside_dialog) {
    // Being inside a dialog passes down to the whole subtree; the dialog node itself already
    // counts as inside.
    const bool inside = inside_dialog || std::holds_alternative<widget::Dialog>(node.widget);
    // Set again for each node, because walking an earlier sibling may have left a different value
    // in the shared ctx.
    ctx.inert = ctx.modal && !inside;
    // A scroll area walks its own children, since they need another shift and clipping to the
    // viewport.
    if (std::holds_alternative<widget::ScrollArea>(node.widget))
        return emit_scroll_area(ctx, node, laid, state, shift, inside);
    emit_node(ctx, node, shifted(laid.rect, shift), state);
    each_child(node, laid, [&](const Node& c, const Laid& l) { walk(ctx, c, l, state, shift, inside); });
}

void emit_scroll_area(Ctx& ctx, const Node& node, const Laid& laid, UiState& state, std::int32_t shift,
                      bool inside_dialog) {
    const Rect r = laid.rect;
    const std::uint32_t key = ctx.id(state, node.id);
    // Without an id there is no lasting name to look the offset up by, so an anonymous area is
    // drawn at 0.
    const std::int64_t stored = node.id ? state.scroll(*node.id) : 0;

    // Starting at the area's own top keeps the content height from going negative; an area without
    // children has content 0. With top 10 and a last child at 270..310, bottom is 310 and content
    // 300.
    std::int64_t bottom = r.y;
    for (const Laid& c : laid.children) bottom = std::max(bottom, std::int64_t(c.rect.y) + c.rect.h);
    const std::uint32_t content = px::sat_u32(static_cast<std::uint64_t>(bottom - r.y));
    const std::uint32_t max_offset = px::sub(content, r.h);
    // Clamped for this drawing only; the stored offset stays as the runtime left it.
    const std::uint32_t offset =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(stored, 0, std::int64_t(max_offset)));

    const std::int32_t vy = px::at(r.y, shift);
    ctx.out.push_back(ov::ScrollArea{key, r.x, vy, r.w, r.h, offset, content});
    // Registered before the early return for fitting content, so an area without a bar still has
    // its Scroll hit.
    ctx.register_(key, interaction::Scroll{key});

    // Only children that reach at least one pixel into the viewport are drawn; one cut by its
    // edge is clipped to it.
    const std::int32_t inner = px::at(shift, -std::int64_t(offset));
    const Rect view{r.x, vy, r.w, r.h};
    each_child(node, laid, [&](const Node& c, const Laid& l) {
        const std::int64_t cy = std::int64_t(l.rect.y) + inner;
        // The bounds are half-open: a child that only touches an edge is skipped, and its subtree
        // is not walked.
        if (cy >= std::int64_t(vy) + r.h || cy + l.rect.h <= vy) return;
        const std::size_t first = ctx.out.size();
        // Passing inner on lets nested areas add their own offsets to this one.
        walk(ctx, c, l, state, inner, inside_dialog);
        if (cy < vy || cy + l.rect.h > std::int64_t(vy) + r.h) clip_from(ctx.out, first, view);
    });
    if (content <= r.h) return;
    // The children's walks have changed ctx.inert, so it is restored before the bar's parts
    // register.
    ctx.inert = ctx.modal && !inside_dialog;

    const Theme& t = ctx.theme;
    const std::uint32_t b = std::max(std::min(t.scrollbar_width, r.w), 1u);
    const std::int32_t bx = px::at(r.x, std::int64_t(r.w) - b);
    // Each arrow button takes a third of the height at most, capped at the bar width to stay
    // square: min(100 / 3, 14) = 14.
    const std::uint32_t bh = std::min(std::max(r.h / 3, 1u), b);
    const std::int32_t ty = px::at(vy, bh);
    const std::uint32_t tl = px::sub(r.h, px::mul(bh, 2));
    const std::uint32_t kmin = t.scroll_knob_min;
    // The knob's share of the height matches the visible share of the content, 100 * 100 / 300 =
    // 33. It is held to the track length unless the theme's minimum is longer still.
    const std::uint32_t kl = std::min(std::max(px::mul_div(r.h, r.h, content), kmin), std::max(tl, kmin));
    // Maps offsets 0..max_offset onto the free part of the track: 24 + (72 - 33) * 200 / 200 = 63.
    const std::int32_t ky = px::at(ty, px::mul_div(px::sub(tl, kl), offset, std::max(max_offset, 1u)));
    const Rect up{bx, vy, b, bh};
    const Rect down{bx, px::at(vy, std::int64_t(r.h) - bh), b, bh};
    const Rect track{bx, ty, b, tl};
    const Rect knob{bx, ky, b, kl};

    // Anonymous areas share these part names; their interactions still carry each area's own key.
    const std::string base = node.id ? *node.id : std::string("scroll");
    const std::uint32_t up_key = state.intern(base + "__scroll_up");
    const std::uint32_t down_key = state.intern(base + "__scroll_down");
    const std::uint32_t knob_key = state.intern(base + "__scroll_knob");
    const bool disabled = node.layout.disabled;
    const auto part_state = [&](std::uint32_t k) {
        if (disabled) return WidgetState::Disabled;
        // Pressed is tested before hovered, because a part held under the pointer is both.
        if (state.pressed == k) return WidgetState::Pressed;
        if (state.focus == k) return WidgetState::Focused;
        if (state.hovered == k) return WidgetState::Hover;
        return WidgetState::Normal;
    };
    const auto hit_rect = [&](std::uint32_t k, Rect at) {
        ctx.out.push_back(ov::HitRect{k, at.x, at.y, at.w, at.h});
    };
    const auto button = [&](const SkinSet& set, std::uint32_t k, Rect at, std::string_view arrow) {
        const WidgetState s = part_state(k);
        const StateStyle& c = t.button[s];
        // The arrow is drawn only where the skin has no image for this state.
        const bool themed = set.for_state(s) == nullptr;
        box_or_skin(ctx.out, set, s, at, c.bg, c.border);
        if (themed) push_centered_label(ctx.out, t.text_scale, t.font, at, arrow, c.fg);
    };

    hit_rect(up_key, up);
    button(ctx.skin.scroll_up, up_key, up, "^");
    fill_or_skin(ctx.out, ctx.skin.scroll_track, WidgetState::Normal, track, t.field.normal.bg);
    ctx.scroll_tracks.push_back({key, track, kl});
    hit_rect(knob_key, knob);
    fill_or_skin(ctx.out, ctx.skin.scroll_knob, part_state(knob_key), knob, disabled ? t.muted : t.accent);
    hit_rect(down_key, down);
    button(ctx.skin.scroll_down, down_key, down, "v");
    // A disabled bar is drawn but its parts get no interactions; the area's Scroll hit stays.
    if (disabled) return;
    ctx.register_(up_key, interaction::ScrollUp{key});
    ctx.register_(down_key, interaction::ScrollDown{key});
    ctx.register_(knob_key, interaction::ScrollKnob{key});
}

Emitted emit_tree(const Node& root, const Laid& laid, UiState& state, const Theme& theme, const Skin& skin,
                  std::vector<Overlay>& out) {
    // The modal flag comes from the whole tree up front, so widgets placed before the dialog are
    // already inert when reached.
    Ctx ctx{{}, {}, {}, {}, theme, skin, out, laid.rect, 0, root.contains_dialog(), false};
    walk(ctx, root, laid, state, 0, false);
    // The top layer goes in after the whole walk, which puts it behind no widget of the tree.
    out.insert(out.end(), std::make_move_iterator(ctx.top_layer.begin()),
               std::make_move_iterator(ctx.top_layer.end()));
    return Emitted{std::move(ctx.hits), std::move(ctx.slider_tracks), std::move(ctx.scroll_tracks)};
}

}  // namespace engine_ui
