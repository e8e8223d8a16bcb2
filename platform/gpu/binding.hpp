#pragma once
// How bind groups and shader stages reach OpenGL. This is the one place the rule is fixed; every
// GLSL text of the engine is written against it.
//
// Bindings
//   A resource at (group g, binding b) sits at GL binding point 16 * g + b of its own GL
//   namespace: uniform buffers at uniform-block bindings, storage buffers at shader-storage-block
//   bindings, sampled textures at texture units, storage textures at image units. So group 1
//   binding 0 is `layout(std140, binding = 16) uniform ...`. Groups run 0 to 3 and bindings 0 to
//   15; layouts outside that range are refused.
//
// Textures and samplers
//   GLSL has no separate sampler objects, so a texture and the sampler it is used with share the
//   texture's unit: the shader declares one combined sampler at the texture's binding point, and
//   declares nothing for the sampler's binding. The sampler bound with a texture is the entry's
//   `sampler_binding` when set; otherwise the sampler entry of the same group with the smallest
//   binding above the texture's, or, when there is none above, the largest one below. A
//   comparison sampler makes the texture a `sampler2DShadow` (or `sampler2DArrayShadow`, read with
//   `texture` or `textureGrad`: GLSL 4.50 has no `textureLod` for it); a depth texture read with
//   `texelFetch` takes no sampler at all.
//
// Memory layout
//   Uniform blocks are `std140` and storage blocks `std430`; for the records the engine uses
//   (scalars, vec2/vec4, vec3 followed by a scalar, mat4, arrays of 16-byte multiples) these are
//   byte for byte the layouts the CPU side writes.
//
// Stages and entry points
//   A shader module is one GLSL 4.50 text holding all its entry points, without a #version line.
//   For each stage of a pipeline the layer compiles the text with
//       #version 450 core
//       #define STAGE_VERTEX 1        (or STAGE_FRAGMENT, STAGE_COMPUTE)
//       #define ENTRY_<entry> 1
//       #define <entry> main
//   in front, so a text keeps each stage's declarations under `#ifdef STAGE_...` and names its
//   entry functions as the pipeline does ("vs", "fs", "vs_main", ...).
//
// Conventions the layer sets for every device: clip control upper-left with depth 0 to 1, so clip
// y = +1 is row 0, framebuffer, viewport and scissor rows count from the top, gl_FragCoord.y
// grows downwards and a copy of a texture has its top row first. Counter-clockwise front faces
// keep their meaning. `gl_InstanceID` does not include the first instance of a draw; instance-rate
// vertex attributes do.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/gpu/types.hpp"

namespace platform_gpu {

inline constexpr std::uint32_t MAX_GROUPS = 4;
inline constexpr std::uint32_t BINDINGS_PER_GROUP = 16;

constexpr std::uint32_t gl_binding(std::uint32_t group, std::uint32_t binding) {
    return BINDINGS_PER_GROUP * group + binding;
}

// The binding of the sampler a texture entry is sampled with, by the rule above; none when the
// group has no sampler.
std::optional<std::uint32_t> paired_sampler(std::span<const BindGroupLayoutEntry> entries,
                                            const BindGroupLayoutEntry& texture);

}  // namespace platform_gpu
