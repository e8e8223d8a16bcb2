#pragma once
// The GLSL texts of the shadowed renderer's modules (binding rule in platform/gpu/binding.hpp).

#include <string>
#include <string_view>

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
// The camera, the material and its metallic-roughness surface and BRDF, with the caller's group-3
// `lighting` block (which must hold `camera_position` and `ambient` with the tonemap flag in w)
// between them.
std::string pbr_shading(std::string_view lighting);
// The plain vertex stage over one `Vertex3d` stream with the 112-byte per-object record of group 1.
std::string per_object_vertex();

}  // namespace engine_render::model_shadow_shaders
