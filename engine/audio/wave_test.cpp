/*
 * Checks the tone and noise constructors, the PCM converter, the pan gains and the plain mix
 * against small hand-worked cases. The tests share no state. Expected lengths follow from seconds
 * x 44100, and expected PCM values from a division by 32768.
 */
#include "engine/audio/wave.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine_audio {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;

TEST(SampleTest, SineStartsAtZeroAndStaysWithinItsAmplitude) {
    const Sample s = Sample::sine(440.0f, 1.0f, 0.5f);
    ASSERT_EQ(s.samples.size(), 44100u);
    EXPECT_EQ(s.samples[0], 0.0f);
    const float peak = std::abs(*std::max_element(
        s.samples.begin(), s.samples.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LE(peak, 0.5f);
    // At about 100 samples per cycle some sample falls close to a crest, so the peak nearly
    // reaches 0.5.
    EXPECT_GT(peak, 0.49f);
}

TEST(SampleTest, SquareCyclesStartHigh) {
    // 441 Hz divides 44100 into cycles of exactly 100 samples, and 0.01 s holds 4.41 of them.
    const Sample s = Sample::square(441.0f, 0.01f, 1.0f);
    ASSERT_EQ(s.samples.size(), 441u);
    // Index 50 has phase 0.5, which no longer counts as high.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(s.samples[i], i < 50 ? 1.0f : -1.0f) << i;
    EXPECT_EQ(s.samples[100], 1.0f);
}

TEST(SampleTest, LengthRoundsAndRefusesNegativeOrNaNDurations) {
    struct Case {
        float seconds;
        std::size_t count;
    };
    // 0.00001 s is 0.441 samples and rounds to 0; 1.5 samples round up to 2. NaN is already
    // refused by the finite check, while -1.0 reaches sample_count and gives 0.
    for (const Case c :
         {Case{0.00001f, 0}, Case{-1.0f, 0}, Case{NAN, 0}, Case{1.5f / 44100.0f, 2}, Case{0.5f, 22050}}) {
        EXPECT_EQ(Sample::sine(100.0f, c.seconds, 1.0f).samples.size(), c.count) << c.seconds;
        EXPECT_EQ(Sample::square(100.0f, c.seconds, 1.0f).samples.size(), c.count) << c.seconds;
        EXPECT_EQ(Sample::noise_burst(1, c.seconds, 1.0f).samples.size(), c.count) << c.seconds;
    }
}

TEST(SampleTest, NoiseIsReproducibleAndBounded) {
    const Sample a = Sample::noise_burst(42, 0.1f, 0.3f);
    EXPECT_EQ(a, Sample::noise_burst(42, 0.1f, 0.3f));
    EXPECT_NE(a, Sample::noise_burst(43, 0.1f, 0.3f));
    for (float v : a.samples) {
        EXPECT_GE(v, -0.3f);
        EXPECT_LE(v, 0.3f);
    }
}

TEST(SampleTest, NoiseFollowsThePcgStream) {
    // Seed 0: the first state is 1876011003808476466; its XSH RR output is 0xe823a24e, and
    // the sample is (0xe823a24e >> 8) / 2^24 x 2 - 1.
    const Sample s = Sample::noise_burst(0, 1.0f / 44100.0f, 1.0f);
    ASSERT_EQ(s.samples.size(), 1u);
    // 0xe823a2 is 15213474; divided by 2^24 it is about 0.9068, which the span of 2 and the offset
    // of -1 turn into about 0.8136.
    EXPECT_FLOAT_EQ(s.samples[0], static_cast<float>(0xe823a24eu >> 8) * 0x1p-24f * 2.0f - 1.0f);
}

TEST(SampleTest, NoiseWithoutAPositiveSpanIsConstant) {
    // The constant is -amplitude, so this is negative zero, which compares equal to 0.0.
    EXPECT_THAT(Sample::noise_burst(1, 0.01f, 0.0f).samples, Each(0.0f));
    EXPECT_THAT(Sample::noise_burst(1, 0.01f, -0.5f).samples, Each(0.5f));
}

// One value that is not finite in a voice turns the whole mix silent while it plays; an infinite
// length would ask for more memory than there is. Such a recipe makes no sound at all.
TEST(SampleTest, ParametersThatAreNotFiniteMakeNoSound) {
    // Each float parameter is spoiled in turn while the others stay valid, so a missing check on
    // one of them would show.
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        EXPECT_THAT(Sample::sine(bad, 0.01f, 0.5f).samples, IsEmpty());
        EXPECT_THAT(Sample::sine(440.0f, bad, 0.5f).samples, IsEmpty());
        EXPECT_THAT(Sample::sine(440.0f, 0.01f, bad).samples, IsEmpty());
        EXPECT_THAT(Sample::square(bad, 0.01f, 0.5f).samples, IsEmpty());
        EXPECT_THAT(Sample::square(440.0f, bad, 0.5f).samples, IsEmpty());
        EXPECT_THAT(Sample::square(440.0f, 0.01f, bad).samples, IsEmpty());
        EXPECT_THAT(Sample::noise_burst(1, bad, 0.5f).samples, IsEmpty());
        EXPECT_THAT(Sample::noise_burst(1, 0.01f, bad).samples, IsEmpty());
    }
}

TEST(SampleTest, FromPcmMixesAndResamples) {
    const std::vector<std::int16_t> pair = {16384, -16384};
    EXPECT_THAT(Sample::from_pcm(pair, 2, 44100).samples, ElementsAre(0.0f));
    const std::vector<std::int16_t> half = {16384};
    EXPECT_THAT(Sample::from_pcm(half, 1, 44100).samples, ElementsAre(0.5f));
    // The third value has no partner in stereo and is dropped, leaving (0.5 + 0.5) / 2.
    const std::vector<std::int16_t> three = {16384, 16384, 32767};
    EXPECT_THAT(Sample::from_pcm(three, 2, 44100).samples, ElementsAre(0.5f));
    EXPECT_THAT(Sample::from_pcm(half, 2, 44100).samples, ElementsAre());
    const std::vector<std::int16_t> extremes = {-32768, 32767};
    EXPECT_THAT(Sample::from_pcm(extremes, 1, 44100).samples,
                ElementsAre(-1.0f, FloatEq(32767.0f / 32768.0f)));
    // Three channels are taken as mono, and resampled since the count is not 1.
    EXPECT_THAT(Sample::from_pcm(extremes, 3, 44100).samples,
                ElementsAre(-1.0f, FloatEq(32767.0f / 32768.0f)));
}

TEST(SampleTest, FromPcmDoublesA22050HzSound) {
    std::vector<std::int16_t> pcm(22050);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i % 2000);
    const Sample s = Sample::from_pcm(pcm, 1, 22050);
    ASSERT_EQ(s.samples.size(), 44100u);
    EXPECT_EQ(s.samples[0], 0.0f);
    // Output 1 falls halfway between inputs 0 and 1.
    EXPECT_FLOAT_EQ(s.samples[1], 0.5f / 32768.0f);
    EXPECT_EQ(s.samples[2], 1.0f / 32768.0f);
    // Output 44099 falls half a step after the last input, which is held since no next value
    // exists.
    EXPECT_EQ(s.samples.back(), static_cast<float>(pcm.back()) / 32768.0f);
}

TEST(SampleTest, FromPcmAtRateZeroIsEmpty) {
    const std::vector<std::int16_t> pcm = {1, 2, 3};
    EXPECT_TRUE(Sample::from_pcm(pcm, 1, 0).samples.empty());
    EXPECT_TRUE(Sample::from_pcm(pcm, 2, 0).samples.empty());
}

TEST(PanTest, FromPosition) {
    struct Case {
        float x;
        Pan pan;
    };
    // -2.0 is clamped to -1.0 first. At 0.5 the left gain is 1 - 0.5 and the right gain, 1.5, is
    // cut to 1.
    for (const Case c : {Case{-1.0f, {1.0f, 0.0f}}, Case{-2.0f, {1.0f, 0.0f}}, Case{0.0f, {1.0f, 1.0f}},
                         Case{1.0f, {0.0f, 1.0f}}, Case{0.5f, {0.5f, 1.0f}}, Case{NAN, {1.0f, 1.0f}}}) {
        EXPECT_EQ(Pan::from_position(c.x), c.pan) << c.x;
    }
}

TEST(VoiceTest, OnBusChangesOnlyTheBus) {
    Voice v;
    v.samples = {0.1f};
    v.gain = 0.5f;
    const Voice w = Voice::on_bus(v, "sfx");
    EXPECT_EQ(w.bus, "sfx");
    EXPECT_EQ(w.samples, v.samples);
    EXPECT_EQ(w.gain, 0.5f);
}

TEST(MixTest, SumsLimitsAndDropsFinishedVoices) {
    std::vector<Voice> voices(3);
    voices[0].samples = {0.8f};
    voices[1].samples = {0.7f};
    voices[2].samples = {-0.25f, -0.5f, 0.25f};
    voices[2].gain = 0.0f;  // ignored by the plain sum
    // The 9.0 fill shows that mix overwrites the buffer instead of adding to it. The first sum,
    // 0.8 + 0.7 - 0.25 = 1.25, is limited to 1.0; in the second only the third voice is left.
    std::vector<float> out(2, 9.0f);
    mix(voices, out);
    EXPECT_THAT(out, ElementsAre(1.0f, -0.5f));
    // The two voices of one value are gone; the third has one value left to play.
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].position, 2u);

    std::vector<Voice> none;
    // Without voices the buffer is still written, with silence.
    mix(none, out);
    EXPECT_THAT(out, ElementsAre(0.0f, 0.0f));
}

}  // namespace
}  // namespace engine_audio
