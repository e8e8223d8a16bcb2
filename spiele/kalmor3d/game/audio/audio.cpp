// Which sound an event plays and which music runs: the announcements speak for the human
// player on "sprache", every other effect goes to "sfx".
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/look/effects.hpp"

namespace kalmor3d::game {

// Announcements are tried first and return at once, so the human hears the voice instead of the
// chime for the same event. Whatever is not spoken falls through to the effects below, and an
// unknown kind is silent.
std::optional<engine_app::SoundCue> Kalmor::sound_for(const engine_sim::Event& event) {
    const std::string_view kind = event.kind.view();
    // Player 0 is the human. An event without a player is neither human nor opponent and is
    // therefore never spoken.
    const bool human = event.player && *event.player == 0;
    const KalmorSounds& set = sounds();
    const bool opponent = event.player && *event.player != 0;
    const auto speak = [](const engine_audio::Sample& clip) {
        return engine_app::SoundCue{clip, "sprache", engine_audio::Pan{1.0f, 1.0f}};
    };
    if (kind == "hit" && opponent) {
        // `alert_due` remembers the tick when it agrees, so it is asked only once the event
        // qualifies. Within the pause the hit goes on to its ordinary effect.
        if (audio_.alert_due(event.tick)) return speak(set.under_attack);
    } else if (kind == "built" && human) {
        return speak(set.build_complete);
    } else if (kind == "trained" && human) {
        return speak(set.unit_ready);
    } else if (kind == "refused-funds" && human) {
        return speak(set.not_enough_funds);
    }

    const std::vector<engine_audio::Sample>* variants = nullptr;
    const engine_audio::Sample* single = nullptr;
    if (kind == "fired")
        variants = &set.shot;
    else if (kind == "hit")
        variants = &set.hit;
    else if (kind == "destroyed")
        variants = &set.explosion;
    else if (kind == "died")
        single = &set.died;
    else if (kind == "built")
        single = &set.built_chime;
    else if (kind == "trained")
        single = &set.trained;
    else if (kind == "unloaded")
        single = &set.credit_blip;
    else if (kind == "queued")
        single = &set.queued;
    else if (kind == "refused" || kind == "queue-full" || kind == "refused-funds" || kind == "nothing-ready")
        single = &set.error;
    else
        return std::nullopt;

    if (variants != nullptr) {
        // An empty set would make the modulo below divide by zero.
        if (variants->empty()) return std::nullopt;
        const std::uint64_t index = event.entity ? event.entity->index : 0;
        // The variant depends only on entity and tick, so the same event always picks the same
        // one. Entity 3 at tick 9 with three variants: 3 ^ 9 = 10, 10 % 3 = 1.
        single = &(*variants)[(index ^ event.tick) % variants->size()];
    }
    engine_audio::Pan pan{1.0f, 1.0f};
    if (event.entity) {
        // The first entry for the entity decides; without one the sound keeps full level on both
        // sides.
        for (const SoundPosition& p : effects_.sound_positions())
            if (p.entity == event.entity->index) {
                pan = engine_audio::Pan::from_position(p.pan);
                // The gain can only make a sound quieter: 3.0 counts as 1.0.
                const float gain = std::clamp(p.gain, 0.0f, 1.0f);
                pan.left *= gain;
                pan.right *= gain;
                break;
            }
    }
    return engine_app::SoundCue{*single, "sfx", pan};
}

std::optional<engine_app::MusicCue> Kalmor::music_for(const World& world) {
    // Asked on each call even when nothing changes, because this is also where fresh combat is
    // remembered. No track means the current music runs on.
    const auto track = audio_.change_track(world.tick, look::fresh_combat(world));
    if (!track) return std::nullopt;
    if (*track == AudioState::Track::Combat) return engine_app::MusicCue{combat_music(), 1.0f};
    // Calm fades in over 2.5 seconds, slower than the 1 second into combat.
    return engine_app::MusicCue{calm_music(), 2.5f};
}

}  // namespace kalmor3d::game
