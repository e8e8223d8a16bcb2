#pragma once
// The sound bank: the game's short combat and notification sounds as waveform recipes read from
// the RON text "audio/sounds.ron" (record `Klaenge`). The text is built into the program; a
// usable content copy replaces it, an unusable one is ignored without a word.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/audio/wave.hpp"
#include "engine/core/error.hpp"
#include "platform/ron/error.hpp"

namespace kalmor3d::game {

struct Square {
    float freq_hz = 0;
    float secs = 0;
    float amp = 0;
    bool operator==(const Square&) const = default;
};
struct Sine {
    float freq_hz = 0;
    float secs = 0;
    float amp = 0;
    bool operator==(const Sine&) const = default;
};
struct NoiseBurst {
    std::uint64_t seed = 0;
    float secs = 0;
    float amp = 0;
    bool operator==(const NoiseBurst&) const = default;
};

// The alternative's index is the variant's number in the file's enum.
struct SampleSpec {
    std::variant<Square, Sine, NoiseBurst> wave;

    engine_audio::Sample build() const;
    bool operator==(const SampleSpec&) const = default;
};

// A recipe longer than this is a defect of the file: the reader refuses it before anything is
// allocated (a duration of 1e9 seconds would otherwise ask for gigabytes).
inline constexpr float MAX_SOUND_SECONDS = 10.0f;

struct SoundBank {
    std::vector<SampleSpec> shot;
    std::vector<SampleSpec> explosion;
    std::vector<SampleSpec> hit;
    SampleSpec died;
    SampleSpec trained;
    SampleSpec queued;
    SampleSpec error;

    // The content copy when it is usable, else the built-in bank.
    static SoundBank load();
    // The same decision for a given text.
    static SoundBank from_text(std::string_view text);
    static std::vector<engine_audio::Sample> build(const std::vector<SampleSpec>& specs);

    bool operator==(const SoundBank&) const = default;
};

// The text built into the program.
std::string_view builtin_sounds_text();
// The text read as a `Klaenge` record. A value out of its range (frequency above 0 and at most
// 22050 Hz, length from 0 to MAX_SOUND_SECONDS, amplitude from 0 to 1; never NaN or infinite) is
// refused at its position.
engine_core::Result<SoundBank, platform_ron::Error> parse_sound_bank(std::string_view text);
// Every list has an entry.
bool usable(const SoundBank& bank);

}  // namespace kalmor3d::game
