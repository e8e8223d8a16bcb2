/*
 * Tests the edits, queries and normalising of ActionMap, and the prompt labels derived from inputs
 * and maps. Some tests fill a map through bind and rebind; others assign the bindings directly, to
 * get duplicates or an order that those calls would not leave. Expected lists are compared whole,
 * so they pin the sort order along with the contents.
 */
#include "engine/input/action_map.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/prompt_labels.hpp"
#include "engine/input/state.hpp"

namespace engine_input {
namespace {

Binding b(RawInput in, std::string action) {
    return Binding{in, std::move(action)};
}

TEST(ActionMap, BindMovesAnInputAndKeepsOtherInputsOfTheAction) {
    ActionMap m;
    m.bind(Key::letter('q'), "rally");
    m.bind(Key::letter('r'), "rally");
    // Q leaves "rally" for "stance", while R, the other input of "rally", stays where it was.
    m.bind(Key::letter('q'), "stance");
    EXPECT_EQ(m.bindings,
              (std::vector<Binding>{b(Key::letter('q'), "stance"), b(Key::letter('r'), "rally")}));
    // The mouse button is listed after Q because Key comes before MouseButton in the variant.
    m.bind(MouseButton::Left, "stance");
    EXPECT_EQ(m.inputs_for("stance"), (std::vector<RawInput>{Key::letter('q'), MouseButton::Left}));
    EXPECT_EQ(m.action_for(Key::letter('r')), "rally");
    EXPECT_EQ(m.action_for(Key::letter('z')), std::nullopt);
    // Action names are compared exactly, case included.
    EXPECT_FALSE(m.is_bound("STANCE"));
}

TEST(ActionMap, RebindGivesTheActionExactlyOneInputAtItsSortedPlace) {
    ActionMap m;
    m.bind(Key::digit(1), "deploy");
    m.bind(Key::letter('a'), "attack");
    m.bind(Key::letter('x'), "cancel");
    m.bind(Key::letter('z'), "deploy");
    // Four bindings shrink to two: "deploy" loses both 1 and Z, and "cancel" loses X, its only
    // input.
    m.rebind("deploy", Key::letter('x'));
    EXPECT_EQ(m.bindings,
              (std::vector<Binding>{b(Key::letter('a'), "attack"), b(Key::letter('x'), "deploy")}));
    const auto before = m;
    // Removing an input or an action that is not there must leave the map equal to its copy.
    m.unbind(Key::digit(5));
    m.clear_action("nothing");
    EXPECT_EQ(m, before);
}

TEST(ActionMap, AxisDirectionIsHeldFromTheDeadZoneOn) {
    ActionMap m;
    m.bind(AxisInput{GamepadAxis::LeftY, AxisDirection::Negative}, "up");
    InputState s;
    EXPECT_FALSE(m.is_active("up", s));
    // The edge itself counts: -0.15 is held and -0.149 is not. A push in the opposite direction
    // and NaN leave the action inactive.
    const std::pair<float, bool> cases[] = {{-0.15f, true}, {-1.0f, true}, {-0.149f, false},
                                            {0.0f, false},  {0.5f, false}, {NAN, false}};
    for (auto [value, held] : cases) {
        s.apply(event::GamepadAxis{GamepadAxis::LeftY, value});
        EXPECT_EQ(m.is_active("up", s), held) << value;
    }
    EXPECT_FALSE(m.is_active("unbound", s));
}

TEST(ActionMap, NormalizeKeepsTheSmallestActionPerInput) {
    ActionMap m;
    // The list has "build_radar" first for B, yet "build_barracks" must survive, since the smaller
    // name wins and not the earlier entry.
    m.bindings = {b(Key::letter('b'), "build_radar"), b(Key::digit(1), "control_group_recall_1"),
                  b(Key::letter('b'), "build_barracks")};
    m.normalize();
    EXPECT_EQ(m.bindings, (std::vector<Binding>{b(Key::digit(1), "control_group_recall_1"),
                                                b(Key::letter('b'), "build_barracks")}));
    const auto sorted = m;
    // A second run on a map already in order must change nothing.
    m.normalize();
    EXPECT_EQ(m, sorted);
}

TEST(PromptLabels, StyleTablesFallBackToGeneric) {
    struct Case {
        GamepadButton button;
        const char* lettered;
        const char* symbolic;
        const char* generic;
    };
    const Case cases[] = {{GamepadButton::North, "Y", "Triangle", "Button 4"},
                          {GamepadButton::West, "X", "Square", "Button 3"},
                          {GamepadButton::LeftShoulder, "LB", "L1", "L1"},
                          {GamepadButton::Start, "Menu", "Options", "Start"},
                          {GamepadButton::DPadLeft, "D-Pad Left", "D-Pad Left", "D-Pad Left"}};
    for (const Case& c : cases) {
        EXPECT_EQ(glyph_label(c.button, ControllerStyle::Lettered), c.lettered);
        EXPECT_EQ(glyph_label(c.button, ControllerStyle::Symbolic), c.symbolic);
        EXPECT_EQ(glyph_label(c.button, ControllerStyle::Generic), c.generic);
    }
    const AxisInput lt{GamepadAxis::LeftTrigger, AxisDirection::Positive};
    EXPECT_EQ(input_label(lt, ControllerStyle::Lettered), "LT");
    EXPECT_EQ(input_label(lt, ControllerStyle::Generic), "L2");
    // The negative end of a stick's Y axis is up.
    EXPECT_EQ(input_label(AxisInput{GamepadAxis::LeftY, AxisDirection::Negative}, ControllerStyle::Generic),
              "Left Stick Up");
    // Keys and mouse buttons have no controller label, whatever the style.
    EXPECT_EQ(input_label(Key(Key::Kind::Space), ControllerStyle::Lettered), std::nullopt);
    EXPECT_EQ(input_label(MouseButton::Left, ControllerStyle::Generic), std::nullopt);
}

TEST(PromptLabels, ActionGlyphPrefersButtonsOverEarlierAxes) {
    ActionMap m;
    m.bindings = {b(Key::letter('q'), "go"), b(GamepadButton::East, "go"),
                  b(AxisInput{GamepadAxis::RightX, AxisDirection::Positive}, "go")};
    // Unsorted on purpose: the axis comes first in list order.
    std::swap(m.bindings[1], m.bindings[2]);
    // The key is passed over and the button wins over the axis listed before it, so East gives
    // "B".
    EXPECT_EQ(action_glyph(m, "go", ControllerStyle::Lettered), "B");
    // Between two buttons list order decides: West stands before South, so the label is "X".
    m.bindings = {b(GamepadButton::West, "two"), b(GamepadButton::South, "two")};
    EXPECT_EQ(action_glyph(m, "two", ControllerStyle::Lettered), "X");
    EXPECT_EQ(action_glyph(m, "none", ControllerStyle::Lettered), std::nullopt);
    // An action bound to keys alone gives no glyph, just like an unknown action.
    m.bindings = {b(Key::letter('k'), "keys_only")};
    EXPECT_EQ(action_glyph(m, "keys_only", ControllerStyle::Generic), std::nullopt);
}

}  // namespace
}  // namespace engine_input
