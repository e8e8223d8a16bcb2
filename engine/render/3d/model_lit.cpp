// The lit model renderer: its pipeline, drawables, environment binding and one-model frames.

#include "engine/render/3d/model_lit.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/frame_passes.hpp"
#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/model_layouts.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/shader_text.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Writes 16 bytes at `at`; the caller makes sure they fit.
void put_vec4(std::byte* at, const std::array<float, 4>& v) {
    std::memcpy(at, v.data(), sizeof v);
}

// Group 3: the sun, the ambient and the environment maps; the three maps share the sampler.
const char* const LIT_LIGHTING = R"(
#ifdef STAGE_FRAGMENT
layout(std140, binding = 48) uniform Lighting {
    vec4 direction;
    vec4 color;
    vec4 ambient;
    vec4 camera_position;
    vec4 ground_ambient;
    vec4 ibl;
} lighting;
layout(binding = 49) uniform samplerCube ibl_specular;
layout(binding = 50) uniform samplerCube ibl_irradiance;
layout(binding = 51) uniform sampler2D ibl_brdf_lut;
#endif
)";

// The sun's direction points from the sun to the surface, hence the minus sign before `brdf`. In
// `image_based`, `ceiling` limits the glow at grazing angles: with roughness 0.25 and f0 0.04, F
// is 0.04 seen head-on and nears 0.75 at the edge. A fully metallic surface has kd = 0 and so no
// diffuse part. Roughness picks the specular mip, from 0 up to `ibl.y`. In the other branch, a
// normal facing straight up takes the `ambient` colour, straight down `ground_ambient`, and
// sideways an even mix.
const char* const LIT_FRAGMENT = R"(
#ifdef STAGE_FRAGMENT
// The split-sum environment term that stands in for the hemispheric ambient.
vec3 image_based(Surface s) {
    float nv = max(dot(s.n, s.v), 1e-4);
    vec3 ceiling = max(vec3(1.0 - s.roughness), s.f0);
    vec3 F = s.f0 + (ceiling - s.f0) * pow(clamp(1.0 - nv, 0.0, 1.0), 5.0);
    vec3 kd = (1.0 - F) * (1.0 - s.metallic);
    vec3 diffuse = textureLod(ibl_irradiance, s.n, 0.0).rgb * s.base;
    vec3 prefiltered = textureLod(ibl_specular, reflect(-s.v, s.n), s.roughness * lighting.ibl.y).rgb;
    vec2 split = textureLod(ibl_brdf_lut, vec2(nv, s.roughness), 0.0).rg;
    return kd * diffuse + prefiltered * (s.f0 * split.x + split.y);
}

void fs_main() {
    Surface s = surface();
    vec3 direct = brdf(s, normalize(-lighting.direction.xyz)) * lighting.color.rgb * lighting.color.w;
    vec3 c;
    // Without an environment the maps are never read.
    if (lighting.ibl.x > 0.5) {
        c = direct + s.emissive + image_based(s);
    } else {
        float up = clamp(s.n.y * 0.5 + 0.5, 0.0, 1.0);
        vec3 ambient = mix(lighting.ground_ambient.rgb, lighting.ambient.rgb, up) * s.base;
        c = ambient + direct + s.emissive;
    }
    out_color = finish(c, s.alpha);
}
#endif
)";

// GLSL needs names declared before use. `LIT_FRAGMENT` comes last because it calls `surface`,
// `brdf` and `finish`, which the earlier text supplies, and reads the `lighting` block handed to
// `pbr_shading`.
std::string lit_model_source() {
    return shader_text::pbr_shading(LIT_LIGHTING) + shader_text::per_object_vertex() + LIT_FRAGMENT;
}

}  // namespace

// Fills the `Lighting` block field by field, one vec4 every 16 bytes in the order the shader
// declares them. The last write ends at byte 96, so the array must hold at least that much. Spare
// w lanes carry scalars: the sun's intensity in `color.w` and the tonemap switch in `ambient.w`.
std::array<std::byte, LIT_LIGHTING_BYTES> pack_lit_lighting(const Sun& sun, Float3 eye,
                                                            const SkyEnvironment& env, bool ibl,
                                                            float max_specular_mip) {
    std::array<std::byte, LIT_LIGHTING_BYTES> out{};
    put_vec4(out.data(), {sun.direction[0], sun.direction[1], sun.direction[2], 0.0f});
    put_vec4(out.data() + 16, {sun.color[0], sun.color[1], sun.color[2], sun.intensity});
    put_vec4(out.data() + 32, {env.ambient[0], env.ambient[1], env.ambient[2], env.tonemap ? 1.0f : 0.0f});
    put_vec4(out.data() + 48, {eye[0], eye[1], eye[2], 0.0f});
    put_vec4(out.data() + 64, {env.ground_ambient[0], env.ground_ambient[1], env.ground_ambient[2], 0.0f});
    // The shader tests x against 0.5 to choose between the environment maps and the hemispheric
    // ambient, and scales roughness by y.
    put_vec4(out.data() + 80, {ibl ? 1.0f : 0.0f, max_specular_mip, 0.0f, 0.0f});
    return out;
}

// Creates what every draw shares. The order matters near the end: the light group needs its
// layout, its buffer and the dummy maps, so `set_environment` runs after all three exist.
LitModelRenderer::LitModelRenderer(const engine_gpu::GpuContext& ctx, bool msaa) {
    const gpu::Device& device = ctx.device();
    constexpr std::uint32_t VS = gpu::ShaderStage::VERTEX, FS = gpu::ShaderStage::FRAGMENT;
    sample_count_ = msaa ? 4 : 1;

    const gpu::BindGroupLayout camera_layout =
        LayoutBuilder("lit model camera layout").uniform(VS).build(device);
    const gpu::BindGroupLayout per_object_layout =
        LayoutBuilder("lit model per-object layout").uniform(VS).build(device);
    // This layout and the light layout are kept as members because bind groups are made from them
    // later, in `build_drawable` and `set_environment`; the camera and per-object layouts are
    // needed only here.
    material_layout_ = material_layout("lit model material layout").build(device);
    // Bindings run 0 uniform, 1 specular cube, 2 irradiance cube, 3 lookup table, 4 sampler.
    // `set_environment` fills the same numbers, and the shader sees them from 48 on, 16 for each
    // group before this one.
    light_layout_ = LayoutBuilder("lit model light layout")
                        .uniform(FS)
                        .texture(gpu::TextureSampleType::Float, gpu::TextureViewDimension::Cube)
                        .texture(gpu::TextureSampleType::Float, gpu::TextureViewDimension::Cube)
                        .texture()
                        .sampler()
                        .build(device);

    camera_buffer_ = gpu_util::uniform_buffer(ctx, "lit model camera", 64);
    per_object_buffer_ = gpu_util::uniform_buffer(ctx, "lit model per-object", PER_OBJECT_BYTES);
    light_buffer_ = gpu_util::uniform_buffer(ctx, "lit model light", LIT_LIGHTING_BYTES);
    camera_group_ = device.create_bind_group(
        {"lit model camera", camera_layout, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});
    per_object_group_ = device.create_bind_group(
        {"lit model per-object", per_object_layout, {gpu::BindGroupEntry::of_buffer(0, per_object_buffer_)}});
    material_sampler_ = material_sampler(device, "lit model material sampler");

    const gpu::ShaderModule module = device.create_shader_module({"lit model", lit_model_source()});
    // The position in this list is the group number that `draw` binds: camera 0, object 1,
    // material 2, light 3.
    const gpu::PipelineLayout layout = device.create_pipeline_layout(
        {"lit model", {camera_layout, per_object_layout, material_layout_, light_layout_}});
    gpu::RenderPipelineDescriptor d;
    d.label = "main3d";
    d.layout = layout;
    // Unlike the debug renderer, this pipeline asks for the tangent at location 3.
    d.vertex = {module, "vs_main", {vertex3d_layout(true)}};
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = gpu::CullMode::Back;
    d.depth_stencil = gpu::DepthStencilState{};
    d.multisample.count = sample_count_;
    gpu::FragmentState f;
    f.module = module;
    f.entry_point = "fs_main";
    f.targets.push_back(
        gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, std::nullopt, gpu::ColorWrites::ALL});
    d.fragment = f;
    pipeline_ = device.create_render_pipeline(d);

    sky_ = SkyRenderer(ctx, msaa);
    dummy_ = EnvironmentMap::dummy(ctx);
    // Without this call there would be no light group, and a draw before the first
    // `set_environment` would have nothing to bind as group 3.
    this->set_environment(ctx, nullptr);
    // Replaces the value the call above has just stored. The shader does not read it while `ibl_`
    // is false.
    max_specular_mip_ = 0.0f;
}

// Only the chosen primitive is converted, while all of the data's images are passed on, because
// material image indices refer to the whole list.
engine_core::Result<LitDrawModel> LitModelRenderer::build_model(const engine_gpu::GpuContext& ctx,
                                                                const engine_assets::ModelData& data,
                                                                std::size_t primitive) const {
    auto [model, material] = ENGINE_TRY(primitive_model_and_material(data, primitive));
    return build_drawable(ctx, std::move(model), material, data.images);
}

// Const and without effect on the renderer's own state: the result carries its own buffers and
// material group. It is meant for `draw` on a renderer with a matching material layout.
engine_core::Result<LitDrawModel> LitModelRenderer::build_drawable(
    const engine_gpu::GpuContext& ctx, Model model, const engine_assets::MaterialData& material,
    std::span<const engine_core::Rgba8Image> images) const {
    LitDrawModel d;
    // Done before the geometry upload, so a bad material ends the call before any vertex or index
    // buffer is made.
    d.material = ENGINE_TRY(material_bind_group(ctx, material_layout_, material_sampler_, material, images,
                                                "lit model material"));
    const GpuGeometry g = upload_geometry<Vertex3d>(ctx, model.vertices, model.indices, "lit model");
    d.vertices = g.vertices;
    d.indices = g.indices;
    d.index_count = g.index_count;
    // The move must follow the upload, which reads the same vectors.
    d.model = std::move(model);
    return d;
}

// A bind group is fixed to the views it was made with, so changing the maps means making a new
// one. The change holds for later draws until the next call. Null selects the dummy maps, since
// the layout wants every binding filled even when the shader skips the maps. The pointer itself is
// not stored.
void LitModelRenderer::set_environment(const engine_gpu::GpuContext& ctx, const EnvironmentMap* environment) {
    const EnvironmentMap& maps = environment != nullptr ? *environment : *dummy_;
    light_group_ = ctx.device().create_bind_group(
        {"lit model light",
         light_layout_,
         {gpu::BindGroupEntry::of_buffer(0, light_buffer_), gpu::BindGroupEntry::of_view(1, maps.specular),
          gpu::BindGroupEntry::of_view(2, maps.irradiance), gpu::BindGroupEntry::of_view(3, maps.brdf_lut),
          gpu::BindGroupEntry::of_sampler(4, maps.sampler)}});
    // Draws copy this flag into the light uniform, which is what switches the shader's branch.
    ibl_ = environment != nullptr;
    max_specular_mip_ = LIT_MAX_SPECULAR_MIP;
}

// Each call overwrites the same three uniform buffers and submits its own frame, so several models
// cannot be gathered into one pass through this method. Another `draw` to the same target clears
// it first.
void LitModelRenderer::draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                            const Mat4& view_projection, Float3 eye, const Mat4& model_matrix,
                            const LitDrawModel& model, const Sun& sun,
                            const SkyEnvironment& environment) const {
    const gpu::Queue& queue = ctx.queue();
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    queue.write_buffer(per_object_buffer_, 0, pack_object(model_matrix));
    // Rewritten on each draw because it mixes this call's sun, eye and ambient with the state left
    // by `set_environment`.
    queue.write_buffer(light_buffer_, 0, pack_lit_lighting(sun, eye, environment, ibl_, max_specular_mip_));
    // The sky gets the same eye and sun direction as the model, so the two agree; its uniforms are
    // written only when the pass below will draw it.
    if (environment.sky) sky_->write(ctx, view_projection, eye, sun.direction, environment);

    FramePasses frame(ctx, "main3d");
    frame.main("main3d", target, environment.clear_color, environment.sky ? &*sky_ : nullptr,
               [&](gpu::RenderPassEncoder& pass) {
                   // An empty buffer cannot be bound: a model without indices leaves the cleared picture.
                   if (model.index_count > 0) {
                       // The groups follow the pipeline layout's order. Only group 2 and the two
                       // geometry buffers come from the model; the rest belongs to the renderer.
                       pass.set_pipeline(pipeline_);
                       pass.set_bind_group(0, camera_group_);
                       pass.set_bind_group(1, per_object_group_);
                       pass.set_bind_group(2, model.material);
                       pass.set_bind_group(3, light_group_);
                       pass.set_vertex_buffer(0, model.vertices);
                       pass.set_index_buffer(model.indices, gpu::IndexFormat::Uint32);
                       pass.draw_indexed(model.index_count);
                   }
               });
    frame.submit();
}

}  // namespace engine_render
