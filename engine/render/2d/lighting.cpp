/*
 * Builds a light image from an ambient colour plus one full-image pass per light, then combines it
 * with the scene. LightCompositor owns two images; each pass samples the one at current, draws
 * into the other and flips the index, so current names the latest result. LightingMaterials holds
 * the pipelines, layouts and uniform buffers that are reused between calls. Create the materials
 * with register_ first, then run accumulate before apply, which reads whichever light image
 * current names.
 */
#include "engine/render/2d/lighting.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/render/2d/gpu_util.hpp"

namespace engine_render {

namespace gpu = platform_gpu;
using engine_gpu::GpuContext;

namespace {

// The light image keeps values above 1, which an 8-bit target would clamp away.
constexpr gpu::TextureFormat LIGHT_FORMAT = gpu::TextureFormat::Rgba16Float;

// Prefix of each fragment source here; src_tex is the previous image of the chain. Binding numbers
// step by 16 for each bind group: group 0 starts at 0, the uniforms of group 1 at 16 and the light
// image of group 2 at 32.
constexpr const char* SHARED_HEADER = R"(layout(binding = 0) uniform sampler2D src_tex;
layout(location = 0) out vec4 out_color;)";

// Ignores src_tex and overwrites each pixel, so whatever an earlier call left in the images does
// not leak into the new sum.
constexpr const char* AMBIENT = R"(
layout(std140, binding = 16) uniform AmbientU { vec4 color; } u;
void fs() { out_color = vec4(u.color.rgb, 1.0); }
)";

// Adds one light to the previous image. A point light fades as (1 - d / range) ^ params.w: at half
// the range with exponent 2 it gives 0.25. Otherwise params.xy is the direction the light travels
// and range is how far back to look for an occluder, with no fading. blocked tests 31 points
// between the ends, so a 320-pixel path is checked every 10 pixels. The std140 offsets are 0 for
// resolution, 16 for params, 32 for color and 48 for occ; light_uniform writes to the same places.
constexpr const char* ADD = R"(
layout(std140, binding = 16) uniform LightU {
    vec2 resolution;
    float kind;
    float occluder_count;
    vec4 params;
    vec4 color;
    vec4 occ[8];
} u;
bool blocked(vec2 a, vec2 b) {
    int n = int(u.occluder_count);
    for (int s = 1; s <= 31; ++s) {
        vec2 q = mix(a, b, float(s) / 32.0);
        for (int i = 0; i < n; ++i) {
            vec4 r = u.occ[i];
            if (q.x >= r.x && q.x <= r.z && q.y >= r.y && q.y <= r.w) return true;
        }
    }
    return false;
}
void fs() {
    vec2 p = uv * u.resolution;
    vec4 prev = texture(src_tex, uv);
    vec3 c = vec3(0.0);
    vec2 origin = u.params.xy;
    float range = u.params.z;
    if (u.kind < 0.5) {
        float d = distance(p, origin);
        if (d <= range) {
            float att = pow(clamp(1.0 - d / range, 0.0, 1.0), u.params.w);
            if (!blocked(p, origin)) c = u.color.rgb * u.color.a * att;
        }
    } else {
        vec2 source = p - normalize(origin) * range;
        if (!blocked(p, source)) c = u.color.rgb * u.color.a;
    }
    out_color = vec4(prev.rgb + c, 1.0);
}
)";

// Light up to 1 scales the scene and any excess is added on top, so strong light can brighten even
// black pixels. A scene value of 0.4 becomes 0.2 under light 0.5, and 0.4 + 0.5 = 0.9 under light
// 1.5. Scene alpha is kept.
constexpr const char* APPLY = R"(
layout(binding = 32) uniform sampler2D light_tex;
void fs() {
    vec4 scene = texture(src_tex, uv);
    vec3 light = texture(light_tex, uv).rgb;
    out_color = vec4(scene.rgb * min(light, vec3(1.0)) + max(light - vec3(1.0), vec3(0.0)), scene.a);
}
)";

std::string material_source(const char* part) {
    return std::string(SHARED_HEADER) + "\n" + part;
}

// Puts both stages in one text, as gpu_util::pipeline takes a single module. The guard keeps the
// fragment code out of the vertex compile. The uv read by the shaders is not declared in the
// fragment text and comes from the vertex stage.
std::string module_text(const std::string& fragment) {
    return std::string(engine_gpu::FULLSCREEN_VERTEX_STAGE) + "\n#ifdef STAGE_FRAGMENT\n" + fragment +
           "\n#endif\n";
}

// memcpy writes the float's bytes without needing an aligned address.
void put_f32(std::uint8_t* at, float v) {
    std::memcpy(at, &v, 4);
}

}  // namespace

LightCompositor::LightCompositor(const GpuContext& ctx, std::uint32_t image_width,
                                 std::uint32_t image_height) {
    width = image_width;
    height = image_height;
    // Two images are needed because a pass cannot sample the texture it is rendering into.
    for (std::size_t i = 0; i < 2; ++i) {
        gpu::TextureDescriptor d;
        d.label = "light image";
        d.size = {width, height, 1};
        d.format = LIGHT_FORMAT;
        d.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING |
                  gpu::TextureUsage::COPY_SRC;
        textures_[i] = ctx.device().create_texture(d);
        views_[i] = textures_[i].create_view();
    }
}

LightingMaterials LightingMaterials::register_(const GpuContext& ctx,
                                               engine_gpu::MaterialRegistry& registry) {
    const gpu::Device& device = ctx.device();
    LightingMaterials m;
    m.sample_layout = registry.sample_layout();
    m.uniform_layout = registry.uniform_layout();
    m.sampler = gpu_util::clamp_sampler(ctx, "light image sampler", true);
    // The order fixes the group numbers: the sampled image is group 0 and the uniforms are group
    // 1, as accumulate binds them.
    gpu::PipelineLayout layout =
        device.create_pipeline_layout({"lighting", {registry.sample_layout(), registry.uniform_layout()}});
    // No blend state is set, since the ADD shader does the sum itself from the image it samples.
    auto make = [&](const char* label, const char* part) {
        gpu_util::PipelineSpec spec;
        spec.label = label;
        spec.layout = layout;
        spec.module = device.create_shader_module({label, module_text(material_source(part))});
        spec.vertex_entry = "vs";
        spec.fragment_entry = "fs";
        // A pipeline's target format must equal that of its attachment, here the light images.
        spec.format = LIGHT_FORMAT;
        return gpu_util::pipeline(ctx, spec);
    };
    m.ambient = make("lighting ambient", AMBIENT);
    m.add = make("lighting add", ADD);
    // The registry gets the source without the vertex stage. The returned handle is only
    // meaningful to this registry, so apply must be given the same one.
    m.apply_material = registry.register_(ctx, "lighting apply", material_source(APPLY), 0, true);
    return m;
}

// Packs one light into the byte layout of the ADD uniform block. Occluders past MAX_OCCLUDERS are
// left out, and unused slots stay zero and are not read, because the shader stops at the count.
std::array<std::uint8_t, LIGHT_UNIFORM_SIZE> Lighting::light_uniform(const Light& light,
                                                                     std::array<float, 2> resolution) const {
    std::array<std::uint8_t, LIGHT_UNIFORM_SIZE> u{};
    std::size_t count = std::min(occluders.size(), MAX_OCCLUDERS);
    const float head[12] = {resolution[0],
                            resolution[1],
                            light.kind == LightKind::Point ? 0.0f : 1.0f,
                            static_cast<float>(count),
                            light.origin[0],
                            light.origin[1],
                            light.range,
                            light.falloff,
                            light.color[0],
                            light.color[1],
                            light.color[2],
                            light.color[3]};
    for (std::size_t i = 0; i < 12; ++i) put_f32(u.data() + 4 * i, head[i]);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 4; ++k) put_f32(u.data() + 48 + 16 * i + 4 * k, occluders[i][k]);
    return u;
}

// Records the ambient pass and then one pass per light, all in a single submission. With no lights
// the result is the plain ambient colour.
void Lighting::accumulate(const GpuContext& ctx, LightingMaterials& materials, LightCompositor& light) const {
    const gpu::Device& device = ctx.device();
    const std::array<float, 2> resolution{static_cast<float>(light.width), static_cast<float>(light.height)};
    struct Pass {
        const gpu::RenderPipeline* pipeline;
        std::vector<std::uint8_t> uniforms;
    };
    std::vector<Pass> passes;
    std::vector<std::uint8_t> ambient_u(16);
    for (std::size_t i = 0; i < 3; ++i) put_f32(ambient_u.data() + 4 * i, ambient[i]);
    put_f32(ambient_u.data() + 12, 1.0f);
    // Ambient has to come first: its shader overwrites, so it would erase any light added before
    // it.
    passes.push_back({&materials.ambient, std::move(ambient_u)});
    for (const Light& l : lights) {
        auto u = light_uniform(l, resolution);
        passes.push_back({&materials.add, std::vector<std::uint8_t>(u.begin(), u.end())});
    }
    light.current = 0;
    // One uniform buffer per pass: all passes share one submission, so a shared buffer would show
    // every pass the last light.
    gpu::CommandEncoder encoder = device.create_command_encoder("lighting");
    for (std::size_t i = 0; i < passes.size(); ++i) {
        std::uint64_t size = passes[i].uniforms.size();
        // The list grows one slot at a time and keeps its buffers for later calls. Growing comes
        // before the reference below is taken, as it may move the elements.
        if (i >= materials.uniform_slots.size()) materials.uniform_slots.emplace_back();
        gpu::Buffer& slot = materials.uniform_slots[i];
        // A buffer is made only for an empty slot or a changed size. Slot 0 holds the 16 ambient
        // bytes and the others a light block, so repeated calls normally reuse them all.
        if (!slot || slot.size() != size) slot = gpu_util::uniform_buffer(ctx, "lighting uniforms", size);
        ctx.queue().write_buffer(slot, 0, std::as_bytes(std::span(passes[i].uniforms)));
        gpu::BindGroup input =
            device.create_bind_group({"light input",
                                      materials.sample_layout,
                                      {gpu::BindGroupEntry::of_view(0, light.views_[light.current]),
                                       gpu::BindGroupEntry::of_sampler(1, materials.sampler)}});
        gpu::BindGroup uniforms = device.create_bind_group(
            {"lighting uniforms", materials.uniform_layout, {gpu::BindGroupEntry::of_buffer(0, slot)}});
        std::size_t output = 1 - light.current;
        gpu::RenderPassDescriptor rp;
        rp.label = "lighting";
        rp.color_attachments.push_back(
            gpu_util::color_attachment(light.views_[output], gpu::Color{0, 0, 0, 0}));
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
        pass.set_pipeline(*passes[i].pipeline);
        pass.set_bind_group(0, input);
        pass.set_bind_group(1, uniforms);
        pass.draw(3, 1);
        pass.end();
        // The next pass now samples what this one drew. Starting from 0, ambient writes image 1
        // and the first light image 0, so two lights end on image 1.
        light.current = output;
    }
    ctx.queue().submit(encoder.finish());
}

// Draws the lit scene into the compositor's other target. Group 1 is left unbound, since the APPLY
// shader reads no uniforms.
void LightingMaterials::apply(const GpuContext& ctx, const engine_gpu::MaterialRegistry& registry,
                              engine_gpu::Compositor& compositor, const LightCompositor& light) const {
    const gpu::Device& device = ctx.device();
    const engine_gpu::Material& m = registry.materials().at(apply_material);
    gpu::BindGroup light_group =
        device.create_bind_group({"light image",
                                  sample_layout,
                                  {gpu::BindGroupEntry::of_view(0, light.current_view()),
                                   gpu::BindGroupEntry::of_sampler(1, sampler)}});
    std::size_t output = 1 - compositor.current;
    gpu::CommandEncoder encoder = device.create_command_encoder("lighting apply");
    gpu::RenderPassDescriptor rp;
    rp.label = "lighting apply";
    rp.color_attachments.push_back(
        gpu_util::color_attachment(compositor.targets[output].color_view(), gpu::Color{0, 0, 0, 0}));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    pass.set_pipeline(m.pipeline);
    pass.set_bind_group(0, compositor.targets[compositor.current].sample_group());
    pass.set_bind_group(2, light_group);
    pass.draw(3, 1);
    pass.end();
    ctx.queue().submit(encoder.finish());
    // Makes the lit image the current one, so that whatever samples the compositor next sees it.
    compositor.current = output;
}

}  // namespace engine_render
