#include "engine/core/float_mode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace engine_core {
namespace {

// The start mode of a process with no crtfastmath.o: everything masked, nothing flushed, nearest.
constexpr FloatMode ENGINE_MODE{0x1F80, 0x037F};

// Puts the thread's mode back however the test ends.
struct ModeGuard {
    FloatMode saved = current_float_mode();
    ~ModeGuard() { set_float_mode(saved); }
};

TEST(FloatMode, AProcessStartsInTheEnginesModeAndASetModeTakesEffect) {
    ModeGuard guard;
    EXPECT_EQ(current_float_mode(), ENGINE_MODE);
    EXPECT_EQ(float_mode_problem(current_float_mode()), std::nullopt);
    volatile float tiny = 1e-38f;
    EXPECT_GT(tiny * 0.5f, 0.0f);
    // The mode crtfastmath.o sets: the same subnormal product becomes zero.
    set_float_mode({0x9FC0, 0x037F});
    EXPECT_EQ(current_float_mode(), (FloatMode{0x9FC0, 0x037F}));
    EXPECT_EQ(tiny * 0.5f, 0.0f);
    set_float_mode(ENGINE_MODE);
    EXPECT_GT(tiny * 0.5f, 0.0f);
}

// The sticky exception flags are the thread's record of what happened, not its mode.
TEST(FloatMode, TheStickyFlagsAreNoPartOfTheMode) {
    ModeGuard guard;
    volatile float one = 1.0f;
    volatile float third = one / 3.0f;  // inexact
    (void)third;
    EXPECT_EQ(current_float_mode(), ENGINE_MODE);
}

TEST(FloatMode, AProblemNamesWhatChangesTheFloats) {
    struct Case {
        FloatMode mode;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {ENGINE_MODE, std::nullopt},
        // Unmasked exceptions trap but change no result; the x87 precision shapes long double only.
        {{0x0000, 0x0040}, std::nullopt},
        {{0x1F80, 0x027F}, std::nullopt},
        {{0x9FC0, 0x037F}, "flush-to-zero and denormals-are-zero on (MXCSR 0x9fc0, x87 control word 0x037f)"},
        {{0x9F80, 0x037F}, "flush-to-zero on (MXCSR 0x9f80, x87 control word 0x037f)"},
        {{0x1FC0, 0x037F}, "denormals-are-zero on (MXCSR 0x1fc0, x87 control word 0x037f)"},
        {{0x7F80, 0x037F}, "SSE rounding toward zero (MXCSR 0x7f80, x87 control word 0x037f)"},
        {{0x1F80, 0x077F}, "x87 rounding downward (MXCSR 0x1f80, x87 control word 0x077f)"},
        {{0xDFC0, 0x0B7F},
         "flush-to-zero and denormals-are-zero on, SSE rounding upward, x87 rounding upward (MXCSR 0xdfc0, "
         "x87 control word 0x0b7f)"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_mode_problem(c.mode), c.problem) << std::hex << c.mode.sse;
}

TEST(FloatMode, AChangeNamesEveryFieldThatMoved) {
    struct Case {
        FloatMode after;
        std::string change;
    };
    const Case cases[] = {
        {ENGINE_MODE, ""},
        {{0x9FC0, 0x037F}, "flush-to-zero on, denormals-are-zero on"},
        {{0x5F80, 0x0B7F}, "SSE rounding upward, x87 rounding upward"},
        {{0x1E80, 0x037E}, "SSE exception masks 0x1e80, x87 exception masks 0x003e"},
        {{0x1F80, 0x027F}, "x87 precision 53 bits"},
        // The x87 infinity bit belongs to no field, but is a change all the same.
        {{0x1F80, 0x137F}, "MXCSR 0x1f80, x87 control word 0x137f"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_mode_change(ENGINE_MODE, c.after), c.change) << c.change;
    EXPECT_EQ(float_mode_change({0x9FC0, 0x037F}, ENGINE_MODE), "flush-to-zero off, denormals-are-zero off");
}

}  // namespace
}  // namespace engine_core
