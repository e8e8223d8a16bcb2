#pragma once
// The built-in skinned arm that `shot --demo modell3d` draws: a GLB of two joints and one bend
// animation, made at build time and embedded in the program.

#include <cstdint>
#include <span>

namespace engine_offscreen {

std::span<const std::uint8_t> arm_model_glb();

}  // namespace engine_offscreen
