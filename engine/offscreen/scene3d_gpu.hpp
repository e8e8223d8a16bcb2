#pragma once
// The GPU side of the 3D shots, shared by their .cpp files only.

#include <cstdint>

#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/3d/drawable_registry.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/scene3d.hpp"

namespace engine_offscreen {

// A zero side is refused with the "at least 1 pixel" error.
engine_core::Result<void> check_nonzero(std::uint32_t width, std::uint32_t height);
// A zero side, or one above the device limit the engine requests.
engine_core::Result<void> check_scene3d_dimensions(const engine_gpu::GpuContext& ctx, std::uint32_t width,
                                                   std::uint32_t height);

engine_core::Result<engine_core::Rgba8Image> draw_scene3d_image(
    const engine_gpu::GpuContext& ctx, const engine_render::ShadowedModelRenderer& renderer,
    const engine_render::DrawableRegistry& drawables, const engine_render::Scene3dFrame& frame,
    std::uint32_t width, std::uint32_t height, const engine_render::RenderQuality& quality);

}  // namespace engine_offscreen
