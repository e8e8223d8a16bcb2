/*
 * Makes the sounds and music once, ahead of time on a worker or on first ask, and times the
 * warning and the change of music. `prepare` gives the worker its own bank and flags, so it never
 * touches the members; each getter first collects the worker's result and then makes what is still
 * missing. The timing methods work in simulation ticks and use NEVER for "has not happened yet".
 */
#include "spiele/kalmor3d/game/audio/audio_state.hpp"

#include "spiele/kalmor3d/game/audio/announcements.hpp"
#include "spiele/kalmor3d/game/audio/music.hpp"
#include "spiele/kalmor3d/game/audio/sounds.hpp"

namespace kalmor3d::game {

namespace {

// In ticks: after a warning at 1000, tick 1239 is still refused and 1240 is allowed.
constexpr std::uint64_t ALERT_PAUSE = 240;
// Also in ticks, with the end excluded: combat at 100 holds through 579 and is over at 580.
constexpr std::uint64_t COMBAT_WINDOW = 480;

// A `then` later than `now` counts as no time passed; plain unsigned subtraction would wrap to a
// huge span.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Only synthesis and the unsealing of built-in clips: no file is read, so a worker may run it.
KalmorSounds make_sounds(const SoundBank& bank) {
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
    // The pointers must stand in the order of ANNOUNCEMENTS, since the loop pairs them by index.
    engine_audio::Sample* clips[] = {&s.build_complete, &s.unit_ready, &s.under_attack, &s.not_enough_funds};
    for (std::size_t i = 0; i < ANNOUNCEMENTS.size(); ++i)
        *clips[i] = load_announcement(announcement_clip(ANNOUNCEMENTS[i]), ANNOUNCEMENTS[i]);
    return s;
}

}  // namespace

void AudioState::prepare() {
    if (prepared()) return;
    // The bank's content copy is read here, on the owner's thread; the worker only computes.
    std::optional<SoundBank> bank;
    if (!sounds_) bank = SoundBank::load();
    const bool calm = !calm_music_, combat = !combat_music_;
    // `launch::async` forces a thread of its own; a deferred task would run only inside the later
    // `get`, on the asking thread.
    preparing_ = std::async(std::launch::async, [bank = std::move(bank), calm, combat] {
        Made made;
        if (bank) made.sounds = make_sounds(*bank);
        if (calm) made.calm_music = calm_track();
        if (combat) made.combat_music = combat_track();
        return made;
    });
}

void AudioState::take_prepared() const {
    if (!preparing_.valid()) return;
    // `get` waits for the worker and leaves the future invalid, so later calls return at the check
    // above.
    Made made = preparing_.get();
    // The worker made only what was missing, so samples already handed out by reference are not
    // overwritten.
    if (made.sounds) sounds_ = std::move(made.sounds);
    if (made.calm_music) calm_music_ = std::move(made.calm_music);
    if (made.combat_music) combat_music_ = std::move(made.combat_music);
}

const KalmorSounds& AudioState::sounds() const {
    take_prepared();
    if (!sounds_) sounds_ = make_sounds(SoundBank::load());
    return *sounds_;
}

const engine_audio::Sample& AudioState::calm_music() const {
    take_prepared();
    if (!calm_music_) calm_music_ = calm_track();
    return *calm_music_;
}

const engine_audio::Sample& AudioState::combat_music() const {
    take_prepared();
    if (!combat_music_) combat_music_ = combat_track();
    return *combat_music_;
}

bool AudioState::alert_due(std::uint64_t tick) {
    // A refused request leaves the remembered tick alone, so steady attacks cannot postpone the
    // next warning.
    if (last_alert_tick_ != NEVER && since(tick, last_alert_tick_) < ALERT_PAUSE) return false;
    last_alert_tick_ = tick;
    return true;
}

std::optional<AudioState::Track> AudioState::change_track(std::uint64_t tick, bool fresh_combat) {
    // Recorded before the choice, so fresh combat switches the music on the same tick and each new
    // outbreak restarts the window.
    if (fresh_combat) last_combat_tick_ = tick;
    const bool in_combat = last_combat_tick_ != NEVER && since(tick, last_combat_tick_) < COMBAT_WINDOW;
    const Track wanted = in_combat ? Track::Combat : Track::Calm;
    // `track_` starts empty and matches neither track, so the first call always names one.
    if (track_ == wanted) return std::nullopt;
    track_ = wanted;
    return wanted;
}

}  // namespace kalmor3d::game
