#pragma once
// One frame of input applied to a screen's widget state: pointer hover, press and click (as the
// shell resolved them against the regions drawn last), slider and scrollbar drags, the wheel,
// text typed into the focused field, keys and the gamepad. Focus moves one-dimensionally along
// the focus order; on a focused slider or option picker the directions change the value.
//
//     std::vector<UiEvent> events = apply_frame(state, hits, lookup, frame, input);
//     for (const UiEvent& e : events)
//         if (e.kind == UiEvent::Kind::Clicked && e.id == "start") ...

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/state.hpp"
#include "engine/render/2d/ui_frame.hpp"
#include "engine/ui/emit.hpp"
#include "engine/ui/state.hpp"

namespace engine_ui {

struct UiEvent {
    enum class Kind : std::uint8_t { Clicked, Changed, Submitted, TabChanged, Selected, Dismissed };
    Kind kind = Kind::Clicked;
    std::string id;  // empty when the key names no id of the store
    bool operator==(const UiEvent&) const = default;
};

// The largest offset an area may scroll to when the lookup recorded none for it.
inline constexpr std::uint32_t NO_SCROLL_MAX = 4294967295u;

struct PickerInfo {
    std::size_t count = 0;
    std::size_t default_selection = 0;
    bool operator==(const PickerInfo&) const = default;
};

// The index of the screen drawn last that the next frame's input is read against. Each table
// holds one entry per key; writers replace an existing entry in place.
struct NodeLookup {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slider_maxima;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slider_steps;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> scroll_maxima;
    std::vector<std::uint32_t> focus_order;  // document order, no duplicates
    std::vector<std::pair<std::uint32_t, PickerInfo>> pickers;
    std::vector<std::pair<std::uint32_t, Rect>> slider_tracks;
    std::vector<std::pair<std::uint32_t, std::pair<Rect, std::uint32_t>>> scroll_tracks;  // track, thumb
    std::optional<std::uint32_t> dialog;

    std::uint32_t slider_max(std::uint32_t key) const;   // 0 without entry
    std::uint32_t slider_step(std::uint32_t key) const;  // 0 without entry
    std::uint32_t scroll_max(std::uint32_t key) const;   // NO_SCROLL_MAX without entry
    bool has_scroll_max(std::uint32_t key) const;
    std::optional<PickerInfo> picker(std::uint32_t key) const;
    std::optional<Rect> slider_track(std::uint32_t key) const;
    std::optional<std::pair<Rect, std::uint32_t>> scroll_track(std::uint32_t key) const;

    void set_slider_max(std::uint32_t key, std::uint32_t max);
    void set_slider_step(std::uint32_t key, std::uint32_t step);
    void set_scroll_max(std::uint32_t key, std::uint32_t max);
    void mark_focusable(std::uint32_t key);  // appends when absent
    void mark_picker(std::uint32_t key, std::size_t count, std::size_t default_selection);
    void set_slider_track(std::uint32_t key, Rect track);
    void set_scroll_track(std::uint32_t key, Rect track, std::uint32_t thumb);

    bool operator==(const NodeLookup&) const = default;
};

enum class Direction : std::uint8_t { Up, Down, Left, Right };

// The whole frame, in a fixed order: hover and press, click, slider drag, scrollbar drag, wheel,
// text entry, keys, gamepad buttons, left stick. Events come in the order they arise.
std::vector<UiEvent> apply_frame(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
                                 const engine_render::UiFrame& frame, const engine_input::InputState& input);
void apply_interaction(UiState& state, const Interaction& what, const NodeLookup& lookup,
                       std::vector<UiEvent>& events);
// What Space, Enter and the South button do to the focused widget.
void activate_focus(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup,
                    std::vector<UiEvent>& events);
void navigate(UiState& state, const std::vector<Hit>& hits, const NodeLookup& lookup, Direction direction,
              std::vector<UiEvent>& events);
// The next (or previous) key of the order, wrapping; the first (or last) when `focus` is not in
// it; none for an empty order.
std::optional<std::uint32_t> focus_neighbor(const std::vector<std::uint32_t>& order,
                                            std::optional<std::uint32_t> focus, bool forward);
// The stored selection, else the picker's default; never beyond the last option.
std::uint32_t picker_selection(const UiState& state, std::uint32_t key, std::size_t count,
                               std::size_t default_selection);
// Moves the area's offset by `delta` within 0..maximum; an area without a maximum stays put.
void scroll_by(UiState& state, std::uint32_t area, const NodeLookup& lookup, std::int32_t delta);

}  // namespace engine_ui
