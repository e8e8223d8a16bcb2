#pragma once
// The form the fullscreen post passes share (depth fog, reflection resolve, colour grading): one
// triangle made from the vertex index, a pass onto the output's colour cleared to opaque black,
// and one submission per call.

#include <string>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render::post_pass {

// GLSL of the vertex stage `vs_main`: corners (-1, -1), (3, -1), (-1, 3), `uv` (0, 0) at the top-left,
// passed at location 0.
extern const char* const FULLSCREEN_VERTEX;

// A linear clamp-to-edge sampler with a nearest mip filter.
platform_gpu::Sampler linear_sampler(const engine_gpu::GpuContext& ctx, const std::string& label);

// The pipeline `label` over `layouts`, from a module of FULLSCREEN_VERTEX followed by `fragment`
// (entry `fs_main`), one Rgba8Unorm target without blending.
platform_gpu::RenderPipeline pipeline(const engine_gpu::GpuContext& ctx, const std::string& label,
                                      const std::string& fragment,
                                      std::vector<platform_gpu::BindGroupLayout> layouts);

// Records the pass `label` onto the output's single-sampled colour, draws the triangle and submits.
void run(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output, const std::string& label,
         const platform_gpu::RenderPipeline& pipeline, const std::vector<platform_gpu::BindGroup>& groups);

}  // namespace engine_render::post_pass
