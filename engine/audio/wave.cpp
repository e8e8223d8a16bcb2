/*
 * Fills mono float buffers with noise, sine and square waves or with converted PCM, computes pan
 * gains, and sums voices into an output span. The generators refuse parameters that are not
 * finite, take their length from sample_count and then write one value per index. mix keeps its
 * progress in each voice's position, so successive calls on the same list continue where the last
 * one ended.
 */
#include "engine/audio/wave.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine_audio {

namespace {

constexpr std::uint64_t PCG_MULTIPLIER = 6364136223846793005ULL;
constexpr std::uint64_t PCG_INCREMENT = 1442695040888963407ULL;

// PCG XSH RR 64/32.
struct Pcg32 {
    std::uint64_t state;

    std::uint32_t next() {
        // The output is built from the state before the step; the step itself wraps modulo 2^64.
        const std::uint64_t old = state;
        state = old * PCG_MULTIPLIER + PCG_INCREMENT;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
        const auto rot = static_cast<std::uint32_t>(old >> 59U);
        // When rot is 0 the mask turns a left shift by 32, which is undefined, into a shift by 0.
        return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
    }
};

// seconds x 44100 to the nearest count, halves away from zero; negative and NaN give 0.
std::size_t sample_count(float seconds) {
    const float n = seconds * static_cast<float>(SAMPLE_RATE);
    // Negated so that NaN, for which the comparison is false, returns here too.
    if (!(n > 0.0f)) return 0;
    const float rounded = std::round(n);
    // Converting a float this large to an integer would be undefined, so the count saturates.
    if (rounded >= static_cast<float>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(rounded);
}

bool finite_tone(float frequency, float seconds, float amplitude) {
    return std::isfinite(frequency) && std::isfinite(seconds) && std::isfinite(amplitude);
}

}  // namespace

Sample Sample::noise_burst(std::uint64_t seed, float seconds, float amplitude) {
    if (!std::isfinite(seconds) || !std::isfinite(amplitude)) return {};
    const std::size_t n = sample_count(seconds);
    Sample out;
    const float span = 2.0f * amplitude;
    // With no positive finite span there is nothing to spread: an amplitude of -0.5 gives a
    // constant 0.5.
    if (!(std::isfinite(span) && span > 0.0f)) {
        out.samples.assign(n, -amplitude);
        return out;
    }
    Pcg32 rng{seed * PCG_MULTIPLIER + 1876011003808476466ULL};
    out.samples.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // 24 bits fit a float exactly, so u is in [0, 1); the min below catches a sum that rounds
        // past amplitude.
        const float u = static_cast<float>(rng.next() >> 8U) * 0x1p-24f;
        out.samples.push_back(std::min(u * span - amplitude, amplitude));
    }
    return out;
}

Sample Sample::sine(float frequency, float seconds, float amplitude) {
    if (!finite_tone(frequency, seconds, amplitude)) return {};
    const std::size_t n = sample_count(seconds);
    Sample out;
    out.samples.reserve(n);
    const float step = frequency * 6.2831855f;
    for (std::size_t i = 0; i < n; ++i)
        out.samples.push_back(std::sin((static_cast<float>(i) / static_cast<float>(SAMPLE_RATE)) * step) *
                              amplitude);
    return out;
}

Sample Sample::square(float frequency, float seconds, float amplitude) {
    if (!finite_tone(frequency, seconds, amplitude)) return {};
    const std::size_t n = sample_count(seconds);
    Sample out;
    out.samples.reserve(n);
    // Samples per cycle: 100 at 441 Hz, so indexes 0 to 49 are high. A frequency of 0 makes it
    // infinite and the sample stays high.
    const float period = static_cast<float>(SAMPLE_RATE) / frequency;
    for (std::size_t i = 0; i < n; ++i) {
        const float phase = static_cast<float>(i) / period;
        out.samples.push_back(phase - std::trunc(phase) < 0.5f ? amplitude : -amplitude);
    }
    return out;
}

Sample Sample::from_pcm(std::span<const std::int16_t> pcm, std::uint16_t channels,
                        std::uint32_t sample_rate) {
    const auto unit = [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; };
    std::vector<float> mono;
    if (channels == 2) {
        mono.reserve(pcm.size() / 2);
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
            mono.push_back((unit(pcm[i]) + unit(pcm[i + 1])) * 0.5f);
    } else {
        mono.reserve(pcm.size());
        for (const std::int16_t v : pcm) mono.push_back(unit(v));
    }
    if (channels == 1 && sample_rate == SAMPLE_RATE) return Sample{std::move(mono)};
    if (sample_rate == 0) return Sample{};

    const std::uint64_t len = mono.size();
    const std::uint64_t n = len * SAMPLE_RATE / sample_rate;
    Sample out;
    out.samples.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        // The source position is p / 44100, kept in integers so no error builds up. At 22050 Hz
        // output 1 has p = 22050: index 0, fraction 0.5.
        const std::uint64_t p = i * sample_rate;
        const std::uint64_t idx = p / SAMPLE_RATE;
        if (idx + 1 < len) {
            const float f = static_cast<float>(p % SAMPLE_RATE) / static_cast<float>(SAMPLE_RATE);
            out.samples.push_back((1.0f - f) * mono[idx] + f * mono[idx + 1]);
        } else {
            // Reached only with a non-empty mono, since a length of 0 makes n 0.
            out.samples.push_back(mono[len - 1]);
        }
    }
    return out;
}

Pan Pan::from_position(float x) {
    // clamp would pass NaN through to both gains.
    if (std::isnan(x)) return Pan{1.0f, 1.0f};
    x = std::clamp(x, -1.0f, 1.0f);
    return Pan{std::min(1.0f - x, 1.0f), std::min(1.0f + x, 1.0f)};
}

Voice Voice::on_bus(Voice voice, std::string_view bus) {
    voice.bus = std::string(bus);
    return voice;
}

void mix(std::vector<Voice>& voices, std::span<float> out) {
    for (float& value : out) {
        float sum = 0.0f;
        for (Voice& v : voices) {
            if (v.position < v.samples.size()) sum += v.samples[v.position++];
        }
        value = std::clamp(sum, -1.0f, 1.0f);
    }
    // A voice that ended in this call is removed at once; one with no samples goes as well.
    std::erase_if(voices, [](const Voice& v) { return v.position >= v.samples.size(); });
}

}  // namespace engine_audio
