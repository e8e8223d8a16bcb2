/*
 * Plays a mixer through SDL. Samples are resampled to the device rate on the caller's thread and
 * become voices in the mixer; SDL's audio thread calls fill_device, which renders a block of
 * stereo frames and write_frames converts it into the device's bytes. Both threads meet in one
 * heap-allocated Shared, where a mutex guards the mixer and an atomic flag marks a failed render.
 * Opening must fill in the device's format and channel count before unpausing, and the device must
 * be closed before Shared is freed, since SDL holds a raw pointer to it.
 */
#include "engine/audio/sink.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace engine_audio {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

// Lives on the heap so that its address, handed to SDL as userdata, stays the same when the
// AudioSink is moved.
struct AudioSink::Shared {
    // Guards the mixer only; the fields below do without it.
    std::mutex mutex;
    Mixer mixer;
    // Set when a render failed (it can only run out of memory); from then on the callback plays
    // silence and only play_voice still reaches the mixer.
    std::atomic<bool> failed{false};
    // The callback's own: reused from call to call, it grows only for a larger device buffer.
    std::vector<Frame> scratch;
    // This and the format are written once in open(), while the device is still paused, and only
    // read afterwards, so the callback and the getters need no lock for them.
    std::uint16_t channels = 1;
    SampleFormat format = SampleFormat::F32;
};

namespace {

EngineError unavailable(std::string message) {
    return EngineError(ErrorCode::WINDOW_UNAVAILABLE, std::move(message));
}

std::string sdl_error() {
    return SDL_GetError();
}

// Copies the bytes because the device buffer is a plain byte pointer, which need not be aligned
// for T.
template <typename T>
void store(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Converting an out-of-range double or a NaN to an integer is undefined in C++, so both are
// settled before the cast. For int16, 32768.0 gives 32767 and -0.9 truncates to 0.
template <typename T>
T saturate(double v) {
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(t);
}

// Serves only the error text in open(). The cases use the LSB and MSB names because each SYS name
// equals one of them and would be a duplicate label.
std::string_view format_name(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_U8:
            return "AUDIO_U8";
        case AUDIO_S8:
            return "AUDIO_S8";
        case AUDIO_U16LSB:
            return "AUDIO_U16LSB";
        case AUDIO_S16LSB:
            return "AUDIO_S16LSB";
        case AUDIO_U16MSB:
            return "AUDIO_U16MSB";
        case AUDIO_S16MSB:
            return "AUDIO_S16MSB";
        case AUDIO_S32LSB:
            return "AUDIO_S32LSB";
        case AUDIO_S32MSB:
            return "AUDIO_S32MSB";
        case AUDIO_F32LSB:
            return "AUDIO_F32LSB";
        case AUDIO_F32MSB:
            return "AUDIO_F32MSB";
        default:
            return "unknown";
    }
}

// Only the native byte order is written; SDL names the others apart.
std::optional<SampleFormat> sample_format(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_F32SYS:
            return SampleFormat::F32;
        case AUDIO_S32SYS:
            return SampleFormat::I32;
        case AUDIO_S16SYS:
            return SampleFormat::I16;
        case AUDIO_U16SYS:
            return SampleFormat::U16;
        default:
            return std::nullopt;
    }
}

// SDL calls this on its audio thread with a length in bytes. 4096 bytes of F32 stereo are 1024
// values, so 512 frames are rendered.
void SDLCALL fill_device(void* userdata, Uint8* stream, int len) {
    auto& shared = *static_cast<AudioSink::Shared*>(userdata);
    const auto bytes = std::span<std::uint8_t>(stream, static_cast<std::size_t>(len));
    const std::size_t n = bytes.size() / sample_bytes(shared.format);
    // Zeroes every frame first, so that a sink that has already failed goes on to write silence.
    // The capacity is kept between calls.
    shared.scratch.assign(n / shared.channels, Frame{});
    if (!shared.failed.load()) {
        std::lock_guard lock(shared.mutex);
        try {
            shared.mixer.render(shared.scratch);
        } catch (...) {
            // Nothing may leave SDL's thread; a sink that failed plays silence and the program
            // goes on.
            shared.failed.store(true);
            // The render may have thrown after writing some frames, so the block is cleared again.
            std::fill(shared.scratch.begin(), shared.scratch.end(), Frame{});
        }
    }
    // SDL has already filled the buffer with the device's silence, which covers a trailing
    // incomplete group.
    write_frames(shared.scratch, shared.channels, shared.format, bytes);
}

}  // namespace

std::size_t sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::F64:
            return 8;
        case SampleFormat::F32:
            return 4;
        case SampleFormat::I32:
            return 4;
        case SampleFormat::I16:
            return 2;
        case SampleFormat::U16:
            return 2;
    }
    return 4;
}

std::int32_t to_i32(float v) {
    return saturate<std::int32_t>(static_cast<double>(v) * 2147483648.0);
}

std::int16_t to_i16(float v) {
    return saturate<std::int16_t>(static_cast<double>(v) * 32768.0);
}

// Shifts the signed value so that silence sits at the middle: -1 gives 0, 0 gives 32768 and 1
// gives 65535. NaN also lands on 32768.
std::uint16_t to_u16(float v) {
    return static_cast<std::uint16_t>(to_i16(v) + 32768);
}

void write_frames(std::span<const Frame> frames, std::uint16_t channels, SampleFormat format,
                  std::span<std::uint8_t> device) {
    const std::size_t width = sample_bytes(format);
    // Bounded by both sides, so neither buffer is overrun. Ten bytes of I16 stereo hold two whole
    // groups, and the last two bytes stay untouched. The channel count must not be 0.
    const std::size_t groups = std::min(frames.size(), device.size() / width / channels);
    std::uint8_t* at = device.data();
    for (std::size_t k = 0; k < groups; ++k) {
        for (std::uint16_t c = 0; c < channels; ++c, at += width) {
            // Mono output therefore carries the left value alone, while six channels get left,
            // right, left, right, left, right.
            const float v = c % 2 == 0 ? frames[k].left : frames[k].right;
            switch (format) {
                case SampleFormat::F64:
                    store(at, static_cast<double>(v));
                    break;
                case SampleFormat::F32:
                    store(at, v);
                    break;
                case SampleFormat::I32:
                    store(at, to_i32(v));
                    break;
                case SampleFormat::I16:
                    store(at, to_i16(v));
                    break;
                case SampleFormat::U16:
                    store(at, to_u16(v));
                    break;
            }
        }
    }
}

// Walks the output and reads the input at i / c. With samples 0 and 1 at twice the source rate, c
// is 2 and the four positions 0, 0.5, 1 and 1.5 give 0, 0.5, 1 and 1. A very short input at a low
// rate can round to no output at all.
std::vector<float> resample(std::span<const float> s, std::uint32_t rate) {
    if (s.empty() || rate == SAMPLE_RATE || rate == 0) return std::vector<float>(s.begin(), s.end());
    const double c = static_cast<double>(rate) / static_cast<double>(SAMPLE_RATE);
    const std::size_t len = s.size();
    const auto n = static_cast<std::size_t>(std::round(static_cast<double>(len) * c));
    std::vector<float> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / c;
        const std::size_t idx = std::min(static_cast<std::size_t>(std::floor(x)), len - 1);
        // Past the last sample both indices are the same, so the difference is 0 and the last
        // value holds.
        const std::size_t next = std::min(idx + 1, len - 1);
        const auto f = static_cast<float>(x - static_cast<double>(idx));
        out.push_back((s[next] - s[idx]) * f + s[idx]);
    }
    return out;
}

std::uint64_t seconds_to_frames(std::uint32_t rate, float seconds) {
    // At 48000 Hz, 0.5 s gives 24000 frames.
    const float frames = static_cast<float>(rate) * seconds;
    // An endless fade would never let the new track in; it switches at once like NaN.
    if (!(frames > 0.0f) || !std::isfinite(seconds)) return 0;
    const float rounded = std::round(frames);
    // As a float the 64-bit maximum rounds up to 2^64, so this catches exactly the values that
    // would not fit the cast below.
    if (rounded >= static_cast<float>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

Result<AudioSink> AudioSink::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::unexpected(unavailable("no default audio output device: " + sdl_error()));

    auto shared = std::make_unique<Shared>();
    SDL_AudioSpec wanted{};
    // With no changes allowed, SDL converts whenever the hardware differs from the wanted form, so
    // the callback sees the form asked for.
    int allowed = 0;
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &wanted, 0) == 0) {
        // SDL allocates the name for the caller. It is not needed, as the device is opened as the
        // default with a null name.
        SDL_free(name);
    } else {
        // Drivers that cannot name a default (dummy, disk) give their preferred form on opening.
        wanted = SDL_AudioSpec{};
        wanted.freq = 48000;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 2;
        allowed = SDL_AUDIO_ALLOW_ANY_CHANGE;
    }
    // Zero lets SDL choose the buffer size.
    wanted.samples = 0;
    wanted.callback = fill_device;
    wanted.userdata = shared.get();
    SDL_AudioSpec got{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, allowed);
    if (device == 0) {
        // The text is copied before the cleanup, whose own SDL calls could replace the error.
        std::string text = "cannot build audio output stream: " + sdl_error();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::unexpected(unavailable(std::move(text)));
    }
    const std::optional<SampleFormat> format = sample_format(got.format);
    if (!format || got.freq <= 0) {
        // The device is closed before the return frees Shared, which it still points to. Each
        // successful SDL_InitSubSystem is paired with one SDL_QuitSubSystem.
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (!format)
            return std::unexpected(
                unavailable(fmt::format("unsupported audio sample format: {}", format_name(got.format))));
        return std::unexpected(
            unavailable(fmt::format("no default audio output config: the device rate is {} Hz", got.freq)));
    }
    shared->format = *format;
    // At least 1, because fill_device and write_frames divide by it.
    shared->channels = std::max<std::uint16_t>(got.channels, 1);
    // The callback may run as soon as the device is unpaused, never before.
    SDL_PauseAudioDevice(device, 0);
    if (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_PLAYING) {
        std::string text = "cannot start audio output stream: " + sdl_error();
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::unexpected(unavailable(std::move(text)));
    }
    return AudioSink(std::move(shared), device, static_cast<std::uint32_t>(got.freq));
}

AudioSink::AudioSink(std::unique_ptr<Shared> shared, std::uint32_t device, std::uint32_t sample_rate)
    : shared_(std::move(shared)), device_(device), sample_rate_(sample_rate) {}

// Taking the device id leaves 0 behind, so the source's destructor releases nothing. The source
// also loses its Shared, so calls that reach the mixer, channels() and format() must not be made
// on it.
AudioSink::AudioSink(AudioSink&& other) noexcept
    : shared_(std::move(other.shared_)),
      device_(std::exchange(other.device_, 0)),
      sample_rate_(other.sample_rate_) {}

// Closing comes first: once SDL_CloseAudioDevice returns the callback no longer runs, and only
// then does the member shared_ free the state it uses.
AudioSink::~AudioSink() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint16_t AudioSink::channels() const {
    return shared_->channels;
}
SampleFormat AudioSink::format() const {
    return shared_->format;
}

std::vector<float> AudioSink::prepare(const Sample& sample) const {
    return resample(sample.samples, sample_rate_);
}

VoiceHandle AudioSink::play(const Sample& sample) const {
    return play_on(sample, Pan{}, "");
}

// Resampling happens before play_voice takes the lock, so a long sample does not hold up the
// callback.
VoiceHandle AudioSink::play_on(const Sample& sample, Pan pan, std::string_view bus) const {
    Voice voice;
    voice.samples = prepare(sample);
    voice.pan = pan;
    voice.bus = std::string(bus);
    return play_voice(std::move(voice));
}

// The samples must already be at the device rate, as prepare() returns them; nothing here
// resamples them.
VoiceHandle AudioSink::play_voice(Voice voice) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->mixer.play(std::move(voice));
}

namespace {

// Runs `op` on the mixer under the lock, unless the sink has failed.
template <typename Op>
void with_mixer(AudioSink::Shared& shared, Op op) {
    if (shared.failed.load()) return;
    // The callback waits on this same mutex, so `op` should stay short.
    std::lock_guard lock(shared.mutex);
    op(shared.mixer);
}

}  // namespace

void AudioSink::stop(VoiceHandle h) const {
    with_mixer(*shared_, [&](Mixer& m) { m.stop(h); });
}
void AudioSink::pause(VoiceHandle h) const {
    with_mixer(*shared_, [&](Mixer& m) { m.pause(h); });
}
void AudioSink::resume(VoiceHandle h) const {
    with_mixer(*shared_, [&](Mixer& m) { m.resume(h); });
}
// Frames count at the device rate: at 48000 Hz, 24000 frames fade for half a second.
void AudioSink::fade_out(VoiceHandle h, std::uint64_t frames) const {
    with_mixer(*shared_, [&](Mixer& m) { m.fade_out(h, frames); });
}
void AudioSink::set_voice_gain(VoiceHandle h, float gain) const {
    with_mixer(*shared_, [&](Mixer& m) { m.set_gain(h, gain); });
}
void AudioSink::set_voice_loop(VoiceHandle h, bool looping) const {
    with_mixer(*shared_, [&](Mixer& m) { m.set_loop(h, looping); });
}
// A gain that is not finite is refused, as a voice's is.
void AudioSink::set_master(float gain) const {
    if (!std::isfinite(gain)) return;
    with_mixer(*shared_, [&](Mixer& m) { m.master = gain; });
}
void AudioSink::set_bus_volume(std::string_view bus, float volume) const {
    // The volume goes straight into the map, so it has to be checked here.
    if (!std::isfinite(volume)) return;
    with_mixer(*shared_, [&](Mixer& m) { m.bus_volumes.insert_or_assign(std::string(bus), volume); });
}
void AudioSink::set_master_effects(EffectChain chain) const {
    with_mixer(*shared_, [&](Mixer& m) { m.set_master_effects(std::move(chain)); });
}

// Resampling and the conversion of seconds to device frames are done before the lock is taken;
// only the handover to the mixer runs under it.
void AudioSink::crossfade_music(const Sample& sample, std::string_view bus, float seconds) const {
    Voice voice;
    voice.samples = prepare(sample);
    voice.bus = std::string(bus);
    const std::uint64_t frames = seconds_to_frames(sample_rate_, seconds);
    with_mixer(*shared_, [&](Mixer& m) { m.crossfade_music(std::move(voice), frames); });
}

}  // namespace engine_audio
