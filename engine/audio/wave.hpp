#pragma once
// The sound values: `Sample`, a mono sound of floats at 44 100 Hz with its procedural
// constructors and the PCM converter; `Frame`, one stereo output frame; `Pan`, the gains of a
// position; `Voice`, one playing instance as the mixer advances it; and `mix`, a plain mono sum.
//
//     auto boom = Sample::noise_burst(7, 0.4f, 0.8f);
//     Voice v = Voice::on_bus(Voice{.samples = sink.prepare(boom)}, "sfx");

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine_audio {

// Every Sample runs at this rate; it is a property of the type, not a field.
inline constexpr std::uint32_t SAMPLE_RATE = 44100;

struct Sample {
    // Mono, full scale -1.0 to 1.0.
    std::vector<float> samples;

    // A frequency, length or amplitude that is not finite gives an empty sample: a single value
    // that is not finite in a voice silences the whole mix while it plays.
    //
    // White noise, the same for the same seed.
    static Sample noise_burst(std::uint64_t seed, float seconds, float amplitude);
    // Starts at phase 0, so the first value is 0.0.
    static Sample sine(float frequency, float seconds, float amplitude);
    // Each cycle starts with its high half.
    static Sample square(float frequency, float seconds, float amplitude);
    // Interleaved PCM to mono at 44 100 Hz: stereo pairs are averaged, any other channel count
    // than 1 or 2 is taken as mono, and other rates are resampled linearly. A rate of 0 gives an
    // empty sample: there is no time base to resample from.
    static Sample from_pcm(std::span<const std::int16_t> pcm, std::uint16_t channels,
                           std::uint32_t sample_rate);

    bool operator==(const Sample&) const = default;
};

struct Frame {
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const Frame&) const = default;
};

struct Pan {
    float left = 1.0f;
    float right = 1.0f;

    // x in [-1, 1] from left to right: the near side keeps full level, the far side falls off
    // linearly. NaN is the centre.
    static Pan from_position(float x);

    bool operator==(const Pan&) const = default;
};

struct FadeOut {
    std::uint64_t length = 0;
    std::uint64_t elapsed = 0;

    bool operator==(const FadeOut&) const = default;
};

// The defaults are a voice as the sink starts it.
struct Voice {
    std::optional<FadeOut> fade_out;
    // Already at the output device's rate.
    std::vector<float> samples;
    std::string bus;
    std::uint64_t position = 0;
    Pan pan;
    // Frames produced so far; drives the fade-in.
    std::uint64_t age = 0;
    // 0 means no fade-in.
    std::uint64_t fade_in = 0;
    // Only used while pitch is not 1.0.
    float frac = 0.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    bool looping = false;
    bool paused = false;

    static Voice on_bus(Voice voice, std::string_view bus);
};

// Sums the voices sample by sample into `out`, limited to [-1, 1], and drops the voices that
// ran out. Gain, pan, pitch, pause, loop, bus and fades play no part here.
void mix(std::vector<Voice>& voices, std::span<float> out);

}  // namespace engine_audio
