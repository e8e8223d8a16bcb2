/*
 * Creates the textures, staging buffer and sampling group of an offscreen target, records its
 * clear pass and copies its pixels back to the CPU. Drawing ends up in the single-sampled colour
 * texture, which both the sampling group and the read-back use. A read-back copies that texture
 * into the staging buffer with padded rows, waits for the buffer to be mapped, then strips the
 * padding. The one staging buffer serves each read, so it has to be unmapped again before the
 * next.
 */
#include "engine/gpu/target.hpp"

#include <fmt/format.h>

namespace engine_gpu {

using engine_core::EngineError;
using engine_core::ErrorCode;
namespace gpu = platform_gpu;

gpu::BindGroupLayoutDescriptor sample_layout_descriptor(const std::string& label,
                                                        gpu::TextureSampleType sample_type,
                                                        gpu::SamplerBindingType sampler_type) {
    gpu::BindGroupLayoutEntry texture;
    texture.binding = 0;
    texture.visibility = gpu::ShaderStage::FRAGMENT;
    texture.type = gpu::BindingType::Texture;
    texture.sample_type = sample_type;
    gpu::BindGroupLayoutEntry sampler;
    sampler.binding = 1;
    sampler.visibility = gpu::ShaderStage::FRAGMENT;
    sampler.type = gpu::BindingType::Sampler;
    // The sampler type has to suit the texture's sample type: the defaults pair Float with
    // Filtering, and the shadow map pairs Depth with Comparison.
    sampler.sampler_type = sampler_type;
    return {label, {texture, sampler}};
}

namespace {

gpu::Texture texture(const gpu::Device& device, const char* label, std::uint32_t w, std::uint32_t h,
                     std::uint32_t samples, gpu::TextureFormat format, std::uint32_t usage) {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {w, h, 1};
    d.sample_count = samples;
    d.format = format;
    d.usage = usage;
    return device.create_texture(d);
}

}  // namespace

// There is no result through which to report a refused size; read_rgba8 finds it later by
// comparing the colour texture's size with width_ and height_.
RenderTarget::RenderTarget(const GpuContext& ctx, std::uint32_t width, std::uint32_t height,
                           bool multisampled) {
    const gpu::Device& device = ctx.device();
    width_ = width;
    height_ = height;
    color_ = texture(device, "color", width, height, 1, RENDER_TARGET_FORMAT,
                     gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::TEXTURE_BINDING |
                         gpu::TextureUsage::RENDER_ATTACHMENT);
    color_view_ = color_.create_view();
    depth_ = texture(device, "depth", width, height, 1, DEPTH_FORMAT, gpu::TextureUsage::RENDER_ATTACHMENT);
    depth_view_ = depth_.create_view();
    // The 4x textures are attachments and nothing else: they can be neither sampled nor copied
    // from. A multisampled pass must therefore resolve into color_ for its picture to reach the
    // sampling group or read_rgba8.
    if (multisampled) {
        msaa_color_ = texture(device, "color msaa", width, height, 4, RENDER_TARGET_FORMAT,
                              gpu::TextureUsage::RENDER_ATTACHMENT);
        msaa_color_view_ = msaa_color_.create_view();
        msaa_depth_ = texture(device, "depth msaa", width, height, 4, DEPTH_FORMAT,
                              gpu::TextureUsage::RENDER_ATTACHMENT);
        msaa_depth_view_ = msaa_depth_.create_view();
    }
    sample_count_ = multisampled ? 4 : 1;
    gpu::BufferDescriptor rb;
    rb.label = "readback";
    // The product is taken in 64 bits because 32 can overflow: 65536 pixels need rows of 262144
    // bytes, and 16384 such rows make 2^32, which would wrap to 0. A target of 65x3 needs 512 * 3
    // = 1536 bytes.
    rb.size = std::uint64_t{padded_bytes_per_row(width)} * height;
    rb.usage = gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST;
    readback_ = device.create_buffer(rb);
    gpu::SamplerDescriptor sd;
    sd.label = "render target sampler";
    sd.mag_filter = gpu::FilterMode::Linear;
    sd.min_filter = gpu::FilterMode::Linear;
    sd.mipmap_filter = gpu::FilterMode::Nearest;
    sampler_ = device.create_sampler(sd);
    sample_layout_ = device.create_bind_group_layout(sample_layout_descriptor("render target sample layout"));
    sample_group_ = device.create_bind_group(
        {"render target sample group",
         sample_layout_,
         {gpu::BindGroupEntry::of_view(0, color_view_), gpu::BindGroupEntry::of_sampler(1, sampler_)}});
}

// The pass holds no draws, as beginning it is what clears the attachments. It is merely recorded
// here and takes effect once the caller finishes and submits the encoder. The multisampled
// textures are not touched.
void RenderTarget::begin_clear_pass(gpu::CommandEncoder& encoder, std::array<double, 4> rgba) const {
    gpu::RenderPassColorAttachment color;
    color.view = color_view_;
    color.load = gpu::LoadOp::Clear;
    color.clear_value = {rgba[0], rgba[1], rgba[2], rgba[3]};
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = depth_view_;
    // 1 is the far end of the depth range, so anything nearer passes a less-than depth test
    // afterwards.
    depth.depth_clear_value = 1.0f;
    gpu::RenderPassDescriptor d;
    d.label = "clear";
    d.color_attachments.push_back(color);
    d.depth_stencil_attachment = depth;
    encoder.begin_render_pass(d).end();
}

engine_core::Result<std::vector<std::uint8_t>> RenderTarget::read_rgba8(const GpuContext& ctx) const {
    // The device stands a 1x1 texture in for one it refused, so a size that differs from the
    // target's means its texture was never made: there is nothing to read.
    if (!color_ || color_.size() != gpu::Extent3d{width_, height_, 1})
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_DIMENSIONS,
                fmt::format("cannot read back a render target of {}x{}: its texture was never created, "
                            "the device makes textures of 1 to {} pixels a side",
                            width_, height_, ctx.device().limits().max_texture_dimension_2d))
                .with_hint("make render targets within the device's largest texture size"));
    std::uint32_t pitch = padded_bytes_per_row(width_);
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("readback");
    gpu::TexelCopyTextureInfo source;
    source.texture = color_;
    gpu::TexelCopyBufferInfo destination;
    destination.buffer = readback_;
    // The copy needs rows aligned to 256 bytes, so the buffer is laid out with the padded pitch
    // and not with width_ * 4.
    destination.layout.bytes_per_row = pitch;
    destination.layout.rows_per_image = height_;
    encoder.copy_texture_to_buffer(source, destination, {width_, height_, 1});
    ctx.queue().submit(encoder.finish());

    // Stays empty until the mapping callback runs, which lets the error text below tell a mapping
    // that did not complete from one that was refused.
    std::optional<gpu::MapStatus> status;
    readback_.map_read_async([&](gpu::MapStatus s) { status = s; });
    // The copy and the mapping are asynchronous, and status is read straight after this call, so
    // the poll has to be the waiting kind.
    gpu::PollStatus poll = ctx.device().poll(true);
    if (poll != gpu::PollStatus::Ok || status != gpu::MapStatus::Success) {
        // The poll can fail although the mapping went through; the buffer is then released here,
        // as this path leaves before the unmap at the end.
        if (status == gpu::MapStatus::Success) readback_.unmap();
        std::string why = poll != gpu::PollStatus::Ok ? "the device was lost while waiting"
                          : !status                   ? "the mapping did not complete"
                                                      : "the mapping was refused";
        return engine_core::fail(
            EngineError(ErrorCode::GPU_DEVICE_LOST,
                        fmt::format("cannot read the render target back: {}", why))
                .with_hint("the graphics driver reset or the device was removed; restart the application"));
    }
    auto mapped = readback_.mapped_range();
    std::size_t row = std::size_t{width_} * 4;
    std::vector<std::uint8_t> out;
    out.reserve(row * height_);
    const auto* base = reinterpret_cast<const std::uint8_t*>(mapped.data());
    // With a width of 65, row is 260 and pitch 512: row 2 starts at byte 1024, its first 260 bytes
    // are kept and the other 252 skipped. Three rows give 780 bytes.
    for (std::uint32_t y = 0; y < height_; ++y) {
        const std::uint8_t* src = base + std::size_t{y} * pitch;
        out.insert(out.end(), src, src + row);
    }
    // The mapped pointer must not be used past this point, so the rows are copied into out first.
    readback_.unmap();
    return out;
}

}  // namespace engine_gpu
