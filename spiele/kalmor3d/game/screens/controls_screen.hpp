#pragma once
// The key bindings of the options screen's controls page: the rebindable actions in screen
// order, the text each row shows for its binding, and the capture that binds the next key press
// to the action waiting for one.
//
//     for (const Action& a : controls_actions()) rows.push_back(binding_text(a, map, texts, waiting));
//     capture_key(screen, controls, clicked, events);   // binds the first usable key press

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/locale.hpp"
#include "engine/input/action_map.hpp"
#include "engine/input/state.hpp"
#include "spiele/kalmor3d/game/input/actions.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"

namespace kalmor3d::game {

// Row i of the controls page reports this number plus i.
inline constexpr std::uint32_t FIRST_BINDING_ROW = 200;

// The 20 build, train and map actions, then the recalls of groups 1 to 9 and 0; built on each call.
std::vector<Action> controls_actions();

// The row's label in the current language, the group digit filled in for a recall.
std::string action_label(const Action& action, const engine_core::Localization& texts);

// The shown name of a bound input: a key's name, "Mouse", or "?" for what the screen cannot name.
std::string input_name(const engine_input::RawInput& input, const engine_core::Localization& texts);

// The press-key text while the action waits, else its first bound input, else the unbound text.
std::string binding_text(const Action& action, const engine_input::ActionMap& map,
                         const engine_core::Localization& texts, const std::optional<Action>& waiting);

// The action the screen waits a key for, from its two bytes.
std::optional<Action> waiting_action(const OptionsScreen& screen);
void set_waiting_action(OptionsScreen& screen, const std::optional<Action>& action);

// Only the group actions tell their group number apart.
bool same_action(const Action& a, const Action& b);

// A click on a binding row makes its action wait; then the frame's first key press other than
// Control, Shift or an F key is bound to the waiting action, taken from any action that had it.
void capture_key(OptionsScreen& screen, engine_input::ActionMap& controls,
                 std::optional<std::uint32_t> clicked, std::span<const engine_input::InputEvent> events);

}  // namespace kalmor3d::game
