#pragma once
// Offscreen colour-plus-depth targets of a fixed size, optionally 4x multisampled: drawn into like
// a window frame, sampled by later passes through their own bind group, and read back to the CPU
// as tightly packed RGBA8 rows, top row first.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_gpu {

inline constexpr platform_gpu::TextureFormat RENDER_TARGET_FORMAT = platform_gpu::TextureFormat::Rgba8Unorm;
inline constexpr platform_gpu::TextureFormat DEPTH_FORMAT = platform_gpu::TextureFormat::Depth32Float;

// width * 4 rounded up to the copy row alignment of 256 bytes.
constexpr std::uint32_t padded_bytes_per_row(std::uint32_t width) {
    return 256 * ((width + 63) / 64);
}

// The sample layout every render target carries: a filterable 2D float texture at binding 0 and
// a filtering sampler at binding 1, fragment stage. Depth maps pass their sample and sampler types.
platform_gpu::BindGroupLayoutDescriptor sample_layout_descriptor(
    const std::string& label,
    platform_gpu::TextureSampleType sample_type = platform_gpu::TextureSampleType::Float,
    platform_gpu::SamplerBindingType sampler_type = platform_gpu::SamplerBindingType::Filtering);

class RenderTarget : public ColorTarget {
public:
    RenderTarget() = default;
    explicit RenderTarget(const GpuContext& ctx, std::uint32_t width, std::uint32_t height,
                          bool multisampled = false);

    // Records a pass "clear" that clears the single-sampled colour to `rgba` and the depth to 1.
    void begin_clear_pass(platform_gpu::CommandEncoder& encoder, std::array<double, 4> rgba) const;
    // width * height * 4 bytes, rows top to bottom, each pixel R, G, B, A, as stored. A read-back
    // that fails (device lost, mapping refused) is GPU_DEVICE_LOST; a target whose texture the
    // device refused (a side of 0 or above its limit) is INVALID_DIMENSIONS.
    engine_core::Result<std::vector<std::uint8_t>> read_rgba8(const GpuContext& ctx) const;

    platform_gpu::TextureFormat format() const override { return RENDER_TARGET_FORMAT; }
    platform_gpu::TextureView color_view() const override { return color_view_; }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return {width_, height_}; }

    const platform_gpu::Texture& color_texture() const { return color_; }
    const platform_gpu::Texture& depth_texture() const { return depth_; }
    const platform_gpu::TextureView& depth_view() const { return depth_view_; }
    // Empty unless multisampled.
    const platform_gpu::TextureView& msaa_color_view() const { return msaa_color_view_; }
    const platform_gpu::TextureView& msaa_depth_view() const { return msaa_depth_view_; }
    const platform_gpu::Buffer& readback_buffer() const { return readback_; }
    const platform_gpu::Sampler& sampler() const { return sampler_; }
    const platform_gpu::BindGroupLayout& sample_layout() const { return sample_layout_; }
    const platform_gpu::BindGroup& sample_group() const { return sample_group_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t sample_count() const { return sample_count_; }
    std::uint32_t padded_row_bytes() const { return padded_bytes_per_row(width_); }

private:
    platform_gpu::Texture color_;
    platform_gpu::TextureView color_view_;
    platform_gpu::Texture depth_;
    platform_gpu::TextureView depth_view_;
    platform_gpu::Texture msaa_color_;
    platform_gpu::TextureView msaa_color_view_;
    platform_gpu::Texture msaa_depth_;
    platform_gpu::TextureView msaa_depth_view_;
    platform_gpu::Buffer readback_;
    platform_gpu::Sampler sampler_;
    platform_gpu::BindGroupLayout sample_layout_;
    platform_gpu::BindGroup sample_group_;
    std::uint32_t width_ = 0, height_ = 0;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_gpu
