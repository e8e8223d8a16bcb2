/*
 * Holds the GLSL of the bloom and grading materials, registers them, and appends their passes with
 * uniform bytes packed to match each shader's block. Bloom runs in a fixed order: keep the bright
 * parts, blur them along x and y in turn, then add the result to the untouched scene. The
 * offscreen render uses that chain when bloom is on and otherwise draws once and reads back.
 */
#include "engine/render/2d/postprocess.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace engine_render {

using engine_gpu::GpuContext;

namespace {

// The LUMA weights add up to 1, so a grey colour has its own value as luma.
constexpr const char* HEADER = R"(layout(binding = 0) uniform sampler2D src_tex;
layout(location = 0) out vec4 out_color;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);
)";

// Fades in above the threshold instead of cutting hard. With threshold 0.65 and knee 0.2, luma 1
// gives over = 0.35 and weight 0.35 / 0.55, about 0.64; at or below the threshold the weight is 0.
// The knee must be above 0, or over = 0 would divide 0 by 0.
constexpr const char* THRESHOLD = R"(
layout(std140, binding = 16) uniform ThresholdU { float threshold; float knee; float pad0; float pad1; } u;
void fs() {
    vec4 c = texture(src_tex, uv);
    float luma = dot(c.rgb, LUMA);
    float over = max(luma - u.threshold, 0.0);
    float weight = over / (over + u.knee);
    out_color = vec4(c.rgb * weight, 1.0);
}
)";

// Blurs along one axis: the centre and four texels to each side. The centre weight plus twice the
// other four is about 1, so flat areas keep their brightness. An x pass and a y pass together
// cover 9 x 9 texels with 18 reads instead of 81.
constexpr const char* BLUR = R"(
layout(std140, binding = 16) uniform BlurU { vec2 dir; vec2 texel; } u;
void fs() {
    const float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.0540540, 0.0162162);
    vec2 off = u.dir * u.texel;
    vec3 sum = texture(src_tex, uv).rgb * w[0];
    for (int k = 1; k < 5; ++k) {
        sum += texture(src_tex, uv + float(k) * off).rgb * w[k];
        sum += texture(src_tex, uv - float(k) * off).rgb * w[k];
    }
    out_color = vec4(sum, 1.0);
}
)";

// src_tex is the blurred light and scene_tex the picture before bloom. Alpha has to come from the
// scene, because the threshold and blur passes write 1.
constexpr const char* COMBINE = R"(
layout(std140, binding = 16) uniform CombineU { float intensity; float pad0; float pad1; float pad2; } u;
layout(binding = 32) uniform sampler2D scene_tex;
void fs() {
    vec4 scene = texture(scene_tex, uv);
    vec3 bloom = texture(src_tex, uv).rgb;
    out_color = vec4(clamp(scene.rgb + bloom * u.intensity, 0.0, 1.0), scene.a);
}
)";

// The steps depend on their order, and clamping waits until the end so that values above 1 still
// count. With brightness 2 and contrast 0.5, 0.6 becomes 1.2 and then 0.85; clamped early it would
// be 0.75. pad0 puts the vec4 at byte 16, as std140 requires.
constexpr const char* GRADE = R"(
layout(std140, binding = 16) uniform GradeU {
    float brightness;
    float contrast;
    float saturation;
    float pad0;
    vec4 tint;
} u;
void fs() {
    vec4 s = texture(src_tex, uv);
    vec3 c = s.rgb * u.brightness;
    c = mix(vec3(0.5), c, u.contrast);
    float luma = dot(c, LUMA);
    c = mix(vec3(luma), c, u.saturation);
    c = c * u.tint.rgb;
    out_color = vec4(clamp(c, 0.0, 1.0), s.a);
}
)";

// Copies the floats in order without padding, so callers write out the pad fields: four values for
// a 16-byte block, eight for a 32-byte one.
std::vector<std::uint8_t> floats(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    std::size_t i = 0;
    for (float v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

// A side of 0 counts as 1, which avoids dividing by zero.
float texel(std::uint32_t side) {
    return 1.0f / static_cast<float>(std::max<std::uint32_t>(side, 1));
}

}  // namespace

Bloom Bloom::register_(const GpuContext& ctx, engine_gpu::MaterialRegistry& registry) {
    Bloom b;
    // The number is the byte size of the shader's uniform block. The flag is true just for
    // combine, which samples a second picture.
    b.threshold = registry.register_(ctx, "bloom threshold", std::string(HEADER) + THRESHOLD, 16, false);
    b.blur = registry.register_(ctx, "bloom blur", std::string(HEADER) + BLUR, 16, false);
    b.combine = registry.register_(ctx, "bloom combine", std::string(HEADER) + COMBINE, 16, true);
    return b;
}

void Bloom::append_passes(engine_gpu::PassChain& chain, const BloomSettings& settings, std::uint32_t width,
                          std::uint32_t height, const engine_gpu::RenderTarget& scene) const {
    // std::max would pass a NaN knee through; a NaN knee counts as the floor.
    float knee = settings.knee >= 0.0001f ? settings.knee : 0.0001f;
    chain.add_fullscreen_pass(threshold, floats({settings.threshold, knee, 0, 0}));
    float tx = texel(width), ty = texel(height);
    // Each round widens the spread; three rounds give 6 passes, and 0 leaves the thresholded
    // picture unblurred.
    for (std::uint32_t i = 0; i < settings.blur_passes; ++i) {
        chain.add_fullscreen_pass(blur, floats({1, 0, tx, ty}));
        chain.add_fullscreen_pass(blur, floats({0, 1, tx, ty}));
    }
    // The chain keeps a pointer to `scene`, which therefore has to outlive the chain's run.
    chain.add_fullscreen_pass_with_aux(combine, floats({settings.intensity, 0, 0, 0}), scene);
}

ColorGrade ColorGrade::register_(const GpuContext& ctx, engine_gpu::MaterialRegistry& registry) {
    return {registry.register_(ctx, "color grade", std::string(HEADER) + GRADE, 32, false)};
}

void ColorGrade::append_pass(engine_gpu::PassChain& chain, const GradeSettings& s) const {
    // The first 0 fills pad0; the last is the tint's alpha, which the shader does not read.
    chain.add_fullscreen_pass(
        material, floats({s.brightness, s.contrast, s.saturation, 0, s.tint[0], s.tint[1], s.tint[2], 0}));
}

engine_core::Result<std::vector<std::uint8_t>> render_scene3d_colour(const GpuContext& ctx,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     const RenderQuality& quality,
                                                                     const SceneDraw& draw) {
    if (!quality.bloom) {
        engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx, width, height, quality.anti_aliasing);
        draw(ctx, target);
        return target.read_rgba8(ctx);
    }
    engine_gpu::MaterialRegistry registry = engine_gpu::MaterialRegistry(ctx);
    Bloom bloom = Bloom::register_(ctx, registry);
    engine_gpu::Compositor a = engine_gpu::Compositor(ctx, width, height, quality.anti_aliasing);
    engine_gpu::Compositor b = engine_gpu::Compositor(ctx, width, height, quality.anti_aliasing);
    // The scene is drawn twice because the chain draws over a's targets, while combine still needs
    // the picture as it was. `draw` therefore has to produce the same picture on both calls.
    a.current = 0;
    draw(ctx, a.targets[0]);
    b.current = 0;
    draw(ctx, b.targets[0]);
    engine_gpu::PassChain chain;
    bloom.append_passes(chain, BloomSettings{0.65f, 0.2f, 0.5f, 3}, width, height, b.targets[0]);
    a.run(ctx, registry, chain);
    return a.read_final(ctx);
}

}  // namespace engine_render
