#pragma once
// The title screen's action numbers and its backdrop; the screen itself is `Kalmor::menu`, and
// `Kalmor::menu_start` takes its clicks.

#include <cstdint>
#include <vector>

#include "engine/render/2d/overlay.hpp"

namespace kalmor3d::game {

inline constexpr std::uint32_t TITLE_START = 100;
inline constexpr std::uint32_t TITLE_SETTINGS = 101;
inline constexpr std::uint32_t TITLE_EASY = 104;
inline constexpr std::uint32_t TITLE_MEDIUM = 105;
inline constexpr std::uint32_t TITLE_HARD = 106;

// Four rectangles, each inset a twelfth of the screen further and a step lighter, edge first.
void draw_backdrop(std::int32_t width, std::int32_t height, std::vector<engine_render::Overlay>& out);

}  // namespace kalmor3d::game
