/*
 * Edits and queries a flat list of bindings that bind and rebind keep sorted by input, one entry
 * per input. Both first remove the input's old entry and then insert by binary search, which
 * relies on the list being sorted already. The lookups walk the list from the front and so work on
 * an unsorted one too, while normalize brings order and uniqueness to bindings that were filled in
 * directly.
 */
#include "engine/input/action_map.hpp"

#include <algorithm>

#include "engine/input/state.hpp"

namespace engine_input {

void ActionMap::insert_sorted(const RawInput& input, std::string action) {
    auto at = std::lower_bound(bindings.begin(), bindings.end(), input,
                               [](const Binding& b, const RawInput& in) { return b.input < in; });
    bindings.insert(at, Binding{input, std::move(action)});
}

void ActionMap::bind(const RawInput& input, std::string action) {
    unbind(input);
    insert_sorted(input, std::move(action));
}

void ActionMap::rebind(std::string_view action, const RawInput& input) {
    clear_action(action);
    unbind(input);
    insert_sorted(input, std::string(action));
}

void ActionMap::unbind(const RawInput& input) {
    std::erase_if(bindings, [&](const Binding& b) { return b.input == input; });
}

void ActionMap::clear_action(std::string_view action) {
    std::erase_if(bindings, [&](const Binding& b) { return b.action == action; });
}

bool ActionMap::is_bound(std::string_view action) const {
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const Binding& b) { return b.action == action; });
}

// The view points into the stored binding's string, so it must not be kept across a change to the
// bindings.
std::optional<std::string_view> ActionMap::action_for(const RawInput& input) const {
    for (const Binding& b : bindings)
        if (b.input == input) return std::string_view(b.action);
    return std::nullopt;
}

std::vector<RawInput> ActionMap::inputs_for(std::string_view action) const {
    std::vector<RawInput> out;
    for (const Binding& b : bindings)
        if (b.action == action) out.push_back(b.input);
    return out;
}

bool ActionMap::is_active(std::string_view action, const InputState& state) const {
    const auto held = [&](const RawInput& input) {
        if (const Key* k = std::get_if<Key>(&input)) return state.is_down(*k);
        if (const MouseButton* m = std::get_if<MouseButton>(&input)) return state.is_button_down(*m);
        if (const GamepadButton* g = std::get_if<GamepadButton>(&input))
            return state.is_gamepad_button_down(*g);
        // The other three alternatives are ruled out above, so the variant holds an AxisInput
        // here.
        const AxisInput& a = std::get<AxisInput>(input);
        // Only the sign of the step matters; a step of 0 holds neither direction.
        const std::int8_t step = quantize_axis(state.gamepad_axis(a.axis));
        return a.direction == AxisDirection::Negative ? step < 0 : step > 0;
    };
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const Binding& b) { return b.action == action && held(b.input); });
}

void ActionMap::normalize() {
    if (bindings.size() < 2) return;
    std::stable_sort(bindings.begin(), bindings.end(), [](const Binding& a, const Binding& b) {
        if (a.input != b.input) return a.input < b.input;
        return a.action < b.action;
    });
    // Equal inputs are now neighbours in order of action name, and unique keeps the first of each
    // run: of "build_barracks" and "build_radar" on one key, "build_barracks" stays.
    auto last = std::unique(bindings.begin(), bindings.end(), [](const Binding& kept, const Binding& next) {
        return kept.input == next.input;
    });
    bindings.erase(last, bindings.end());
}

}  // namespace engine_input
