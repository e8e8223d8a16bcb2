#pragma once
// The game's sound set and its two music tracks, kept for the object's life (the cues hold
// references to them), and the timing of what plays: when the last under-attack warning spoke,
// when combat last broke out and which track was chosen last. A game whose sound will play has
// them made on a worker thread as soon as it knows (`prepare`), so no frame waits for the
// synthesis; a game that is never told makes each on its first ask, and a headless run that asks
// for none makes none.

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

#include "engine/audio/wave.hpp"
#include "spiele/kalmor3d/game/presentation/effects_cache.hpp"

namespace kalmor3d::game {

struct KalmorSounds {
    std::vector<engine_audio::Sample> shot;
    std::vector<engine_audio::Sample> explosion;
    std::vector<engine_audio::Sample> hit;
    engine_audio::Sample died;
    engine_audio::Sample built_chime;
    engine_audio::Sample trained;
    engine_audio::Sample credit_blip;
    engine_audio::Sample queued;
    engine_audio::Sample error;
    // In the order of ANNOUNCEMENTS.
    engine_audio::Sample build_complete;
    engine_audio::Sample unit_ready;
    engine_audio::Sample under_attack;
    engine_audio::Sample not_enough_funds;
    bool operator==(const KalmorSounds&) const = default;
};

class AudioState {
public:
    enum class Track : std::uint8_t { Calm, Combat };

    // Starts making on a worker thread whatever is not made yet; the first ask then takes it,
    // waiting at most for what is left. A second call does nothing.
    void prepare();
    // Whether the samples are made or being made.
    bool prepared() const { return preparing_.valid() || (sounds_ && calm_music_ && combat_music_); }

    const KalmorSounds& sounds() const;
    const engine_audio::Sample& calm_music() const;
    const engine_audio::Sample& combat_music() const;

    // Whether the under-attack warning may speak at the tick, which it then remembers: the first
    // time, and then only after a pause.
    bool alert_due(std::uint64_t tick);
    // The track to change to at the tick, none while the chosen one fits: combat while fresh
    // combat broke out a short while ago, calm otherwise.
    std::optional<Track> change_track(std::uint64_t tick, bool fresh_combat);
    // The track chosen last, none before the first.
    std::optional<Track> track() const { return track_; }

private:
    struct Made {
        std::optional<KalmorSounds> sounds;
        std::optional<engine_audio::Sample> calm_music;
        std::optional<engine_audio::Sample> combat_music;
    };
    // Moves what the worker made into place.
    void take_prepared() const;

    mutable std::future<Made> preparing_;
    mutable std::optional<KalmorSounds> sounds_;
    mutable std::optional<engine_audio::Sample> calm_music_;
    mutable std::optional<engine_audio::Sample> combat_music_;
    std::uint64_t last_alert_tick_ = NEVER;
    std::uint64_t last_combat_tick_ = NEVER;
    std::optional<Track> track_;
};

}  // namespace kalmor3d::game
