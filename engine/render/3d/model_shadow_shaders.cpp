/*
 * Builds GLSL source strings for shadow depth, lit model, foliage and culling passes. The lit
 * functions join shared text with their own stage code, while the depth and culling texts stand
 * alone. STAGE_ guards let one string serve more than one stage, according to which macro is
 * defined. GLSL needs a declaration before its use, so the shared lighting text goes first and the
 * entry points come last. Bindings, attribute locations and block layouts must match the buffers
 * that the CPU side fills.
 */
#include "engine/render/3d/model_shadow_shaders.hpp"

#include "engine/render/3d/shader_text.hpp"

namespace engine_render::model_shadow_shaders {
namespace {

// Surface and brdf must be declared by the text joined in front. The loop bound is clamped to 8 so
// that a larger count cannot index past the array. Falloff is inverse square, faded to zero at the
// range in position.w; a range of 0 turns the fade off. At distance 5 with range 10, w is 1 -
// 0.0625 = 0.9375, so attenuation is 0.04 * 0.879 = 0.035. For spots, cone.x is the outer cosine
// and cone.y the inner one.
const char* const EXTRA_LIGHTS = R"(
#ifdef STAGE_FRAGMENT
struct ExtraLight {
    vec4 position;
    vec4 color;
    vec4 spot;
    vec4 cone;
};
layout(std140, binding = 54) uniform ExtraLights {
    uvec4 count;
    ExtraLight lights[8];
} extra;

vec3 extra_light_sum(Surface s, vec3 p) {
    vec3 sum = vec3(0.0);
    for (uint i = 0u; i < min(extra.count.x, 8u); ++i) {
        ExtraLight e = extra.lights[i];
        vec3 to = e.position.xyz - p;
        float d = length(to);
        vec3 l = to / max(d, 1e-4);
        float attenuation = 1.0 / max(d * d, 1e-4);
        if (e.position.w > 0.0) {
            float w = clamp(1.0 - pow(d / e.position.w, 4.0), 0.0, 1.0);
            attenuation *= w * w;
        }
        if (e.spot.w > 0.5) {
            float c = clamp((dot(-l, normalize(e.spot.xyz)) - e.cone.x) / max(e.cone.y - e.cone.x, 1e-4), 0.0, 1.0);
            attenuation *= c * c;
        }
        sum += brdf(s, l) * e.color.rgb * e.color.w * attenuation;
    }
    return sum;
}
#endif
)";

// Seven vec4 per instance: four model columns, then three normal columns, the same record size
// that instanced_cull copies. The normal matrix arrives ready made, so no inverse is computed per
// vertex. emit must already be declared by the text in front.
const char* const INSTANCED_VERTEX = R"(
#ifdef STAGE_VERTEX
layout(location = 4) in vec4 model0;
layout(location = 5) in vec4 model1;
layout(location = 6) in vec4 model2;
layout(location = 7) in vec4 model3;
layout(location = 8) in vec4 normal0;
layout(location = 9) in vec4 normal1;
layout(location = 10) in vec4 normal2;
void vs_main() {
    emit(mat4(model0, model1, model2, model3), mat3(normal0.xyz, normal1.xyz, normal2.xyz));
}
#endif
)";

}  // namespace

// Only a vertex entry point is given, as the pass writes nothing but depth. The model matrix sits
// in the uniform block, so each object needs its own block contents.
std::string shadow_depth() {
    return R"(
layout(std140, binding = 0) uniform ShadowGlobals {
    mat4 light_view_projection;
    mat4 model;
} globals;
#ifdef STAGE_VERTEX
layout(location = 0) in vec3 position;
void vs_main() {
    gl_Position = globals.light_view_projection * globals.model * vec4(position, 1.0);
}
#endif
)";
}

// The model matrix comes from attributes 4 to 7, so one draw covers many instances and the block
// holds a single matrix. These four columns match the records that instanced_cull writes to
// out_model.
std::string instanced_shadow_depth() {
    return R"(
layout(std140, binding = 0) uniform Globals {
    mat4 view_projection;
} globals;
#ifdef STAGE_VERTEX
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 model0;
layout(location = 5) in vec4 model1;
layout(location = 6) in vec4 model2;
layout(location = 7) in vec4 model3;
void vs_main() {
    gl_Position = globals.view_projection * mat4(model0, model1, model2, model3) * vec4(position, 1.0);
}
#endif
)";
}

// EXTRA_LIGHTS follows the shared lighting text because it uses Surface and brdf. The shadow
// factor goes only into sun_and_ambient, so extra lights cast no shadows here.
std::string shadowed_model() {
    return shader_text::sun_lit() + shader_text::SHADOW_LOOKUP + EXTRA_LIGHTS + shader_text::VERTEX_INPUTS +
           shader_text::PER_OBJECT_VERTEX + R"(
#ifdef STAGE_FRAGMENT
void fs_main() {
    Surface s = surface();
    vec3 c = sun_and_ambient(s, shadow_factor(world_position));
    // With no active light the branch is skipped, so the picture equals the sun-only one exactly.
    if (extra.count.x > 0u) c += extra_light_sum(s, world_position);
    out_color = finish(c, s.alpha);
}
#endif
)";
}

// Takes its matrices from INSTANCED_VERTEX in place of the per-object vertex text, and leaves out
// EXTRA_LIGHTS, so extra lights do not reach instanced models.
std::string instanced_shadowed_model() {
    return shader_text::sun_lit() + shader_text::SHADOW_LOOKUP + shader_text::VERTEX_INPUTS +
           INSTANCED_VERTEX + shader_text::SUN_SHADOWED_FRAGMENT;
}

// Yaw and scale are applied before the wind, so the bend stays in world space. Bend grows with the
// square of height over gust.w: at half that height t is 0.5 and the plant moves a quarter as far
// as at the top, while its foot stays fixed. A near-zero wind direction is replaced by +x, because
// normalising a zero vector is undefined. Normals are only yawed, not tilted by the bend.
std::string foliage() {
    return shader_text::sun_lit() + shader_text::SHADOW_LOOKUP + R"(
#ifdef STAGE_VERTEX
layout(std140, binding = 16) uniform Wind {
    vec4 dir_strength;
    vec4 gust;
} wind;
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 tangent;
layout(location = 4) in vec4 base_yaw;
layout(location = 5) in vec4 scale_sway_phase;
layout(location = 0) out vec3 world_position;
layout(location = 1) out vec3 world_normal;
layout(location = 2) out vec2 tex_uv;
layout(location = 3) out vec4 world_tangent;

vec3 yawed(vec3 v, float c, float s) {
    return vec3(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
}

void vs_main() {
    float c = cos(base_yaw.w), s = sin(base_yaw.w);
    float scale = scale_sway_phase.x, sway = scale_sway_phase.y, phase = scale_sway_phase.z;
    vec3 rotated = yawed(position * scale, c, s);
    vec3 base = base_yaw.xyz;
    vec3 world = base + rotated;
    float t = clamp(rotated.y / max(wind.gust.w, 0.001), 0.0, 1.0);
    float bend = t * t;
    vec2 d = length(wind.dir_strength.xy) > 0.0001 ? normalize(wind.dir_strength.xy) : vec2(1.0, 0.0);
    float time = wind.dir_strength.w;
    float travel = dot(base.xz, d) * wind.gust.y - time * wind.gust.x + phase;
    float gust = wind.gust.z * (0.6 * sin(travel) + 0.4 * sin(2.3 * travel + 1.3));
    float flutter = 0.12 * sin(3.1 * time + 1.7 * phase);
    float amount = (wind.dir_strength.z + gust + flutter) * bend * sway;
    world.x += d.x * amount;
    world.z += d.y * amount;
    gl_Position = camera.view_projection * vec4(world, 1.0);
    world_position = world;
    world_normal = yawed(normal, c, s);
    tex_uv = uv;
    world_tangent = vec4(yawed(tangent.xyz, c, s), tangent.w);
}
#endif
#ifdef STAGE_FRAGMENT
void fs_main() {
    Surface s = surface();
    // Leaves are seen from both sides: light the side that faces the eye.
    if (dot(s.n, s.v) < 0.0) s.n = -s.n;
    out_color = finish(sun_and_ambient(s, shadow_factor(world_position)), s.alpha);
}
#endif
)";
}

// Uses the first cascade whose volume contains the point, so cascades should run from finest to
// coarsest. A point outside them all counts as lit. The result averages nine comparisons: six lit
// taps give 0.667. Taps are one texel apart only while CASCADE_MAP_SIZE equals the real map size.
// textureGrad with zero gradients avoids implicit derivatives, which are undefined inside this
// non-uniform control flow.
std::string cascaded_model() {
    return shader_text::sun_lit() + shader_text::VERTEX_INPUTS + shader_text::PER_OBJECT_VERTEX + R"(
#ifdef STAGE_FRAGMENT
const uint MAX_CASCADES = 4u;
const float CASCADE_MAP_SIZE = 1024.0;
layout(std140, binding = 49) uniform Cascades {
    mat4 light_view_projection[4];
    uvec4 count;
} cascades;
layout(binding = 50) uniform sampler2DArrayShadow cascade_maps;

float cascade_shadow(vec3 p) {
    for (uint c = 0u; c < min(cascades.count.x, MAX_CASCADES); ++c) {
        vec4 q = cascades.light_view_projection[c] * vec4(p, 1.0);
        vec3 proj = q.xyz / q.w;
        vec2 suv = vec2(proj.x / 2.0 + 0.5, 0.5 - proj.y / 2.0);
        if (suv.x < 0.0 || suv.x > 1.0 || suv.y < 0.0 || suv.y > 1.0 || proj.z < 0.0 || proj.z > 1.0) continue;
        float reference = proj.z - SHADOW_BIAS;
        float sum = 0.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += textureGrad(cascade_maps,
                                   vec4(suv + vec2(dx, dy) / CASCADE_MAP_SIZE, float(c), reference),
                                   vec2(0.0), vec2(0.0));
        return sum / 9.0;
    }
    return 1.0;
}

void fs_main() {
    Surface s = surface();
    out_color = finish(sun_and_ambient(s, cascade_shadow(world_position)), s.alpha);
}
#endif
)";
}

// Each invocation tests one instance, and those past count return at once: 130 instances in 3
// groups of 64 leave 62 idle. The box is widened by the margin in model space, then its
// transformed corners give a world box. For each plane only the corner farthest along the normal
// is tested; if that one is outside, the whole box is. atomicAdd returns the old instance count as
// the output slot, so args[1] must be zero before the dispatch. Survivors keep no fixed order.
std::string instanced_cull() {
    return R"(
#ifdef STAGE_COMPUTE
layout(local_size_x = 64) in;
layout(std140, binding = 0) uniform CullParams {
    vec4 planes[6];
    vec4 aabb_min;
    vec4 aabb_max;
    uvec4 count;
} params;
layout(std430, binding = 1) readonly buffer CullInput { vec4 instances_in[]; };
layout(std430, binding = 2) buffer OutLit { vec4 out_lit[]; };
layout(std430, binding = 3) buffer OutModel { vec4 out_model[]; };
layout(std430, binding = 4) buffer Args { uint args[5]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= params.count.x) return;
    mat4 model = mat4(instances_in[7u * i], instances_in[7u * i + 1u], instances_in[7u * i + 2u],
                      instances_in[7u * i + 3u]);
    float margin = params.aabb_min.w;
    vec3 lo = params.aabb_min.xyz - vec3(margin);
    vec3 hi = params.aabb_max.xyz + vec3(margin);
    vec3 wmin = vec3(1e30), wmax = vec3(-1e30);
    for (int k = 0; k < 8; ++k) {
        vec3 corner = vec3((k & 1) != 0 ? hi.x : lo.x, (k & 2) != 0 ? hi.y : lo.y, (k & 4) != 0 ? hi.z : lo.z);
        vec3 w = (model * vec4(corner, 1.0)).xyz;
        wmin = min(wmin, w);
        wmax = max(wmax, w);
    }
    for (int p = 0; p < 6; ++p) {
        vec4 plane = params.planes[p];
        vec3 positive = vec3(plane.x >= 0.0 ? wmax.x : wmin.x, plane.y >= 0.0 ? wmax.y : wmin.y,
                             plane.z >= 0.0 ? wmax.z : wmin.z);
        if (dot(plane.xyz, positive) + plane.w < 0.0) return;
    }
    uint o = atomicAdd(args[1], 1u);
    for (uint j = 0u; j < 7u; ++j) out_lit[7u * o + j] = instances_in[7u * i + j];
    for (uint j = 0u; j < 4u; ++j) out_model[4u * o + j] = instances_in[7u * i + j];
}
#endif
)";
}

}  // namespace engine_render::model_shadow_shaders
