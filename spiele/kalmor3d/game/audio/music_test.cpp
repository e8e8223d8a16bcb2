/*
 * Checks the rendered loops and cues against the same formulas written out again, rather than
 * against stored samples. The helpers wave and quantised repeat the arithmetic of the synthesis
 * and of the 16-bit round trip. Comparisons are exact where a fade factor or a rounding rule fixes
 * the value, and allow one 16-bit step where float sums may differ slightly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "spiele/kalmor3d/game/audio/music.hpp"

namespace kalmor3d::game {
namespace {

constexpr float LSB = 1.0f / 32768.0f;
constexpr float TWO_PI = 6.2831855f;

float wave(float freq, float t) {
    return std::sin((TWO_PI * freq) * t);
}

// Scales up by 32767 but back by 32768, so full scale reads back as 32767/32768 and only clamped
// negative values reach -1.
float quantised(float x) {
    return std::round(std::clamp(x * 32767.0f, -32768.0f, 32767.0f)) / 32768.0f;
}

TEST(Music, BothLoopsAreSixteenSecondsWithSilentSeams) {
    for (const auto& track : {calm_track(), combat_track()}) {
        // Stops the test on a wrong length, so front and back are not called on an empty list.
        ASSERT_EQ(track.samples.size(), TRACK_FRAMES);
        EXPECT_EQ(track.samples.front(), 0.0f);
        EXPECT_EQ(track.samples.back(), 0.0f);
    }
}

// The first frames of both loops from the formulas: bar 0's pad in A minor, the first bass note on
// A and the softened percussion of the bar's first seed, all under the seam fade-in. Nothing of the
// last bar's pad wraps round to the start.
TEST(Music, BothLoopsStartAsTheirFormulasSay) {
    // One loop with the numbers of its first bar. The noise pair is the even one of its Track,
    // because note 0 is even, and the seed is the bare offset, because bar and note are both 0.
    struct Case {
        engine_audio::Sample track;
        float pad_gain, bass_gain;
        std::uint64_t seed;
        float noise_secs, noise_gain;
    };
    const Case cases[] = {{calm_track(), 0.2f, 0.26f, 0, 0.1f, 0.1f},
                          {combat_track(), 0.16f, 0.24f, 500, 0.09f, 0.16f}};
    for (const Case& c : cases) {
        const auto noise = engine_audio::Sample::noise_burst(c.seed, c.noise_secs, 1.0f).samples;
        // 64 frames stay inside all three ramps (441, 1323 and 1764 frames), so the plain
        // quotients below need no upper limit.
        for (std::size_t k = 0; k < 64; ++k) {
            const float t = static_cast<float>(k) / 44100.0f;
            const float pad = std::exp(-1.6f * t) * (static_cast<float>(k) / 1323.0f) *
                              (0.5f * wave(220.0f, t) + 0.32f * wave(261.63f, t) + 0.18f * wave(329.63f, t)) *
                              c.pad_gain;
            const float bass = std::exp(-3.5f * t) * (static_cast<float>(k) / 441.0f) *
                               (0.7f * wave(110.0f, t) + 0.3f * wave(220.0f, t)) * c.bass_gain;
            const float drum = k == 0
                                   ? noise[0] * c.noise_gain
                                   : ((noise[k] + noise[k - 1]) * 0.5f) * std::exp(-55.0f * t) * c.noise_gain;
            // The layers are summed first and faded afterwards, as to_loop_sample works on the
            // finished mix.
            const float faded = (pad + bass + drum) * (static_cast<float>(k) / 1764.0f);
            ASSERT_NEAR(c.track.samples[k], quantised(faded), LSB) << k;
        }
    }
}

TEST(Music, CuesHaveTheirLengthsAndFades) {
    const auto chime = built_chime().samples;
    ASSERT_EQ(chime.size(), 10584u);
    // The time of the last frame, 10584 - 1, where the closing fade stands at 1/160.
    const float t = 10583.0f / 44100.0f;
    const float last = std::exp(-14.0f * t) * (1.0f / 160.0f) *
                       (0.5f * wave(440.0f, t) + 0.3f * wave(660.0f, t) + 0.2f * wave(880.0f, t)) * 0.5f;
    EXPECT_NEAR(chime.back(), quantised(last), LSB);

    const auto blip = credit_blip().samples;
    // 3528 + 4851 frames, the two notes without a gap.
    ASSERT_EQ(blip.size(), 8379u);
    EXPECT_EQ(blip[3528], 0.0f);  // the second note starts at phase 0
    const float t1 = 1.0f / 44100.0f;
    // Frame 1 of the second note is far from its closing fade, so no fade factor appears here.
    EXPECT_NEAR(
        blip[3529],
        quantised(std::exp(-20.0f * t1) * (0.7f * wave(1047.0f, t1) + 0.3f * wave(2094.0f, t1)) * 0.22f),
        LSB);
}

TEST(Music, LoopConversionFadesOnlyLongListsAndRoundsHalvesAway) {
    const auto ends = [](std::size_t n) {
        auto s = to_loop_sample(std::vector<float>(n, 0.5f)).samples;
        return std::pair(s.front(), s.back());
    };
    // The limit itself is not faded: 0.5 * 32767 = 16383.5 rounds to 16384 and reads back as 0.5.
    // One frame more and both ends are zero.
    EXPECT_EQ(ends(3528), std::pair(quantised(0.5f), quantised(0.5f)));
    EXPECT_EQ(ends(3529), std::pair(0.0f, 0.0f));
    // Scales to 2.5, a tie: rounding away from zero gives 3, rounding to even would give 2.
    const float half_step = 2.5f / 32767.0f;
    const auto q = to_sample({1.5f, -1.5f, half_step, -half_step}).samples;
    EXPECT_EQ(q[0], 32767.0f / 32768.0f);
    EXPECT_EQ(q[1], -1.0f);
    EXPECT_EQ(q[2], 3.0f / 32768.0f);
    EXPECT_EQ(q[3], -3.0f / 32768.0f);
    // An empty list skips the fade and passes through as an empty sample.
    EXPECT_TRUE(to_loop_sample({}).samples.empty());
}

}  // namespace
}  // namespace kalmor3d::game
