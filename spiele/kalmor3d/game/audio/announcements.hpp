#pragma once
// The four spoken announcements: sealed baked sounds carried inside the program, made at build
// time from speech synthesis, and turned into samples once by the game object.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/audio/wave.hpp"

namespace kalmor3d::game {

inline constexpr std::array<std::string_view, 4> ANNOUNCEMENTS = {"build-complete", "unit-ready",
                                                                  "under-attack", "not-enough-funds"};

// The sealed bytes built into the program for one of ANNOUNCEMENTS; empty for any other name.
std::span<const std::uint8_t> announcement_clip(std::string_view name);

// The clips are part of the program, so one that does not unseal is a broken build: the
// program stops with a message naming the clip.
engine_audio::Sample load_announcement(std::span<const std::uint8_t> sealed, std::string_view name);

}  // namespace kalmor3d::game
