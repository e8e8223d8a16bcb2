/*
 * Tests the bank from text to waveform: the built-in recipes and their lengths, the rendered
 * frames, the fallback to the built-in bank and the exact error messages. Most texts are made from
 * SEVEN, a valid record body that differs from the built-in one, by replacing one piece at a time.
 * Since from_text reports no error, the tests tell acceptance from refusal by comparing the
 * resulting bank with the expected one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "spiele/kalmor3d/game/audio/sounds.hpp"

namespace kalmor3d::game {
namespace {

SampleSpec sq(float f, float s, float a) {
    return {Square{f, s, a}};
}
SampleSpec noise(std::uint64_t seed, float s, float a) {
    return {NoiseBurst{seed, s, a}};
}

const std::string SEVEN = R"(
    shot: [Square(freq_hz: 440.0, secs: 0.1, amp: 0.5)],
    explosion: [NoiseBurst(seed: 3, secs: 0.2, amp: 0.5)],
    hit: [NoiseBurst(amp: 0.25, secs: 0.02, seed: 4)],
    died: NoiseBurst(seed: 5, secs: 0.1, amp: 0.4),
    trained: Sine(freq_hz: 1000.0, secs: 0.05, amp: 0.3),
    queued: Square(freq_hz: 1000.0, secs: 0.01, amp: 0.1),
    error: Square(freq_hz: 200.0, secs: 0.1, amp: 0.2),
)";

TEST(SoundBank, TheBuiltInTextHoldsTheShippedRecipes) {
    const SoundBank bank = SoundBank::from_text(builtin_sounds_text());
    EXPECT_EQ(bank.shot, (std::vector<SampleSpec>{sq(880.0f, 0.06f, 0.4f), sq(820.0f, 0.055f, 0.4f),
                                                  sq(950.0f, 0.05f, 0.38f)}));
    EXPECT_EQ(bank.explosion, (std::vector<SampleSpec>{noise(1, 0.25f, 0.6f), noise(11, 0.22f, 0.62f),
                                                       noise(23, 0.28f, 0.58f)}));
    EXPECT_EQ(bank.hit, (std::vector<SampleSpec>{noise(7, 0.05f, 0.35f), noise(17, 0.045f, 0.33f),
                                                 noise(29, 0.055f, 0.37f)}));
    EXPECT_EQ(bank.died, noise(2, 0.12f, 0.45f));
    EXPECT_EQ(bank.trained, (SampleSpec{Sine{1175.0f, 0.06f, 0.3f}}));
    EXPECT_EQ(bank.queued, sq(1000.0f, 0.015f, 0.14f));
    EXPECT_EQ(bank.error, sq(196.0f, 0.10f, 0.25f));

    // Length is seconds * 44100 with halves rounded up: 0.06 gives 2646, 0.055 gives 2425.5 and so
    // 2426, 0.05 gives 2205.
    const std::size_t frames[] = {2646, 2426, 2205};
    const auto shots = SoundBank::build(bank.shot);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shots[i].samples.size(), frames[i]);
    EXPECT_EQ(SoundBank::build(bank.hit)[1].samples.size(), 1985u);
    // Another half: 0.015 * 44100 = 661.5, so 662 frames.
    EXPECT_EQ(bank.queued.build().samples.size(), 662u);
    EXPECT_EQ(bank.explosion[2].build().samples.size(), 12348u);
}

// The waveforms computed from their definitions, to within one step of 16 bits.
TEST(SoundBank, RecipesRenderTheirWaveforms) {
    const SoundBank bank = SoundBank::from_text(builtin_sounds_text());
    constexpr float STEP = 1.0f / 32768.0f;

    const auto shot = bank.shot[0].build().samples;
    for (std::size_t i = 0; i < shot.size(); ++i) {
        // A cycle at 880 Hz lasts about 50.1 frames, and its first half is positive. Frame 25 is
        // at 0.499 of the cycle and gives 0.4; frame 26 is at 0.519 and gives -0.4.
        const float cycles = static_cast<float>(i) / (44100.0f / 880.0f);
        const float want = cycles - std::floor(cycles) < 0.5f ? 0.4f : -0.4f;
        ASSERT_NEAR(shot[i], want, STEP) << i;
    }
    const auto trained = bank.trained.build().samples;
    for (std::size_t i = 0; i < trained.size(); ++i)
        ASSERT_NEAR(trained[i], std::sin((static_cast<float>(i) / 44100.0f) * (1175.0f * 6.2831855f)) * 0.3f,
                    STEP);

    // PCG32 seeded with the recipe's seed, XSH-RR output, the top 24 bits scaled to [-amp, amp).
    const auto died = bank.died.build().samples;
    constexpr std::uint64_t MUL = 6364136223846793005ull;
    constexpr std::uint64_t INC = 1442695040888963407ull;
    // The 2 is the seed of the died recipe; the two have to change together.
    std::uint64_t state = (2 + INC) * MUL + INC;
    for (std::size_t i = 0; i < died.size(); ++i) {
        const std::uint64_t old = state;
        // The state moves on first, but the output is taken from the old state.
        state = old * MUL + INC;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        // The mask keeps the left shift below 32: with rot 0 a shift by 32 would be undefined,
        // while a shift by 0 leaves the value as it is.
        const std::uint32_t out = (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
        // 24 bits fit a float exactly. An output of 0 gives -0.45, and the middle value 8388608
        // gives 0.5 * 0.9 - 0.45 = 0.
        const float want = static_cast<float>(out >> 8) * (1.0f / 16777216.0f) * (2.0f * 0.45f) - 0.45f;
        ASSERT_NEAR(died[i], want, STEP) << i;
    }
    // Two builds of one recipe are equal, so no generator state carries over from one to the next.
    EXPECT_EQ(bank.died.build(), bank.died.build());
}

TEST(SoundBank, UnusableCopiesFallBackToTheBuiltInBank) {
    const SoundBank builtin = SoundBank::from_text(builtin_sounds_text());
    const SoundBank seven = SoundBank::from_text("Klaenge(" + SEVEN + ")");
    // If the two banks were equal, the cases below could not tell an accepted text from a refused
    // one.
    ASSERT_NE(seven, builtin);
    EXPECT_EQ(seven.shot, (std::vector<SampleSpec>{sq(440.0f, 0.1f, 0.5f)}));
    EXPECT_EQ(seven.hit[0], noise(4, 0.02f, 0.25f));  // fields of a variant in any order

    // accepted means that the text yields the SEVEN bank; otherwise the built-in bank must come
    // back.
    struct Case {
        std::string text;
        bool accepted;
    };
    std::string empty_shot = SEVEN;
    // The first "[Square" is the shot list. The length of the written-out literal makes the
    // replacement cover the whole list, brackets included.
    empty_shot.replace(empty_shot.find("[Square"),
                       std::string("[Square(freq_hz: 440.0, secs: 0.1, amp: 0.5)]").size(), "[]");
    std::string unknown_variant = SEVEN;
    unknown_variant.replace(unknown_variant.find("Sine"), 4, "Saw");
    std::string absurd = SEVEN;
    // The first match is in the explosion, as the shot lasts 0.1.
    absurd.replace(absurd.find("secs: 0.2"), 9, "secs: 1e9");
    std::string missing = SEVEN;
    // The error recipe is the last field, so erasing to the end removes just that one.
    missing.erase(missing.find("    error:"));
    const Case cases[] = {
        {"(" + SEVEN + ")", true},                                     // the name may be left out
        {"// retuned\nKlaenge(" + SEVEN + "    volume: 3,\n)", true},  // an extra field is skipped
        {"SoundBank(" + SEVEN + ")", false},                           // another record name
        {"Klaenge(" + empty_shot + ")", false},                        // an empty list
        {"Klaenge(" + unknown_variant + ")", false},                   // an unknown variant
        {"Klaenge(" + absurd + ")", false},                            // longer than any sound needs
        {"Klaenge(" + missing + ")", false},                           // a missing field
        {"Klaenge(" + SEVEN + " died: NoiseBurst(seed: 1, secs: 0.1, amp: 0.1))", false},  // repeated
        {"Klaenge(" + SEVEN + ") trailing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SoundBank::from_text(c.text) == seven, c.accepted);
        // Not being SEVEN is not enough: a refused text must give the complete built-in bank, with
        // none of its own recipes kept.
        if (!c.accepted) {
            EXPECT_EQ(SoundBank::from_text(c.text), builtin);
        }
    }
}

// A value that is not finite or lies out of its range would spoil the whole mix while the sound
// plays (or, for a length, ask for gigabytes): the reader refuses it where it stands, and the game
// keeps its built-in bank.
TEST(SoundBank, ValuesOutOfTheirRangeAreRefusedWhereTheyStand) {
    // These must match the wording of the CheckedFloat ranges letter for letter, because the whole
    // message is compared.
    const std::string amp = "an amplitude from 0 to 1";
    const std::string freq = "a frequency above 0 and at most 22050 Hz";
    const std::string secs = "a length from 0 to 10 seconds";
    // The span starts right after the colon, so it includes the space, and ends one column past
    // the value. For the frequency the colon is in column 26 and NaN fills 28 to 30, which gives
    // 2:27-2:31.
    struct Case {
        std::string field;  // as SEVEN writes it in the shot, on line 2
        std::string value;
        std::string at;  // the value's span
        std::string shown;
        std::string expected;
    };
    // The message shows the number as read, not as written: 1e400 overflows to inf, and 1e30
    // appears with all its digits.
    const Case cases[] = {
        {"amp: 0.5", "NaN", "2:50-2:54", "NaN", amp},
        {"amp: 0.5", "inf", "2:50-2:54", "inf", amp},
        {"amp: 0.5", "1e400", "2:50-2:56", "inf", amp},
        {"amp: 0.5", "1.5", "2:50-2:54", "1.5", amp},
        {"amp: 0.5", "-0.25", "2:50-2:56", "-0.25", amp},
        {"freq_hz: 440.0", "NaN", "2:27-2:31", "NaN", freq},
        {"freq_hz: 440.0", "0.0", "2:27-2:31", "0", freq},
        {"freq_hz: 440.0", "-1.0", "2:27-2:32", "-1", freq},
        {"freq_hz: 440.0", "1e30", "2:27-2:32", "1000000000000000000000000000000", freq},
        {"secs: 0.1", "inf", "2:40-2:44", "inf", secs},
        {"secs: 0.1", "-1.0", "2:40-2:45", "-1", secs},
        {"secs: 0.1", "10.5", "2:40-2:45", "10.5", secs},
    };
    const SoundBank builtin = SoundBank::from_text(builtin_sounds_text());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " -> " + c.value);
        std::string text = "Klaenge(" + SEVEN + ")";
        const std::string name = c.field.substr(0, c.field.find(':'));
        // find takes the first match, which is in the shot, also for "amp: 0.5", which the
        // explosion repeats.
        text.replace(text.find(c.field), c.field.size(), name + ": " + c.value);
        auto parsed = parse_sound_bank(text);
        // Has to stop the test here, since the next check reads the error of a failed parse.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().to_string(),
                  c.at + ": invalid value: floating point `" + c.shown + "`, expected " + c.expected);
        EXPECT_EQ(SoundBank::from_text(text), builtin);
    }
}

}  // namespace
}  // namespace kalmor3d::game
