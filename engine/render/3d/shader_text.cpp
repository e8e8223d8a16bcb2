/*
 * Keeps the GLSL of the lit renderers as text pieces and joins them into larger texts. Order
 * matters because GLSL needs a name declared before its use: the camera and material come first,
 * then the lighting block, the surface code, the sun term and the shadow lookup, with the stages
 * last. The stage guards let one joined text serve both stages, while the camera block stays
 * outside them. Binding numbers step by 16 per group, so 36 is binding 4 of group 2. Each function
 * builds a new string and keeps no state.
 */
#include "engine/render/3d/shader_text.hpp"

#include <string>

namespace engine_render::shader_text {

// Group 0 camera and group 2 material: shared by every lit text.
const char* const CAMERA_AND_MATERIAL = R"(
const float PI = 3.14159265358979;

layout(std140, binding = 0) uniform Camera {
    mat4 view_projection;
} camera;

#ifdef STAGE_FRAGMENT
layout(binding = 32) uniform sampler2D base_color_texture;
layout(binding = 33) uniform sampler2D metallic_roughness_texture;
layout(binding = 34) uniform sampler2D emissive_texture;
layout(std140, binding = 36) uniform Material {
    vec4 base_color;
    vec4 emissive;
    vec4 params;
} material;
layout(binding = 37) uniform sampler2D normal_texture;
#endif
)";

// Group 3 of the shadowed texts: lighting and occlusion.
const char* const SHADOWED_LIGHTING = R"(
const float SHADOW_MAP_SIZE = 1024.0;
const float SHADOW_BIAS = 0.0015;
#ifdef STAGE_FRAGMENT
layout(std140, binding = 48) uniform Lighting {
    vec4 direction;
    vec4 color;
    vec4 ambient;
    vec4 camera_position;
    vec4 ground_ambient;
} lighting;
layout(binding = 52) uniform sampler2D ao_texture;
#endif
)";

// The material's surface at a fragment and the metallic-roughness BRDF; reads `lighting`'s eye
// position and tonemap flag, so it follows a Lighting block.
const char* const SURFACE = R"(
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec3 world_position;
layout(location = 1) in vec3 world_normal;
layout(location = 2) in vec2 tex_uv;
layout(location = 3) in vec4 world_tangent;
layout(location = 0) out vec4 out_color;

struct Surface {
    vec3 base;
    float alpha;
    float metallic;
    float roughness;
    vec3 emissive;
    vec3 n;
    vec3 v;
    vec3 f0;
};

Surface surface() {
    Surface s;
    vec4 texel = texture(base_color_texture, tex_uv);
    s.base = material.base_color.rgb * texel.rgb;
    s.alpha = material.base_color.a * texel.a;
    vec4 mr = texture(metallic_roughness_texture, tex_uv);
    s.metallic = material.params.x * mr.b;
    s.roughness = clamp(material.params.y * mr.g, 0.04, 1.0);
    s.emissive = material.emissive.rgb * texture(emissive_texture, tex_uv).rgb;
    vec3 n = normalize(world_normal);
    if (material.params.z > 0.5) {
        vec3 t = normalize(world_tangent.xyz - n * dot(n, world_tangent.xyz));
        vec3 b = cross(n, t) * world_tangent.w;
        vec3 m = texture(normal_texture, tex_uv).xyz * 2.0 - 1.0;
        m = vec3(m.x * material.params.w, m.y * material.params.w, m.z);
        n = normalize(t * m.x + b * m.y + n * m.z);
    }
    s.n = n;
    s.v = normalize(lighting.camera_position.xyz - world_position);
    s.f0 = mix(vec3(0.04), s.base, s.metallic);
    return s;
}

// Cook-Torrance for one light direction: (diffuse + specular) x n.l, before the radiance.
vec3 brdf(Surface s, vec3 l) {
    vec3 h = normalize(s.v + l);
    float nl = max(dot(s.n, l), 0.0);
    float nv = max(dot(s.n, s.v), 1e-4);
    float nh = max(dot(s.n, h), 0.0);
    float hv = max(dot(h, s.v), 0.0);
    float a = s.roughness * s.roughness;
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float D = a2 / (PI * d * d);
    float k = (s.roughness + 1.0) * (s.roughness + 1.0) / 8.0;
    float G = (nv / (nv * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k));
    vec3 F = s.f0 + (1.0 - s.f0) * pow(clamp(1.0 - hv, 0.0, 1.0), 5.0);
    vec3 specular = D * G * F / (4.0 * nv * nl + 1e-4);
    vec3 diffuse = (1.0 - F) * (1.0 - s.metallic) * s.base / PI;
    return (diffuse + specular) * nl;
}

vec3 aces(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

vec4 finish(vec3 c, float alpha) {
    if (lighting.ambient.w > 0.5) c = aces(c);
    return vec4(c, alpha);
}
#endif
)";

// The light's direction is the way it travels, so it is negated to point at the sun. The shadow
// dims only the direct light and the occlusion only the ambient; emission is added untouched. The
// ambient blend follows the normal: y = 1 takes the sky colour, 0 an even mix and -1 the ground
// colour. The occlusion lookup divides the pixel position by the map's size, so the map has to be
// as large as the target: pixel 600 over a 400 wide map would give 1.5, outside the texture.
const char* const SUN_AND_AMBIENT = R"(
#ifdef STAGE_FRAGMENT
vec3 sun_and_ambient(Surface s, float shadow) {
    vec3 l = normalize(-lighting.direction.xyz);
    vec3 direct = brdf(s, l) * lighting.color.rgb * lighting.color.w * shadow;
    float occlusion = texture(ao_texture, gl_FragCoord.xy / vec2(textureSize(ao_texture, 0))).r;
    vec3 ambient = mix(lighting.ground_ambient.rgb, lighting.ambient.rgb, clamp(s.n.y * 0.5 + 0.5, 0.0, 1.0)) *
                   s.base * occlusion;
    return ambient + direct + s.emissive;
}
#endif
)";

// The single map of group 3, read through a comparison at an explicit level.
const char* const SHADOW_LOOKUP = R"(
#ifdef STAGE_FRAGMENT
layout(std140, binding = 49) uniform ShadowSpace {
    mat4 light_view_projection;
} shadow_space;
layout(binding = 50) uniform sampler2DShadow shadow_map;

float shadow_factor(vec3 p) {
    vec4 q = shadow_space.light_view_projection * vec4(p, 1.0);
    vec3 proj = q.xyz / q.w;
    vec2 suv = vec2(proj.x * 0.5 + 0.5, 0.5 - proj.y * 0.5);
    if (suv.x < 0.0 || suv.x > 1.0 || suv.y < 0.0 || suv.y > 1.0 || proj.z > 1.0 || proj.z < 0.0) return 1.0;
    float reference = proj.z - SHADOW_BIAS;
    float sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += textureLod(shadow_map, vec3(suv + vec2(dx, dy) / SHADOW_MAP_SIZE, reference), 0.0);
    return sum / 9.0;
}
#endif
)";

// The output locations 0 to 3 have to match the fragment inputs in SURFACE. The tangent goes
// through the model matrix with w = 0, so translation leaves it alone, and its own w passes
// unchanged because surface() uses it as the sign of the bitangent. The normal is not normalised
// here; surface() does that after interpolation. The matrices are parameters so that another
// vertex stage can supply its own.
const char* const VERTEX_INPUTS = R"(
#ifdef STAGE_VERTEX
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 tangent;
layout(location = 0) out vec3 world_position;
layout(location = 1) out vec3 world_normal;
layout(location = 2) out vec2 tex_uv;
layout(location = 3) out vec4 world_tangent;

void emit(mat4 model, mat3 normal_matrix) {
    vec4 world = model * vec4(position, 1.0);
    gl_Position = camera.view_projection * world;
    world_position = world.xyz;
    world_normal = normal_matrix * normal;
    tex_uv = uv;
    world_tangent = vec4((model * vec4(tangent.xyz, 0.0)).xyz, tangent.w);
}
#endif
)";

// Under std140 a mat3 takes three columns of 16 bytes each, so the block is 64 + 48 = 112 bytes.
// The data written on the CPU side needs that padding after every three floats of the normal
// matrix.
const char* const PER_OBJECT_VERTEX = R"(
#ifdef STAGE_VERTEX
layout(std140, binding = 16) uniform PerObject {
    mat4 model;
    mat3 normal_matrix;
} object;
void vs_main() {
    emit(object.model, object.normal_matrix);
}
#endif
)";

// Has to follow SUN_AND_AMBIENT and SHADOW_LOOKUP, whose functions it calls. The shadow factor is
// the mean of nine comparisons: with six fully lit and three dark it is 6 / 9, so about 0.67 of
// the direct sun remains. The alpha bypasses the tone curve.
const char* const SUN_SHADOWED_FRAGMENT = R"(
#ifdef STAGE_FRAGMENT
void fs_main() {
    Surface s = surface();
    out_color = finish(sun_and_ambient(s, shadow_factor(world_position)), s.alpha);
}
#endif
)";

std::string pbr_shading(std::string_view lighting) {
    return std::string(CAMERA_AND_MATERIAL) + std::string(lighting) + SURFACE;
}

// The sun term goes after SURFACE because it takes a Surface and calls brdf. It receives the
// shadow as a plain factor, so a renderer can pair this text with a shadow lookup of its own.
std::string sun_lit() {
    return pbr_shading(SHADOWED_LIGHTING) + SUN_AND_AMBIENT;
}

// The lookup takes SHADOW_BIAS and SHADOW_MAP_SIZE from SHADOWED_LIGHTING. The bias moves the
// compared depth toward the light, 0.5 becoming 0.4985, to keep a surface from shadowing itself.
// The taps lie one texel apart only if the map is 1024 texels wide and high. Points outside the
// map or its 0 to 1 depth range count as fully lit.
std::string sun_lit_with_shadow_map() {
    return sun_lit() + SHADOW_LOOKUP;
}

// The camera block is not part of this text, yet emit reads it, so CAMERA_AND_MATERIAL has to come
// earlier in the module.
std::string per_object_vertex() {
    return std::string(VERTEX_INPUTS) + PER_OBJECT_VERTEX;
}

}  // namespace engine_render::shader_text
