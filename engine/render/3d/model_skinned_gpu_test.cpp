/*
 * These tests render a skinned strip, a ground quad and cubes without a window, read the target
 * back as bytes, and compare the pictures with a golden image or with each other. The fixture
 * builds the renderer, shadow map and two drawables from one GPU context, and scene objects then
 * point at those drawables together with their joint matrices. Most tests draw the same content by
 * two routes and expect equal pixels, so camera, sun and light must stay the same across the draws
 * compared. The refusal tests check error codes and exact messages instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/gltf_load.hpp"
#include "engine/render/3d/model_skinned.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/glb.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_core::ErrorCode;
using engine_gpu::RenderTarget;
using engine_gpu::ShadowMap;
using engine_test_support::FailsWith;

using engine_core::IDENTITY_MATRIX;
// At four bytes a pixel a readback holds 160 * 120 * 4 = 76800 bytes, which sets the scale of the
// pixel thresholds below.
constexpr std::uint32_t W = 160, H = 120;

Mat4 instance_at(Float3 p, float scale = 1.0f) {
    return ModelInstance{0, p, 0.0f, scale}.model_matrix();
}

Model ground_quad(float half) {
    Model m;
    const engine_core::Vec3 up{0, 1, 0};
    m.vertices = {{{-half, 0, -half}, up, {0, 0}, {0, 0, -1, 1}},
                  {{-half, 0, half}, up, {0, 1}, {0, 0, -1, 1}},
                  {{half, 0, half}, up, {1, 1}, {0, 0, -1, 1}},
                  {{half, 0, -half}, up, {1, 0}, {0, 0, -1, 1}}};
    // Both triangles run counter-clockwise seen from above, so their geometric normal agrees with
    // the +y vertex normal.
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

engine_assets::MaterialData coloured_material(std::array<float, 4> rgba) {
    engine_assets::MaterialData m;
    m.base_color_factor = rgba;
    m.metallic_factor = 0.0f;
    m.roughness_factor = 0.8f;
    return m;
}

// The sky and ssao switches are left at their defaults here; a test that needs one sets it on its
// own copy.
SkyEnvironment skinned_daylight() {
    SkyEnvironment e;
    e.ambient = {0.25f, 0.27f, 0.32f};
    e.ground_ambient = {0.12f, 0.1f, 0.08f};
    e.horizon = {0.75f, 0.8f, 0.85f};
    e.zenith = {0.25f, 0.4f, 0.75f};
    e.sun_tint = {1.0f, 0.9f, 0.7f};
    e.clear_color = {0.07f, 0.08f, 0.1f};
    e.tonemap = true;
    return e;
}

// The test strip as imported, with normals toward +z so it can be lit from the front.
engine_assets::ModelData strip() {
    auto data = engine_assets::load_glb(engine_test_support::skinned_strip_glb());
    EXPECT_TRUE(data);
    // There is one normal for each position, because building a skinned model refuses a primitive
    // that has none.
    data->primitives[0].normals.assign(data->primitives[0].positions.size(), {0, 0, 1});
    data->materials.push_back(coloured_material({0.85f, 0.45f, 0.2f, 1}));
    data->primitives[0].material = 0;
    return std::move(*data);
}

// The fixture owns the drawables while scene objects only hold pointers to them, so an object list
// must not be used after TearDown.
class SkinnedShadowedTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        // The base class goes first because the renderer, shadow map and drawables are all built
        // from ctx().
        HeadlessTest::SetUp();
        renderer_.emplace(SkinnedShadowedRenderer(ctx()));
        shadow_map_.emplace(ShadowMap(ctx(), engine_gpu::SHADOW_MAP_SIZE));
        data_ = strip();
        auto s = renderer_->build_model(ctx(), data_, 0);
        // A fatal failure here ends SetUp and GoogleTest skips the test body, so no test
        // dereferences an empty strip_. TearDown still runs, and resetting an empty optional does
        // nothing.
        ASSERT_TRUE(s) << s.error().message;
        strip_.emplace(std::move(*s));
        // The ground goes through the rigid conversion so that it can share the skinned renderer
        // and its object lists with the strip.
        auto g = renderer_->build_drawable(ctx(), SkinnedModel::rigid(ground_quad(4)),
                                           coloured_material({0.5f, 0.55f, 0.45f, 1}), {});
        ASSERT_TRUE(g);
        ground_.emplace(std::move(*g));
        camera_.target = {0, 0.9f, 0};
        camera_.yaw = 0.0f;
        camera_.pitch = 0.45f;
        camera_.distance = 6.0f;
        sun_.direction = {-0.45f, -1.0f, -0.7f};
    }
    void TearDown() override {
        // Everything built from the context is released before the base class tears down. A new
        // member that holds GPU resources needs its reset here too, ahead of the base call.
        strip_.reset();
        ground_.reset();
        renderer_.reset();
        shadow_map_.reset();
        HeadlessTest::TearDown();
    }

    // The strip at rest on the left and halfway through "wave" on the right, on the ground.
    std::vector<SkinnedSceneObject> scene() const {
        const auto rest = rest_skin_matrices(*data_.skin);
        const auto bent = animated_skin_matrices(*data_.skin, data_.animations[0], 0.5f);
        // Both strips share one drawable and differ only in placement and joint matrices. The
        // ground comes first and has an empty matrix list; later tests rely on this order.
        return {{IDENTITY_MATRIX, &*ground_, {}},
                {instance_at({-1.6f, 0, 0}), &*strip_, rest},
                {instance_at({0.4f, 0, 0}), &*strip_, bent}};
    }

    // A failed readback is recorded without stopping, since the fatal assertions need a void
    // function, and the empty vector lets the caller continue to its own comparison.
    std::vector<std::uint8_t> read(const RenderTarget& t) const {
        auto p = t.read_rgba8(ctx());
        EXPECT_TRUE(p);
        return p ? *p : std::vector<std::uint8_t>{};
    }

    // The cast matters: in integers 160 / 120 is 1, while the intended aspect ratio is about
    // 1.333.
    Mat4 vp() const { return camera_.view_projection(static_cast<float>(W) / H); }

    // These are optionals because they can only be built once the base SetUp has run, and because
    // TearDown has to destroy them in a chosen order.
    std::optional<SkinnedShadowedRenderer> renderer_;
    std::optional<ShadowMap> shadow_map_;
    // The imported data is kept after the drawable is built: scene() needs its skin and animation,
    // and the refusal test edits copies of it.
    engine_assets::ModelData data_;
    std::optional<SkinnedDrawModel> strip_;
    std::optional<SkinnedDrawModel> ground_;
    OrbitCamera camera_;
    Sun sun_;
};

TEST_F(SkinnedShadowedTest, TheStripInTwoPosesCastsItsShadows) {
    const RenderTarget target = RenderTarget(ctx(), W, H);
    const auto objects = scene();
    renderer_->draw_scene(ctx(), target, *shadow_map_, vp(), camera_.eye(), objects, objects, sun_,
                          skinned_daylight());
    const auto pixels = read(target);
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/skinned_strip_poses.png",
                                                    engine_core::Rgba8Image(W, H, pixels), {0.002, 2}));
}

TEST_F(SkinnedShadowedTest, OneInstancedDrawMatchesTheObjectsDrawnOneByOne) {
    const auto objects = scene();
    // The ground is left out because an instanced draw accepts one shared drawable only.
    const std::vector<SkinnedSceneObject> strips(objects.begin() + 1, objects.end());
    // One light matrix is computed and handed to both routes, so a difference in the pictures
    // can't come from a different shadow fit.
    const Mat4 light = fit_skinned_light_view_projection_posed(strips, sun_.direction);
    const RenderTarget single = RenderTarget(ctx(), W, H), instanced = RenderTarget(ctx(), W, H);
    SkyEnvironment env = skinned_daylight();
    env.sky = true;
    renderer_->draw_scene_with_light(ctx(), single, *shadow_map_, vp(), camera_.eye(), light, strips, strips,
                                     sun_, env);
    ASSERT_TRUE(renderer_->draw_skinned_instanced(ctx(), instanced, *shadow_map_, vp(), camera_.eye(), light,
                                                  strips, sun_, env));
    const auto a = read(single), b = read(instanced);
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0;
    // Channel differences of up to 2 are ignored as rounding. Of the 76800 bytes, at most 76 may
    // differ by more.
    for (std::size_t i = 0; i < a.size(); ++i) differing += std::abs(int(a[i]) - int(b[i])) > 2 ? 1 : 0;
    EXPECT_LE(differing, a.size() / 1000);
    // Not two empty frames: the strips cover the middle of the picture.
    const auto sky_only = read(RenderTarget(ctx(), W, H));
    std::size_t changed = 0;
    // Steps of four compare only the red byte of each pixel. More than 960 of the 19200 pixels
    // have to differ.
    for (std::size_t i = 0; i < a.size(); i += 4) changed += a[i] != sky_only[i] ? 1 : 0;
    EXPECT_GT(changed, a.size() / 4 / 20);
}

TEST_F(SkinnedShadowedTest, InstancedDrawsRefuseMixedDrawablesAndSkipEmptyLists) {
    const RenderTarget target = RenderTarget(ctx(), W, H);
    const auto objects = scene();
    // A full picture is drawn first so that an unwanted clear or draw by the calls below would
    // show up as changed bytes.
    renderer_->draw_scene(ctx(), target, *shadow_map_, vp(), camera_.eye(), objects, objects, sun_,
                          skinned_daylight());
    const auto before = read(target);
    // An empty list counts as success and leaves the target as it was.
    EXPECT_TRUE(renderer_->draw_skinned_instanced(ctx(), target, *shadow_map_, vp(), camera_.eye(),
                                                  IDENTITY_MATRIX, {}, sun_, skinned_daylight()));
    EXPECT_EQ(read(target), before);
    // Object 0 is the ground and object 1 a strip, so the mismatch is found at index 1. The
    // comparison after it shows that the refusal comes before anything is written to the target.
    EXPECT_THAT(renderer_->draw_skinned_instanced(ctx(), target, *shadow_map_, vp(), camera_.eye(),
                                                  IDENTITY_MATRIX, objects, sun_, skinned_daylight()),
                FailsWith(ErrorCode::INVALID_ARGUMENT,
                          "instance 1 of a skinned instanced draw has another drawable than instance 0"));
    EXPECT_EQ(read(target), before);
}

TEST_F(SkinnedShadowedTest, MissingJointMatricesDrawTheBindShape) {
    // No joint matrices and the rest pose (all identities for this skin) give the same picture,
    // and 70 matrices use only their first 64.
    const RenderTarget a = RenderTarget(ctx(), W, H), b = RenderTarget(ctx(), W, H);
    std::vector<JointMatrix> many(70, IDENTITY_MATRIX);
    // Element 12 is the x translation. Matrices 64 to 69 would throw geometry 50 units sideways if
    // any of them reached the shader.
    for (std::size_t i = 64; i < many.size(); ++i) many[i][12] = 50.0f;
    const std::vector<SkinnedSceneObject> bare{{instance_at({-0.5f, 0, 0}), &*strip_, {}}};
    const std::vector<SkinnedSceneObject> posed{{instance_at({-0.5f, 0, 0}), &*strip_, many}};
    renderer_->draw_scene(ctx(), a, *shadow_map_, vp(), camera_.eye(), bare, bare, sun_, skinned_daylight());
    renderer_->draw_scene(ctx(), b, *shadow_map_, vp(), camera_.eye(), posed, posed, sun_,
                          skinned_daylight());
    EXPECT_EQ(read(a), read(b));
}

TEST_F(SkinnedShadowedTest, WeightsAreRenormalisedInEveryPass) {
    // A cube whose vertices weigh nothing ignores the joint that would move it; one weighing 2 on
    // the joint moves exactly as one weighing 1. Occlusion is on, so all three passes skin.
    const auto cube_weighing = [&](float w) {
        SkinnedModel m = SkinnedModel::rigid(Model::cube());
        // The rigid conversion has already set all joint indices to 0, so only the first weight
        // decides how far joint 0 acts.
        for (SkinnedVertex3d& v : m.vertices) v.weights = {w, 0, 0, 0};
        auto d = renderer_->build_drawable(ctx(), std::move(m), coloured_material({0.3f, 0.6f, 0.9f, 1}), {});
        EXPECT_TRUE(d);
        return std::move(*d);
    };
    const SkinnedDrawModel none = cube_weighing(0), one = cube_weighing(1), two = cube_weighing(2);
    JointMatrix away = IDENTITY_MATRIX;
    away[12] = 1.5f;
    SkyEnvironment env = skinned_daylight();
    env.ssao = true;
    // The light is fitted to a fixed box instead of the posed objects, so it can't vary with the
    // weights or joints being tested.
    const Mat4 light = fit_light_to_world_aabb({-4, 0, -4}, {4, 2, 4}, sun_.direction);
    const auto picture = [&](const SkinnedDrawModel& cube, std::vector<JointMatrix> joints) {
        const std::vector<SkinnedSceneObject> objects{
            {IDENTITY_MATRIX, &*ground_, {}},
            {instance_at({-0.5f, 0.6f, 0}, 0.5f), &cube, std::move(joints)}};
        const RenderTarget t = RenderTarget(ctx(), W, H);
        renderer_->draw_scene_with_light(ctx(), t, *shadow_map_, vp(), camera_.eye(), light, objects, objects,
                                         sun_, env);
        return read(t);
    };
    // With zero total weight the moved joint has no effect, so the result equals an unmoved cube
    // of weight 1.
    EXPECT_EQ(picture(none, {away}), picture(one, {}));
    const auto moved = picture(one, {away});
    // This shows that the joint does move the cube; without it, a renderer that ignored the
    // matrices would pass the equalities around it.
    EXPECT_NE(moved, picture(one, {}));
    EXPECT_EQ(picture(two, {away}), moved);
}

TEST_F(SkinnedShadowedTest, BuildingRefusesMissingPrimitivesMaterialsAndImages) {
    EXPECT_THAT(renderer_->build_model(ctx(), data_, 1),
                FailsWith(ErrorCode::MODEL_INVALID, "the model has no primitive 1"));
    // The edits are made on copies, so each case breaks one thing and data_ stays valid for the
    // next.
    engine_assets::ModelData bad = data_;
    bad.primitives[0].material = 3;
    EXPECT_THAT(renderer_->build_model(ctx(), bad, 0),
                FailsWith(ErrorCode::MODEL_INVALID, "a primitive names material 3, which does not exist"));
    engine_assets::MaterialData m = coloured_material({1, 1, 1, 1});
    m.normal_texture = 5;
    // Two images give valid indices 0 and 1, so the 5 is out of range, while the cube itself is
    // acceptable.
    const std::vector<engine_core::Rgba8Image> two(2, engine_core::Rgba8Image(1, 1, {255, 255, 255, 255}));
    EXPECT_THAT(renderer_->build_drawable(ctx(), SkinnedModel::rigid(Model::cube()), m, two),
                FailsWith(ErrorCode::MODEL_INVALID, "a material names image 5, which does not exist"));
    engine_assets::ModelData plain = data_;
    plain.primitives[0].joints.reset();
    EXPECT_THAT(renderer_->build_model(ctx(), plain, 0),
                FailsWith(ErrorCode::MODEL_INVALID,
                          "a skinned draw needs a primitive with joint indices, but this one has none"));
}

}  // namespace
}  // namespace engine_render
