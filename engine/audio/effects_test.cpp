/*
 * Tests the effects at three levels: single delays and reverbs against values worked out by hand,
 * chains for order, reset and non-finite input, and finally block processing against a
 * frame-by-frame model. The last compares bit patterns and the filters' state, so it is the guard
 * for changes to the vector loops. Signals are built by small helpers, and most checks look at the
 * left side where both sides carry the same input.
 */
#include "engine/audio/effects.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

namespace engine_audio {
namespace {

// The impulse sits in frame 0 on both sides, so n must be at least 1.
std::vector<Frame> impulse(std::size_t n, float value = 1.0f) {
    std::vector<Frame> frames(n);
    frames[0] = Frame{value, value};
    return frames;
}

std::vector<float> lefts(const std::vector<Frame>& frames) {
    std::vector<float> out;
    for (const Frame& f : frames) out.push_back(f.left);
    return out;
}

// An effect without buffers would never get through a buffer of frames: there is none to make.
static_assert(!std::is_default_constructible_v<Reverb>);
static_assert(!std::is_default_constructible_v<Delay>);
// A variant can be default constructed only if its first alternative can, and here that is Reverb.
static_assert(!std::is_default_constructible_v<Effect>);

TEST(DelayTest, RepeatsAnImpulseWithFeedback) {
    // Wet 1 and dry 0 leave just the echoes: 1 at frame 3, then half as much at 6 and again at 9.
    Delay d = Delay(3, 0.5f, 1.0f, 0.0f);
    std::vector<Frame> frames = impulse(11);
    d.process(frames);
    EXPECT_THAT(lefts(frames), ::testing::ElementsAre(0, 0, 0, 1.0f, 0, 0, 0.5f, 0, 0, 0.25f, 0));
    EXPECT_EQ(frames[3].right, 1.0f);
}

TEST(DelayTest, ZeroFramesActAsOne) {
    // With a one-frame delay, frame 1 hears frame 0 at half level: 0.2 x 0.5 + 0.4 = 0.5 on the
    // left and 0.1 - 0.4 = -0.3 on the right.
    Delay d = Delay(0, 0.0f, 0.5f, 1.0f);
    std::vector<Frame> frames = {{0.2f, 0.2f}, {0.4f, -0.4f}, {0.0f, 0.0f}};
    d.process(frames);
    EXPECT_FLOAT_EQ(frames[0].left, 0.2f);
    EXPECT_FLOAT_EQ(frames[1].left, 0.2f * 0.5f + 0.4f);
    EXPECT_FLOAT_EQ(frames[1].right, 0.2f * 0.5f - 0.4f);
    EXPECT_FLOAT_EQ(frames[2].right, -0.4f * 0.5f);
}

TEST(DelayTest, ParametersAreLimited) {
    const Delay d = Delay(4, 2.0f, -1.0f, 3.0f);
    EXPECT_EQ(d.feedback, 0.95f);
    EXPECT_EQ(d.wet, 0.0f);
    EXPECT_EQ(d.dry, 1.0f);
    EXPECT_EQ(d.buffer_left.size(), 4u);
}

TEST(ReverbTest, PresetsAndTunings) {
    const Reverb hall = Reverb::hall();
    // 0.7 + 0.28 x 0.9 = 0.952, and the damping below is 0.4 x 0.3 = 0.12.
    EXPECT_FLOAT_EQ(hall.combs_left[0].feedback, 0.952f);
    EXPECT_FLOAT_EQ(hall.combs_right[7].damp, 0.12f);
    EXPECT_EQ(hall.wet, 0.4f);
    const Reverb room = Reverb::room();
    // 0.7 + 0.28 x 0.5 = 0.84; a damping of 0.5 gives damp 0.2 and so undamp 0.8.
    EXPECT_FLOAT_EQ(room.combs_left[3].feedback, 0.84f);
    EXPECT_FLOAT_EQ(room.combs_left[3].undamp, 0.8f);
    EXPECT_EQ(room.wet, 0.3f);
    // Room size and damping are cut to 1, which yields the top values 0.98 and 0.4.
    const Reverb wide = Reverb(5.0f, 5.0f, 2.0f, -1.0f);
    EXPECT_EQ(wide.combs_left[0].feedback, 0.98f);
    EXPECT_EQ(wide.combs_left[0].damp, 0.4f);
    EXPECT_EQ(wide.dry, 0.0f);
    EXPECT_EQ(room.combs_left[0].buffer.size(), 1116u);
    EXPECT_EQ(room.combs_right[7].buffer.size(), 1617u + 23u);
    EXPECT_EQ(room.allpasses_left[3].buffer.size(), 225u);
    EXPECT_EQ(room.allpasses_right[0].buffer.size(), 556u + 23u);
}

TEST(ReverbTest, FirstFramesAreTheAllpassEchoOfTheInput) {
    // Until the shortest comb (1116 frames) gives back what it took in, only the dry part sounds.
    Reverb r = Reverb(0.5f, 0.5f, 1.0f, 0.5f);
    // 1200 frames reach past both first echoes, at 1116 on the left and 1139 on the right.
    std::vector<Frame> frames = impulse(1200);
    r.process(frames);
    EXPECT_FLOAT_EQ(frames[0].left, 0.5f);
    for (std::size_t i = 1; i < 1116; ++i) ASSERT_EQ(frames[i].left, 0.0f) << i;
    // Frame 1116: the first left comb gives back x = 2 x 0.015 = 0.03, which runs through the
    // four all-passes, each of which outputs (its stored 0) - input.
    EXPECT_FLOAT_EQ(frames[1116].left, 0.03f);
    // The right combs are 23 frames longer, so that side is still silent here.
    EXPECT_EQ(frames[1116].right, 0.0f);
    EXPECT_FLOAT_EQ(frames[1116 + 23].right, 0.03f);
}

TEST(ReverbTest, DryOnlyPassesTheInputButFillsItsCombs) {
    Reverb r = Reverb(0.5f, 0.5f, 0.0f, 1.0f);
    std::vector<Frame> frames = {{0.5f, -0.25f}, {10.0f, -10.0f}};
    r.process(frames);
    EXPECT_EQ(frames[0], (Frame{0.5f, -0.25f}));
    // A dry level of 1 would pass 10 through; the limit on the mix brings it to 4.
    EXPECT_EQ(frames[1], (Frame{4.0f, -4.0f}));
    // The ring gets the mono input (0.5 - 0.25) x 0.015 even though wet is 0 and nothing of it is
    // heard.
    EXPECT_FLOAT_EQ(r.combs_left[0].buffer[0], 0.25f * 0.015f);
}

TEST(EffectChainTest, NonFiniteInputIsSilencedAndLeavesTheStateFinite) {
    EffectChain chain = EffectChain::with(EffectChain::with({}, Reverb::hall()), Delay(5, 0.9f, 1.0f, 1.0f));
    std::vector<Frame> frames = {{NAN, INFINITY}, {-INFINITY, 0.5f}, {10.0f, -10.0f}};
    // The added frames are silent, and 3000 of them outlast the longest comb (1640), so whatever
    // the bad frames left in the rings comes out within the test.
    frames.resize(3000);
    chain.process(frames);
    EXPECT_EQ(frames[0], (Frame{0.0f, 0.0f}));
    for (const Frame& f : frames) {
        ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right));
        ASSERT_LE(std::abs(f.left), 4.0f);
        ASSERT_LE(std::abs(f.right), 4.0f);
    }
    const auto& reverb = std::get<Reverb>(chain.effects[0]);
    for (const Comb& c : reverb.combs_left)
        for (float v : c.buffer) ASSERT_TRUE(std::isfinite(v));
}

TEST(EffectChainTest, EmptyChainLeavesTheBufferBitForBit) {
    // The values are chosen to show any touch: limiting would change NaN, 7 and 1e30. The bytes
    // are compared because NaN is unequal to itself and -0.0 equals 0.0.
    std::vector<Frame> frames = {{NAN, 7.0f}, {-0.0f, 1e30f}};
    std::vector<Frame> before = frames;
    EffectChain{}.process(frames);
    EXPECT_EQ(std::memcmp(frames.data(), before.data(), frames.size() * sizeof(Frame)), 0);
}

TEST(EffectChainTest, ResetReplaysTheSameOutput) {
    EffectChain chain;
    chain.push(Delay(7, 0.6f, 0.5f, 1.0f));
    chain.push(Reverb::room());
    // 2500 frames exceed the longest comb ring, so the first run already feeds echoes back, and
    // the two sides get different waves.
    std::vector<Frame> input(2500);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = Frame{std::sin(static_cast<float>(i) * 0.05f), std::cos(static_cast<float>(i) * 0.03f)};
    std::vector<Frame> first = input;
    chain.process(first);
    // The same input without a reset has to differ from the first run; otherwise the equality
    // after the reset would prove nothing.
    std::vector<Frame> carried = input;
    chain.process(carried);
    EXPECT_NE(first, carried);  // the state carried over
    chain.reset();
    std::vector<Frame> again = input;
    chain.process(again);
    EXPECT_EQ(first, again);
}

TEST(EffectChainTest, RunsEffectsInOrder) {
    // A delay of 2 then one of 3 puts the impulse at frame 5.
    EffectChain chain =
        EffectChain::with(EffectChain::with({}, Delay(2, 0.0f, 1.0f, 0.0f)), Delay(3, 0.0f, 1.0f, 0.0f));
    // Both delays are wet only and without feedback, so a single impulse remains, moved by 2 + 3
    // frames.
    std::vector<Frame> frames = impulse(8);
    chain.process(frames);
    EXPECT_THAT(lefts(frames), ::testing::ElementsAre(0, 0, 0, 0, 0, 1.0f, 0, 0));
}

}  // namespace
}  // namespace engine_audio

namespace engine_audio {
namespace {

// Comparing floats with == would take -0.0 for 0.0 and fail on equal NaNs; the bit patterns tell
// the first apart and match the second.
std::vector<std::uint32_t> bits(const std::vector<Frame>& frames) {
    std::vector<std::uint32_t> out;
    for (const Frame& f : frames) {
        out.push_back(std::bit_cast<std::uint32_t>(f.left));
        out.push_back(std::bit_cast<std::uint32_t>(f.right));
    }
    return out;
}

// A signal with silence, signed zeros, values past the limit and non-finite values in it.
std::vector<Frame> awkward_signal(std::size_t n) {
    std::vector<Frame> frames(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i);
        frames[i] = Frame{std::sin(t * 0.013f) * 0.9f, std::cos(t * 0.0071f) * 0.6f};
    }
    for (std::size_t i = 300; i < 400 && i < n; ++i) frames[i] = Frame{-0.0f, 0.0f};
    // The highest index written is 1500, so shorter signals skip these frames.
    if (n > 1500) {
        frames[1200] = Frame{NAN, 25.0f};
        frames[1201] = Frame{INFINITY, -INFINITY};
        // 1e-40 is below the smallest normal float, which brings a subnormal value into the
        // comparison.
        frames[1500] = Frame{-300.0f, 1e-40f};
    }
    return frames;
}

// Feeds `frames` to `process` in pieces of the given sizes, cycling through them.
template <class Effect>
void process_in_pieces(Effect& effect, std::vector<Frame>& frames, std::initializer_list<std::size_t> sizes) {
    // With sizes {480, 7} and 1000 frames the pieces are 480, 7, 480 and 33. The list needs a size
    // above 0, or the loop would not end.
    std::size_t at = 0;
    for (auto it = sizes.begin(); at < frames.size(); ++it) {
        if (it == sizes.end()) it = sizes.begin();
        const std::size_t n = std::min(*it, frames.size() - at);
        effect.process(std::span<Frame>(frames).subspan(at, n));
        at += n;
    }
}

// The reverb rule frame by frame through each filter's own step.
void reverb_by_steps(Reverb& r, std::vector<Frame>& frames) {
    // Adds the combs in order from 0.0, as CombBank::sum does; another order could round
    // differently and break the bit comparison.
    const auto side = [](auto& combs, auto& allpasses, float x) {
        float sum = 0.0f;
        for (Comb& c : combs) sum += c.step(x);
        for (Allpass& a : allpasses) sum = a.step(sum);
        return sum;
    };
    for (Frame& f : frames) {
        const float x = (f.left + f.right) * 0.015f;
        const float left = side(r.combs_left, r.allpasses_left, x);
        const float right = side(r.combs_right, r.allpasses_right, x);
        // The frame is replaced as a whole at the end, so both dry parts still see the input.
        f = Frame{limit_effect(left * r.wet + f.left * r.dry), limit_effect(right * r.wet + f.right * r.dry)};
    }
}

// Reverb and delay run over whole buffers at once; stepping them frame by frame must give the
// same bits, whatever the buffer sizes and wherever the filters wrap.
TEST(EffectChainTest, BufferProcessingMatchesTheFrameByFrameRule) {
    Reverb small = Reverb(0.7f, 0.4f, 0.8f, 0.6f);
    // Combs shorter than a buffer and all-passes that wrap several times in one.
    for (std::size_t i = 0; i < 8; ++i) {
        // Left lengths run from 1 to 8 and right ones from 2 to 23. The length of 1 forces process
        // into one-frame chunks, so this case exercises the scalar tails.
        small.combs_left[i] = Comb(i + 1, 0.9f, 0.3f);
        small.combs_right[i] = Comb(3 * i + 2, 0.5f, 0.0f);
    }
    small.allpasses_left[0] = Allpass(1, 0.5f);
    small.allpasses_right[3] = Allpass(3, 0.7f);
    for (Reverb reverb : {Reverb::hall(), Reverb::room(), small}) {
        // Copied before either one runs, so both start from the same state.
        Reverb by_steps = reverb;
        const std::vector<Frame> input = awkward_signal(5000);
        std::vector<Frame> expected = input;
        reverb_by_steps(by_steps, expected);
        std::vector<Frame> out = input;
        // The sizes sit on both sides of the 256-frame chunk and below the four-value vector
        // width, and 480 ends in a partial chunk of 224.
        process_in_pieces(reverb, out, {480, 1, 255, 256, 257, 3, 1024});
        ASSERT_EQ(bits(out), bits(expected));
        // State is compared as well as sound, since a wrong index or memory might be heard only in
        // a later buffer.
        EXPECT_EQ(reverb.combs_left[7].index, by_steps.combs_left[7].index);
        EXPECT_EQ(reverb.combs_right[2].store, by_steps.combs_right[2].store);
        EXPECT_EQ(reverb.allpasses_right[1].buffer, by_steps.allpasses_right[1].buffer);
    }

    // Lengths 1 and 3 give runs too short for the vector loop, 300 wraps inside the larger pieces,
    // and 6000 wraps once in 7000 frames.
    for (const std::size_t length : {1, 3, 300, 6000}) {
        Delay delay = Delay(length, 0.8f, 0.7f, 0.9f);
        Delay by_steps = delay;
        const std::vector<Frame> input = awkward_signal(7000);
        std::vector<Frame> expected = input;
        // Delay has no step function, so its rule is written out here: read both delayed values,
        // store input plus feedback, then mix.
        for (Frame& f : expected) {
            const std::size_t i = by_steps.index;
            const float dl = by_steps.buffer_left[i];
            const float dr = by_steps.buffer_right[i];
            by_steps.buffer_left[i] = limit_effect(f.left + dl * by_steps.feedback);
            by_steps.buffer_right[i] = limit_effect(f.right + dr * by_steps.feedback);
            by_steps.index = (i + 1) % length;
            f = Frame{limit_effect(dl * by_steps.wet + f.left * by_steps.dry),
                      limit_effect(dr * by_steps.wet + f.right * by_steps.dry)};
        }
        std::vector<Frame> out = input;
        process_in_pieces(delay, out, {480, 7, 1, 4096});
        ASSERT_EQ(bits(out), bits(expected)) << length;
        EXPECT_EQ(delay.index, by_steps.index);
        EXPECT_EQ(delay.buffer_right, by_steps.buffer_right);
    }
}

}  // namespace
}  // namespace engine_audio
