// Skinned model data, animation sampling and blending, joint matrices and the light fit: the CPU
// side of skinned drawing.

#include "engine/render/3d/model_skinned.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "engine/render/2d/camera.hpp"
#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/model_shadow.hpp"

namespace engine_render {
namespace {

using engine_assets::AnimationData;
using engine_assets::Channel;
using engine_assets::ChannelPath;
using engine_assets::Interpolation;
using engine_assets::SkinData;
using engine_core::ErrorCode;
using engine_core::fail;
using Quat4 = std::array<float, 4>;

// Stands in wherever a joint has no matrix, so the part it drives stays put instead of collapsing
// to the origin, as a zero matrix would make it.
constexpr JointMatrix IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rotations are quaternions with four numbers; translation and scale have three.
std::size_t components_of(ChannelPath path) {
    return path == ChannelPath::Rotation ? 4 : 3;
}
// A cubic key stores an in-tangent, a value and an out-tangent, in that order, as cubic_component
// reads them.
std::size_t groups_of(Interpolation interpolation) {
    return interpolation == Interpolation::CubicSpline ? 3 : 1;
}

// Where a time falls among the keys: the segment i..k and the fraction s within it.
struct Segment {
    // Key at the start of the segment.
    std::size_t i = 0;
    // Key at the end; equal to i when there is only one key.
    std::size_t k = 0;
    // Position between the two keys, held to 0..1.
    float s = 0.0f;
    // Length of the segment in the clip's time unit, needed to scale cubic tangents.
    float dt = 0.0f;
};

// The list must not be empty. Times outside the keys are clamped to the first or last one. With
// keys 0, 1, 3 and t = 2 the result is i = 1, k = 2, dt = 2, s = 0.5. A time exactly on key 1
// stays in the segment before it, with i = 0 and s = 1. A NaN time passes through both clamps and
// ends at the first key.
Segment locate(std::span<const float> times, float t) {
    const std::size_t n = times.size();
    t = std::min(std::max(t, times[0]), times[n - 1]);
    Segment g;
    while (g.i + 1 < n && t > times[g.i + 1]) ++g.i;
    g.k = std::min(g.i + 1, n - 1);
    g.dt = times[g.k] - times[g.i];
    float s = (t - times[g.i]) / g.dt;
    if (!(s >= 0.0f)) s = 0.0f;  // also the 0/0 of equal times
    // A single key, or two at the same time, gives dt = 0; s is then set to 0, so the division
    // above has no effect on the result.
    g.s = g.dt > 0.0f ? std::min(s, 1.0f) : 0.0f;
    return g;
}

// One sampled value of c components; the values must fit the keys.
std::vector<float> sample_components(std::span<const float> times, std::span<const float> values,
                                     Interpolation interpolation, std::size_t c, float t) {
    const Segment g = locate(times, t);
    std::vector<float> out(c);
    switch (interpolation) {
        case Interpolation::Step: {
            // locate reports a time exactly on a key as the end of the earlier segment, so s = 1
            // must pick k; otherwise the step would come late.
            const std::size_t key = g.s >= 1.0f ? g.k : g.i;
            for (std::size_t m = 0; m < c; ++m) out[m] = values[key * c + m];
            break;
        }
        case Interpolation::CubicSpline:
            for (std::size_t m = 0; m < c; ++m) out[m] = cubic_component(values, c, g.i, g.k, m, g.dt, g.s);
            break;
        case Interpolation::Linear:
        default:
            for (std::size_t m = 0; m < c; ++m) {
                const float a = values[g.i * c + m], b = values[g.k * c + m];
                out[m] = a + g.s * (b - a);
            }
            break;
    }
    return out;
}

// A channel that sampling can read without leaving its lists: keys in order and values that
// fit them. Anything else counts as absent.
bool usable(const Channel& ch) {
    // This test must come first, because front() and back() on an empty list are undefined.
    if (ch.times.empty()) return false;
    // Written as a negated comparison so that NaN at either end is refused too.
    if (!(ch.times.front() <= ch.times.back())) return false;
    // A cubic rotation with 2 keys needs 2 * 4 * 3 = 24 values. sample_components indexes without
    // checks and relies on this.
    return ch.values.size() == ch.times.size() * components_of(ch.path) * groups_of(ch.interpolation);
}

// A zero length cannot be divided by, and the negated test also catches NaN; both give the
// rotation that does nothing.
Quat4 normalised_or_identity(Quat4 q) {
    const float sq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(sq > 0.0f)) return {0, 0, 0, 1};
    const float len = std::sqrt(sq);
    return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}
float dot4(const Quat4& a, const Quat4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Linear rotations are blended component by component and then renormalised, which follows the
// right arc though not at constant speed. Step values are returned exactly as stored, while cubic
// results are renormalised because the spline leaves unit length.
Quat4 sample_rotation(const Channel& ch, float t) {
    if (ch.interpolation == Interpolation::Linear) {
        const Segment g = locate(ch.times, t);
        Quat4 a, b;
        for (std::size_t m = 0; m < 4; ++m) {
            a[m] = ch.values[g.i * 4 + m];
            b[m] = ch.values[g.k * 4 + m];
        }
        // q and -q are the same rotation, so one key is negated when they point apart, to take the
        // shorter way. Without it, blending (0, 0, 0, 1) with (0, 0, 0, -1) halfway would give a
        // zero quaternion.
        if (dot4(a, b) < 0.0f)
            for (float& v : b) v = -v;
        Quat4 q;
        for (std::size_t m = 0; m < 4; ++m) q[m] = a[m] + g.s * (b[m] - a[m]);
        return normalised_or_identity(q);
    }
    const std::vector<float> v = sample_components(ch.times, ch.values, ch.interpolation, 4, t);
    const Quat4 q{v[0], v[1], v[2], v[3]};
    return ch.interpolation == Interpolation::Step ? q : normalised_or_identity(q);
}

// Reads the three lists unchecked; the caller must make sure that j lies within each of them.
JointMatrix local_matrix(const LocalPose& pose, std::size_t j) {
    const auto& t = pose.translations[j];
    const auto& r = pose.rotations[j];
    const auto& s = pose.scales[j];
    return engine_core::trs_matrix({t[0], t[1], t[2]}, {r[0], r[1], r[2], r[3]}, {s[0], s[1], s[2]});
}

// Column-major, with the translation in elements 12 to 14. The bottom row is ignored, so the
// matrix must be affine.
std::array<float, 3> transformed(const Mat4& m, const std::array<float, 3>& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// The renormalised skin matrix of one vertex, as the shaders build it.
Mat4 skin_matrix(const SkinnedVertex3d& v, std::span<const JointMatrix> joints) {
    // Weights need not add up to 1: (2, 2, 0, 0) acts as one half each. With no positive sum there
    // is nothing to divide by, and the vertex stays where it is.
    const float sum = v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3];
    if (!(sum > 0.0f)) return IDENTITY;
    Mat4 out{};
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // Unused slots are passed over, so whatever joint index they hold has no effect.
        if (v.weights[slot] == 0.0f) continue;
        const float w = v.weights[slot] / sum;
        // A joint index past the list counts as the identity instead of reading outside it.
        const JointMatrix& j = v.joints[slot] < joints.size() ? joints[v.joints[slot]] : IDENTITY;
        for (std::size_t e = 0; e < 16; ++e) out[e] += w * j[e];
    }
    return out;
}

Mat4 fit_objects(std::span<const SkinnedSceneObject> objects, Float3 sun, bool posed) {
    constexpr float BIG = std::numeric_limits<float>::max();
    // The box starts inside out, so the first vertex sets both limits.
    Float3 lo{BIG, BIG, BIG}, hi{-BIG, -BIG, -BIG};
    bool seen = false;
    for (const SkinnedSceneObject& o : objects) {
        if (o.drawable == nullptr) continue;
        for (const SkinnedVertex3d& v : o.drawable->model.vertices) {
            std::array<float, 3> p = v.position;
            // Joints act in model space, so skinning must come before the object's own matrix.
            if (posed) p = transformed(skin_matrix(v, o.joint_matrices), p);
            p = transformed(o.model, p);
            for (std::size_t c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
            }
            seen = true;
        }
    }
    // Without a single vertex the box would still be inside out, and the light fit would get huge
    // limits; a small cube around the origin is used instead.
    if (!seen) {
        lo = {-1, -1, -1};
        hi = {1, 1, 1};
    }
    return fit_light_to_world_aabb(lo, hi, sun);
}

}  // namespace

// The checks run before any vertex is built: both optional lists must be present before they are
// dereferenced, and their lengths must match before the final loop indexes them. The first failed
// check decides the error.
engine_core::Result<SkinnedModel> SkinnedModel::from_primitive(const engine_assets::Primitive& p) {
    if (!p.joints)
        return fail(ErrorCode::MODEL_INVALID,
                    "a skinned draw needs a primitive with joint indices, but this one has none");
    if (!p.weights)
        return fail(ErrorCode::MODEL_INVALID,
                    "a skinned draw needs a primitive with weights, but this one has none");
    if (p.joints->size() != p.positions.size() || p.weights->size() != p.positions.size())
        return fail(ErrorCode::MODEL_INVALID,
                    "a skinned primitive's joint and weight counts must match its vertex count");
    // pack_bones has slots for MAX_JOINTS_3D matrices only, so a higher index would point to a
    // joint that never reaches the shader. Index MAX_JOINTS_3D itself is already too large.
    for (const auto& joints : *p.joints)
        for (std::uint16_t j : joints)
            if (j >= MAX_JOINTS_3D)
                return fail(
                    ErrorCode::MODEL_INVALID,
                    fmt::format("a vertex references joint {}, but this path holds only {} joint matrices", j,
                                MAX_JOINTS_3D));
    if (p.normals.empty())
        return fail(ErrorCode::MODEL_INVALID,
                    "a skinned primitive must carry normals so its joints stay joined per vertex");
    Model plain = ENGINE_TRY(model_from_primitive(p));
    SkinnedModel out;
    out.vertices.reserve(plain.vertices.size());
    // Vertex i of the plain model is paired with joint and weight entry i, so model_from_primitive
    // must keep the primitive's vertex order.
    for (std::size_t i = 0; i < plain.vertices.size(); ++i) {
        const Vertex3d& v = plain.vertices[i];
        const auto& j = (*p.joints)[i];
        out.vertices.push_back({{v.position.x, v.position.y, v.position.z},
                                {v.normal.x, v.normal.y, v.normal.z},
                                v.uv,
                                {j[0], j[1], j[2], j[3]},
                                (*p.weights)[i],
                                v.tangent});
    }
    out.indices = std::move(plain.indices);
    return out;
}

// Gives the full weight to joint 0, so the whole mesh follows that one matrix. With an identity
// there, or with no joint matrices in skin_matrix, it stays as the plain model was.
SkinnedModel SkinnedModel::rigid(const Model& model) {
    SkinnedModel out;
    out.vertices.reserve(model.vertices.size());
    for (const Vertex3d& v : model.vertices)
        out.vertices.push_back({{v.position.x, v.position.y, v.position.z},
                                {v.normal.x, v.normal.y, v.normal.z},
                                v.uv,
                                {0, 0, 0, 0},
                                {1, 0, 0, 0},
                                v.tangent});
    out.indices = model.indices;
    return out;
}

// The members are filled by position: translations, rotations, scales. sample_pose starts from
// this and overwrites what a clip animates.
LocalPose rest_pose(const SkinData& skin) {
    return {skin.rest_translations, skin.rest_rotations, skin.rest_scales};
}

// Stops at the shorter of the two lists, so a joint without an entry in parents is not reported.
std::vector<std::size_t> root_joints(const SkinData& skin) {
    std::vector<std::size_t> out;
    for (std::size_t j = 0; j < skin.joints.size() && j < skin.parents.size(); ++j)
        if (!skin.parents[j]) out.push_back(j);
    return out;
}

float cubic_component(std::span<const float> values, std::size_t c, std::size_t i, std::size_t k,
                      std::size_t m, float dt, float s) {
    const float s2 = s * s, s3 = s2 * s;
    const float value_i = values[m + c * (3 * i + 1)];
    const float out_i = values[m + c * (3 * i + 2)];
    const float value_k = values[m + c * (3 * k + 1)];
    const float in_k = values[m + c * (3 * k)];
    return (2 * s3 - 3 * s2 + 1) * value_i + dt * (s3 - 2 * s2 + s) * out_i + (-2 * s3 + 3 * s2) * value_k +
           dt * (s3 - s2) * in_k;
}

// An unusable or rotation channel gives zeros. That would be a collapsing scale, so sample_pose
// filters channels with usable before calling.
std::array<float, 3> sample_vec3(const Channel& channel, float time) {
    if (!usable(channel) || channel.path == ChannelPath::Rotation) return {0, 0, 0};
    const std::vector<float> v =
        sample_components(channel.times, channel.values, channel.interpolation, 3, time);
    return {v[0], v[1], v[2]};
}

// Starts from the rest pose, so joints and paths that the clip does not animate keep their rest
// values. If two channels drive the same path of one joint, the later one wins.
LocalPose sample_pose(const SkinData& skin, const AnimationData& clip, float time) {
    LocalPose pose = rest_pose(skin);
    const std::size_t joints = skin.joints.size();
    for (const Channel& ch : clip.channels) {
        // A bad channel is skipped and the others still apply; one damaged track does not cost the
        // whole pose.
        if (ch.joint >= joints || !usable(ch)) continue;
        switch (ch.path) {
            case ChannelPath::Translation:
                if (ch.joint < pose.translations.size()) pose.translations[ch.joint] = sample_vec3(ch, time);
                break;
            case ChannelPath::Rotation:
                if (ch.joint < pose.rotations.size()) pose.rotations[ch.joint] = sample_rotation(ch, time);
                break;
            default:
                if (ch.joint < pose.scales.size()) pose.scales[ch.joint] = sample_vec3(ch, time);
                break;
        }
    }
    return pose;
}

// Weighted average of several poses. Weights need not add up to 1: translations 0 and 4 with
// weights 1 and 3 give 12 / 4 = 3. The result has as many joints as the shortest translation list,
// and each pose's rotations and scales must reach that count. The order matters, because the first
// pose is the reference for rotation signs and the fallback.
LocalPose blend_poses(std::span<const std::pair<const LocalPose*, float>> poses) {
    if (poses.empty()) return {};
    std::size_t joints = std::numeric_limits<std::size_t>::max();
    float total = 0.0f;
    for (const auto& [pose, weight] : poses) {
        joints = std::min(joints, pose->translations.size());
        total += weight;
    }
    const LocalPose& first = *poses.front().first;
    LocalPose out;
    // Weights that cancel out or are all zero leave nothing to divide by, so the first pose is
    // returned, cut to the shared joint count. The negated test covers a NaN total as well.
    if (!(total > 0.0f)) {
        out.translations.assign(first.translations.begin(),
                                first.translations.begin() + static_cast<std::ptrdiff_t>(joints));
        out.rotations.assign(first.rotations.begin(),
                             first.rotations.begin() + static_cast<std::ptrdiff_t>(joints));
        out.scales.assign(first.scales.begin(), first.scales.begin() + static_cast<std::ptrdiff_t>(joints));
        return out;
    }
    out.translations.resize(joints);
    out.rotations.resize(joints);
    out.scales.resize(joints);
    for (std::size_t j = 0; j < joints; ++j) {
        std::array<float, 3> t{0, 0, 0}, s{0, 0, 0};
        Quat4 q{0, 0, 0, 0};
        const Quat4& reference = first.rotations[j];
        for (const auto& [pose, weight] : poses) {
            for (std::size_t c = 0; c < 3; ++c) {
                t[c] += weight * pose->translations[j][c];
                s[c] += weight * pose->scales[j][c];
            }
            const Quat4& r = pose->rotations[j];
            // Negating the weight has the same effect as negating the quaternion. It brings the
            // rotations to the reference's side, so equal rotations stored with opposite signs add
            // up instead of cancelling.
            const float w = dot4(r, reference) < 0.0f ? -weight : weight;
            for (std::size_t c = 0; c < 4; ++c) q[c] += w * r[c];
        }
        // Only translation and scale are divided by the total; for the rotation, normalising
        // removes that factor anyway.
        for (std::size_t c = 0; c < 3; ++c) {
            t[c] /= total;
            s[c] /= total;
        }
        out.translations[j] = t;
        out.scales[j] = s;
        out.rotations[j] = normalised_or_identity(q);
    }
    return out;
}

// The weights 1 - t and t add up to 1, so t = 0.25 takes three quarters of the first pose. Values
// past 1 give the second pose alone. Its joint count is still limited by the shorter pose.
LocalPose crossfade_pose(const LocalPose& from, const LocalPose& to, float t) {
    t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN counts as the start
    const std::array<std::pair<const LocalPose*, float>, 2> pair{{{&from, 1.0f - t}, {&to, t}}};
    return blend_poses(pair);
}

// Treats the n target weights as one value of n components, so the shared sampler can be used. Two
// targets with 3 linear keys need 6 numbers, with cubic keys 18. If the counts do not fit, the
// result is n zeros, which leaves the mesh undeformed.
std::vector<float> sample_morph_weights(const engine_assets::MorphChannel& ch, std::size_t n, float time) {
    if (n == 0) return {};
    const std::size_t expected = n * groups_of(ch.interpolation) * ch.times.size();
    if (ch.times.empty() || ch.weights.size() != expected || !(ch.times.front() <= ch.times.back()))
        return std::vector<float>(n, 0.0f);
    return sample_components(ch.times, ch.weights, ch.interpolation, n, time);
}

namespace {
std::vector<std::array<float, 3>> morphed(std::span<const std::array<float, 3>> base,
                                          std::span<const engine_assets::MorphTarget> targets,
                                          std::span<const float> weights, bool normals) {
    std::vector<std::array<float, 3>> out(base.begin(), base.end());
    // Targets without a weight, and weights without a target, are ignored.
    for (std::size_t i = 0; i < targets.size() && i < weights.size(); ++i) {
        if (weights[i] == 0.0f) continue;
        const auto& deltas = normals ? targets[i].normals : targets[i].positions;
        // A target may have fewer deltas than there are vertices, or none at all; the remaining
        // vertices are left unchanged by it.
        const std::size_t count = std::min(deltas.size(), out.size());
        for (std::size_t v = 0; v < count; ++v)
            for (std::size_t c = 0; c < 3; ++c) out[v][c] += weights[i] * deltas[v][c];
    }
    return out;
}
}  // namespace

std::vector<std::array<float, 3>> morph_positions(std::span<const std::array<float, 3>> base,
                                                  std::span<const engine_assets::MorphTarget> targets,
                                                  std::span<const float> weights) {
    return morphed(base, targets, weights, false);
}

std::vector<std::array<float, 3>> morph_normals(std::span<const std::array<float, 3>> base,
                                                std::span<const engine_assets::MorphTarget> targets,
                                                std::span<const float> weights) {
    // Adding deltas changes the length of a normal, so each is scaled back to 1. One that cancels
    // to zero has no direction and is left as it is.
    std::vector<std::array<float, 3>> out = morphed(base, targets, weights, true);
    for (auto& n : out) {
        const float sq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (!(sq > 0.0f)) continue;
        const float len = std::sqrt(sq);
        for (float& c : n) c /= len;
    }
    return out;
}

// The plain difference between two samples, with no notion of looping. When playback wraps in a
// clip of length 2, from 1.8 to 0.2, the caller has to add the step 1.8 to 2 and the step 0 to
// 0.2; asking for 1.8 to 0.2 directly yields the motion backwards.
std::array<float, 3> root_motion_delta(const SkinData& skin, const AnimationData& clip, std::size_t joint,
                                       float t0, float t1) {
    const LocalPose a = sample_pose(skin, clip, t0);
    const LocalPose b = sample_pose(skin, clip, t1);
    if (joint >= a.translations.size() || joint >= b.translations.size()) return {0, 0, 0};
    return {b.translations[joint][0] - a.translations[joint][0],
            b.translations[joint][1] - a.translations[joint][1],
            b.translations[joint][2] - a.translations[joint][2]};
}

// Compares counts only and stops at the first mismatch. A linear translation channel with 4 times
// must have 12 values. A channel with no times and no values passes here, and sample_pose then
// skips it.
engine_core::Result<void> validate_animation(const AnimationData& clip) {
    for (std::size_t i = 0; i < clip.channels.size(); ++i) {
        const Channel& ch = clip.channels[i];
        const std::size_t expected = ch.times.size() * components_of(ch.path) * groups_of(ch.interpolation);
        if (ch.values.size() != expected)
            return fail(
                ErrorCode::MODEL_INVALID,
                fmt::format("animation channel {} has {} keyframe times but {} values, expected {} for its "
                            "component count and interpolation",
                            i, ch.times.size(), ch.values.size(), expected));
    }
    return {};
}

std::vector<JointMatrix> pose_skin_matrices(const SkinData& skin, const LocalPose& pose) {
    const std::size_t joints = skin.joints.size();
    std::vector<JointMatrix> locals(joints, IDENTITY);
    // A joint missing from one of the pose's three lists keeps an identity local matrix, so
    // local_matrix never reads past an end.
    for (std::size_t j = 0; j < joints; ++j)
        if (j < pose.translations.size() && j < pose.rotations.size() && j < pose.scales.size())
            locals[j] = local_matrix(pose, j);
    return skin_matrices_from_locals(skin, locals);
}

// For each joint, climbs through its parents and multiplies their matrices in, so parents need not
// come before children in the list. The price is that shared ancestors are multiplied again for
// each descendant.
std::vector<JointMatrix> skin_matrices_from_locals(const SkinData& skin,
                                                   std::span<const JointMatrix> locals) {
    const std::size_t joints = skin.joints.size();
    // The return type is spelled out as a reference; without it the lambda would copy a 64-byte
    // matrix on each call.
    auto local = [&](std::size_t j) -> const JointMatrix& {
        return j < locals.size() ? locals[j] : IDENTITY;
    };
    std::vector<JointMatrix> out;
    out.reserve(joints);
    for (std::size_t j = 0; j < joints; ++j) {
        JointMatrix global = local(j);
        std::size_t at = j;
        // At most one step per joint, so a cyclic parent list ends; a parent outside the skin ends it too.
        for (std::size_t step = 0; step < joints; ++step) {
            if (at >= skin.parents.size() || !skin.parents[at] || *skin.parents[at] >= joints) break;
            at = *skin.parents[at];
            // The parent goes on the left, since the child's transform acts first. For a chain 0,
            // 1, 2 the result for joint 2 is L0 * L1 * L2.
            global = multiply(local(at), global);
        }
        // The inverse bind matrix stands rightmost, so a vertex is first taken into the joint's
        // own space and then moved by the posed joint. Without one, the global matrix is used
        // alone.
        out.push_back(j < skin.inverse_bind_matrices.size() ? multiply(global, skin.inverse_bind_matrices[j])
                                                            : global);
    }
    return out;
}

// Where the inverse bind matrices exactly undo the rest pose, these come out as identities and the
// mesh looks unskinned.
std::vector<JointMatrix> rest_skin_matrices(const SkinData& skin) {
    return pose_skin_matrices(skin, rest_pose(skin));
}

std::vector<JointMatrix> animated_skin_matrices(const SkinData& skin, const AnimationData& clip, float time) {
    return pose_skin_matrices(skin, sample_pose(skin, clip, time));
}

// One 64-byte matrix per slot. Joints beyond MAX_JOINTS_3D are dropped, and unused slots are
// filled with identities, so the buffer never holds zero matrices.
std::array<std::byte, BONES_BYTES> pack_bones(std::span<const JointMatrix> joints) {
    std::array<std::byte, BONES_BYTES> out{};
    for (std::size_t slot = 0; slot < MAX_JOINTS_3D; ++slot)
        std::memcpy(out.data() + slot * 64, (slot < joints.size() ? joints[slot] : IDENTITY).data(), 64);
    return out;
}

Mat4 fit_light_to_world_aabb(Float3 min, Float3 max, Float3 sun_direction) {
    return fit_light_to_box(Aabb{min, max}, sun_direction);
}

// Bounds the vertices as stored and ignores the joint matrices. This is cheaper, but a pose that
// reaches outside the stored shape can leave the light's view.
Mat4 fit_skinned_light_view_projection(std::span<const SkinnedSceneObject> objects, Float3 sun_direction) {
    return fit_objects(objects, sun_direction, false);
}

// Skins each vertex on the CPU first, so the box follows the current pose, at the cost of building
// a matrix per vertex on each call.
Mat4 fit_skinned_light_view_projection_posed(std::span<const SkinnedSceneObject> objects,
                                             Float3 sun_direction) {
    return fit_objects(objects, sun_direction, true);
}

}  // namespace engine_render
