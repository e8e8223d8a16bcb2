/*
 * These tests check the CPU side of skinning with small hand-made data whose results can be worked
 * out on paper. Imported primitives become skinned vertices; animation channels are sampled into
 * local poses, which can be blended and are then chained through the joint parents into skin
 * matrices. Those matrices feed the fit of the light around posed vertices and the packed bone
 * buffer. The helpers build minimal skins, channels and clips, and each test changes just the part
 * it is about. Malformed input is covered throughout, with either an exact error message or a
 * defined fallback expected.
 */
#include "engine/render/3d/model_skinned.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/assets/gltf_load.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/glb.hpp"

namespace engine_render {
namespace {

using engine_assets::AnimationData;
using engine_assets::Channel;
using engine_assets::ChannelPath;
using engine_assets::Interpolation;
using engine_assets::MorphChannel;
using engine_assets::MorphTarget;
using engine_assets::Primitive;
using engine_assets::SkinData;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;

using engine_core::IDENTITY_MATRIX;

Primitive skinned_triangle() {
    Primitive p;
    p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    p.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Joint 63 is the highest index that fits in 64 matrices, so this triangle sits right at the
    // limit and still has to be accepted.
    p.joints = std::vector<std::array<std::uint16_t, 4>>{{0, 1, 0, 0}, {1, 0, 0, 0}, {63, 0, 0, 0}};
    // The first vertex's weights add up to 0.95 on purpose: an import that renormalised them would
    // change the values and fail the test below.
    p.weights = std::vector<std::array<float, 4>>{{0.5f, 0.3f, 0.1f, 0.05f}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    return p;
}

// Every joint is a root with an identity rest transform and no inverse bind matrix, so tests only
// fill in what they need.
SkinData skin_of(std::size_t joints) {
    SkinData s;
    s.joints.resize(joints);
    s.parents.assign(joints, std::nullopt);
    s.rest_translations.assign(joints, {0, 0, 0});
    s.rest_rotations.assign(joints, {0, 0, 0, 1});
    s.rest_scales.assign(joints, {1, 1, 1});
    return s;
}

// Values are one flat list, key after key: three floats for a translation or scale, four for a
// rotation, and three times as many for a cubic spline. Two linear rotation keys therefore take 8
// floats. The helper checks none of this, which lets tests build channels that don't fit.
Channel channel(ChannelPath path, Interpolation interpolation, std::vector<float> times,
                std::vector<float> values, std::size_t joint = 0) {
    Channel c;
    c.joint = joint;
    c.path = path;
    c.interpolation = interpolation;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

AnimationData clip_of(std::vector<Channel> channels) {
    AnimationData a;
    a.channels = std::move(channels);
    return a;
}

// The size check is fatal so that the loop can't read past a shorter b. The auto parameters let
// arrays, vectors and matrices share this helper.
void expect_near(const auto& a, const auto& b, float eps = 1e-5f) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

TEST(SkinnedModel, FromAPrimitiveKeepsJointsAndWeightsAsImported) {
    const auto m = SkinnedModel::from_primitive(skinned_triangle());
    ASSERT_TRUE(m) << m.error().message;
    ASSERT_EQ(m->vertices.size(), 3u);
    EXPECT_EQ(m->vertices[0].joints, (std::array<std::uint32_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(m->vertices[0].weights, (std::array<float, 4>{0.5f, 0.3f, 0.1f, 0.05f}));
    EXPECT_EQ(m->vertices[2].joints[0], 63u);
    EXPECT_EQ(m->vertices[1].position, (std::array<float, 3>{1, 0, 0}));
    // The triangle sets no indices, so the vertices are expected to be numbered in order.
    EXPECT_EQ(m->indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

// Each case edits a valid triangle and expects one exact message. Where several faults are
// present, the message shows which check runs first: with joints and weights both gone, the joints
// are reported.
TEST(SkinnedModel, RefusesPrimitivesItCannotSkinInCheckOrder) {
    struct Case {
        const char* name;
        void (*edit)(Primitive&);
        const char* message;
    };
    // In the "joint 64" case the bad indices are 70, 64 and 65 in vertex order. The error names
    // 70, the first one met, and not the smallest or the last.
    const Case cases[] = {
        {"no joints", [](Primitive& p) { p.joints.reset(); },
         "a skinned draw needs a primitive with joint indices, but this one has none"},
        {"neither", [](Primitive& p) { p.joints.reset(), p.weights.reset(); },
         "a skinned draw needs a primitive with joint indices, but this one has none"},
        {"no weights", [](Primitive& p) { p.weights.reset(); },
         "a skinned draw needs a primitive with weights, but this one has none"},
        {"short joints", [](Primitive& p) { p.joints->pop_back(); },
         "a skinned primitive's joint and weight counts must match its vertex count"},
        {"joint 64",
         [](Primitive& p) {
             (*p.joints)[1] = {0, 0, 70, 64}, (*p.joints)[2] = {65, 0, 0, 0};
         },
         "a vertex references joint 70, but this path holds only 64 joint matrices"},
        {"no normals", [](Primitive& p) { p.normals.clear(); },
         "a skinned primitive must carry normals so its joints stay joined per vertex"},
    };
    for (const Case& c : cases) {
        // A fresh triangle for each case keeps one edit from leaking into the next.
        Primitive p = skinned_triangle();
        c.edit(p);
        EXPECT_THAT(SkinnedModel::from_primitive(p), FailsWith(ErrorCode::MODEL_INVALID, c.message))
            << c.name;
    }
}

TEST(SkinnedModel, RigidBindsEveryVertexToJointZero) {
    Model cube = Model::cube();
    const SkinnedModel r = SkinnedModel::rigid(cube);
    // Six faces with four corners each give 24 vertices, since corners are not shared between
    // faces.
    ASSERT_EQ(r.vertices.size(), 24u);
    for (const SkinnedVertex3d& v : r.vertices) {
        EXPECT_EQ(v.joints, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
        EXPECT_EQ(v.weights, (std::array<float, 4>{1, 0, 0, 0}));
    }
    EXPECT_EQ(r.vertices[5].tangent, cube.vertices[5].tangent);
    EXPECT_EQ(r.indices, cube.indices);
    // Indices without any vertices pass through unchanged; the conversion neither checks nor drops
    // them.
    Model dangling;
    dangling.indices = {0, 1, 2};
    EXPECT_EQ(SkinnedModel::rigid(dangling).indices, dangling.indices);
    EXPECT_TRUE(SkinnedModel::rigid(dangling).vertices.empty());
}

TEST(SkinnedModel, RootsAndRestPose) {
    SkinData s = skin_of(4);
    // Joints 0, 1 and 2 form a chain and joint 3 stands alone, so the roots are 0 and 3.
    s.parents = {std::nullopt, 0, 1, std::nullopt};
    s.rest_translations[2] = {1, 2, 3};
    EXPECT_EQ(root_joints(s), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(rest_pose(s).translations[2], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(rest_pose(SkinData{}), LocalPose{});
}

TEST(AnimationSampling, ClampsToTheKeysAndNeverWraps) {
    // With a single key there is no interval to interpolate over, so times before, at and after it
    // all give its value.
    const Channel single = channel(ChannelPath::Translation, Interpolation::Linear, {0.3f}, {4, 5, 6});
    for (float t : {-1.0f, 0.3f, 9.0f}) expect_near(sample_vec3(single, t), std::array<float, 3>{4, 5, 6});
    const Channel two = channel(ChannelPath::Translation, Interpolation::Linear, {1, 3}, {0, 0, 0, 2, 4, 8});
    expect_near(sample_vec3(two, 0.0f), std::array<float, 3>{0, 0, 0});
    // Time 2 is halfway between the keys at 1 and 3, which gives half of (2, 4, 8).
    expect_near(sample_vec3(two, 2.0f), std::array<float, 3>{1, 2, 4});
    expect_near(sample_vec3(two, 5.0f), std::array<float, 3>{2, 4, 8});
}

TEST(AnimationSampling, StepHoldsTheEarlierKeyUntilTheNextKeyTime) {
    const Channel c = channel(ChannelPath::Scale, Interpolation::Step, {0, 1}, {1, 1, 1, 3, 3, 3});
    expect_near(sample_vec3(c, 0.5f), std::array<float, 3>{1, 1, 1});
    // A time exactly on a key already belongs to that key, not to the one before it.
    expect_near(sample_vec3(c, 1.0f), std::array<float, 3>{3, 3, 3});
}

TEST(AnimationSampling, CubicSplineFollowsTheHermiteCurve) {
    // One component: key 0 value 0 out-tangent 2, key 1 in-tangent -1 value 1, keys 2 s apart.
    const std::vector<float> values{9, 9, 9, 0, 0, 0, 2, 0, 0, -1, 0, 0, 1, 1, 1, 9, 9, 9};
    // Each key stores in-tangent, value and out-tangent, three floats each, so two keys need 18.
    // The nines fill the first in-tangent and the last out-tangent, which the segment between the
    // keys must not use.
    const Channel c = channel(ChannelPath::Translation, Interpolation::CubicSpline, {0, 2}, values);
    const float s = 0.25f, s2 = s * s, s3 = s2 * s;
    // Tangents are per second, so they are scaled by the 2 s between keys. At 0.5 s the fraction
    // is 0.25, and the terms are 0.5625 from the out-tangent, 0.15625 from the end value and
    // 0.09375 from the in-tangent, 0.8125 in total.
    const float expected = 2 * (s3 - 2 * s2 + s) * 2 + (-2 * s3 + 3 * s2) * 1 + 2 * (s3 - s2) * -1;
    EXPECT_NEAR(sample_vec3(c, 0.5f)[0], expected, 1e-6f);
    EXPECT_NEAR(cubic_component(values, 3, 0, 1, 0, 2.0f, s), expected, 1e-6f);
}

TEST(AnimationSampling, RotationsBlendOnTheNearHemisphereAndNormalise) {
    // This is both the sine and the cosine of 45 degrees, so {0, 0, h, h} is a quarter turn about
    // z.
    const float h = std::sqrt(0.5f);
    // q and -q are one rotation: every fraction stays at q.
    const Channel same =
        channel(ChannelPath::Rotation, Interpolation::Linear, {0, 1}, {0, 0, h, h, 0, 0, -h, -h});
    const SkinData skin = skin_of(1);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        expect_near(sample_pose(skin, clip_of({same}), t).rotations[0], std::array<float, 4>{0, 0, h, h});
    const Channel turn =
        channel(ChannelPath::Rotation, Interpolation::Linear, {0, 1}, {0, 0, 0, 1, 0, 0, 1, 0});
    // The keys are no turn and a half turn about z. Their plain average is (0, 0, 0.5, 0.5), with
    // length about 0.707; normalising makes it the quarter turn.
    expect_near(sample_pose(skin, clip_of({turn}), 0.5f).rotations[0], std::array<float, 4>{0, 0, h, h});
}

TEST(AnimationSampling, PoseChannelsOverwriteInOrderAndSkipMissingJoints) {
    // The non-zero rest translation on joint 4 shows that a channel replaces the rest value
    // instead of adding to it.
    SkinData skin = skin_of(5);
    skin.rest_translations[4] = {7, 7, 7};
    // Joint 4 gets two translations and the later one wins. Joint 7 is outside the five-joint skin
    // and is skipped. The channel without keys leaves joint 1 at rest, and joint 2 also stays
    // there because its two scale keys need 6 values and have 3.
    const AnimationData clip = clip_of({
        channel(ChannelPath::Translation, Interpolation::Linear, {0}, {1, 1, 1}, 4),
        channel(ChannelPath::Translation, Interpolation::Linear, {0}, {2, 2, 2}, 4),
        channel(ChannelPath::Translation, Interpolation::Linear, {0}, {5, 5, 5}, 7),
        channel(ChannelPath::Scale, Interpolation::Linear, {}, {}, 1),
        // Values that do not fit their keys are read as absent, never past the list.
        channel(ChannelPath::Scale, Interpolation::Linear, {0, 1}, {2, 2, 2}, 2),
    });
    const LocalPose pose = sample_pose(skin, clip, 0.0f);
    EXPECT_EQ(pose.translations[4], (std::array<float, 3>{2, 2, 2}));
    EXPECT_EQ(pose.scales[1], (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(pose.scales[2], (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(pose.translations.size(), 5u);
}

LocalPose one_joint(std::array<float, 3> t, std::array<float, 4> r, std::array<float, 3> s) {
    // Each inner pair of braces makes a list with one entry, so the pose has a single joint.
    return {{t}, {r}, {s}};
}

TEST(PoseBlending, WeightsAreNormalisedAndZeroTotalsCopyTheFirstPose) {
    const float h = std::sqrt(0.5f);
    const LocalPose a = one_joint({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
    const LocalPose b = one_joint({4, 0, 0}, {0, 0, 1, 0}, {3, 3, 3});
    using P = std::pair<const LocalPose*, float>;
    const std::array<P, 1> doubled{{{&b, 2.0f}}};
    // A lone weight of 2 normalises to 1, so the pose must come back exactly, not doubled.
    EXPECT_EQ(blend_poses(doubled), b);
    // A total of zero can't be divided by, so the first pose is returned unchanged.
    const std::array<P, 2> zeros{{{&a, 0.0f}, {&b, 0.0f}}};
    EXPECT_EQ(blend_poses(zeros), a);
    const std::array<P, 2> halves{{{&a, 1.0f}, {&b, 1.0f}}};
    // Equal weights become one half each: the translation is 4 / 2 = 2, the scale (1 + 3) / 2 = 2,
    // and the half turn about z becomes a quarter turn.
    const LocalPose mid = blend_poses(halves);
    expect_near(mid.translations[0], std::array<float, 3>{2, 0, 0});
    expect_near(mid.scales[0], std::array<float, 3>{2, 2, 2});
    expect_near(mid.rotations[0], std::array<float, 4>{0, 0, h, h});
    // A pose written with the opposite sign reinforces instead of cancelling.
    const LocalPose flipped = one_joint({0, 0, 0}, {0, 0, 0, -1}, {1, 1, 1});
    // Added as they stand, these two quaternions sum to zero and leave nothing to normalise. The
    // blend has to bring them to the same sign first.
    const std::array<P, 2> opposite{{{&a, 1.0f}, {&flipped, 1.0f}}};
    expect_near(blend_poses(opposite).rotations[0], std::array<float, 4>{0, 0, 0, 1});
    EXPECT_EQ(blend_poses({}), LocalPose{});
}

TEST(PoseBlending, CrossfadeEndsAtTheTargetAndClampsPastIt) {
    const LocalPose a = one_joint({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
    const LocalPose b = one_joint({4, 1, 0}, {0, 1, 0, 0}, {2, 2, 2});
    for (float t : {1.0f, 1.5f}) {
        const LocalPose c = crossfade_pose(a, b, t);
        EXPECT_EQ(c.translations, b.translations);
        EXPECT_EQ(c.scales, b.scales);
        // Only the magnitude is checked, because a quaternion and its negative are the same
        // rotation and the blend may end on either.
        EXPECT_NEAR(std::abs(c.rotations[0][1]), 1.0f, 1e-6f);
    }
    // A negative fraction clamps to 0 and returns the first pose exactly.
    EXPECT_EQ(crossfade_pose(a, b, -3.0f), a);
}

TEST(MorphTargets, WeightsSampleAndApply) {
    MorphChannel bad;
    bad.times = {0, 1};
    // Two keys for three targets need 6 weights, and 5 don't fit. The sampler answers with one
    // zero per target, so the mesh keeps its base shape.
    bad.weights = {1, 2, 3, 4, 5};
    EXPECT_EQ(sample_morph_weights(bad, 3, 0.5f), (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(sample_morph_weights(bad, 0, 0.5f).empty());
    MorphChannel good;
    good.times = {0, 1};
    // Weights are grouped by key: (0, 1) at time 0 and (1, 0) at time 1. A quarter of the way
    // along, that gives 0.25 and 0.75.
    good.weights = {0, 1, 1, 0};
    expect_near(sample_morph_weights(good, 2, 0.25f), std::vector<float>{0.25f, 0.75f});

    const std::vector<std::array<float, 3>> base{{0, 0, 0}, {1, 0, 0}};
    std::vector<MorphTarget> targets(2);
    // This target has weight 0, so its large offsets must leave no trace.
    targets[0].positions = {{9, 9, 9}, {9, 9, 9}};
    // The third offset has no base vertex and is ignored. At weight 0.5 the first two add (1, 0,
    // 0) and (0, 1, 0).
    targets[1].positions = {{2, 0, 0}, {0, 2, 0}, {5, 5, 5}};
    const std::vector<float> weights{0, 0.5f};
    EXPECT_EQ(morph_positions(base, targets, weights),
              (std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 1, 0}}));
    std::vector<MorphTarget> bend(1);
    // The first normal becomes (1, 1, 0) and is normalised. The second cancels to zero length and
    // has to stay zero instead of turning into NaN through a division.
    bend[0].normals = {{0, 1, 0}, {-1, 0, 0}};
    const std::vector<float> one{1};
    const auto normals = morph_normals(std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 0, 0}}, bend, one);
    expect_near(normals[0], std::array<float, 3>{std::sqrt(0.5f), std::sqrt(0.5f), 0});
    EXPECT_EQ(normals[1], (std::array<float, 3>{0, 0, 0}));
}

TEST(AnimationChecks, ValidateNamesTheFirstChannelThatDoesNotFit) {
    // Channel 0 fits with 2 keys of 3 floats. Channel 1 needs 2 * 4 * 3 = 24 values and has 8.
    // Channel 2 doesn't fit either, but only the first misfit is reported.
    const AnimationData clip = clip_of({
        channel(ChannelPath::Translation, Interpolation::Linear, {0, 1}, std::vector<float>(6)),
        channel(ChannelPath::Rotation, Interpolation::CubicSpline, {0, 1}, std::vector<float>(8)),
        channel(ChannelPath::Scale, Interpolation::Linear, {0}, {}),
    });
    EXPECT_THAT(validate_animation(clip), FailsWith(ErrorCode::MODEL_INVALID,
                                                    "animation channel 1 has 2 keyframe times but 8 values, "
                                                    "expected 24 for its component count and interpolation"));
    EXPECT_TRUE(validate_animation(AnimationData{}));
}

TEST(AnimationChecks, RootMotionIsTheJointsTranslationChange) {
    const AnimationData clip =
        clip_of({channel(ChannelPath::Translation, Interpolation::Linear, {0, 2}, {0, 0, 0, 4, 0, -2})});
    // At 0.5 s the joint is at (1, 0, -0.5) and at 1.5 s at (3, 0, -1.5), so the change is (2, 0,
    // -1).
    expect_near(root_motion_delta(skin_of(1), clip, 0, 0.5f, 1.5f), std::array<float, 3>{2, 0, -1});
    // Joint 3 doesn't exist in a one-joint skin, so the motion is zero rather than an error.
    EXPECT_EQ(root_motion_delta(skin_of(1), clip, 3, 0.0f, 2.0f), (std::array<float, 3>{0, 0, 0}));
}

TEST(JointMatrices, ChainsParentsAndAppliesInverseBinds) {
    SkinData skin = skin_of(3);
    skin.parents = {std::nullopt, 0, 1};
    skin.rest_translations = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    // Without inverse binds the matrices are the global transforms.
    const auto global = rest_skin_matrices(skin);
    // Elements 12 to 14 hold the translation. Joint 2 collects the offsets of its whole chain, 1
    // along x, 2 along y and its own 3 along z.
    EXPECT_EQ(global[2][12], 1.0f);
    EXPECT_EQ(global[2][13], 2.0f);
    EXPECT_EQ(global[2][14], 3.0f);
    // With the inverse of the rest globals the rest pose is the identity.
    for (const JointMatrix& m : global) skin.inverse_bind_matrices.push_back(inverse(m));
    for (const JointMatrix& m : rest_skin_matrices(skin)) expect_near(m, IDENTITY_MATRIX);
    // A cycle ends after as many steps as there are joints.
    skin.parents = {2, 0, 1};
    skin.inverse_bind_matrices.clear();
    EXPECT_EQ(rest_skin_matrices(skin).size(), 3u);
}

TEST(JointMatrices, TheImportedStripBendsItsTopJoint) {
    const auto data = engine_assets::load_glb(engine_test_support::skinned_strip_glb());
    ASSERT_TRUE(data) << data.error().message;
    ASSERT_TRUE(data->skin);
    ASSERT_TRUE(validate_animation(data->animations.at(0)));
    const auto rest = rest_skin_matrices(*data->skin);
    for (const JointMatrix& m : rest) expect_near(m, IDENTITY_MATRIX);
    // Halfway through "wave" the second joint has turned 45 degrees about z around (0, 1, 0).
    const auto bent = animated_skin_matrices(*data->skin, data->animations[0], 0.5f);
    const float h = std::sqrt(0.5f);
    // The point lies 1 above the pivot at (0, 1, 0). Turning it 45 degrees about z moves it to
    // (-h, h) from the pivot, which is about (-0.707, 1.707) overall.
    const Vec4 top = transform(bent[1], {0, 2, 0, 1});
    EXPECT_NEAR(top[0], -h, 1e-5f);
    EXPECT_NEAR(top[1], 1 + h, 1e-5f);
}

// Only the CPU vertices are filled in, which is enough for the light fits and lets them run
// without a GPU.
SkinnedDrawModel skinned_cpu_drawable(std::vector<SkinnedVertex3d> vertices) {
    SkinnedDrawModel d;
    d.model.vertices = std::move(vertices);
    return d;
}

std::array<float, 3> project(const Mat4& m, std::array<float, 3> p) {
    const Vec4 v = transform(m, {p[0], p[1], p[2], 1});
    // The division by w turns clip coordinates into the normalised ones that the range checks
    // expect.
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
}

TEST(SkinnedLightFit, FallbacksForTheSunAndTheEmptyScene) {
    const Mat4 down = fit_light_to_world_aabb({-1, -1, -1}, {1, 1, 1}, {0, -1, 0});
    // A zero sun vector has no direction and falls back to straight down. The next line shows that
    // the vector's length makes no difference.
    EXPECT_EQ(fit_light_to_world_aabb({-1, -1, -1}, {1, 1, 1}, {0, 0, 0}), down);
    EXPECT_EQ(fit_light_to_world_aabb({-1, -1, -1}, {1, 1, 1}, {0, -5, 0}), down);
    // With no objects, both fits use the box from -1 to 1 on each axis.
    EXPECT_EQ(fit_skinned_light_view_projection_posed({}, {0, -1, 0}), down);
    EXPECT_EQ(fit_skinned_light_view_projection({}, {0, -1, 0}), down);
    // A single point: radius 0.001, margin 0.05005, near never below 0.001.
    const Mat4 point = fit_light_to_world_aabb({2, 2, 2}, {2, 2, 2}, {0, -1, 0});
    const auto p = project(point, {2, 2, 2});
    EXPECT_NEAR(p[0], 0.0f, 1e-4f);
    EXPECT_GT(p[2], 0.0f);
    EXPECT_LT(p[2], 1.0f);
    // A point has no extent, so the light's width is just the margin on both sides, 0.1001, and
    // the x scale is about 19.98. The absolute value allows the light's x axis to point either
    // way.
    EXPECT_NEAR(std::abs(point[0]), 2.0f / (2 * 0.05005f), 1e-2f);
}

TEST(SkinnedLightFit, EveryCornerLiesInsideTheLightClip) {
    const Float3 lo{-3, 0, -2}, hi{4, 5, 1};
    const Mat4 m = fit_light_to_world_aabb(lo, hi, {-0.35f, -1.0f, -0.25f});
    // The three low bits of c choose high or low for x, y and z. For example, c = 5 is the corner
    // (4, 0, 1).
    for (int c = 0; c < 8; ++c) {
        const auto p =
            project(m, {(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]});
        // The comparisons are strict, so a corner lying exactly on the clip boundary fails: the
        // fit has to leave a margin. Depth runs from 0 to 1, the other two axes from -1 to 1.
        EXPECT_GT(p[0], -1.0f);
        EXPECT_LT(p[0], 1.0f);
        EXPECT_GT(p[1], -1.0f);
        EXPECT_LT(p[1], 1.0f);
        EXPECT_GT(p[2], 0.0f);
        EXPECT_LT(p[2], 1.0f);
    }
}

TEST(SkinnedLightFit, ThePosedBoxFollowsRenormalisedSkinning) {
    // Joint 0 moves everything 10 along x. Vertex a has no weight and stays; vertex b weighs 2 on
    // joint 0 and moves as if it weighed 1; vertex c names joint 5 of two and gets the identity.
    JointMatrix shift = IDENTITY_MATRIX;
    shift[12] = 10;
    SkinnedVertex3d a, b, c;
    a.position = {0, 0, 0};
    a.weights = {0, 0, 0, 0};
    b.position = {1, 0, 0};
    b.weights = {2, 0, 0, 0};
    c.position = {0, 1, 0};
    c.joints = {5, 0, 0, 0};
    c.weights = {1, 0, 0, 0};
    const SkinnedDrawModel d = skinned_cpu_drawable({a, b, c});
    const std::vector<SkinnedSceneObject> objects{{IDENTITY_MATRIX, &d, {shift, IDENTITY_MATRIX}}};
    const Float3 sun{0.3f, -1, 0.2f};
    // After skinning, a stays at the origin, b goes from x = 1 to x = 11 and c stays at (0, 1, 0),
    // which gives the box from (0, 0, 0) to (11, 1, 0).
    EXPECT_EQ(fit_skinned_light_view_projection_posed(objects, sun),
              fit_light_to_world_aabb({0, 0, 0}, {11, 1, 0}, sun));
    // The unposed fit ignores the joint matrices and sees only the bind positions, so its box ends
    // at x = 1.
    EXPECT_EQ(fit_skinned_light_view_projection(objects, sun),
              fit_light_to_world_aabb({0, 0, 0}, {1, 1, 0}, sun));
}

TEST(SkinnedBones, SlotsBeyondTheJointsAreIdentitiesAndExtraJointsAreDropped) {
    std::vector<JointMatrix> joints(70, IDENTITY_MATRIX);
    // Each matrix carries its own index as x translation, so a value read back tells which joint
    // landed in a slot.
    for (std::size_t i = 0; i < joints.size(); ++i) joints[i][12] = static_cast<float>(i);
    const auto packed = pack_bones(joints);
    float last = 0;
    // A matrix takes 64 bytes, so slot 63 starts at byte 4032, and element 12 lies 48 bytes
    // further in. The copy goes through memcpy because the packed buffer is read by byte offset,
    // not as floats.
    std::memcpy(&last, packed.data() + 63 * 64 + 48, 4);
    EXPECT_EQ(last, 63.0f);
    // With no joints at all, slot 10 stands for the unused slots and must hold an identity, so
    // vertices bound to it stay in place.
    const auto none = pack_bones({});
    JointMatrix slot{};
    std::memcpy(slot.data(), none.data() + 10 * 64, 64);
    EXPECT_EQ(slot, IDENTITY_MATRIX);
}

}  // namespace
}  // namespace engine_render
