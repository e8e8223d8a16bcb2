#include "engine/input/state.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/checksum.hpp"

namespace engine_input {
namespace {

using engine_core::ChecksumHasher;

std::uint64_t checksum_of(const InputState& s) {
    ChecksumHasher h;
    s.write_checksum(h);
    return h.finish();
}

TEST(InputState, HeldSetsFollowPressAndReleaseOrder) {
    InputState s;
    s.apply(event::KeyDown{Key::letter('a')});
    s.apply(event::KeyDown{Key::letter('a')});
    s.apply(event::KeyDown{Key::digit(1)});
    s.apply(event::KeyDown{Key::digit(2)});
    s.apply(event::KeyUp{Key::letter('a')});
    s.apply(event::KeyUp{Key(Key::Kind::Escape)});  // not held: only recorded
    EXPECT_EQ(s.keys_down, (std::vector<Key>{Key::digit(1), Key::digit(2)}));
    EXPECT_EQ(s.events.size(), 6u);
    EXPECT_FALSE(s.is_down(Key::letter('A')));

    s.apply(event::MouseDown{MouseButton::Right});
    s.apply(event::MouseUp{MouseButton::Left});
    s.apply(event::GamepadButton{GamepadButton::Start, true});
    s.apply(event::GamepadButton{GamepadButton::South, false});
    EXPECT_TRUE(s.is_button_down(MouseButton::Right));
    EXPECT_TRUE(s.is_gamepad_button_down(GamepadButton::Start));

    EXPECT_EQ(s.gamepad_axis(GamepadAxis::LeftY), 0.0f);
    s.apply(event::GamepadAxis{GamepadAxis::RightX, 0.1f});
    s.apply(event::GamepadAxis{GamepadAxis::LeftY, 0.5f});
    s.apply(event::GamepadAxis{GamepadAxis::LeftY, -0.25f});
    EXPECT_EQ(s.gamepad_axis(GamepadAxis::LeftY), -0.25f);
    ASSERT_EQ(s.gamepad_axes.size(), 2u);
    EXPECT_EQ(s.gamepad_axes[1].first, GamepadAxis::LeftY);

    const auto before = s;
    for (const InputEvent& e :
         {InputEvent(event::Wheel{3}), InputEvent(event::Resized{800, 600}), InputEvent(event::Text{U'x'}),
          InputEvent(event::Edit{TextEdit::Home}), InputEvent(event::Touch{9, TouchPhase::Moved, 1, 2})})
        s.apply(e);
    EXPECT_EQ(s.keys_down, before.keys_down);
    EXPECT_EQ(s.pointer, before.pointer);
    EXPECT_EQ(s.events.size(), before.events.size() + 5);
}

TEST(InputState, ChecksumMixesHeldKeysButtonsAndPointerInOrder) {
    InputState fresh;
    ChecksumHasher expected_fresh;
    expected_fresh.write_u32(0), expected_fresh.write_u32(0), expected_fresh.write_i32(0),
        expected_fresh.write_i32(0);
    EXPECT_EQ(checksum_of(fresh), expected_fresh.finish());

    InputState a_tab;
    a_tab.apply(event::KeyDown{Key::letter('a')});
    a_tab.apply(event::KeyDown{Key(Key::Kind::Tab)});
    a_tab.apply(event::MouseDown{MouseButton::Middle});
    a_tab.apply(event::PointerMoved{-3, 7});
    a_tab.apply(event::GamepadButton{GamepadButton::North, true});  // not mixed
    ChecksumHasher expected;
    expected.write_u32(2), expected.write_u32(1097), expected.write_u32(10);
    expected.write_u32(1), expected.write_u32(2);
    expected.write_i32(-3), expected.write_i32(7);
    EXPECT_EQ(checksum_of(a_tab), expected.finish());

    InputState tab_a;
    tab_a.apply(event::KeyDown{Key(Key::Kind::Tab)});
    tab_a.apply(event::KeyDown{Key::letter('a')});
    EXPECT_NE(checksum_of(tab_a), checksum_of(a_tab));

    EXPECT_EQ(Key::f(12).code(), 2000012u);
    EXPECT_EQ(Key::digit(0).code(), 100u);
}

TEST(QuantizeAxis, DeadZoneRoundingAndClamping) {
    const std::pair<float, int> cases[] = {{0.1499f, 0}, {0.15f, 1},   {0.1875f, 2}, {-0.1875f, -2},
                                           {0.5f, 4},    {1.7f, 8},    {-3.0f, -8},  {NAN, 0},
                                           {-0.15f, -1}, {INFINITY, 8}};
    for (auto [in, out] : cases) EXPECT_EQ(quantize_axis(in), out) << in;
}

TEST(Key, OrderIsVariantThenPayload) {
    std::vector<Key> keys = {Key::f(1), Key::letter('b'), Key::digit(9), Key::letter('a'),
                             Key(Key::Kind::Escape)};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<Key>{Key(Key::Kind::Escape), Key::digit(9), Key::letter('a'),
                                      Key::letter('b'), Key::f(1)}));
}

}  // namespace
}  // namespace engine_input
