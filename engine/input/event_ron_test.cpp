/*
 * Runs the event and enumeration readers over short texts and compares the value, or the full
 * error with its position. One helper wraps a reader into a whole-document read, the other turns
 * any result into text for comparison. Refusals cover both routes: those of the enum reader for
 * numbers and unknown names, and those that name the kind of value found.
 */
#include "engine/input/event_ron.hpp"

#include <gtest/gtest.h>

#include "platform/ron/reader.hpp"

namespace engine_input {
namespace {

// Takes the reader as a function pointer, so one helper serves all the types. T is given at the
// call and must match the reader's result.
template <class T>
engine_core::Result<T, platform_ron::Error> read(std::string_view text, engine_core::Result<T, platform_ron::Error> (*reader)(platform_ron::Reader&)) {
    return platform_ron::read_document<T>(text, [&](platform_ron::Reader& r) { return reader(r); });
}

// Asking a successful result for its error is not allowed, so success gets a text of its own. A
// comparison with an expected message then fails readably.
template <class T>
std::string error_of(const engine_core::Result<T, platform_ron::Error>& r) {
    return r ? std::string("(no error)") : r.error().to_string();
}

// One row for each of the twelve variants. Some also carry an edge: swapped fields, blanks and a
// trailing comma inside KeyUp, and the largest 64-bit touch id. The axis value -0.5 is exact in
// binary, so comparing floats for equality is sound.
TEST(InputEventRon, ReadsEveryVariant) {
    struct Case {
        const char* text;
        InputEvent want;
    };
    const Case cases[] = {
        {"KeyDown(Letter('w'))", event::KeyDown{Key::letter(U'w')}},
        {"KeyUp( F(5), )", event::KeyUp{Key::f(5)}},
        {"PointerMoved(y: -4, x: 3)", event::PointerMoved{3, -4}},
        {"MouseDown(Middle)", event::MouseDown{MouseButton::Middle}},
        {"MouseUp(Left)", event::MouseUp{MouseButton::Left}},
        {"Wheel(-2)", event::Wheel{-2}},
        {"Resized(width: 1280, height: 720)", event::Resized{1280, 720}},
        {"Text('é')", event::Text{U'é'}},
        {"Edit(Submit)", event::Edit{TextEdit::Submit}},
        {"Touch(id: 18446744073709551615, phase: Cancelled, x: 1, y: 2)",
         event::Touch{18446744073709551615u, TouchPhase::Cancelled, 1, 2}},
        {"GamepadButton(button: DPadLeft, pressed: true)", event::GamepadButton{GamepadButton::DPadLeft, true}},
        {"GamepadAxis(axis: RightTrigger, value: -0.5)", event::GamepadAxis{GamepadAxis::RightTrigger, -0.5f}},
    };
    for (const Case& c : cases) {
        auto e = read<InputEvent>(c.text, read_input_event);
        ASSERT_TRUE(e) << c.text << ": " << error_of(e);
        EXPECT_EQ(*e, c.want) << c.text;
    }
}

TEST(InputEventRon, RefusesWithTheReadersMessages) {
    // A number gives "Expected identifier", while a string or list is named after "Expected enum
    // InputEvent but found". A text that ends too early points just past its end: KeyDown has
    // seven letters, so the error is at 1:8.
    const std::pair<const char*, const char*> cases[] = {
        {"keydown(Escape)",
         "1:1-1:8: Unexpected variant named `keydown` in enum `InputEvent`, expected one of `KeyDown`, `KeyUp`, "
         "`PointerMoved`, `MouseDown`, `MouseUp`, `Wheel`, `Resized`, `Text`, `Edit`, `Touch`, `GamepadButton`, "
         "or `GamepadAxis` instead"},
        {"3", "1:1: Expected identifier"},
        {"\"Wheel\"", "1:1-1:8: Expected enum InputEvent but found the string \"Wheel\" instead"},
        {"[Wheel(1)]", "1:1-1:11: Expected enum InputEvent but found a sequence instead"},
        {"PointerMoved(1, 2)",
         "1:13-1:19: Expected struct variant InputEvent::PointerMoved but found a sequence instead"},
        {"Resized(\"width\": 3)", "1:9-1:16: Expected field identifier but found the string \"width\" instead"},
        {"PointerMoved(x: 1)", "1:18: Unexpected missing field named `y` in `PointerMoved`"},
        {"Touch(id: 1, phase: 2, x: 0, y: 0)", "1:20-1:21: Expected identifier"},
        {"Touch(id: 1, phase: moved, x: 0, y: 0)",
         "1:20-1:26: Unexpected variant named `moved` in enum `TouchPhase`, expected one of `Started`, `Moved`, "
         "`Ended`, or `Cancelled` instead"},
        {"Edit(\"Home\")", "1:6-1:12: Expected enum TextEdit but found the string \"Home\" instead"},
        {"Wheel(1.5)", ""},
        {"KeyDown", "1:8: Expected opening `(`"},
    };
    for (const auto& [text, want] : cases) {
        auto e = read<InputEvent>(text, read_input_event);
        ASSERT_FALSE(e) << text;
        // A row with an empty message asks only that the text be refused.
        if (*want) {
            EXPECT_EQ(error_of(e), want) << text;
        }
    }
}

TEST(InputEnumsRon, ReadNamesAndRefuseOthers) {
    // Comparing a result with a plain value is true only if it holds a value and that value is
    // equal, so an error fails here without a separate check.
    EXPECT_EQ(read<TouchPhase>("Moved", read_touch_phase), TouchPhase::Moved);
    EXPECT_EQ(read<TextEdit>(" Backspace ", read_text_edit), TextEdit::Backspace);
    EXPECT_EQ(read<ControllerStyle>("Generic", read_controller_style), ControllerStyle::Generic);
    EXPECT_EQ(error_of(read<ControllerStyle>("lettered", read_controller_style)),
              "1:1-1:9: Unexpected variant named `lettered` in enum `ControllerStyle`, expected one of "
              "`Lettered`, `Symbolic`, or `Generic` instead");
    EXPECT_EQ(error_of(read<ControllerStyle>("1", read_controller_style)), "1:1: Expected identifier");
    EXPECT_EQ(error_of(read<ControllerStyle>("{1: 2}", read_controller_style)),
              "1:1-1:7: Expected enum ControllerStyle but found a map instead");
    EXPECT_EQ(error_of(read<TouchPhase>("'S'", read_touch_phase)),
              "1:1-1:4: Expected enum TouchPhase but found the UTF-8 character `S` instead");
    // Parentheses around a name do not count as grouping; they make a sequence, which is refused
    // as a whole.
    EXPECT_EQ(error_of(read<TextEdit>("(Home)", read_text_edit)),
              "1:1-1:7: Expected enum TextEdit but found a sequence instead");
}

}  // namespace
}  // namespace engine_input
