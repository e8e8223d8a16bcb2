/*
 * Collects triangles per material and turns them into engine model data. The solids all end in
 * vertex(), which appends to the Part of one material, so material() must be called first to get
 * the index they take. joint() extends the skeleton and bind() sets the joint that later vertices
 * record, so a skinned model calls joint, then bind, then the solids. finish() only reads this
 * state: it divides positions by the draw scale, drops materials without geometry, and adds the
 * skin and clips if there are joints.
 */
#include "spiele/kalmor3d/models/shape.hpp"

#include <cmath>

#include "engine/core/fault.hpp"

namespace kalmor3d::models {

namespace {

constexpr float SHAPE_TAU = 6.28318531f;

Vec3 add(Vec3 a, Vec3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 sub(Vec3 a, Vec3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 mul(Vec3 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(Vec3 a, Vec3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// A zero vector gives +y instead of a division by zero, so a triangle without area still gets a
// finite normal.
Vec3 unit(Vec3 a) {
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? mul(a, 1.0f / l) : Vec3{0, 1, 0};
}
// Turns (x, z) about +y the way the scene's yaw does: positive yaw turns +x toward -z.
Vec3 turned(Vec3 v, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {c * v[0] + s * v[2], v[1], -s * v[0] + c * v[2]};
}
// Two unit vectors across `axis`.
std::pair<Vec3, Vec3> across(Vec3 axis) {
    // A helper parallel to the axis would make the cross product vanish, so a nearly vertical axis
    // uses +x.
    const Vec3 helper = std::fabs(axis[1]) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 u = unit(cross(helper, axis));
    // u, v and axis form a right-handed set, so angles from u to v run counter-clockwise seen from
    // the axis's tip. The windings in cylinder and crystal depend on it.
    return {u, cross(axis, u)};
}
float srgb_to_linear(int c) {
    const float v = static_cast<float>(c) / 255.0f;
    // The sRGB curve: bytes up to 10 fall on its straight part, and 128 becomes about 0.216.
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

Colour rgb(int r, int g, int b) {
    return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)};
}

// The search compares the whole material, so one colour with two finishes gives two entries.
// materials_ and parts_ grow together, which lets one index name both, and indices already handed
// out stay valid.
std::size_t Shape::material(Colour colour, Finish finish) {
    engine_assets::MaterialData m;
    m.base_color_factor = {colour.r, colour.g, colour.b, 1.0f};
    m.metallic_factor = finish.metallic;
    m.roughness_factor = finish.roughness;
    m.emissive_factor = {colour.r * finish.glow, colour.g * finish.glow, colour.b * finish.glow};
    for (std::size_t i = 0; i < materials_.size(); ++i)
        if (materials_[i] == m) return i;
    materials_.push_back(m);
    parts_.emplace_back();
    return materials_.size() - 1;
}

std::size_t Shape::joint(Vec3 head, std::optional<std::size_t> parent) {
    // A parent index below the child's own rules out cycles.
    if (parent && *parent >= joint_heads_.size()) engine_core::fault("a joint's parent must come before it");
    joint_heads_.push_back(head);
    joint_parents_.push_back(parent);
    return joint_heads_.size() - 1;
}

// Positions, normals and joints each get one entry here and so stay the same length. at() throws
// for an index that material() did not give. The bound joint is cut to 16 bits and is 0 until
// bind() is called.
std::uint32_t Shape::vertex(std::size_t m, Vec3 p, Vec3 n) {
    Part& part = parts_.at(m);
    part.positions.push_back(p);
    part.normals.push_back(n);
    part.joints.push_back(static_cast<std::uint16_t>(bound_));
    return static_cast<std::uint32_t>(part.positions.size() - 1);
}

void Shape::triangle(std::size_t m, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 n = unit(cross(sub(b, a), sub(c, a)));
    const std::uint32_t i = vertex(m, a, n);
    vertex(m, b, n);
    vertex(m, c, n);
    parts_[m].indices.insert(parts_[m].indices.end(), {i, i + 1, i + 2});
}

// The normal comes from a, b and c alone, so d must lie in their plane; the split runs from a to
// c. Corners are not shared with other faces, which keeps the edges sharp.
void Shape::quad(std::size_t m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const Vec3 n = unit(cross(sub(b, a), sub(c, a)));
    const std::uint32_t i = vertex(m, a, n);
    vertex(m, b, n);
    vertex(m, c, n);
    vertex(m, d, n);
    parts_[m].indices.insert(parts_[m].indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
}

// lo must be below hi on every axis: swapping one axis mirrors the box and turns its faces inward.
void Shape::box(std::size_t m, Vec3 lo, Vec3 hi) {
    box_turned(m, mul(add(lo, hi), 0.5f), sub(hi, lo), 0.0f);
}

void Shape::box_turned(std::size_t m, Vec3 centre, Vec3 size, float yaw) {
    const Vec3 h = mul(size, 0.5f);
    const auto at = [&](float x, float y, float z) {
        return add(centre, turned({x * h[0], y * h[1], z * h[2]}, yaw));
    };
    quad(m, at(-1, 1, -1), at(-1, 1, 1), at(1, 1, 1), at(1, 1, -1));      // top
    quad(m, at(-1, -1, -1), at(1, -1, -1), at(1, -1, 1), at(-1, -1, 1));  // bottom
    quad(m, at(-1, -1, 1), at(1, -1, 1), at(1, 1, 1), at(-1, 1, 1));      // front (+z)
    quad(m, at(1, -1, -1), at(-1, -1, -1), at(-1, 1, -1), at(1, 1, -1));  // back
    quad(m, at(1, -1, 1), at(1, -1, -1), at(1, 1, -1), at(1, 1, 1));      // +x
    quad(m, at(-1, -1, -1), at(-1, -1, 1), at(-1, 1, 1), at(-1, 1, -1));  // -x
}

// Each segment adds a smoothly shaded side and flat caps, with separate vertices so the rim stays
// sharp. a and b must differ, since slope divides by their distance.
void Shape::cylinder(std::size_t m, Vec3 a, Vec3 b, float radius, float top_radius, int segments) {
    const Vec3 axis = unit(sub(b, a));
    const auto [u, v] = across(axis);
    // Tilts the side normals of a cone along the axis. Radius 0.03 to 0 over a length of 0.06
    // gives 0.5, and (1, 0.5) is at right angles to a side running (-0.03, 0.06).
    const float slope = (radius - top_radius) / std::sqrt(dot(sub(b, a), sub(b, a)));
    for (int i = 0; i < segments; ++i) {
        const float t0 = SHAPE_TAU * static_cast<float>(i) / static_cast<float>(segments);
        const float t1 = SHAPE_TAU * static_cast<float>(i + 1) / static_cast<float>(segments);
        const Vec3 d0 = add(mul(u, std::cos(t0)), mul(v, std::sin(t0)));
        const Vec3 d1 = add(mul(u, std::cos(t1)), mul(v, std::sin(t1)));
        const Vec3 n0 = unit(add(d0, mul(axis, slope))), n1 = unit(add(d1, mul(axis, slope)));
        // This reference survives the vertex() calls, which grow the vectors inside the part and
        // not parts_ itself.
        Part& part = parts_.at(m);
        const std::uint32_t base = vertex(m, add(a, mul(d0, radius)), n0);
        vertex(m, add(a, mul(d1, radius)), n1);
        vertex(m, add(b, mul(d1, top_radius)), n1);
        vertex(m, add(b, mul(d0, top_radius)), n0);
        part.indices.insert(part.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        triangle(m, a, add(a, mul(d1, radius)), add(a, mul(d0, radius)));
        // The top cap of a cone would have no area, so it is left out.
        if (top_radius > 0) triangle(m, b, add(b, mul(d0, top_radius)), add(b, mul(d1, top_radius)));
    }
}

void Shape::dome(std::size_t m, Vec3 base, float radius, float height, int segments) {
    // One ring per four segments but at least two: 16 segments give 4 rings, 10 give 2. The base
    // circle gets no floor.
    const int rings = std::max(segments / 4, 2);
    const auto at = [&](int ring, int seg) {
        const float phi = (SHAPE_TAU / 4.0f) * static_cast<float>(ring) / static_cast<float>(rings);
        const float t = SHAPE_TAU * static_cast<float>(seg) / static_cast<float>(segments);
        const Vec3 d{std::cos(phi) * std::cos(t), std::sin(phi), std::cos(phi) * std::sin(t)};
        return std::pair{add(base, Vec3{d[0] * radius, d[1] * height, d[2] * radius}),
                         unit(Vec3{d[0] / radius, d[1] / height, d[2] / radius})};
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const auto [p0, n0] = at(r, s);
            const auto [p1, n1] = at(r, s + 1);
            const auto [p2, n2] = at(r + 1, s + 1);
            const auto [p3, n3] = at(r + 1, s);
            Part& part = parts_.at(m);
            // The angle runs from +x to +z, clockwise seen from above, so p3 and p2 come before p1
            // to face outward. In the last ring p2 and p3 meet at the top, and the first triangle
            // shrinks to nothing.
            const std::uint32_t i = vertex(m, p0, n0);
            vertex(m, p3, n3);
            vertex(m, p2, n2);
            vertex(m, p1, n1);
            part.indices.insert(part.indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
        }
}

void Shape::rock(std::size_t m, Vec3 centre, Vec3 radii, std::uint32_t seed) {
    // An octahedron split once, each corner pushed in or out a little: a faceted stone.
    std::vector<Vec3> corners = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const std::array<std::array<int, 3>, 8> faces = {
        {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0}, {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}}};
    const auto jitter = [&](Vec3 d, std::uint32_t k) {
        const float f = 0.8f + 0.35f * static_cast<float>(hash(seed * 31u + k) % 1000u) / 1000.0f;
        // Normalising lifts an edge midpoint such as (0.5, 0.5, 0) onto the unit sphere before the
        // radii and the factor, 0.8 to just under 1.15, are applied.
        const Vec3 n = unit(d);
        return add(centre, Vec3{n[0] * radii[0] * f, n[1] * radii[1] * f, n[2] * radii[2] * f});
    };
    for (const auto& f : faces) {
        const Vec3 a = corners[f[0]], b = corners[f[1]], c = corners[f[2]];
        const Vec3 ab = mul(add(a, b), 0.5f), bc = mul(add(b, c), 0.5f), ca = mul(add(c, a), 0.5f);
        const Vec3 A = jitter(a, 100u + static_cast<std::uint32_t>(f[0])),
                   B = jitter(b, 100u + static_cast<std::uint32_t>(f[1])),
                   C = jitter(c, 100u + static_cast<std::uint32_t>(f[2]));
        // Edge midpoints are shared by two faces: key them by their two corners.
        const auto mid = [&](int x, int y, Vec3 d) {
            // Sorting gives edges (2, 4) and (4, 2) the same key, 200 + 2 * 8 + 4 = 220, so both
            // faces move their shared point alike and no crack opens. The corner keys, 100 to 105,
            // stay clear of these.
            return jitter(d, 200u + static_cast<std::uint32_t>(std::min(x, y) * 8 + std::max(x, y)));
        };
        const Vec3 AB = mid(f[0], f[1], ab), BC = mid(f[1], f[2], bc), CA = mid(f[2], f[0], ca);
        triangle(m, A, AB, CA);
        triangle(m, AB, B, BC);
        triangle(m, CA, BC, C);
        triangle(m, AB, BC, CA);
    }
}

void Shape::gable(std::size_t m, Vec3 lo, Vec3 hi, float ridge) {
    // The eaves lie at hi[1]; lo[1] is not read. The roof has no underside.
    const float zm = (lo[2] + hi[2]) / 2.0f, y = hi[1];
    const Vec3 a{lo[0], y, lo[2]}, b{hi[0], y, lo[2]}, c{hi[0], y, hi[2]}, d{lo[0], y, hi[2]};
    const Vec3 r0{lo[0], ridge, zm}, r1{hi[0], ridge, zm};
    quad(m, d, c, r1, r0);  // front slope
    quad(m, b, a, r0, r1);  // back slope
    triangle(m, a, d, r0);
    triangle(m, c, b, r1);
}

void Shape::crystal(std::size_t m, Vec3 base, float radius, float height, float lean, float yaw) {
    // Before normalising, lean is the sideways distance per unit of height, so 0.15 tilts by about
    // 8.5 degrees. height is measured along the tilted axis, which puts the tip slightly below
    // base plus height.
    const Vec3 axis = unit(turned(Vec3{0, 1, lean}, yaw));
    const auto [u, v] = across(axis);
    const Vec3 shoulder = add(base, mul(axis, height * 0.72f)), tip = add(base, mul(axis, height));
    for (int i = 0; i < 6; ++i) {
        const float t0 = SHAPE_TAU * static_cast<float>(i) / 6.0f,
                    t1 = SHAPE_TAU * static_cast<float>(i + 1) / 6.0f;
        const Vec3 d0 = add(mul(u, std::cos(t0) * radius), mul(v, std::sin(t0) * radius));
        const Vec3 d1 = add(mul(u, std::cos(t1) * radius), mul(v, std::sin(t1) * radius));
        quad(m, add(base, d0), add(base, d1), add(shoulder, d1), add(shoulder, d0));
        triangle(m, add(shoulder, d0), add(shoulder, d1), tip);
    }
}

void Shape::blade(std::size_t m, Vec3 base, float width, float height, float yaw, float bend) {
    const Vec3 side = turned(Vec3{width / 2.0f, 0, 0}, yaw);
    const Vec3 lean = turned(Vec3{0, 0, bend}, yaw);
    // At 55% of its height the blade has only 40% of its bend, so it curves: height 0.4 and bend
    // 0.1 put the middle at 0.22 up and 0.04 out.
    const Vec3 mid = add(add(base, Vec3{0, height * 0.55f, 0}), mul(lean, 0.4f));
    const Vec3 tip = add(add(base, Vec3{0, height, 0}), lean);
    const Vec3 a = sub(base, side), b = add(base, side), c = add(mid, mul(side, 0.6f)),
               d = sub(mid, mul(side, 0.6f));
    quad(m, a, b, c, d);
    // The same corners in reverse winding, so this copy's normal faces the other way.
    quad(m, b, a, d, c);
    triangle(m, d, c, tip);
    triangle(m, c, d, tip);
}

void Shape::clip(std::string name, std::vector<float> times, std::vector<Track> tracks) {
    engine_assets::AnimationData a;
    a.name = std::move(name);
    for (Track& t : tracks) {
        if (t.rotations.size() != times.size())
            engine_core::fault("a clip track needs one rotation per time");
        engine_assets::Channel c;
        c.joint = t.joint;
        c.path = engine_assets::ChannelPath::Rotation;
        c.interpolation = engine_assets::Interpolation::Linear;
        c.times = times;
        // Written out flat as x, y, z, w, so five times give 20 values per channel.
        for (const Vec4& q : t.rotations) c.values.insert(c.values.end(), q.begin(), q.end());
        a.channels.push_back(std::move(c));
    }
    clips_.push_back(std::move(a));
}

engine_assets::ModelData Shape::finish(float scale) const {
    // Written as !(scale > 0) to refuse NaN along with zero and negative values.
    if (!(scale > 0)) engine_core::fault("a model's draw scale must be positive");
    const float k = 1.0f / scale;
    engine_assets::ModelData out;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        if (part.positions.empty()) continue;
        engine_assets::Primitive p;
        for (const Vec3& v : part.positions) p.positions.push_back(mul(v, k));
        p.normals = part.normals;
        p.indices = part.indices;
        // Read before this part's material is pushed below, so it is that material's new index: if
        // part 1 of three is empty, material 2 becomes 1.
        p.material = out.materials.size();
        if (!joint_heads_.empty()) {
            std::vector<std::array<std::uint16_t, 4>> joints;
            std::vector<Vec4> weights;
            for (std::uint16_t j : part.joints) {
                joints.push_back({j, 0, 0, 0});
                weights.push_back({1, 0, 0, 0});
            }
            p.joints = std::move(joints);
            p.weights = std::move(weights);
        }
        out.primitives.push_back(std::move(p));
        out.materials.push_back(materials_[i]);
    }
    if (!joint_heads_.empty()) {
        engine_assets::SkinData skin;
        for (std::size_t j = 0; j < joint_heads_.size(); ++j) {
            const Vec3 head = mul(joint_heads_[j], k);
            const Vec3 from = joint_parents_[j] ? mul(joint_heads_[*joint_parents_[j]], k) : Vec3{0, 0, 0};
            skin.joints.push_back(j);
            skin.parents.push_back(joint_parents_[j]);
            // Relative to the parent, or to the origin for a root. Plain subtraction is enough
            // because the rest rotations are identity: a leg at (-0.045, 0.2, 0) under hips at (0,
            // 0.2, 0) gets (-0.045, 0, 0) at scale 1.
            skin.rest_translations.push_back(sub(head, from));
            skin.rest_rotations.push_back({0, 0, 0, 1});
            skin.rest_scales.push_back({1, 1, 1});
            // The joints are only moved at rest, so the inverse bind is the move back.
            skin.inverse_bind_matrices.push_back(
                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -head[0], -head[1], -head[2], 1});
        }
        out.skin = std::move(skin);
        // Clips are copied only together with a skin; a model without joints leaves them out.
        out.animations = clips_;
    }
    return out;
}

}  // namespace kalmor3d::models
