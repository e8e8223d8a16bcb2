#pragma once
// Draws sprite batches into any colour target: one texture per sheet, three pipelines (opaque,
// alpha, additive) and one vertex buffer that grows to the largest batch and is reused. Every draw
// is a whole submission of its own.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// The sprite shader: "vs_sprite", "fs_sprite" (discards texels with alpha below 0.5, writes the
// tint's alpha) and "fs_sprite_smooth" (no discard, sampled alpha times tint alpha).
extern const char* const SPRITE_SHADER;

struct Viewport {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Viewport&) const = default;
};

// Equal columns side by side; the remainder pixels go to the rightmost one.
std::vector<Viewport> side_by_side_viewports(std::uint32_t width, std::uint32_t height, std::uint32_t count);

class VertexPool {
public:
    // Grows the buffer to exactly n bytes when it is smaller (never shrinks), then writes at 0.
    void upload(const engine_gpu::GpuContext& ctx, std::span<const std::byte> bytes);
    const platform_gpu::Buffer& buffer() const { return buffer_; }
    std::uint64_t capacity() const { return capacity_; }

private:
    platform_gpu::Buffer buffer_;
    std::uint64_t capacity_ = 0;
};

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
};

class SpriteRenderer {
public:
    // A sheet wider or taller than the device's largest texture is INVALID_DIMENSIONS, found
    // before anything is made or replaced.
    static engine_core::Result<SpriteRenderer> new_(const engine_gpu::GpuContext& ctx,
                                                    const SpriteSheet& sheet,
                                                    const engine_gpu::TargetFormat& target);
    static engine_core::Result<SpriteRenderer> new_multi(const engine_gpu::GpuContext& ctx,
                                                         std::span<const SpriteSheet> sheets,
                                                         const engine_gpu::TargetFormat& target);

    engine_core::Result<void> reload_sheets(const engine_gpu::GpuContext& ctx,
                                            std::span<const SpriteSheet> sheets);
    engine_core::Result<void> reload_sheet(const engine_gpu::GpuContext& ctx, const SpriteSheet& sheet);

    // Clears the whole target, then draws (pass "terrain").
    void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
              const Mat4& view_projection, const SpriteBatch& batch, Rgb8 clear);
    // Viewport and scissor set to `viewport`; with a colour the whole target is cleared first.
    void draw_in_viewport(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                          Viewport viewport, const Mat4& view_projection, const SpriteBatch& batch,
                          std::optional<Rgb8> clear);
    // Keeps the target's contents.
    void draw_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                      const Mat4& view_projection, const SpriteBatch& batch);
    // One draw call per quad from a buffer of its own, for comparison with the batched path;
    // returns the number of draw calls (0 and no pass for an empty batch).
    std::uint32_t draw_per_sprite(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                                  const Mat4& view_projection, const SpriteBatch& batch, Rgb8 clear);
    // One picture (RGBA8 per u32, R in the lowest byte) stretched over a rectangle on top of the
    // target; inconsistent picture data draws nothing.
    void draw_image(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                    const Mat4& view_projection, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::uint32_t picture_width, std::uint32_t picture_height,
                    std::span<const std::uint32_t> pixels);

    std::size_t sheet_count() const { return sheet_groups_.size(); }

private:
    void draw_pass(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                   const char* label, const Mat4& view_projection, const SpriteBatch& batch,
                   std::optional<Rgb8> clear, std::optional<Viewport> viewport);
    platform_gpu::BindGroup upload_sheet(const engine_gpu::GpuContext& ctx, const SpriteSheet& sheet) const;
    const platform_gpu::BindGroup& sheet_group(std::uint8_t sheet) const;

    std::vector<platform_gpu::BindGroup> sheet_groups_;
    std::vector<platform_gpu::RenderPipeline> pipelines_;  // by BlendMode
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::BindGroup camera_group_;
    platform_gpu::BindGroupLayout atlas_layout_;
    VertexPool vertex_pool_;
    bool drawing_ = false;
};

}  // namespace engine_render
