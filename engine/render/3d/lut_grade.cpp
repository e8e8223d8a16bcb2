/*
 * Builds a colour table on the CPU, uploads it as a 3D texture and looks source pixels up in it
 * with a full-screen pass. The pass constructor creates the layouts, uniform buffer and pipeline
 * once, while each apply call rewrites the uniform and makes new bind groups for its source and
 * table. The group order input, table, uniform has to agree between the pipeline, the run call and
 * the shader, where group 1 starts at binding 16 and group 2 at 32.
 */
#include "engine/render/3d/lut_grade.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/post_pass.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Colours are scaled so that 0 and 1 land on the centres of the first and last texels, not on the
// cube's outer edges: with size 2 they map to 0.25 and 0.75. Without this the ends of the range
// would sample off-centre and shift. Input above 1 is clamped first, and alpha bypasses the table.
const char* const GRADE_SHADER = R"(
layout(binding = 0) uniform sampler2D source;
layout(binding = 16) uniform sampler3D lut;
layout(std140, binding = 32) uniform GradeU {
    vec4 params;
} grade;

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;
void fs_main() {
    vec4 src = texture(source, uv);
    if (grade.params.x < 0.5) {
        out_color = src;
        return;
    }
    float size = grade.params.y;
    vec3 coordinate = clamp(src.rgb, 0.0, 1.0) * (size - 1.0) / size + 0.5 / size;
    out_color = vec4(textureLod(lut, coordinate, 0.0).rgb, src.a);
}
#endif
)";

}  // namespace

std::uint32_t lut_size(std::uint32_t requested) {
    // The floor of 2 keeps the n - 1 divisor in identity_lut_texels above zero.
    return requested >= 3 ? requested : 2;
}

std::vector<std::uint8_t> identity_lut_texels(std::uint32_t n) {
    const auto q = [n](std::uint32_t i) {
        // Adding 0.5 before the truncating cast rounds to nearest: with n 5, index 2 gives 127.5 +
        // 0.5 and is stored as 128. The last index reaches 255.5, which the clamp brings to 255.
        const float v = std::min(static_cast<float>(i) / static_cast<float>(n - 1), 1.0f) * 255.0f + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    std::vector<std::uint8_t> texels;
    // Widening n first keeps the product out of 32-bit arithmetic, where n 1024 would wrap to 0.
    texels.reserve(std::size_t{n} * n * n * 4);
    for (std::uint32_t z = 0; z < n; ++z) {
        for (std::uint32_t y = 0; y < n; ++y) {
            for (std::uint32_t x = 0; x < n; ++x) {
                texels.insert(texels.end(), {q(x), q(y), q(z), 255});
            }
        }
    }
    return texels;
}

ColorLut ColorLut::identity(const engine_gpu::GpuContext& ctx, std::uint32_t requested_size) {
    // The shader derives texel centres from the stored size, so the result carries this adjusted
    // n, never the raw request.
    const std::uint32_t n = lut_size(requested_size);
    const std::vector<std::uint8_t> texels = identity_lut_texels(n);
    gpu::TextureDescriptor d;
    d.label = "color lut";
    d.size = {n, n, n};
    d.dimension = gpu::TextureDimension::D3;
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
    gpu::Texture texture = ctx.device().create_texture(d);
    gpu::TexelCopyBufferLayout layout;
    layout.bytes_per_row = 4 * n;
    layout.rows_per_image = n;
    ctx.queue().write_texture({texture}, std::as_bytes(std::span(texels)), layout, {n, n, n});
    return {post_pass::linear_sampler(ctx, "color lut sampler"), texture.create_view(), n};
}

LutGradePass::LutGradePass(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    input_layout_ = device.create_bind_group_layout(
        {"lut grade input layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    // The shader reads this one through a sampler3D, so the 2D entry is switched to a D3 view.
    gpu::BindGroupLayoutEntry table = gpu_util::texture_entry(0);
    table.view_dimension = gpu::TextureViewDimension::D3;
    lut_layout_ =
        device.create_bind_group_layout({"lut grade lut layout", {table, gpu_util::sampler_entry(1)}});
    uniform_layout_ = device.create_bind_group_layout(
        {"lut grade uniform layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::FRAGMENT)}});
    uniform_ = gpu_util::uniform_buffer(ctx, "lut grade uniform", 16);
    gpu::SamplerDescriptor nearest;
    nearest.label = "lut grade input sampler";
    input_sampler_ = device.create_sampler(nearest);
    pipeline_ =
        post_pass::pipeline(ctx, "lut grade", GRADE_SHADER, {input_layout_, lut_layout_, uniform_layout_});
}

void LutGradePass::apply(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output,
                         const engine_gpu::RenderTarget& source, const ColorLut& lut, bool enabled) const {
    const gpu::Device& device = ctx.device();
    const std::array<float, 4> params{enabled ? 1.0f : 0.0f, static_cast<float>(lut.size), 0.0f, 0.0f};
    // All calls share this one buffer, so a call must submit its pass before the next call
    // overwrites the values.
    ctx.queue().write_buffer(uniform_, 0, std::as_bytes(std::span(params)));
    gpu::BindGroup input = device.create_bind_group({"lut grade input",
                                                     input_layout_,
                                                     {gpu::BindGroupEntry::of_view(0, source.color_view()),
                                                      gpu::BindGroupEntry::of_sampler(1, input_sampler_)}});
    // Bound even when grading is off, because the pipeline layout still includes this group.
    gpu::BindGroup table = device.create_bind_group(
        {"lut grade lut",
         lut_layout_,
         {gpu::BindGroupEntry::of_view(0, lut.view), gpu::BindGroupEntry::of_sampler(1, lut.sampler)}});
    gpu::BindGroup uniform = device.create_bind_group(
        {"lut grade uniform", uniform_layout_, {gpu::BindGroupEntry::of_buffer(0, uniform_)}});
    post_pass::run(ctx, output, "lut grade", pipeline_, {input, table, uniform});
}

}  // namespace engine_render
