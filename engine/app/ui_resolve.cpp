/*
 * Turns a frame's input events and the overlay items drawn last into a UiFrame. Two passes walk
 * the same events from the same starting pointer: resolve_ui matches left presses against hit
 * regions, and resolve_widgets handles text fields, sliders, scroll panels and hovering. Both move
 * their own copy of the pointer as move events arrive, so a press or wheel turn is tested where
 * the pointer was at that moment, which makes event order matter. Focus and drag outlast a frame
 * only through the caller's WidgetState; everything else is worked out anew from the items.
 */
#include "engine/app/ui_resolve.hpp"

#include <algorithm>

namespace engine_app {

namespace ov = engine_render::overlay;
namespace ev = engine_input::event;
using engine_input::MouseButton;
using engine_render::Overlay;

namespace {

// Sums wrap as 32-bit signed values would; item sizes stay far below that range.
bool contains(std::int32_t rx, std::int32_t ry, std::uint32_t w, std::uint32_t h, std::int32_t px,
              std::int32_t py) {
    // The sum is made unsigned because signed overflow would be undefined. A size of 0 puts the
    // end on the start, so such a rectangle contains no point.
    auto end = [](std::int32_t start, std::uint32_t size) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + size);
    };
    return px >= rx && px < end(rx, w) && py >= ry && py < end(ry, h);
}

bool is_left_down(const engine_input::InputEvent& e) {
    const auto* d = std::get_if<ev::MouseDown>(&e);
    return d && d->button == MouseButton::Left;
}

bool is_left_up(const engine_input::InputEvent& e) {
    const auto* u = std::get_if<ev::MouseUp>(&e);
    return u && u->button == MouseButton::Left;
}

// Searches from the front, unlike the press tests, which search from the top. If several sliders
// share an id, the first in the list supplies the geometry for presses and drags alike.
const ov::Slider* first_slider_with(std::span<const Overlay> items, std::uint32_t id) {
    for (const Overlay& item : items)
        if (const auto* s = std::get_if<ov::Slider>(&item); s && s->id == id) return s;
    return nullptr;
}

// The id and rectangle of an item the pointer can hover, else none.
std::optional<HitRegion> hoverable(const Overlay& item) {
    if (const auto* h = std::get_if<ov::HitRect>(&item))
        return HitRegion{h->id, h->x, h->y, h->width, h->height};
    if (const auto* b = std::get_if<ov::Button>(&item))
        return HitRegion{b->id, b->x, b->y, b->width, b->height};
    if (const auto* s = std::get_if<ov::Slider>(&item))
        return HitRegion{s->id, s->x, s->y, s->width, s->height};
    if (const auto* t = std::get_if<ov::TextField>(&item))
        return HitRegion{t->id, t->x, t->y, t->width, t->height};
    // Sliders, text fields and scroll panels can be hovered but give no region in
    // collect_hit_regions, so a press on them never sets `clicked_button`.
    if (const auto* a = std::get_if<ov::ScrollArea>(&item))
        return HitRegion{a->id, a->x, a->y, a->width, a->height};
    return std::nullopt;
}

}  // namespace

// Keeps the list order, which resolve_ui relies on: it searches from the back to find the topmost
// region. `out` is not cleared first.
void collect_hit_regions(std::span<const Overlay> items, std::vector<HitRegion>& out) {
    for (const Overlay& item : items) {
        if (const auto* h = std::get_if<ov::HitRect>(&item))
            out.push_back({h->id, h->x, h->y, h->width, h->height});
        else if (const auto* b = std::get_if<ov::Button>(&item))
            out.push_back({b->id, b->x, b->y, b->width, b->height});
    }
}

std::uint32_t slider_value_at(std::int32_t slider_x, std::uint32_t slider_width, std::uint32_t steps,
                              std::int32_t x) {
    // A width of 0 counts as 1 to avoid dividing by zero; any x right of the slider then gives
    // `steps`.
    const std::int64_t t = slider_width == 0 ? 1 : slider_width;
    std::int64_t d = static_cast<std::int64_t>(x) - slider_x;
    // A drag may leave the slider on either side, so the distance is held within 0 and the width.
    d = d < 0 ? 0 : std::min(d, t);
    // Multiplied before dividing, in 64 bits, and rounded down: 199 pixels into a slider 200 wide
    // with 10 steps gives 1990 / 200 = 9, so the top value needs the full width.
    const std::int64_t value = d * static_cast<std::int64_t>(steps) / t;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(value, steps));
}

bool over_scroll_panel(std::span<const Overlay> items, std::int32_t x, std::int32_t y) {
    return std::any_of(items.begin(), items.end(), [&](const Overlay& item) {
        const auto* a = std::get_if<ov::ScrollArea>(&item);
        return a && contains(a->x, a->y, a->width, a->height, x, y);
    });
}

// The last press that hits a region decides `clicked_button`; a later press that misses leaves it
// alone. `hits` and `actions` are linked by id only.
UiFrame resolve_ui(std::span<const engine_input::InputEvent> events, std::int32_t x, std::int32_t y,
                   std::span<const HitRegion> hits, std::span<const HudAction> actions) {
    UiFrame frame;
    if (events.empty() || hits.empty()) return frame;
    for (const auto& e : events) {
        if (const auto* m = std::get_if<ev::PointerMoved>(&e)) {
            x = m->x;
            y = m->y;
            continue;
        }
        if (!is_left_down(e)) continue;
        // Searched from the back, since the region registered last lies on top.
        auto hit = std::find_if(hits.rbegin(), hits.rend(), [&](const HitRegion& r) {
            return contains(r.x, r.y, r.width, r.height, x, y);
        });
        if (hit == hits.rend()) continue;
        frame.clicked_button = hit->id;
        frame.captured = true;
        auto action =
            std::find_if(actions.begin(), actions.end(), [&](const HudAction& a) { return a.id == hit->id; });
        // Set only when the region has an action, so the action of an earlier press in the frame
        // survives a later press on a region without one.
        if (action != actions.end()) frame.action = std::pair{action->action, action->argument};
    }
    return frame;
}

// `frame` may already hold the result of resolve_ui: `captured` is only ever raised here, never
// cleared.
void resolve_widgets(std::span<const engine_input::InputEvent> events, std::int32_t x, std::int32_t y,
                     std::span<const Overlay> items, WidgetState& state, UiFrame& frame) {
    for (const auto& e : events) {
        if (const auto* m = std::get_if<ev::PointerMoved>(&e)) {
            x = m->x;
            y = m->y;
            // A drag goes on wherever the pointer is, even off the slider, until the left button
            // is released. If no item has the dragged id in this frame, no value is reported but
            // the drag is kept.
            if (state.dragged)
                if (const ov::Slider* s = first_slider_with(items, *state.dragged))
                    frame.slider = std::pair{s->id, slider_value_at(s->x, s->width, s->max, x)};
        } else if (is_left_down(e)) {
            // Every left press drops the focus first, so a press outside all text fields
            // unfocuses, and one on a field focuses it again below.
            state.focused.reset();
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                if (const auto* t = std::get_if<ov::TextField>(&*it);
                    t && contains(t->x, t->y, t->width, t->height, x, y)) {
                    state.focused = t->id;
                    frame.captured = true;
                    break;
                }
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                if (const auto* s = std::get_if<ov::Slider>(&*it);
                    s && contains(s->x, s->y, s->width, s->height, x, y)) {
                    state.dragged = s->id;
                    frame.captured = true;
                    // Never null, because the slider just hit is itself in `items`. Using the
                    // first slider with this id keeps the press in step with the drag branch
                    // above.
                    const ov::Slider* first = first_slider_with(items, s->id);
                    frame.slider = std::pair{s->id, slider_value_at(first->x, first->width, first->max, x)};
                    break;
                }
            // A press on a panel's bare area counts as taken by the UI too, though it sets no
            // other field.
            if (over_scroll_panel(items, x, y)) frame.captured = true;
        } else if (is_left_up(e)) {
            // Ends the drag only; a `slider` value set earlier in the frame stays.
            state.dragged.reset();
        } else if (const auto* w = std::get_if<ev::Wheel>(&e)) {
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                const auto* a = std::get_if<ov::ScrollArea>(&*it);
                if (!a || !contains(a->x, a->y, a->width, a->height, x, y)) continue;
                // The furthest offset shows the end of the content; content no taller than the
                // panel cannot scroll.
                const std::int32_t limit = a->content_height >= a->height
                                               ? static_cast<std::int32_t>(a->content_height - a->height)
                                               : 0;
                // One wheel step moves 16 units, and a positive step lowers the offset. In 64 bits
                // the difference may go below 0 before it is clamped: offset 20 with 2 steps gives
                // -12, which becomes 0.
                const std::int64_t wanted =
                    static_cast<std::int64_t>(a->offset) - std::int64_t{w->steps} * 16;
                const auto offset = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, 0, limit));
                frame.scroll = std::pair{a->id, offset};
                // Only the topmost panel under the pointer scrolls, not one it overlaps.
                break;
            }
        }
    }
    // Copied even when there were no events, so a frame without input still reports the focused
    // field.
    frame.focused = state.focused;
    frame.hovered.reset();
    // Tested once, after the events, with the pointer where the last move left it.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (auto r = hoverable(*it); r && contains(r->x, r->y, r->width, r->height, x, y)) {
            frame.hovered = r->id;
            break;
        }
}

UiFrame resolve_ui_frame(std::span<const engine_input::InputEvent> events, std::int32_t x, std::int32_t y,
                         std::span<const Overlay> items, WidgetState& state) {
    std::vector<HitRegion> hits;
    collect_hit_regions(items, hits);
    // Both calls get the original x and y, since each replays the pointer moves itself. Without
    // buttons or hit rectangles the first returns an empty frame and the widgets are still
    // resolved.
    UiFrame frame = resolve_ui(events, x, y, hits, {});
    resolve_widgets(events, x, y, items, state, frame);
    return frame;
}

UiFrame resolve_ui_frame_for_input(std::span<const engine_input::InputEvent> events, std::int32_t x,
                                   std::int32_t y, std::span<const Overlay> items) {
    // Focus and drag end with the call, so a slider drag counts only if its press is among the
    // same `events`.
    WidgetState fresh;
    return resolve_ui_frame(events, x, y, items, fresh);
}

UiFrame ui_frame_from_click(std::span<const Overlay> items, std::int32_t x, std::int32_t y) {
    std::vector<HitRegion> hits;
    collect_hit_regions(items, hits);
    const engine_input::InputEvent press = ev::MouseDown{MouseButton::Left};
    // The span points at the local `press`, which outlives the call; the frame returned copies its
    // values and keeps no reference to it.
    return resolve_ui(std::span(&press, 1), x, y, hits, {});
}

}  // namespace engine_app
