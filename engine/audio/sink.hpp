#pragma once
// The audio output: the default output device through SDL's audio, a callback on SDL's audio
// thread that renders the shared mixer and writes the device's own sample type, and the control
// operations the program's thread uses while the callback plays. Each operation holds the mixer
// lock for its one mixer call; the callback holds it for one render, and converts after.
//
//     auto sink = ENGINE_TRY(AudioSink::open());
//     sink.set_bus_volume("sfx", 0.8f);
//     sink.play_on(boom, Pan::from_position(0.3f), "sfx");

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/audio/effects.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/audio/wave.hpp"
#include "engine/core/error.hpp"

namespace engine_audio {

// The device sample types the output writes.
enum class SampleFormat : std::uint8_t { F64, F32, I32, I16, U16 };

std::size_t sample_bytes(SampleFormat format);

// The conversions into the integer types truncate toward zero, saturate and take NaN as 0.
std::int32_t to_i32(float v);
std::int16_t to_i16(float v);
std::uint16_t to_u16(float v);

// Writes frame k into the k-th group of `channels` values of `device`: even channels get the
// left value, odd ones the right. A trailing incomplete group is left as it is.
void write_frames(std::span<const Frame> frames, std::uint16_t channels, SampleFormat format,
                  std::span<std::uint8_t> device);

// A 44 100 Hz sample's values at `rate`, linearly interpolated; a copy at 44 100 or 0.
std::vector<float> resample(std::span<const float> samples, std::uint32_t rate);

// seconds at `rate` to the nearest frame count, halves away from zero; negative, infinite and
// NaN give 0.
std::uint64_t seconds_to_frames(std::uint32_t rate, float seconds);

class AudioSink {
public:
    // Opens the default output device in its preferred rate, channel count and sample type and
    // starts it. Every failure is WINDOW_UNAVAILABLE with SDL's own text after a fixed prefix.
    static engine_core::Result<AudioSink> open();

    AudioSink(AudioSink&& other) noexcept;
    AudioSink& operator=(AudioSink&&) = delete;
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;
    // Stops the stream and releases the device.
    ~AudioSink();

    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint16_t channels() const;
    SampleFormat format() const;

    std::vector<float> prepare(const Sample& sample) const;
    // Once, on the bus with the empty name, at full gain and centred.
    VoiceHandle play(const Sample& sample) const;
    VoiceHandle play_on(const Sample& sample, Pan pan, std::string_view bus) const;
    VoiceHandle play_voice(Voice voice) const;
    void stop(VoiceHandle handle) const;
    void pause(VoiceHandle handle) const;
    void resume(VoiceHandle handle) const;
    void fade_out(VoiceHandle handle, std::uint64_t frames) const;
    void set_voice_gain(VoiceHandle handle, float gain) const;
    void set_voice_loop(VoiceHandle handle, bool looping) const;
    // These two ignore a value that is not finite.
    void set_master(float gain) const;
    // Sets or replaces the bus's volume; entries are never removed.
    void set_bus_volume(std::string_view bus, float volume) const;
    void set_master_effects(EffectChain chain) const;
    // Crossfades the music to `sample` on `bus`; 0 s (or less) switches at once.
    void crossfade_music(const Sample& sample, std::string_view bus, float seconds) const;

    struct Shared;

private:
    AudioSink(std::unique_ptr<Shared> shared, std::uint32_t device, std::uint32_t sample_rate);

    std::unique_ptr<Shared> shared_;
    std::uint32_t device_ = 0;
    std::uint32_t sample_rate_ = 0;
};

}  // namespace engine_audio
