/*
 * Renders sound into float buffers and turns them into 16-bit samples. A Track holds the numbers
 * of one loop; synthesise adds pad, bass and percussion bar by bar into one shared buffer, then
 * to_loop_sample fades both ends and hands over to to_sample. The cues append their notes one
 * after another with cue_note and go straight to to_sample, because each note brings its own fade.
 */
#include "spiele/kalmor3d/game/audio/music.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kalmor3d::game {

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float RATE = 44100.0f;
// Two seconds at RATE. BAR * BARS has to equal TRACK_FRAMES: 88200 * 8 = 705600.
constexpr std::size_t BAR = 88200;
constexpr std::size_t BARS = 8;

struct Chord {
    float bass;
    std::array<float, 3> partials;
};
// The weights add up to 1, so pad_gain alone sets the peak of a pad.
constexpr std::array<float, 3> WEIGHTS = {0.5f, 0.32f, 0.18f};

constexpr std::array<Chord, 4> CALM = {{
    {110.0f, {220.0f, 261.63f, 329.63f}},
    {87.31f, {174.61f, 220.0f, 261.63f}},
    {130.81f, {261.63f, 329.63f, 392.0f}},
    {98.0f, {196.0f, 246.94f, 293.66f}},
}};
constexpr std::array<Chord, 4> COMBAT = {{
    {110.0f, {220.0f, 261.63f, 329.63f}},
    {110.0f, {220.0f, 293.66f, 349.23f}},
    {87.31f, {174.61f, 220.0f, 277.18f}},
    {98.0f, {196.0f, 246.94f, 311.13f}},
}};

// notes * note_frames must not exceed BAR, because the bass loop writes without a bounds check.
// Both tracks fill the bar exactly: 4 * 22050 and 8 * 11025 are 88200.
struct Track {
    // A reference, so the chord table has to outlive the Track.
    const std::array<Chord, 4>& chords;
    std::size_t pad_frames;
    float pad_gain;
    std::size_t notes;
    std::size_t note_frames;
    float bass_gain;
    std::uint64_t seed_step;
    std::uint64_t seed_offset;
    float even_secs, even_gain;
    float odd_secs, odd_gain;
};

float phase(float freq, float t) {
    return std::sin((TWO_PI * freq) * t);
}

std::vector<float> synthesise(const Track& tr) {
    std::vector<float> out(TRACK_FRAMES, 0.0f);
    for (std::size_t i = 0; i < BARS; ++i) {
        const Chord& c = tr.chords[i % 4];
        const std::size_t b = BAR * i;
        // A pad may ring on into the next bar: 114660 frames overlap it by 26460. The second
        // condition cuts the tail of the last bar at the end of the buffer.
        for (std::size_t k = 0; k < tr.pad_frames && b + k < TRACK_FRAMES; ++k) {
            const float t = static_cast<float>(k) / RATE;
            // A linear attack of 1323 frames (30 ms) lets the pad start from zero instead of with
            // a click.
            const float a = k <= 1322 ? static_cast<float>(k) / 1323.0f : 1.0f;
            const float tone = WEIGHTS[0] * phase(c.partials[0], t) + WEIGHTS[1] * phase(c.partials[1], t) +
                               WEIGHTS[2] * phase(c.partials[2], t);
            out[b + k] += std::exp(-1.6f * t) * a * tone * tr.pad_gain;
        }
        for (std::size_t j = 0; j < tr.notes; ++j) {
            const std::size_t s = b + j * tr.note_frames;
            for (std::size_t k = 0; k < tr.note_frames; ++k) {
                const float t = static_cast<float>(k) / RATE;
                const float a = k <= 440 ? static_cast<float>(k) / 441.0f : 1.0f;
                const float tone = 0.7f * phase(c.bass, t) + 0.3f * phase(2.0f * c.bass, t);
                out[s + k] += std::exp(-3.5f * t) * a * tone * tr.bass_gain;
            }
            // The step is larger than the number of notes in a bar, so no two hits of a track
            // share a seed. Bar 2, note 3 of the combat loop gets 29 * 2 + 3 + 500 = 561.
            const std::uint64_t seed = tr.seed_step * i + j + tr.seed_offset;
            const bool even = j % 2 == 0;
            const auto n =
                engine_audio::Sample::noise_burst(seed, even ? tr.even_secs : tr.odd_secs, 1.0f).samples;
            const float gain = even ? tr.even_gain : tr.odd_gain;
            // The burst's length comes from its seconds and not from note_frames, hence a bounds
            // check of its own.
            for (std::size_t k = 0; k < n.size() && s + k < TRACK_FRAMES; ++k) {
                const float t = static_cast<float>(k) / RATE;
                // Odd hits keep the raw noise and die away fast. Even hits average each frame with
                // the one before, which dulls them; frame 0 has no predecessor and is taken alone.
                if (!even)
                    out[s + k] += n[k] * std::exp(-130.0f * t) * gain;
                else if (k == 0)
                    out[s] += n[0] * gain;
                else
                    out[s + k] += ((n[k] + n[k - 1]) * 0.5f) * std::exp(-55.0f * t) * gain;
            }
        }
    }
    return out;
}

std::vector<std::int16_t> quantise(const std::vector<float>& frames) {
    std::vector<std::int16_t> pcm(frames.size());
    // The clamp comes before the cast because converting a float outside the 16-bit range is
    // undefined.
    for (std::size_t i = 0; i < frames.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::round(std::clamp(frames[i] * 32767.0f, -32768.0f, 32767.0f)));
    return pcm;
}

// One cue note: decaying partials with a linear fade over the last 160 frames.
void cue_note(std::vector<float>& out, std::size_t frames, std::span<const std::pair<float, float>> partials,
              float decay, float gain) {
    // frames must be at least 160, since frames - 160 is unsigned. Time restarts at 0 with each
    // call, so an appended note begins at phase 0.
    for (std::size_t k = 0; k < frames; ++k) {
        const float t = static_cast<float>(k) / RATE;
        // Runs from 160/160 down to 1/160, so the last frame is very quiet but not forced to zero.
        const float f = k < frames - 160 ? 1.0f : static_cast<float>(frames - k) / 160.0f;
        float tone = 0.0f;
        for (const auto& [freq, weight] : partials) tone += weight * phase(freq, t);
        out.push_back(std::exp(-decay * t) * f * tone * gain);
    }
}

}  // namespace

// The frames were computed for RATE, so the engine's SAMPLE_RATE has to agree with it or pitch and
// length shift.
engine_audio::Sample to_sample(const std::vector<float>& frames) {
    const auto pcm = quantise(frames);
    return engine_audio::Sample::from_pcm(pcm, 1, engine_audio::SAMPLE_RATE);
}

engine_audio::Sample to_loop_sample(std::vector<float> frames) {
    const std::size_t n = frames.size();
    // Two ramps of 1764 frames need 3528 frames; in a shorter list they would overlap and scale
    // some frames twice.
    if (n > 3528)
        for (std::size_t i = 0; i < 1764; ++i) {
            // Starts at 0, so the first and the last frame become exactly zero and the loop joins
            // without a jump.
            const float f = static_cast<float>(i) / 1764.0f;
            frames[i] *= f;
            frames[n - 1 - i] *= f;
        }
    return to_sample(frames);
}

engine_audio::Sample calm_track() {
    const Track tr{CALM, 114660, 0.2f, 4, 22050, 0.26f, 17, 0, 0.1f, 0.1f, 0.04f, 0.05f};
    return to_loop_sample(synthesise(tr));
}

engine_audio::Sample combat_track() {
    // This pad ends 8820 frames before the next bar, so combat chords do not overlap.
    const Track tr{COMBAT, 79380, 0.16f, 8, 11025, 0.24f, 29, 500, 0.09f, 0.16f, 0.05f, 0.09f};
    return to_loop_sample(synthesise(tr));
}

engine_audio::Sample built_chime() {
    std::vector<float> out;
    out.reserve(10584);
    const std::pair<float, float> partials[] = {{440.0f, 0.5f}, {660.0f, 0.3f}, {880.0f, 0.2f}};
    cue_note(out, 10584, partials, 14.0f, 0.5f);
    return to_sample(out);
}

engine_audio::Sample credit_blip() {
    std::vector<float> out;
    out.reserve(3528 + 4851);
    const std::pair<float, float> first[] = {{784.0f, 0.7f}, {1568.0f, 0.3f}};
    const std::pair<float, float> second[] = {{1047.0f, 0.7f}, {2094.0f, 0.3f}};
    // The order of the calls is the order of the notes: the second starts at frame 3528.
    cue_note(out, 3528, first, 26.0f, 0.22f);
    cue_note(out, 4851, second, 20.0f, 0.22f);
    return to_sample(out);
}

}  // namespace kalmor3d::game
