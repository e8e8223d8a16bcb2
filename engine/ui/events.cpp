/*
 * Turns one frame of pointer, keyboard and gamepad input into changes of UiState and a list of
 * UiEvents. apply_frame is the entry point and runs its steps in a fixed order: hover and press
 * state, click, drags, wheel, text, keys, gamepad, stick. The hit list says what each key reacts
 * to, and NodeLookup supplies limits, tracks and focus order. Clicks and keyboard or gamepad
 * activation meet in apply_interaction, so both have the same effect on a widget. Values live in
 * UiState under numeric keys, while events carry the id text.
 */
#include "engine/ui/events.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "engine/core/text.hpp"
#include "engine/ui/key_table.hpp"

namespace engine_ui {
namespace {

namespace ia = interaction;
using engine_input::InputEvent;
using engine_input::Key;
namespace ev = engine_input::event;

using key_table::find;
using key_table::put;

// Keys are indexes into state.ids; one past the end yields an empty string instead of reading out
// of range.
std::string id_of(const UiState& state, std::uint32_t key) {
    return key < state.ids.size() ? state.ids[key] : std::string();
}

void raise(std::vector<UiEvent>& events, UiEvent::Kind kind, const UiState& state, std::uint32_t key) {
    events.push_back({kind, id_of(state, key)});
}

// NO_SELECTION means that nothing has been stored yet, which callers must tell apart from index 0.
std::uint32_t selection_of(const UiState& state, std::uint32_t key) {
    const std::uint32_t* v = find(state.selections, key);
    return v ? *v : NO_SELECTION;
}
std::uint32_t slider_of(const UiState& state, std::uint32_t key) {
    const std::uint32_t* v = find(state.sliders, key);
    return v ? *v : 0;
}
std::int32_t scroll_of(const UiState& state, std::uint32_t key) {
    const std::int32_t* v = find(state.scroll_offsets, key);
    return v ? *v : 0;
}

// A scroll maximum as an offset: maxima past the offset's range cannot be reached anyway.
std::int64_t offset_limit(std::uint32_t max) {
    // A maximum of 3000000000, for example, becomes 2147483647, the largest offset a 32-bit signed
    // value can hold.
    return std::min<std::int64_t>(max, std::numeric_limits<std::int32_t>::max());
}

// One key may appear in several hits, so the kind is part of the search. The first match in list
// order wins.
template <class Kind>
const Hit* first_hit_of(const std::vector<Hit>& hits, std::uint32_t key) {
    for (const Hit& h : hits)
        if (h.key == key && std::holds_alternative<Kind>(h.interaction)) return &h;
    return nullptr;
}

const Hit* first_hit(const std::vector<Hit>& hits, std::uint32_t key) {
    for (const Hit& h : hits)
        if (h.key == key) return &h;
    return nullptr;
}

// Drags start only in the frame of the press itself. A button already held when the pointer glides
// onto a knob does not grab it.
bool left_pressed_this_frame(const engine_input::InputState& input) {
    for (const InputEvent& e : input.events)
        if (const auto* d = std::get_if<ev::MouseDown>(&e); d && d->button == engine_input::MouseButton::Left)
            return true;
    return false;
}

// The offset along a track: clamp(pointer - origin, 0, range), in 64 bits so far-off pointers
// cannot overflow.
std::uint64_t along(std::int32_t pointer, std::int32_t origin, std::uint32_t range) {
    // For an origin of 24 and a range of 39, pointer 43 gives 19, pointer 10 gives 0 and pointer
    // 500 gives 39.
    const std::int64_t d = std::int64_t{pointer} - origin;
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(d, 0, range));
}

// Starts, continues or ends a slider drag. The slider's key is kept in state.slider_drag, so the
// drag goes on when the pointer leaves the track.
void slider_drag(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
                 const engine_input::InputState& input, std::vector<UiEvent>& events) {
    if (!input.is_button_down(engine_input::MouseButton::Left)) {
        state.slider_drag.reset();
        return;
    }
    if (!state.slider_drag) {
        // Relies on apply_frame having set state.pressed for this same frame.
        if (!left_pressed_this_frame(input) || !state.pressed) return;
        if (!first_hit_of<ia::Slider>(hits, *state.pressed)) return;
        state.slider_drag = state.pressed;
    }
    const std::uint32_t key = *state.slider_drag;
    const std::optional<Rect> track = lookup.slider_track(key);
    // Without a track the value stays as it is, but the drag is not ended and resumes once the
    // track is known again.
    if (!track) return;
    const std::uint64_t max = lookup.slider_max(key);
    // The product of two 32-bit values fits in 64 bits, and the quotient cannot exceed max. With
    // max 100 and a track 200 wide, a pointer 51 past the start gives 5100 / 200 = 25. A width of
    // 0 divides by 1 and yields 0.
    const std::uint64_t value =
        max * along(input.pointer.first, track->x, track->w) / std::max<std::uint64_t>(track->w, 1);
    const auto v = static_cast<std::uint32_t>(value);
    // Holding the pointer still raises no further events.
    if (v != slider_of(state, key)) {
        put(state.sliders, key, v);
        raise(events, UiEvent::Kind::Changed, state, key);
    }
}

// Works like slider_drag, but vertically and without raising events.
void scroll_drag(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
                 const engine_input::InputState& input) {
    if (!input.is_button_down(engine_input::MouseButton::Left)) {
        state.scroll_drag.reset();
        return;
    }
    if (!state.scroll_drag) {
        if (!left_pressed_this_frame(input) || !state.pressed) return;
        const Hit* thumb = first_hit_of<ia::ScrollKnob>(hits, *state.pressed);
        if (!thumb) return;
        // Remembers the area the knob belongs to, not the knob's own key, since tracks, maxima and
        // offsets are all stored by area.
        state.scroll_drag = std::get<ia::ScrollKnob>(thumb->interaction).area;
    }
    const std::uint32_t area = *state.scroll_drag;
    const auto track = lookup.scroll_track(area);
    if (!track) return;
    const auto& [rect, thumb] = *track;
    // The knob's top can travel only the track length less the knob: 72 - 33 = 39. A knob as long
    // as the track leaves no travel, and the offset becomes 0.
    const std::uint32_t range = thumb < rect.h ? rect.h - thumb : 0;
    std::uint64_t value = 0;
    if (range > 0)
        value = std::uint64_t{lookup.scroll_max(area)} * along(input.pointer.second, rect.y, range) / range;
    // Limited before narrowing, because an area without a recorded maximum computes with
    // NO_SCROLL_MAX.
    const auto offset = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(value), std::numeric_limits<std::int32_t>::max()));
    if (offset != scroll_of(state, area)) put(state.scroll_offsets, area, offset);
}

void wheel(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
           const engine_render::UiFrame& frame) {
    if (!frame.scroll) return;
    const auto [area, wanted] = *frame.scroll;
    // The wheel moves only areas that have a Scroll hit in this hit list.
    if (!first_hit_of<ia::Scroll>(hits, area)) return;
    // The frame gives the wanted offset itself, not a distance to add to the stored one.
    std::int64_t offset = std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max());
    if (lookup.has_scroll_max(area)) offset = std::min(offset, offset_limit(lookup.scroll_max(area)));
    put(state.scroll_offsets, area, static_cast<std::int32_t>(offset));
}

void pop_last_character(std::string& text) {
    // An empty string must return here, as size() - 1 would wrap around.
    if (text.empty()) return;
    // For the bytes 61 C3 A9, end starts at 2 on a continuation byte, steps back to 1, and the
    // erase leaves 61: the whole two-byte character is gone.
    std::size_t end = text.size() - 1;
    // Step back over UTF-8 continuation bytes to the character's first byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
}

// Edits a copy of the focused field's text and stores it once after the last input event, so
// several characters typed in one frame raise a single Changed.
void text_entry(UiState& state, const std::vector<Hit>& hits, const engine_input::InputState& input,
                std::vector<UiEvent>& events) {
    // Focus may rest on a widget that takes no text; only a key with a Focus hit is a text field.
    if (!state.focus || !first_hit_of<ia::Focus>(hits, *state.focus)) return;
    const std::uint32_t key = *state.focus;
    const std::string* stored = find(state.texts, key);
    std::string text = stored ? *stored : std::string();
    bool changed = false;
    bool submitted = false;
    for (const InputEvent& e : input.events) {
        if (const auto* t = std::get_if<ev::Text>(&e)) {
            engine_core::append_utf8(text, t->character);
            changed = true;
        } else if (const auto* edit = std::get_if<ev::Edit>(&e)) {
            if (edit->command == engine_input::TextEdit::Backspace) {
                pop_last_character(text);
                changed = true;
            } else if (edit->command == engine_input::TextEdit::Submit) {
                submitted = true;
            }
        }
    }
    if (changed) {
        put(state.texts, key, std::move(text));
        raise(events, UiEvent::Kind::Changed, state, key);
    }
    // Raised after Changed, when the new text is already stored, so whoever handles the submission
    // can read the final text.
    if (submitted) raise(events, UiEvent::Kind::Submitted, state, key);
}

void keys(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
          const engine_input::InputState& input, std::vector<UiEvent>& events) {
    const std::optional<std::uint32_t> dialog = lookup.dialog;
    for (const InputEvent& e : input.events) {
        const auto* down = std::get_if<ev::KeyDown>(&e);
        if (!down) continue;
        switch (down->key.kind) {
            case Key::Kind::Escape:
                // Escape undoes one thing per press: an open dialog comes first, then an open
                // dropdown, then the focus. For a dialog only the event is raised, and nothing in
                // the state changes here.
                if (dialog)
                    raise(events, UiEvent::Kind::Dismissed, state, *dialog);
                else if (state.open_dropdown)
                    state.open_dropdown.reset();
                else
                    state.focus.reset();
                break;
            case Key::Kind::Space:
            case Key::Kind::Enter:
                activate_focus(state, hits, lookup, events);
                break;
            case Key::Kind::Tab:
                // With no focus yet, Tab goes to the first entry and Shift+Tab to the last. Shift
                // is read from the frame's input state, not from the key event.
                state.focus =
                    focus_neighbor(lookup.focus_order, state.focus, !input.is_down(Key::Kind::Shift));
                break;
            case Key::Kind::Left:
                navigate(state, hits, lookup, Direction::Left, events);
                break;
            case Key::Kind::Right:
                navigate(state, hits, lookup, Direction::Right, events);
                break;
            case Key::Kind::Up:
                navigate(state, hits, lookup, Direction::Up, events);
                break;
            case Key::Kind::Down:
                navigate(state, hits, lookup, Direction::Down, events);
                break;
            default:
                break;
        }
    }
}

void gamepad(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
             const engine_input::InputState& input, std::vector<UiEvent>& events) {
    using engine_input::GamepadButton;
    for (const InputEvent& e : input.events) {
        const auto* b = std::get_if<ev::GamepadButton>(&e);
        // Only presses act; a release would otherwise activate or move a second time.
        if (!b || !b->pressed) continue;
        switch (b->button) {
            case GamepadButton::South:
                activate_focus(state, hits, lookup, events);
                break;
            case GamepadButton::DPadUp:
                navigate(state, hits, lookup, Direction::Up, events);
                break;
            case GamepadButton::DPadDown:
                navigate(state, hits, lookup, Direction::Down, events);
                break;
            case GamepadButton::DPadLeft:
                navigate(state, hits, lookup, Direction::Left, events);
                break;
            case GamepadButton::DPadRight:
                navigate(state, hits, lookup, Direction::Right, events);
                break;
            default:
                break;
        }
    }
}

std::int8_t sign_of(std::int8_t v) {
    // Yields 1, 0 or -1, so every deflection in one direction counts alike.
    return static_cast<std::int8_t>((v > 0) - (v < 0));
}

// A held stick moves once: only a change of sign navigates.
void stick(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
           const engine_input::InputState& input, std::vector<UiEvent>& events) {
    // Handles one axis. The last sign is kept in UiState between frames; letting the stick return
    // to the centre stores 0 without moving, which makes the next push count again.
    const auto step = [&](engine_input::GamepadAxis axis, std::int8_t& stored, Direction plus,
                          Direction minus) {
        const std::int8_t s = sign_of(engine_input::quantize_axis(input.gamepad_axis(axis)));
        if (s == stored) return;
        // Stored for a return to 0 as well; without that, a second push the same way would look
        // like a held stick.
        stored = s;
        if (s > 0) navigate(state, hits, lookup, plus, events);
        if (s < 0) navigate(state, hits, lookup, minus, events);
    };
    // The axes are independent, so a diagonal push can navigate twice in one frame.
    step(engine_input::GamepadAxis::LeftX, state.stick_x_sign, Direction::Right, Direction::Left);
    step(engine_input::GamepadAxis::LeftY, state.stick_y_sign, Direction::Down, Direction::Up);
}

// Whether a direction increases a value. It differs from forward for the vertical directions: Up
// raises a slider, yet moves the focus back.
bool raises(Direction d) {
    return d == Direction::Up || d == Direction::Right;
}
bool forward(Direction d) {
    return d == Direction::Down || d == Direction::Right;
}

}  // namespace

// ---- NodeLookup ----

std::uint32_t NodeLookup::slider_max(std::uint32_t key) const {
    // An unknown slider has maximum 0, which pins dragged and stepped values to 0.
    const std::uint32_t* v = find(slider_maxima, key);
    return v ? *v : 0;
}
std::uint32_t NodeLookup::slider_step(std::uint32_t key) const {
    // The 0 for an unknown step is turned into 1 by navigate.
    const std::uint32_t* v = find(slider_steps, key);
    return v ? *v : 0;
}
std::uint32_t NodeLookup::scroll_max(std::uint32_t key) const {
    const std::uint32_t* v = find(scroll_maxima, key);
    // NO_SCROLL_MAX stands for a missing entry; has_scroll_max tells whether a limit was really
    // recorded, for callers that treat the two cases differently.
    return v ? *v : NO_SCROLL_MAX;
}
bool NodeLookup::has_scroll_max(std::uint32_t key) const {
    return find(scroll_maxima, key) != nullptr;
}
std::optional<PickerInfo> NodeLookup::picker(std::uint32_t key) const {
    const PickerInfo* v = find(pickers, key);
    return v ? std::optional(*v) : std::nullopt;
}
std::optional<Rect> NodeLookup::slider_track(std::uint32_t key) const {
    const Rect* v = find(slider_tracks, key);
    return v ? std::optional(*v) : std::nullopt;
}
std::optional<std::pair<Rect, std::uint32_t>> NodeLookup::scroll_track(std::uint32_t key) const {
    const auto* v = find(scroll_tracks, key);
    return v ? std::optional(*v) : std::nullopt;
}
void NodeLookup::set_slider_max(std::uint32_t key, std::uint32_t max) {
    put(slider_maxima, key, max);
}
void NodeLookup::set_slider_step(std::uint32_t key, std::uint32_t step) {
    put(slider_steps, key, step);
}
void NodeLookup::set_scroll_max(std::uint32_t key, std::uint32_t max) {
    put(scroll_maxima, key, max);
}
void NodeLookup::mark_focusable(std::uint32_t key) {
    // Each key is kept once, at its first place. With the order a, b, a, c, focus_neighbor would
    // find the first a each time, go on to b again, and never reach c.
    if (std::find(focus_order.begin(), focus_order.end(), key) == focus_order.end())
        focus_order.push_back(key);
}
void NodeLookup::mark_picker(std::uint32_t key, std::size_t count, std::size_t default_selection) {
    put(pickers, key, PickerInfo{count, default_selection});
}
void NodeLookup::set_slider_track(std::uint32_t key, Rect track) {
    put(slider_tracks, key, track);
}
// The thumb length is stored with the track because scroll_drag needs both to work out the free
// travel.
void NodeLookup::set_scroll_track(std::uint32_t key, Rect track, std::uint32_t thumb) {
    put(scroll_tracks, key, std::pair{track, thumb});
}

// ---- the frame ----

std::vector<UiEvent> apply_frame(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
                                 const engine_render::UiFrame& frame, const engine_input::InputState& input) {
    std::vector<UiEvent> events;
    state.hovered = frame.hovered;
    // Pressed follows the pointer: while the left button is held it is whatever part is hovered
    // now, not the one where the press began. Both drag steps read it, so it must be set before
    // them.
    state.pressed = input.is_button_down(engine_input::MouseButton::Left) ? frame.hovered : std::nullopt;
    // A click on a key without a hit does nothing, which is how widgets behind an open dialog stay
    // silent.
    if (frame.clicked_button)
        if (const Hit* h = first_hit(hits, *frame.clicked_button))
            apply_interaction(state, h->interaction, lookup, events);
    slider_drag(state, hits, lookup, input, events);
    scroll_drag(state, hits, lookup, input);
    wheel(state, hits, lookup, frame);
    // Runs after the click and before the keys: text typed in the frame of a click goes to the
    // newly focused field, while a Tab in the same frame moves the focus only after the text is
    // stored.
    text_entry(state, hits, input, events);
    keys(state, hits, lookup, input, events);
    gamepad(state, hits, lookup, input, events);
    stick(state, hits, lookup, input, events);
    return events;
}

// Applies one interaction to the state and raises its event, if it has one. The types decide at
// compile time which branch is built.
void apply_interaction(UiState& state, const Interaction& what, const NodeLookup& lookup,
                       std::vector<UiEvent>& events) {
    using K = UiEvent::Kind;
    std::visit(
        [&](const auto& i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, ia::Click>) {
                raise(events, K::Clicked, state, i.node);
            } else if constexpr (std::is_same_v<T, ia::Toggle>) {
                // A missing entry counts as unchecked, so the first toggle stores true.
                const bool* v = find(state.checks, i.node);
                put(state.checks, i.node, !(v && *v));
                raise(events, K::Changed, state, i.node);
            } else if constexpr (std::is_same_v<T, ia::SelectTab>) {
                const std::uint32_t* v = find(state.active_tabs, i.node);
                // With nothing stored, tab 0 counts as active; choosing it first stores the 0 but
                // raises no event.
                const std::uint32_t before = v ? *v : 0;
                put(state.active_tabs, i.node, i.index);
                if (before != i.index) raise(events, K::TabChanged, state, i.node);
            } else if constexpr (std::is_same_v<T, ia::ToggleDropdown>) {
                // Only one dropdown can be open, so opening another replaces it.
                if (state.open_dropdown == i.node)
                    state.open_dropdown.reset();
                else
                    state.open_dropdown = i.node;
            } else if constexpr (std::is_same_v<T, ia::ChooseOption>) {
                const std::uint32_t before = selection_of(state, i.node);
                put(state.selections, i.node, i.index);
                // The list closes even when the same option is chosen again; only the event
                // depends on a change.
                state.open_dropdown.reset();
                if (before != i.index) raise(events, K::Selected, state, i.node);
            } else if constexpr (std::is_same_v<T, ia::PickOption> || std::is_same_v<T, ia::SelectRow>) {
                // Unlike a dropdown option, choosing the same row or option again raises Selected
                // each time.
                put(state.selections, i.node, i.index);
                raise(events, K::Selected, state, i.node);
            } else if constexpr (std::is_same_v<T, ia::ChooseRadio>) {
                const std::uint32_t* before = find(state.radio_choices, i.group);
                // A stored choice outside state.ids does not count as a choice, so the next one is
                // reported as new.
                const bool had_valid = before && *before < state.ids.size();
                // Choices are compared by their id text, not by key. The event then names the
                // group, not the button chosen.
                const bool differs = !had_valid || id_of(state, *before) != id_of(state, i.choice);
                put(state.radio_choices, i.group, i.choice);
                if (differs) raise(events, K::Selected, state, i.group);
            } else if constexpr (std::is_same_v<T, ia::Focus>) {
                state.focus = i.node;
            } else if constexpr (std::is_same_v<T, ia::ScrollUp>) {
                // Each arrow click moves the offset by 24; scroll_by keeps it within the limits.
                scroll_by(state, i.area, lookup, -24);
            } else if constexpr (std::is_same_v<T, ia::ScrollDown>) {
                scroll_by(state, i.area, lookup, 24);
            }
            // Wheel targets, slider tracks and scroll knobs act through the drag and wheel steps.
        },
        what);
}

void activate_focus(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
                    std::vector<UiEvent>& events) {
    if (!state.focus) return;
    const std::uint32_t key = *state.focus;
    // Pickers are handled before the hit list, because activating one steps to its next option.
    if (const auto p = lookup.picker(key)) {
        if (p->count == 0) return;
        const std::uint32_t s = picker_selection(state, key, p->count, p->default_selection);
        // Wraps round: with 3 options, 2 is followed by 0. The sum is made in size_t, and a picker
        // with one option lands on itself and raises nothing.
        const auto next = static_cast<std::uint32_t>((std::size_t{s} + 1) % p->count);
        if (next != s) {
            put(state.selections, key, next);
            raise(events, UiEvent::Kind::Selected, state, key);
        }
        return;
    }
    // Takes the same path as a mouse click on the widget. Kinds without a branch in
    // apply_interaction, such as sliders, do nothing here.
    if (const Hit* h = first_hit(hits, key)) apply_interaction(state, h->interaction, lookup, events);
}

// Moves by one step, and what moves depends on the focus: a slider changes its value, a picker its
// selection, and anything else passes the focus on.
void navigate(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup, Direction direction,
              std::vector<UiEvent>& events) {
    const std::vector<std::uint32_t>& order = lookup.focus_order;
    if (!state.focus) {
        if (order.empty()) return;
        // The first push only places the focus, at the start of the order or at its end.
        state.focus = forward(direction) ? order.front() : order.back();
        return;
    }
    const std::uint32_t key = *state.focus;
    // Sliders and pickers use up all four directions, even at their limits, so the focus leaves
    // them by Tab rather than by an arrow.
    if (first_hit_of<ia::Slider>(hits, key)) {
        // A step of at least 1 keeps a slider with step 0 or none recorded movable.
        const std::uint32_t step = std::max<std::uint32_t>(lookup.slider_step(key), 1);
        const std::uint32_t value = slider_of(state, key);
        std::uint32_t next = 0;
        if (raises(direction)) {
            // Compared before adding, so the sum stops at NO_SELECTION instead of passing it.
            // Value 95 with step 10 and maximum 100 gives 105, then 100.
            const std::uint32_t sum = value > NO_SELECTION - step ? NO_SELECTION : value + step;
            next = std::min(sum, lookup.slider_max(key));
        } else {
            // Tested first because the values are unsigned: 5 less a step of 10 gives 0 instead of
            // wrapping.
            next = step > value ? 0 : value - step;
        }
        if (next != value) {
            put(state.sliders, key, next);
            raise(events, UiEvent::Kind::Changed, state, key);
        }
        return;
    }
    if (const auto p = lookup.picker(key)) {
        if (p->count == 0) return;
        const std::uint32_t s = picker_selection(state, key, p->count, p->default_selection);
        std::uint32_t next = s;
        // Stops at both ends, where activate_focus wraps round: with 3 options, raising from 2
        // stays at 2 and raises no event.
        if (raises(direction))
            next = static_cast<std::uint32_t>(std::min<std::size_t>(std::size_t{s} + 1, p->count - 1));
        else if (s > 0)
            next = s - 1;
        if (next != s) {
            put(state.selections, key, next);
            raise(events, UiEvent::Kind::Selected, state, key);
        }
        return;
    }
    state.focus = focus_neighbor(order, state.focus, forward(direction));
}

std::optional<std::uint32_t> focus_neighbor(const std::vector<std::uint32_t>& order,
                                            std::optional<std::uint32_t> focus, bool forward) {
    // With nothing focusable, the result is empty, and callers that assign it thereby clear the
    // focus.
    if (order.empty()) return std::nullopt;
    const std::size_t n = order.size();
    if (focus) {
        const auto it = std::find(order.begin(), order.end(), *focus);
        if (it != order.end()) {
            const auto i = static_cast<std::size_t>(it - order.begin());
            // Adding n before subtracting 1 keeps the unsigned index from wrapping. For n = 3,
            // going back from 0 gives (0 + 3 - 1) % 3 = 2.
            return order[forward ? (i + 1) % n : (i + n - 1) % n];
        }
    }
    // A focus that is no longer in the order is treated like none at all.
    return forward ? order.front() : order.back();
}

std::uint32_t picker_selection(const UiState& state, std::uint32_t key, std::size_t count,
                               std::size_t default_selection) {
    const std::uint32_t stored = selection_of(state, key);
    // The default applies only while nothing is stored.
    const std::size_t s = stored != NO_SELECTION ? stored : default_selection;
    const std::size_t last = count > 0 ? count - 1 : 0;
    // A stored 7 with 3 options gives 2, so a list that has shrunk still yields a valid index. The
    // cap of NO_SELECTION - 1 keeps a real result from being read as no selection. A count of 0
    // gives 0.
    return static_cast<std::uint32_t>(std::min({s, last, std::size_t{NO_SELECTION - 1}}));
}

void scroll_by(UiState& state, std::uint32_t area, const NodeLookup& lookup, std::int32_t delta) {
    // Without a recorded limit the offset is left alone.
    if (!lookup.has_scroll_max(area)) return;
    // Added in 64 bits and then clamped: 190 + 24 with a maximum of 200 gives 200, and 10 - 24
    // gives 0.
    const std::int64_t next = std::clamp<std::int64_t>(std::int64_t{scroll_of(state, area)} + delta, 0,
                                                       offset_limit(lookup.scroll_max(area)));
    put(state.scroll_offsets, area, static_cast<std::int32_t>(next));
}

}  // namespace engine_ui
