/*
 * Lists the rebindable actions, turns each action and its binding into display text, and runs the
 * capture that gives an action a new key. The capture outlives a frame only through two bytes in
 * OptionsScreen, the action's kind and its group, which waiting_action and set_waiting_action
 * convert to and from an Action. The position of an action in controls_actions fixes its row
 * number, so drawing and clicking must both use that list.
 */
#include "spiele/kalmor3d/game/screens/controls_screen.hpp"

#include "engine/core/text.hpp"

namespace kalmor3d::game {

namespace {

using engine_input::Key;

// Must stay at or above Action::KIND_COUNT, because waiting_action reads such a kind byte as
// nobody waiting.
constexpr std::uint8_t NO_ACTION = 255;

bool is_group_kind(Action::Kind k) {
    return k == Action::Kind::ControlGroupRecall || k == Action::Kind::ControlGroupAssign;
}

// Modifiers and F keys never become a binding: the player holds them to reach other keys.
bool bindable(Key key) {
    // capture_key skips a refused key and reads on, so Shift followed by a letter in one frame
    // still binds the letter.
    return key.kind != Key::Kind::Control && key.kind != Key::Kind::Shift && key.kind != Key::Kind::F;
}

std::string key_name(Key key, const engine_core::Localization& texts) {
    const auto named = [&](std::string_view name) { return texts.t(name).str(); };
    switch (key.kind) {
        case Key::Kind::Escape:
            return named("kalmor3d.key.escape");
        case Key::Kind::Space:
            return named("kalmor3d.key.space");
        case Key::Kind::Enter:
            return named("kalmor3d.key.enter");
        case Key::Kind::Left:
            return named("kalmor3d.key.left");
        case Key::Kind::Right:
            return named("kalmor3d.key.right");
        case Key::Kind::Up:
            return named("kalmor3d.key.up");
        case Key::Kind::Down:
            return named("kalmor3d.key.down");
        case Key::Kind::Control:
            return named("kalmor3d.key.control");
        case Key::Kind::Shift:
            return named("kalmor3d.key.shift");
        case Key::Kind::Digit:
            return std::to_string(key.payload);
        case Key::Kind::Letter: {
            char32_t c = key.payload;
            if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
            std::string out;
            engine_core::append_utf8(out, c);
            return out;
        }
        case Key::Kind::Tab:
        case Key::Kind::F:
            break;
    }
    return "?";
}

}  // namespace

std::vector<Action> controls_actions() {
    std::vector<Action> out;
    out.reserve(30);
    // Casts every number from 0 to Repair, so the enum must run without gaps up to there. A kind
    // inserted before Repair shifts the rows after it.
    for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(Action::Kind::Repair); ++k)
        out.push_back(Action{static_cast<Action::Kind>(k), 0});
    // Group 0 comes last, at index 29, and so gets row number 229.
    for (const std::uint8_t g : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        out.push_back(Action{Action::Kind::ControlGroupRecall, g});
    return out;
}

std::string action_label(const Action& action, const engine_core::Localization& texts) {
    if (is_group_kind(action.kind)) {
        const std::string digit = std::to_string(action.group);
        const char* key = action.kind == Action::Kind::ControlGroupRecall
                              ? "kalmor3d.action.control_group_recall"
                              : "kalmor3d.action.control_group_assign";
        return texts.t_args(key, {{"n", digit}}).str();
    }
    // The slug doubles as the translation key's ending: build_refinery looks up
    // kalmor3d.action.build_refinery.
    return texts.t("kalmor3d.action." + action.slug()).str();
}

std::string input_name(const engine_input::RawInput& input, const engine_core::Localization& texts) {
    if (const Key* key = std::get_if<Key>(&input)) return key_name(*key, texts);
    if (std::holds_alternative<engine_input::MouseButton>(input)) return texts.t("kalmor3d.key.mouse").str();
    return "?";
}

std::string binding_text(const Action& action, const engine_input::ActionMap& map,
                         const engine_core::Localization& texts, const std::optional<Action>& waiting) {
    // Tested before the map, so a waiting row hides the binding it still has.
    if (waiting && same_action(*waiting, action)) return texts.t("kalmor3d.options.press_key").str();
    const auto inputs = map.inputs_for(action.slug());
    if (inputs.empty()) return texts.t("kalmor3d.options.unbound").str();
    return input_name(inputs.front(), texts);
}

std::optional<Action> waiting_action(const OptionsScreen& screen) {
    // The range check comes before the cast, so a byte that is no kind never becomes an Action.
    if (screen.rebind_action() >= Action::KIND_COUNT) return std::nullopt;
    return Action{static_cast<Action::Kind>(screen.rebind_action()), screen.rebind_param()};
}

void set_waiting_action(OptionsScreen& screen, const std::optional<Action>& action) {
    screen.set_rebind_action(action ? static_cast<std::uint8_t>(action->kind) : NO_ACTION);
    screen.set_rebind_param(action ? action->group : 0);
}

bool same_action(const Action& a, const Action& b) {
    if (a.kind != b.kind) return false;
    // Two Repair actions with different groups are equal; two recalls are equal only with the same
    // group.
    return !is_group_kind(a.kind) || a.group == b.group;
}

void capture_key(OptionsScreen& screen, engine_input::ActionMap& controls,
                 std::optional<std::uint32_t> clicked, std::span<const engine_input::InputEvent> events) {
    // This lower bound keeps the unsigned subtraction below from wrapping round to a huge index.
    if (clicked && *clicked >= FIRST_BINDING_ROW) {
        const auto actions = controls_actions();
        // Number 230 gives 30, which is past the 30 actions, so it selects nothing and leaves an
        // earlier wait in place.
        if (*clicked - FIRST_BINDING_ROW < actions.size())
            set_waiting_action(screen, actions[*clicked - FIRST_BINDING_ROW]);
    }
    // Read after the click is stored, so a key press in the click's own frame already counts;
    // without a click it picks up the wait of an earlier frame.
    const auto waiting = waiting_action(screen);
    if (!waiting) return;
    for (const engine_input::InputEvent& e : events) {
        const auto* down = std::get_if<engine_input::event::KeyDown>(&e);
        if (!down || !bindable(down->key)) continue;
        controls.rebind(waiting->slug(), engine_input::RawInput{down->key});
        // Ending the wait and returning at once leaves later key presses of the frame unbound.
        set_waiting_action(screen, std::nullopt);
        return;
    }
}

}  // namespace kalmor3d::game
