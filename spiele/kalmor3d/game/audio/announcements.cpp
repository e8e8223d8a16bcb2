/*
 * Finds the sealed bytes of a spoken announcement by name and unseals them into a playable sample.
 * `announcement_clip` selects a pair of linked symbols and returns a view of the bytes between
 * them; `load_announcement` decodes such a view and stops the program if that fails.
 */
#include "spiele/kalmor3d/game/audio/announcements.hpp"

#include <string>

#include "engine/assets/sound_bake.hpp"
#include "engine/core/fault.hpp"

// Linked in by the generated assembler file of the voice bake.
extern "C" {
// Each clip is bounded by two symbols; its size is known only as their distance.
extern const std::uint8_t kalmor3d_voice_build_complete[], kalmor3d_voice_build_complete_end[];
extern const std::uint8_t kalmor3d_voice_unit_ready[], kalmor3d_voice_unit_ready_end[];
extern const std::uint8_t kalmor3d_voice_under_attack[], kalmor3d_voice_under_attack_end[];
extern const std::uint8_t kalmor3d_voice_not_enough_funds[], kalmor3d_voice_not_enough_funds_end[];
}

namespace kalmor3d::game {

namespace {

// Both pointers must belong to the same clip, or the difference means nothing.
std::span<const std::uint8_t> between(const std::uint8_t* begin, const std::uint8_t* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

// The indices tie each name to its symbols, so reordering ANNOUNCEMENTS without changing these
// branches would play the wrong clip.
std::span<const std::uint8_t> announcement_clip(std::string_view name) {
    if (name == ANNOUNCEMENTS[0])
        return between(kalmor3d_voice_build_complete, kalmor3d_voice_build_complete_end);
    if (name == ANNOUNCEMENTS[1]) return between(kalmor3d_voice_unit_ready, kalmor3d_voice_unit_ready_end);
    if (name == ANNOUNCEMENTS[2])
        return between(kalmor3d_voice_under_attack, kalmor3d_voice_under_attack_end);
    if (name == ANNOUNCEMENTS[3])
        return between(kalmor3d_voice_not_enough_funds, kalmor3d_voice_not_enough_funds_end);
    return {};
}

engine_audio::Sample load_announcement(std::span<const std::uint8_t> sealed, std::string_view name) {
    auto sound = engine_assets::read_baked_sound(sealed, name);
    // The message carries both the clip's name and the decoder's own error.
    if (!sound)
        engine_core::fault("die eingebettete Ansage " + std::string(name) +
                           " ist gueltig gebacken: " + sound.error().message);
    return engine_audio::Sample::from_pcm(sound->samples, sound->channels, sound->sample_rate);
}

}  // namespace kalmor3d::game
