#pragma once
// The GLSL texts of the shadowed renderer's modules (binding rule in platform/gpu/binding.hpp).

#include <string>

namespace engine_render::model_shadow_shaders {

std::string shadow_depth();
std::string shadowed_model();
std::string instanced_shadow_depth();
std::string instanced_shadowed_model();
std::string foliage();
std::string cascaded_model();
std::string instanced_cull();
// Camera, material and sun lighting with the single shadow map: the colour texts' shared part,
// for other renderers whose vertex stages differ (the skinned one).
std::string lit_common();

}  // namespace engine_render::model_shadow_shaders
