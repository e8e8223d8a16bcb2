#pragma once
// The mixer: voices in numbered slots addressed by generation-checked handles, the music with
// its crossfade, a volume and an optional effect chain per named bus, a master chain and a
// master gain. Pure computation: no device, clock or thread; the sink keeps it behind a mutex.
//
//     Mixer m;
//     VoiceHandle h = m.play(Voice::on_bus(Voice{.samples = prepared}, "sfx"));
//     m.bus_volumes["sfx"] = 0.5f;
//     m.render(frames);

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/effects.hpp"
#include "engine/audio/wave.hpp"

namespace engine_audio {

struct VoiceHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;

    bool operator==(const VoiceHandle&) const = default;
};

// What `play` answers for a voice it refuses; like any handle whose voice has ended, it addresses
// nothing.
inline constexpr VoiceHandle NO_VOICE{UINT32_MAX, UINT32_MAX};

struct Slot {
    std::optional<Voice> voice;
    // Grows by one (wrapping) each time the slot is emptied.
    std::uint32_t generation = 0;
};

struct Crossfade {
    Voice from;
    Voice to;
    // Never 0.
    std::uint64_t length = 1;
    std::uint64_t elapsed = 0;
};

// At most one of the two is present.
struct Music {
    std::optional<Voice> current;
    std::optional<Crossfade> crossfade;
};

using BusVolumes = std::map<std::string, float, std::less<>>;

// The voice's frame for one output frame; advances it by one frame.
Frame contribution(Voice& voice, const BusVolumes& bus_volumes);

struct Mixer {
    Music music;
    std::vector<Slot> slots;
    // A stack: the slot freed last is reused first.
    std::vector<std::uint32_t> free;
    EffectChain master_effects;
    // A bus without an entry plays at 1.0. The sink writes these and `master` directly.
    BusVolumes bus_volumes;
    // No operation installs a bus chain; a holder of the mixer may. A chain removed here drops
    // its wet buffer at the next render.
    std::map<std::string, EffectChain, std::less<>> bus_effects;
    std::map<std::string, std::vector<Frame>, std::less<>> wet_buffers;
    float master = 1.0f;

    // A voice whose pitch is not a positive finite number is refused (NO_VOICE), as music too.
    VoiceHandle play(Voice voice);
    // Every handle operation does nothing for a handle whose voice has ended.
    void stop(VoiceHandle handle);
    void pause(VoiceHandle handle);
    void resume(VoiceHandle handle);
    // A fade already running starts again.
    void fade_out(VoiceHandle handle, std::uint64_t frames);
    // A gain that is not finite is ignored.
    void set_gain(VoiceHandle handle, float gain);
    void set_loop(VoiceHandle handle, bool looping);
    // Only finite values greater than 0 are taken.
    void set_pitch(VoiceHandle handle, float pitch);
    std::size_t voice_count() const;
    float bus_volume(std::string_view name) const;

    // Replaces the music at once, dropping a crossfade in progress.
    void play_music(Voice voice);
    // Fades from the music playing (or, during a crossfade, from the track coming in) to
    // `voice` over `frames`; 0 frames is play_music.
    void crossfade_music(Voice voice, std::uint64_t frames);
    void set_master_effects(EffectChain chain);

    // Overwrites every frame of `out` and advances all voices and the music by its length, then
    // frees the voices that finished and completes a due crossfade (also for an empty `out`).
    // Every output sample lies in [-1, 1]; one that is not finite is written as 0.
    void render(std::span<Frame> out);

private:
    Voice* voice_at(VoiceHandle handle);
    Frame music_contribution();
    void add_music(std::span<Frame> out);
    void render_wet(std::span<Frame> out);
    void retire();
};

}  // namespace engine_audio
