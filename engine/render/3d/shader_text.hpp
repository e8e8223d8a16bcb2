#pragma once
// The GLSL text the lit 3D renderers share (the shadowed, skinned and lit ones; binding rule in
// platform/gpu/binding.hpp): the camera and material blocks, the material's surface and BRDF, the
// sun-and-ambient lighting with the single shadow map, the plain vertex stage and the fragment
// stage lit by the sun. A renderer's module is these pieces in order plus its own stages.
//
//     const std::string text = shader_text::sun_lit_with_shadow_map() + MY_VERTEX_STAGE +
//                              shader_text::SUN_SHADOWED_FRAGMENT;

#include <string>
#include <string_view>

namespace engine_render::shader_text {

// Group 0 `camera` and group 2 `material`; every lit text starts with them.
extern const char* const CAMERA_AND_MATERIAL;
// Group 3 of the shadowed texts: `lighting` (sun, ambients, eye position) and the occlusion map.
extern const char* const SHADOWED_LIGHTING;
// The fragment inputs, `Surface surface()`, `brdf`, the tonemap and `finish`; follows a Lighting
// block that holds `camera_position` and `ambient` with the tonemap flag in w.
extern const char* const SURFACE;
// `sun_and_ambient(surface, shadow)` over SHADOWED_LIGHTING.
extern const char* const SUN_AND_AMBIENT;
// The single shadow map of group 3 and `shadow_factor(world position)`.
extern const char* const SHADOW_LOOKUP;
// The inputs of one `Vertex3d` stream, the varyings and `emit(model, normal_matrix)`.
extern const char* const VERTEX_INPUTS;
// `vs_main` over the 112-byte per-object record of group 1; follows VERTEX_INPUTS.
extern const char* const PER_OBJECT_VERTEX;
// `fs_main`: the surface under the sun and the ambient, shadowed by SHADOW_LOOKUP.
extern const char* const SUN_SHADOWED_FRAGMENT;

// CAMERA_AND_MATERIAL, the caller's group-3 `lighting` text, SURFACE.
std::string pbr_shading(std::string_view lighting);
// pbr_shading(SHADOWED_LIGHTING) + SUN_AND_AMBIENT.
std::string sun_lit();
// sun_lit() + SHADOW_LOOKUP: everything a colour text lit by the sun needs but its stages.
std::string sun_lit_with_shadow_map();
// VERTEX_INPUTS + PER_OBJECT_VERTEX.
std::string per_object_vertex();

}  // namespace engine_render::shader_text
