#pragma once
// The game's music and cues, synthesised in code: a calm and a combat loop of 16 seconds, the
// chime of a finished building and the two-note blip of arriving credits. Fixed numbers only
// (the percussion noise is seeded), so every run makes the same samples.

#include <vector>

#include "engine/audio/wave.hpp"

namespace kalmor3d::game {

inline constexpr std::size_t TRACK_FRAMES = 705600;

engine_audio::Sample calm_track();
engine_audio::Sample combat_track();
engine_audio::Sample built_chime();
engine_audio::Sample credit_blip();

// Fades both ends over 1764 frames when the list is longer than 3528 frames, then quantises.
engine_audio::Sample to_loop_sample(std::vector<float> frames);
// Quantises to 16 bits (halves away from zero) and reads the values back as a sample.
engine_audio::Sample to_sample(const std::vector<float>& frames);

}  // namespace kalmor3d::game
