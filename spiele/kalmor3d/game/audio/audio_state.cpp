#include "spiele/kalmor3d/game/audio/audio_state.hpp"

#include "spiele/kalmor3d/game/audio/announcements.hpp"
#include "spiele/kalmor3d/game/audio/music.hpp"
#include "spiele/kalmor3d/game/audio/sounds.hpp"

namespace kalmor3d::game {

namespace {

constexpr std::uint64_t ALERT_PAUSE = 240;
constexpr std::uint64_t COMBAT_WINDOW = 480;

std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

KalmorSounds make_sounds() {
    SoundBank bank = SoundBank::load();
    KalmorSounds s;
    s.shot = SoundBank::build(bank.shot);
    s.explosion = SoundBank::build(bank.explosion);
    s.hit = SoundBank::build(bank.hit);
    s.died = bank.died.build();
    s.built_chime = built_chime();
    s.trained = bank.trained.build();
    s.credit_blip = credit_blip();
    s.queued = bank.queued.build();
    s.error = bank.error.build();
    engine_audio::Sample* clips[] = {&s.build_complete, &s.unit_ready, &s.under_attack, &s.not_enough_funds};
    for (std::size_t i = 0; i < ANNOUNCEMENTS.size(); ++i)
        *clips[i] = load_announcement(announcement_clip(ANNOUNCEMENTS[i]), ANNOUNCEMENTS[i]);
    return s;
}

}  // namespace

const KalmorSounds& AudioState::sounds() const {
    if (!sounds_) sounds_ = make_sounds();
    return *sounds_;
}

const engine_audio::Sample& AudioState::calm_music() const {
    if (!calm_music_) calm_music_ = calm_track();
    return *calm_music_;
}

const engine_audio::Sample& AudioState::combat_music() const {
    if (!combat_music_) combat_music_ = combat_track();
    return *combat_music_;
}

bool AudioState::alert_due(std::uint64_t tick) {
    if (last_alert_tick_ != NEVER && since(tick, last_alert_tick_) < ALERT_PAUSE) return false;
    last_alert_tick_ = tick;
    return true;
}

std::optional<AudioState::Track> AudioState::change_track(std::uint64_t tick, bool fresh_combat) {
    if (fresh_combat) last_combat_tick_ = tick;
    const bool in_combat = last_combat_tick_ != NEVER && since(tick, last_combat_tick_) < COMBAT_WINDOW;
    const Track wanted = in_combat ? Track::Combat : Track::Calm;
    if (track_ == wanted) return std::nullopt;
    track_ = wanted;
    return wanted;
}

}  // namespace kalmor3d::game
