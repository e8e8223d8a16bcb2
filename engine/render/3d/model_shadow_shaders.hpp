#pragma once
// The GLSL texts of the shadowed renderer's modules (binding rule in platform/gpu/binding.hpp),
// built on the shared text of shader_text.hpp.

#include <string>

namespace engine_render::model_shadow_shaders {

std::string shadow_depth();
std::string shadowed_model();
std::string instanced_shadow_depth();
std::string instanced_shadowed_model();
std::string foliage();
std::string cascaded_model();
std::string instanced_cull();

}  // namespace engine_render::model_shadow_shaders
