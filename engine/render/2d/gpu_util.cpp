/*
 * Fills in descriptors for the platform gpu layer and hands them to the device or queue of the
 * GpuContext passed in. No function here keeps state, so what one creates belongs to its caller
 * and call order matters only through the objects themselves. Fields that are not set keep their
 * descriptor's defaults.
 */
#include "engine/render/2d/gpu_util.hpp"

#include <cstring>

namespace engine_render::gpu_util {

gpu::BindGroupLayoutEntry uniform_entry(std::uint32_t binding, std::uint32_t visibility) {
    gpu::BindGroupLayoutEntry e;
    e.binding = binding;
    e.visibility = visibility;
    e.type = gpu::BindingType::UniformBuffer;
    return e;
}

// Visible to the fragment stage only, so a vertex shader cannot sample through this entry. The
// Float sample type is the one that may be paired with the Filtering sampler of sampler_entry.
gpu::BindGroupLayoutEntry texture_entry(std::uint32_t binding) {
    gpu::BindGroupLayoutEntry e;
    e.binding = binding;
    e.visibility = gpu::ShaderStage::FRAGMENT;
    e.type = gpu::BindingType::Texture;
    e.sample_type = gpu::TextureSampleType::Float;
    return e;
}

gpu::BindGroupLayoutEntry sampler_entry(std::uint32_t binding) {
    gpu::BindGroupLayoutEntry e;
    e.binding = binding;
    e.visibility = gpu::ShaderStage::FRAGMENT;
    e.type = gpu::BindingType::Sampler;
    e.sampler_type = gpu::SamplerBindingType::Filtering;
    return e;
}

gpu::Buffer uniform_buffer(const engine_gpu::GpuContext& ctx, const std::string& label, std::uint64_t size) {
    gpu::BufferDescriptor d;
    d.label = label;
    d.size = size;
    // COPY_DST is what lets the queue's write_buffer fill the buffer later, as write_matrix does.
    d.usage = gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST;
    return ctx.device().create_buffer(d);
}

// Copies the matrix's bytes as they lie in memory to offset 0, so the buffer must hold at least
// that many bytes.
void write_matrix(const engine_gpu::GpuContext& ctx, const gpu::Buffer& buffer, const engine_core::Mat4& m) {
    ctx.queue().write_buffer(buffer, 0, std::as_bytes(std::span(m)));
}

gpu::Texture rgba8_texture(const engine_gpu::GpuContext& ctx, const std::string& label, std::uint32_t width,
                           std::uint32_t height, std::span<const std::uint8_t> pixels) {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {width, height, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
    gpu::Texture t = ctx.device().create_texture(d);
    gpu::TexelCopyBufferLayout layout;
    // Four bytes per pixel and no row padding: a 64-pixel row takes 256 bytes, and pixels must
    // hold 4 * width * height bytes.
    layout.bytes_per_row = 4 * width;
    layout.rows_per_image = height;
    ctx.queue().write_texture({t}, std::as_bytes(pixels), layout, {width, height, 1});
    return t;
}

// Sets filters only; the address mode is whatever SamplerDescriptor defaults to.
gpu::Sampler clamp_sampler(const engine_gpu::GpuContext& ctx, const std::string& label, bool linear) {
    gpu::SamplerDescriptor d;
    d.label = label;
    d.mag_filter = linear ? gpu::FilterMode::Linear : gpu::FilterMode::Nearest;
    d.min_filter = d.mag_filter;
    d.mipmap_filter = gpu::FilterMode::Nearest;
    return ctx.device().create_sampler(d);
}

// Both stages come from one shader module and differ only by entry point.
gpu::RenderPipeline pipeline(const engine_gpu::GpuContext& ctx, const PipelineSpec& spec) {
    gpu::RenderPipelineDescriptor d;
    d.label = spec.label;
    d.layout = spec.layout;
    d.vertex.module = spec.module;
    d.vertex.entry_point = spec.vertex_entry;
    d.vertex.buffers = spec.buffers;
    d.primitive.topology = gpu::PrimitiveTopology::TriangleList;
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = spec.cull;
    if (spec.depth) {
        gpu::DepthStencilState ds;
        ds.format = gpu::TextureFormat::Depth32Float;
        ds.depth_write_enabled = true;
        // With Less, a fragment at a depth equal to the stored one is dropped, so the first drawn
        // wins a tie.
        ds.depth_compare = gpu::CompareFunction::Less;
        d.depth_stencil = ds;
    }
    gpu::ColorTargetState target;
    target.format = spec.format;
    target.blend = spec.blend;
    target.write_mask = spec.write_mask;
    gpu::FragmentState fragment;
    fragment.module = spec.module;
    fragment.entry_point = spec.fragment_entry;
    fragment.targets.push_back(target);
    d.fragment = fragment;
    return ctx.device().create_render_pipeline(d);
}

// A given colour clears the target first; nullopt loads what is there, so a pass can draw on top
// of earlier ones.
gpu::RenderPassColorAttachment color_attachment(gpu::TextureView view, std::optional<gpu::Color> clear) {
    gpu::RenderPassColorAttachment a;
    a.view = std::move(view);
    a.load = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
    if (clear) a.clear_value = *clear;
    a.store = gpu::StoreOp::Store;
    return a;
}

}  // namespace engine_render::gpu_util
