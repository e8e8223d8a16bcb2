#pragma once
// Small builders shared by the 2D and mesh passes: layout entries, uniform buffers, sampled RGBA8
// textures and pipelines, so each pass states only what differs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render::gpu_util {

namespace gpu = platform_gpu;

gpu::BindGroupLayoutEntry uniform_entry(std::uint32_t binding, std::uint32_t visibility);
gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding);
gpu::BindGroupLayoutEntry sampler_entry(std::uint32_t binding);

gpu::Buffer uniform_buffer(const engine_gpu::GpuContext& ctx, const std::string& label, std::uint64_t size);
void write_matrix(const engine_gpu::GpuContext& ctx, const gpu::Buffer& buffer, const engine_core::Mat4& m);

// An RGBA8 texture for sampling, filled from tightly packed rows.
gpu::Texture rgba8_texture(const engine_gpu::GpuContext& ctx, const std::string& label, std::uint32_t width,
                           std::uint32_t height, std::span<const std::uint8_t> pixels);
gpu::Sampler clamp_sampler(const engine_gpu::GpuContext& ctx, const std::string& label, bool linear);

struct PipelineSpec {
    std::string label;
    gpu::PipelineLayout layout;
    gpu::ShaderModule module;
    std::string vertex_entry;
    std::string fragment_entry;
    std::vector<gpu::VertexBufferLayout> buffers;
    gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
    std::optional<gpu::BlendState> blend;
    std::uint32_t write_mask = gpu::ColorWrites::ALL;
    gpu::CullMode cull = gpu::CullMode::None;
    bool depth = false;
};
gpu::RenderPipeline pipeline(const engine_gpu::GpuContext& ctx, const PipelineSpec& spec);

gpu::RenderPassColorAttachment color_attachment(gpu::TextureView view, std::optional<gpu::Color> clear);

}  // namespace engine_render::gpu_util
