// Boxes, frusta, the sun's shadow fit and the uniform records of the shadowed renderer: all pure.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "engine/core/math.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/3d/model_shadow.hpp"

namespace engine_render {
namespace {

using engine_core::cross;
using engine_core::dot;
using engine_core::scaled;
using engine_core::sub;

constexpr float F32_MAX = std::numeric_limits<float>::max();
// Sun directions no longer than this count as having no direction, so the light fit never divides
// by a length near zero.
constexpr float FIT_EPSILON = 1.1920929e-7f;

float length(Float3 a) {
    return std::sqrt(dot(a, a));
}
// The input must have a nonzero length, since nothing here guards the division. Callers that may
// hold a zero vector have to test it first, as fit_light_to_box does.
Float3 normalise(Float3 a) {
    return scaled(a, 1.0f / length(a));
}
// Matrices are column-major, with the translation in elements 12 to 14. The fourth row is ignored
// and there is no divide by w, so this is right for affine matrices such as model and view
// transforms, but not for a perspective projection.
Float3 transform_point(const Mat4& m, Float3 p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Grows a box point by point. It starts inside out, with lo at the largest float and hi at the
// lowest, so the first point added sets both ends.
struct BoxBuilder {
    Float3 lo{F32_MAX, F32_MAX, F32_MAX};
    Float3 hi{-F32_MAX, -F32_MAX, -F32_MAX};
    bool seen = false;
    void add(Float3 p) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
        seen = true;
    }
    void add_model(const Mat4& m, const Model& model) {
        for (const Vertex3d& v : model.vertices)
            add(transform_point(m, {v.position.x, v.position.y, v.position.z}));
    }
    // With no points the box is still inside out, so a cube from -1 to 1 stands in and the light
    // fit gets finite bounds. Code that reads lo and hi directly must rule out the empty case
    // itself.
    Aabb scene_box() const { return seen ? Aabb{lo, hi} : Aabb{{-1, -1, -1}, {1, 1, 1}}; }
};

std::array<Float3, 8> corners_of(const Aabb& b) {
    std::array<Float3, 8> c;
    // Each bit of k picks min or max on one axis: k = 5 is binary 101, giving max x, min y, max z.
    for (std::size_t k = 0; k < 8; ++k)
        c[k] = {(k & 1) ? b.max[0] : b.min[0], (k & 2) ? b.max[1] : b.min[1], (k & 4) ? b.max[2] : b.min[2]};
    return c;
}

template <std::size_t N>
void put(std::byte* at, const std::array<float, N>& values) {
    // Copies N tightly packed floats with no bounds check, so the caller must leave 4 * N bytes
    // free at the target. The packers below mostly write four floats at a time, which keeps every
    // field on a 16-byte boundary.
    std::memcpy(at, values.data(), 4 * N);
}

}  // namespace

std::vector<InstanceModelRaw> InstancedGroup::model_raws() const {
    std::vector<InstanceModelRaw> out;
    out.reserve(instances.size());
    for (const Mat4& m : instances) out.push_back({m});
    return out;
}

std::vector<InstanceLitRaw> InstancedGroup::lit_raws() const {
    std::vector<InstanceLitRaw> out;
    out.reserve(instances.size());
    for (const Mat4& m : instances) out.push_back({m, engine_core::normal_matrix_columns(m)});
    return out;
}

// Planes come from sums and differences of matrix rows: the clip test -w <= x becomes r3 + r0 >=
// 0, and x <= w becomes r3 - r0 >= 0. The near plane is r2 alone because depth runs from 0 to w,
// not from -w. Planes face inwards and are not normalised, so only the sign of a plane's result is
// meaningful, not its size as a distance.
Frustum Frustum::from_view_projection(const Mat4& m) {
    auto row = [&](int i) { return Vec4{m[i], m[4 + i], m[8 + i], m[12 + i]}; };
    auto plus = [](Vec4 a, Vec4 b) { return Vec4{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; };
    auto minus = [](Vec4 a, Vec4 b) { return Vec4{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    return {{plus(r3, r0), minus(r3, r0), plus(r3, r1), minus(r3, r1), r2, minus(r3, r2)}};
}

bool Frustum::intersects_aabb(const Aabb& box) const {
    for (const Vec4& p : planes) {
        float d = p[3];
        // Takes the box corner furthest along the plane's normal. If even that corner is behind
        // the plane, the whole box is outside. A box that passes all six planes can still lie just
        // outside near a frustum edge, so the test may keep too much but does not drop a visible
        // box, rounding aside.
        for (int i = 0; i < 3; ++i) d += p[i] * (p[i] >= 0.0f ? box.max[i] : box.min[i]);
        if (d < 0.0f) return false;
    }
    return true;
}

Aabb local_aabb_of(std::span<const Vertex3d> vertices) {
    // Without this return, an empty mesh would yield the builder's inside-out box.
    if (vertices.empty()) return {};
    BoxBuilder b;
    for (const Vertex3d& v : vertices) b.add({v.position.x, v.position.y, v.position.z});
    return {b.lo, b.hi};
}

// Transforms the eight local corners instead of every vertex. The result encloses the object but
// can be loose: a square reaching 1 from its centre, turned 45 degrees, reaches about 1.41 on each
// axis, even if the mesh inside is round.
Aabb object_world_aabb(const SceneObject& object) {
    BoxBuilder b;
    for (const Float3& c : corners_of(object.drawable->local_aabb)) b.add(transform_point(object.model, c));
    return {b.lo, b.hi};
}

Aabb scene_aabb(std::span<const SceneObject> objects) {
    return scene_aabb_including_instanced(objects, {});
}

Aabb scene_aabb_including_instanced(std::span<const SceneObject> objects,
                                    std::span<const InstancedGroup> groups) {
    BoxBuilder b;
    // Walks every vertex, not box corners, so the bounds are tight under rotation. The cost grows
    // with vertices times instances.
    for (const SceneObject& o : objects) b.add_model(o.model, o.drawable->model);
    for (const InstancedGroup& g : groups)
        for (const Mat4& m : g.instances) b.add_model(m, g.drawable->model);
    return b.scene_box();
}

// Builds a right-handed view that looks down negative z, so points in front of the eye get
// negative z. The up vector must not be parallel to the line from e to c, or the cross product is
// zero and normalise divides by zero. u needs no normalising, as s and f are perpendicular unit
// vectors.
Mat4 light_look_at(Float3 e, Float3 c, Float3 up) {
    const Float3 f = normalise(sub(c, e));
    const Float3 s = normalise(cross(f, up));
    const Float3 u = cross(s, f);
    return {s[0], u[0], -f[0], 0, s[1],       u[1],       -f[1],     0,
            s[2], u[2], -f[2], 0, -dot(s, e), -dot(u, e), dot(f, e), 1};
}

// Depth maps to 0..1 for a view looking down negative z: z = -n gives (-n + n) / (n - f) = 0, and
// z = -f gives (n - f) / (n - f) = 1. Each pair of bounds must differ.
Mat4 orthographic_projection(float l, float r, float b, float t, float n, float f) {
    return {2.0f / (r - l),
            0,
            0,
            0,
            0,
            2.0f / (t - b),
            0,
            0,
            0,
            0,
            1.0f / (n - f),
            0,
            -(r + l) / (r - l),
            -(t + b) / (t - b),
            n / (n - f),
            1};
}

Mat4 fit_light_view_projection(std::span<const SceneObject> objects, Float3 sun_direction) {
    return fit_light_view_projection_including_instanced(objects, {}, sun_direction);
}

Mat4 fit_light_view_projection_including_instanced(std::span<const SceneObject> objects,
                                                   std::span<const InstancedGroup> groups,
                                                   Float3 sun_direction) {
    return fit_light_to_box(scene_aabb_including_instanced(objects, groups), sun_direction);
}

Mat4 fit_light_to_box(const Aabb& box, Float3 sun_direction) {
    const float len = length(sun_direction);
    const Float3 d = len > FIT_EPSILON ? scaled(sun_direction, 1.0f / len) : Float3{0, -1, 0};
    const Float3 c =
        scaled(Float3{box.min[0] + box.max[0], box.min[1] + box.max[1], box.min[2] + box.max[2]}, 0.5f);
    // Half the box diagonal, with a floor so that a box shrunk to a point still has some size.
    const float radius = std::max(length(scaled(sub(box.max, box.min), 0.5f)), 0.001f);
    // Every corner is within radius of the centre, so backing off 2 * radius + 1 leaves all of
    // them at least radius + 1 in front of the eye.
    const Float3 e = sub(c, scaled(d, 2.0f * radius + 1.0f));
    // For a nearly vertical sun the y axis is almost parallel to the view direction, so z serves
    // as up instead.
    const Float3 up = length(cross(d, {0, 1, 0})) < 0.001f ? Float3{0, 0, 1} : Float3{0, 1, 0};
    const Mat4 view = light_look_at(e, c, up);
    BoxBuilder v;
    for (const Float3& corner : corners_of(box)) v.add(transform_point(view, corner));
    // The margin widens all six sides. Its constant part keeps the projection's divisors nonzero
    // even for a flat box.
    const float m = 0.05f * radius + 0.05f;
    // View z is negative in front of the eye, so the largest z is the nearest. For the cube from
    // -1 to 1 with the sun straight down, radius is 1.732, the eye sits 4.464 away and the margin
    // is 0.137, giving near 3.327 and far 5.601.
    const float near = std::max(-v.hi[2] - m, 0.001f);
    const float far = -v.lo[2] + m;
    return multiply(orthographic_projection(v.lo[0] - m, v.hi[0] + m, v.lo[1] - m, v.hi[1] + m, near, far),
                    view);
}

std::array<std::byte, LIGHTING_BYTES> pack_lighting(const Sun& sun, Float3 eye, const SkyEnvironment& env) {
    std::array<std::byte, LIGHTING_BYTES> out{};
    put(out.data(), std::array{sun.direction[0], sun.direction[1], sun.direction[2], 0.0f});
    put(out.data() + 16, std::array{sun.color[0], sun.color[1], sun.color[2], sun.intensity});
    put(out.data() + 32,
        std::array{env.ambient[0], env.ambient[1], env.ambient[2], env.tonemap ? 1.0f : 0.0f});
    put(out.data() + 48, std::array{eye[0], eye[1], eye[2], 0.0f});
    put(out.data() + 64,
        std::array{env.ground_ambient[0], env.ground_ambient[1], env.ground_ambient[2], 0.0f});
    return out;
}

std::array<std::byte, EXTRA_LIGHTS_BYTES> pack_extra_lights(std::span<const PointLight> lights) {
    std::array<std::byte, EXTRA_LIGHTS_BYTES> out{};
    // Lights past the limit are dropped in input order, so callers should put the important ones
    // first.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(lights.size(), MAX_EXTRA_LIGHTS));
    std::memcpy(out.data(), &count, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PointLight& l = lights[i];
        // The count takes the first 16-byte slot, with its unused bytes left zero, and 64-byte
        // records follow: light 2 starts at 16 + 128 = 144.
        std::byte* at = out.data() + 16 + 64 * i;
        put(at, std::array{l.position[0], l.position[1], l.position[2], l.range});
        put(at + 16, std::array{l.color[0], l.color[1], l.color[2], l.intensity});
        if (l.spot) {
            const SpotCone& s = *l.spot;
            // The fourth float marks a spot light; the other branch writes 0 there. The cone
            // angles are stored as cosines, outer first.
            put(at + 32, std::array{s.direction[0], s.direction[1], s.direction[2], 1.0f});
            put(at + 48, std::array{std::cos(s.outer_angle), std::cos(s.inner_angle), 0.0f, 0.0f});
        } else {
            put(at + 32, std::array{0.0f, 0.0f, -1.0f, 0.0f});
            // Placeholder cone for a light without a spot: -1 and 1 are the cosines of 180 and 0
            // degrees, so the two values stay distinct.
            put(at + 48, std::array{-1.0f, 1.0f, 0.0f, 0.0f});
        }
    }
    return out;
}

std::array<std::byte, MATERIAL_BYTES> pack_material(const engine_assets::MaterialData& m) {
    std::array<std::byte, MATERIAL_BYTES> out{};
    put(out.data(), m.base_color_factor);
    put(out.data() + 16, std::array{m.emissive_factor[0], m.emissive_factor[1], m.emissive_factor[2], 0.0f});
    put(out.data() + 32,
        std::array{m.metallic_factor, m.roughness_factor, m.normal_texture ? 1.0f : 0.0f, m.normal_scale});
    return out;
}

// Slack that scales with the box: a diagonal of 5 gives 0.005 + 0.0001 = 0.0051. The constant part
// keeps it above zero for a box of no size.
float cull_margin(const Aabb& local) {
    return 0.001f * length(sub(local.max, local.min)) + 0.0001f;
}

std::array<std::byte, CULL_PARAMS_BYTES> pack_cull_params(const Frustum& frustum, const Aabb& local,
                                                          std::uint32_t count) {
    std::array<std::byte, CULL_PARAMS_BYTES> out{};
    for (std::size_t i = 0; i < 6; ++i) put(out.data() + 16 * i, frustum.planes[i]);
    put(out.data() + 96, std::array{local.min[0], local.min[1], local.min[2], cull_margin(local)});
    put(out.data() + 112, std::array{local.max[0], local.max[1], local.max[2], 0.0f});
    // Written as raw integer bytes, not converted to float, after the six planes and the two box
    // slots.
    std::memcpy(out.data() + 128, &count, 4);
    return out;
}

std::array<std::byte, WIND_BYTES> pack_wind(const WindState& w, float time) {
    std::array<std::byte, WIND_BYTES> out{};
    put(out.data(), std::array{w.direction[0], w.direction[1], w.strength, time});
    put(out.data() + 16, std::array{w.gust_speed, w.gust_scale, w.gust_strength, 1.0f});
    return out;
}

// Offsets are running totals, so they hold only if index, vertex and instance data are joined in
// this same group order. After a group with 36 indices, 24 vertices and 10 instances, the next
// starts at index 36, base vertex 24, instance 10. A group without instances still gets a record,
// so record i matches groups[i].
std::vector<IndirectArgs> merged_indirect_args(std::span<const InstancedGroup* const> groups) {
    std::vector<IndirectArgs> out;
    std::uint32_t first_index = 0, first_instance = 0;
    std::int32_t base_vertex = 0;
    for (const InstancedGroup* g : groups) {
        const auto instances = static_cast<std::uint32_t>(g->instances.size());
        const auto indices = static_cast<std::uint32_t>(g->drawable->model.indices.size());
        out.push_back({indices, instances, first_index, base_vertex, first_instance});
        first_index += indices;
        base_vertex += static_cast<std::int32_t>(g->drawable->model.vertices.size());
        first_instance += instances;
    }
    return out;
}

// Gathers non-empty groups by material key, in order of first appearance: keys 7, 9, 7 give two
// lists, the first and third group, then the second. keys and lists grow together, so a position
// in one is valid in the other. The pointers refer to the caller's groups and must not outlive
// them.
std::vector<std::vector<const InstancedGroup*>> batched_instanced_draws(
    std::span<const InstancedGroup> groups) {
    std::vector<std::uint64_t> keys;
    std::vector<std::vector<const InstancedGroup*>> lists;
    for (const InstancedGroup& g : groups) {
        if (g.instances.empty()) continue;
        const auto at = std::find(keys.begin(), keys.end(), g.drawable->material_key);
        if (at == keys.end()) {
            keys.push_back(g.drawable->material_key);
            lists.push_back({&g});
        } else {
            lists[static_cast<std::size_t>(at - keys.begin())].push_back(&g);
        }
    }
    return lists;
}

std::vector<std::uint32_t> batched_draw_calls(std::span<const InstancedGroup> groups) {
    std::vector<std::uint32_t> out;
    for (const auto& list : batched_instanced_draws(groups))
        out.push_back(static_cast<std::uint32_t>(list.size()));
    return out;
}

// Returns indices sorted from furthest to nearest, so that blended surfaces are drawn over what
// lies behind them. Each object is ranked by its box centre alone, so large or overlapping objects
// may still be ordered wrongly in places.
std::vector<std::size_t> transparent_draw_order(std::span<const SceneObject> objects, Float3 eye) {
    std::vector<float> distance(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Aabb& b = objects[i].drawable->local_aabb;
        const Float3 centre = transform_point(
            objects[i].model,
            scaled(Float3{b.min[0] + b.max[0], b.min[1] + b.max[1], b.min[2] + b.max[2]}, 0.5f));
        const Float3 to = sub(centre, eye);
        // The squared distance sorts the same way as the distance, so no square root is needed.
        distance[i] = dot(to, to);
    }
    std::vector<std::size_t> order(objects.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps objects at equal distance in input order, so ties do not swap between
    // frames when the input order is unchanged.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance[a] > distance[b]; });
    return order;
}

}  // namespace engine_render
