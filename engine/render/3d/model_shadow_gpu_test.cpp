/*
 * Renders small scenes off screen with the shadowed renderer, reads the pixels back and checks
 * them. Some tests compare against stored golden images; others compare two pictures drawn along
 * different paths, or the brightness of points projected from the world into the picture. Fixtures
 * build on each other: the base one owns the renderer and the shadow map, the scene one adds
 * meshes, a camera and a sun, and the foliage and transparency ones add one mesh and a helper that
 * draws a whole frame. Within a frame the opaque scene comes first, because the foliage and
 * transparent calls draw over its picture and reuse its shadow map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/error.hpp"
#include "engine/render/3d/cascade_shadow.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_gpu::RenderTarget;
using engine_gpu::ShadowMap;
using engine_test_support::pixel_at;

using engine_core::IDENTITY_MATRIX;

// Takes scale before yaw, the reverse of ModelInstance. In placed({...}, 0.5f, 0.4f) the scale is
// 0.5 and the yaw 0.4.
Mat4 placed(Float3 at, float scale, float yaw = 0.0f) {
    return ModelInstance{0, at, yaw, scale}.model_matrix();
}

// A square of ground in the xz plane, gently rolling when `bumpy`, facing up.
Model ground(float half, int cells, bool bumpy) {
    // Builds (cells + 1) squared vertices and six indices per cell: 24 cells give 625 vertices and
    // 3456 indices, one cell gives 4 and 6. cells must be at least 1, as the step divides by it.
    Model m;
    // With half 6 and 24 cells the step is 12 / 24 = 0.5.
    const float step = 2 * half / static_cast<float>(cells);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = -half + step * static_cast<float>(i), z = -half + step * static_cast<float>(j);
            // A zero amplitude makes the height and both slopes vanish, so the flat ground gets
            // the normal (0, 1, 0) from the same formulas.
            const float a = bumpy ? 0.25f : 0.0f;
            const float y = a * std::sin(0.9f * x) * std::cos(0.7f * z);
            // The partial derivatives of the height in x and z. Change them together with the
            // height formula, or the shading no longer fits the surface.
            const float dx = a * 0.9f * std::cos(0.9f * x) * std::cos(0.7f * z);
            const float dz = -a * 0.7f * std::sin(0.9f * x) * std::sin(0.7f * z);
            // The normal is (-dx, 1, -dz) scaled to unit length. The 1 under the root keeps the
            // divisor from ever reaching zero.
            const float len = std::sqrt(dx * dx + 1 + dz * dz);
            m.vertices.push_back({{x, y, z}, {-dx / len, 1 / len, -dz / len}, {x, z}, {1, 0, 0, 1}});
        }
    // Vertices lie row by row along x, so with 24 cells at(0, 1) is 25, the first vertex of the
    // second row.
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
    // Two triangles per cell, wound counter-clockwise as seen from above. For the first, the edge
    // along +z crossed with the edge along +x points to +y, in agreement with the normals.
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j),
                                               at(i, j + 1), at(i + 1, j + 1)});
    return m;
}

// Two crossed upright quads one unit high, narrowing to the top: a plant or a small tree.
Model plant() {
    Model m;
    for (int q = 0; q < 2; ++q) {
        // The first quad spans x and the second spans z, so the plant shows some width from any
        // side.
        const Float3 side = q == 0 ? Float3{1, 0, 0} : Float3{0, 0, 1};
        // Each normal is the quad's side direction crossed with up: x gives +z, and z gives -x.
        const engine_core::Vec3 n = q == 0 ? engine_core::Vec3{0, 0, 1} : engine_core::Vec3{-1, 0, 0};
        // Taken before the four vertices are added, so the second quad's indices start at 4 and
        // not at 0.
        const auto k = static_cast<std::uint32_t>(m.vertices.size());
        // Half widths: the quad is 0.6 wide at the ground and 0.1 at the top.
        const float w0 = 0.3f, w1 = 0.05f;
        m.vertices.push_back({{-w0 * side[0], 0, -w0 * side[2]}, n, {0, 1}});
        m.vertices.push_back({{w0 * side[0], 0, w0 * side[2]}, n, {1, 1}});
        m.vertices.push_back({{w1 * side[0], 1, w1 * side[2]}, n, {1, 0}});
        m.vertices.push_back({{-w1 * side[0], 1, -w1 * side[2]}, n, {0, 0}});
        m.indices.insert(m.indices.end(), {k, k + 1, k + 2, k, k + 2, k + 3});
    }
    return m;
}

// An alpha below 1 in rgba is how the glass materials are made. No texture is named, so such a
// material can be built without any images.
engine_assets::MaterialData lit_material(std::array<float, 4> rgba, float metallic = 0.0f,
                                         float roughness = 0.8f) {
    engine_assets::MaterialData m;
    m.base_color_factor = rgba;
    m.metallic_factor = metallic;
    m.roughness_factor = roughness;
    return m;
}

// Fixed values keep the golden images reproducible; changing one changes the stored pictures that
// use it. Occlusion is not switched on here, so tests that want it set ssao themselves.
SkyEnvironment daylight(bool sky) {
    SkyEnvironment e;
    e.ambient = {0.25f, 0.27f, 0.32f};
    e.ground_ambient = {0.12f, 0.1f, 0.08f};
    e.horizon = {0.75f, 0.8f, 0.85f};
    e.zenith = {0.25f, 0.4f, 0.75f};
    e.sun_tint = {1.0f, 0.9f, 0.7f};
    e.clear_color = {0.07f, 0.08f, 0.1f};
    e.sky = sky;
    e.tonemap = true;
    return e;
}

// The renderer and shadow map are optionals because they need the GPU context, which is ready only
// after the base class has been set up.
class ShadowedRendererTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        renderer_.emplace(ShadowedModelRenderer(ctx()));
        shadow_map_.emplace(ShadowMap(ctx(), engine_gpu::SHADOW_MAP_SIZE));
    }
    void TearDown() override {
        // GPU objects are released before the base class tears down the context they were created
        // from.
        renderer_.reset();
        shadow_map_.reset();
        HeadlessTest::TearDown();
    }

    const ShadowedModelRenderer& r() const { return *renderer_; }
    const ShadowMap& shadow_map() const { return *shadow_map_; }

    // Passes an empty image list, so the material must not name a texture.
    ShadowDrawModel drawable(Model model, const engine_assets::MaterialData& material) {
        auto d = r().build_drawable(ctx(), std::move(model), material, {});
        EXPECT_TRUE(d);
        return std::move(*d);
    }

    // A failed read is recorded as a test failure and gives an empty vector; the test itself
    // carries on.
    std::vector<std::uint8_t> read(const RenderTarget& target) {
        auto pixels = target.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    // The sum of red, green and blue, from 0 to 765, with alpha ignored. The point is truncated to
    // a whole pixel and must lie inside the picture.
    static int brightness(const std::vector<std::uint8_t>& pixels, std::uint32_t width, Pixel p) {
        const auto c =
            pixel_at(pixels, width, static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
        return c[0] + c[1] + c[2];
    }

    std::optional<ShadowedModelRenderer> renderer_;
    std::optional<ShadowMap> shadow_map_;
};

TEST_F(ShadowedRendererTest, DrawablesFailOnMissingImagesAndShareKeysOnlyWhenAskedTo) {
    engine_assets::MaterialData m = lit_material({1, 1, 1, 1});
    // Three images have the indices 0 to 2, so 3 is the first index out of range.
    m.emissive_texture = 3;
    const std::vector<engine_core::Rgba8Image> three(3, engine_core::Rgba8Image(1, 1, {255, 255, 255, 255}));
    const auto bad = r().build_drawable(ctx(), Model::cube(), m, three);
    // An assertion, because the lines below read the error, which exists only if the build failed.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, engine_core::ErrorCode::MODEL_INVALID);
    EXPECT_EQ(bad.error().message, "a material names image 3, which does not exist");

    const ShadowDrawModel first = drawable(Model::cube(), lit_material({1, 0, 0, 1}));
    // Has exactly the same material values as the first, to show that equal contents do not lead
    // to a shared key.
    const ShadowDrawModel second = drawable(Model::cube(), lit_material({1, 0, 0, 1}));
    // An empty mesh is allowed here: it still takes over the key, and its box is the default one.
    const ShadowDrawModel shared_a = r().build_drawable_sharing_material(ctx(), Model{}, first);
    const ShadowDrawModel shared_b = r().build_drawable_sharing_material(ctx(), Model::cube(), first);
    EXPECT_NE(first.material_key, 0u);
    // Keys grow with each newly built material, and zero is never handed out in this test.
    // Batching relies on equal keys to find groups it can merge.
    EXPECT_GT(second.material_key, first.material_key);
    EXPECT_EQ(shared_a.material_key, first.material_key);
    EXPECT_EQ(shared_b.material_key, first.material_key);
    EXPECT_EQ(shared_a.local_aabb, Aabb{});
    // The cube reaches from -1 to 1, so a scale is a half width: placed with scale 0.5 it is one
    // unit wide.
    EXPECT_EQ(shared_b.local_aabb, (Aabb{{-1, -1, -1}, {1, 1, 1}}));
}

TEST_F(ShadowedRendererTest, GpuCullKeepsWhatTheCpuTestKeeps) {
    const ShadowDrawModel cube = drawable(Model::cube(), lit_material({1, 1, 1, 1}));
    // Clip space itself: x and y in [-1, 1], depth in [0, 1].
    InstancedGroup alternating{{}, &cube};
    // Even indices sit at x = 0.5 and are inside, odd ones at x = 5 and outside, so 65 of the 130
    // should remain.
    for (int i = 0; i < 130; ++i)  // three workgroups, the last one partly idle
        alternating.instances.push_back(placed({i % 2 == 0 ? 0.5f : 5.0f, 0, 0.5f}, 0.1f));
    // Its depth range is -3.5 to -2.5, wholly in front of the near limit at 0.
    const InstancedGroup outside{{placed({0, 0, -3}, 0.5f)}, &cube};
    // The box runs from x = 1 to x = 2, so it meets the boundary in a plane; such a tie counts as
    // visible.
    const InstancedGroup touching{{placed({1.5f, 0, 0.5f}, 0.5f)}, &cube};  // its box ends at x = 1
    const InstancedGroup empty{{}, &cube};
    const InstancedGroup groups[] = {alternating, outside, empty, touching};
    // Four groups go in and three counts come out: the empty group is skipped, so the last count
    // belongs to the fourth group, not the third.
    EXPECT_EQ(r().cull_counts(ctx(), IDENTITY_MATRIX, groups), (std::vector<std::uint32_t>{65, 0, 1}));

    // A perspective view over a field of instances: the GPU keeps the CPU's set, or a few more at
    // the edges where the margin keeps ties.
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    const Mat4 vp = camera.view_projection(1.0f);
    const Frustum frustum = Frustum::from_view_projection(vp);
    InstancedGroup field{{}, &cube};
    std::uint32_t cpu_kept = 0;
    // 400 small cubes at whole coordinates from -10 to 9 in x and z.
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            const SceneObject o{placed({static_cast<float>(i - 10), 0, static_cast<float>(j - 10)}, 0.2f),
                                &cube};
            field.instances.push_back(o.model);
            // Uses the same frustum test that the renderer applies to plain objects, so the two
            // kinds of culling are compared directly.
            cpu_kept += frustum.intersects_aabb(object_world_aabb(o)) ? 1 : 0;
        }
    const InstancedGroup one[] = {field};
    const auto kept = r().cull_counts(ctx(), vp, one);
    ASSERT_EQ(kept.size(), 1u);
    // These two bounds keep the comparison meaningful: the view must hold a fair number of
    // instances and must also leave some out.
    EXPECT_GT(cpu_kept, 20u);
    EXPECT_LT(cpu_kept, 400u);
    // The GPU may never keep fewer, since a dropped visible instance would leave a hole in the
    // picture. Up to four extra ones merely cost a little work.
    EXPECT_GE(kept[0], cpu_kept);
    EXPECT_LE(kept[0], cpu_kept + 4);
}

TEST_F(ShadowedRendererTest, AnEmptyFrameClearsToTheClearColour) {
    RenderTarget target = RenderTarget(ctx(), 16, 12);
    SkyEnvironment env = daylight(false);
    env.clear_color = {0.2f, 0.4f, 0.6f};
    // With no objects, casters or groups, the light fit and the passes still have to cope with
    // empty input.
    r().draw_scene(ctx(), target, shadow_map(), IDENTITY_MATRIX, {0, 0, 0}, {}, {}, {}, Sun{}, env);
    const auto pixels = read(target);
    // Steps of 11 and 15 visit exactly the four corners of the 16 by 12 picture.
    for (std::uint32_t y = 0; y < 12; y += 11)
        for (std::uint32_t x = 0; x < 16; x += 15)
            EXPECT_EQ(pixel_at(pixels, 16, x, y), (std::array<std::uint8_t, 4>{51, 102, 153, 255}));
}

class ShadowedSceneTest : public ShadowedRendererTest {
protected:
    void SetUp() override {
        // The base must come first, because the drawable helper needs its renderer and context.
        ShadowedRendererTest::SetUp();
        ground_.emplace(drawable(ground(6, 24, true), lit_material({0.45f, 0.55f, 0.3f, 1})));
        // One cell is enough for flat ground, and its even colour makes shadows and light cones
        // easy to measure.
        flat_.emplace(drawable(ground(6, 1, false), lit_material({0.6f, 0.6f, 0.6f, 1})));
        cube_.emplace(drawable(Model::cube(), lit_material({0.8f, 0.3f, 0.2f, 1})));
        metal_.emplace(drawable(Model::cube(), lit_material({0.9f, 0.8f, 0.5f, 1}, 1.0f, 0.35f)));
        camera_.target = {0, 0.2f, 0};
        camera_.distance = 9;
        camera_.pitch = 0.6f;
    }
    void TearDown() override {
        // The meshes go before the renderer and the context that the base class releases.
        ground_.reset();
        flat_.reset();
        cube_.reset();
        metal_.reset();
        ShadowedRendererTest::TearDown();
    }

    // The objects point at the fixture's meshes, so the list is good until TearDown.
    std::vector<SceneObject> models_on_terrain() const {
        return {{IDENTITY_MATRIX, &*ground_},
                {placed({-1.5f, 0.6f, 0.5f}, 0.5f, 0.4f), &*cube_},
                {placed({1.2f, 0.8f, -0.8f}, 0.6f, -0.3f), &*metal_},
                {placed({0.3f, 1.6f, 1.6f}, 0.3f, 0.8f), &*cube_},
                {placed({-3.5f, 0.4f, -2.5f}, 0.4f), &*cube_},
                {placed({3.2f, 0.4f, 2.6f}, 0.35f, 1.1f), &*metal_}};
    }

    // The aspect ratio comes from the picture size, so tests must pass the same size they give the
    // target and the pick.
    Mat4 vp(std::uint32_t w, std::uint32_t h) const {
        return camera_.view_projection(static_cast<float>(w) / static_cast<float>(h));
    }

    std::optional<ShadowDrawModel> ground_, flat_, cube_, metal_;
    OrbitCamera camera_;
    // The direction is the way the light travels, not the way towards the sun.
    Sun sun_{{-0.6f, -1.0f, -0.35f}, {1.0f, 0.97f, 0.9f}, 3.0f};
};

TEST_F(ShadowedSceneTest, ModelsOnTerrainCastShadowsAndMatchTheGoldenImage) {
    constexpr std::uint32_t W = 160, H = 120;
    RenderTarget target = RenderTarget(ctx(), W, H);
    const auto objects = models_on_terrain();
    // The same list serves as objects and casters, so the terrain and the models can shadow each
    // other.
    r().draw_scene(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), objects, objects, {}, sun_,
                   daylight(true));
    // Not const, because the pixels are moved into the golden comparison at the end; the
    // brightness checks have to come before that.
    auto pixels = read(target);
    // The ground just beyond the first cube, away from the sun, is darker than open ground.
    const ScenePick pick{camera_, W, H, 0, 0, 0.0f};
    const auto shade = pick.project({-1.5f + 0.6f * 0.6f, 0.05f, 0.5f + 0.35f * 0.6f});
    const auto open = pick.project({-0.5f, 0.0f, 2.6f});
    // A point may fail to project, so both are checked before they are dereferenced.
    ASSERT_TRUE(shade && open);
    // The margin of 60 out of 765 demands a real shadow and not mere shading noise.
    EXPECT_LT(brightness(pixels, W, *shade) + 60, brightness(pixels, W, *open));
    EXPECT_TRUE(
        engine_test_support::matches_golden("engine/render/3d/testdata/shadowed_models_on_terrain.png",
                                            engine_core::Rgba8Image(W, H, std::move(pixels)), {0.01, 2}));
}

TEST_F(ShadowedSceneTest, AnObjectOutsideTheViewStillShadowsTheGroundInIt) {
    constexpr std::uint32_t W = 64, H = 64;
    OrbitCamera above;
    above.target = {0, 0, 0};
    above.pitch = 1.4f;
    above.distance = 6;
    const Mat4 view_projection = above.view_projection(1.0f);
    const Sun sun{{-1, -1, 0}, {1, 1, 1}, 3};
    // High up and off to the side: its box lies wholly outside the camera, its shadow at (0.5, 0, 0).
    const SceneObject hidden{placed({3.5f, 3.0f, 0}, 0.5f), &*cube_};
    // Guards the premise: if the cube were partly in view, the test would no longer show that
    // off-screen casters count.
    ASSERT_FALSE(Frustum::from_view_projection(view_projection).intersects_aabb(object_world_aabb(hidden)));
    const std::vector<SceneObject> with{{IDENTITY_MATRIX, &*flat_}, hidden};
    const std::vector<SceneObject> without{{IDENTITY_MATRIX, &*flat_}};
    // The same matrix and mesh as the hidden object, so the shadow must fall in the same place on
    // each path.
    const std::vector<InstancedGroup> hidden_group{{{hidden.model}, &*cube_}};
    const SkyEnvironment env = daylight(false);
    RenderTarget target = RenderTarget(ctx(), W, H);
    const auto draw = [&](std::span<const SceneObject> objects, std::span<const InstancedGroup> groups,
                          std::optional<GpuDrivenOptions> options) {
        if (options)
            r().draw_scene_gpu_driven(ctx(), target, shadow_map(), view_projection, above.eye(), objects,
                                      objects, groups, sun, env, *options);
        else
            r().draw_scene(ctx(), target, shadow_map(), view_projection, above.eye(), objects, objects,
                           groups, sun, env);
        return read(target);
    };
    // The reference picture, without the hidden cube in any form.
    const auto open = draw(without, {}, std::nullopt);
    const ScenePick pick{above, W, H, 0, 0, 0.0f};
    const auto spot = pick.project({0.5f, 0, 0});
    // A spot well away from the shadow, used to show that the rest of the ground does not change.
    const auto away = pick.project({-1.5f, 0, 1.0f});
    ASSERT_TRUE(spot && away);
    // As an object, as an instance, and as an instance the GPU cull drops (it culls for the camera only).
    const InstancedGroup one_group[] = {hidden_group[0]};
    EXPECT_EQ(r().cull_counts(ctx(), view_projection, one_group), (std::vector<std::uint32_t>{0}));
    // All three share one target and one shadow map, so each draw must fully replace what the one
    // before it left behind.
    const std::vector<std::vector<std::uint8_t>> pictures{
        draw(with, {}, std::nullopt), draw(without, hidden_group, std::nullopt),
        draw(without, hidden_group, GpuDrivenOptions{true})};
    for (const auto& shadowed : pictures) {
        EXPECT_LT(brightness(shadowed, W, *spot) + 100, brightness(open, W, *spot));
        // Exact equality: adding the cube may not alter the light fit in a way that shows on open
        // ground.
        EXPECT_EQ(brightness(shadowed, W, *away), brightness(open, W, *away));
    }
}

TEST_F(ShadowedSceneTest, AMultisampledRendererResolvesIntoTheTarget) {
    constexpr std::uint32_t W = 64, H = 48;
    // The second argument asks for multisampling, which gives four samples per pixel.
    const ShadowedModelRenderer msaa = ShadowedModelRenderer(ctx(), true);
    EXPECT_EQ(msaa.sample_count(), 4u);
    // Each mesh is built by this renderer and not by the fixture's, so its resources belong with
    // the pipelines that draw it.
    auto cube = msaa.build_drawable(ctx(), Model::cube(), lit_material({0.8f, 0.3f, 0.2f, 1}), {});
    auto glass = msaa.build_drawable(ctx(), Model::cube(), lit_material({0.2f, 0.4f, 0.9f, 0.5f}), {});
    auto plants = msaa.build_drawable(ctx(), plant(), lit_material({0.2f, 0.6f, 0.2f, 1}), {});
    auto floor = msaa.build_drawable(ctx(), ground(6, 1, false), lit_material({0.6f, 0.6f, 0.6f, 1}), {});
    ASSERT_TRUE(cube && glass && plants && floor);
    const std::vector<SceneObject> objects{{IDENTITY_MATRIX, &*floor}, {placed({0, 0.5f, 0}, 0.5f), &*cube}};
    const std::vector<SceneObject> see_through{{placed({0.8f, 0.6f, 1.2f}, 0.4f), &*glass}};
    const std::vector<FoliagePair> foliage{{&*plants, {{{-1.2f, 0, 0.8f}, 0, 1, 1, 0}}}};
    SkyEnvironment env = daylight(true);
    // Occlusion is on as well, so the prepass runs alongside the multisampled colour pass.
    env.ssao = true;
    // The target is created multisampled too; its sample count has to agree with that of the
    // renderer's pipelines.
    RenderTarget target = RenderTarget(ctx(), W, H, true);
    const Mat4 m = vp(W, H);
    // Opaque objects, then foliage, then glass: the later calls keep the picture and need what is
    // behind them to be there already.
    msaa.draw_scene(ctx(), target, shadow_map(), m, camera_.eye(), objects, objects, {}, sun_, env);
    msaa.draw_foliage(ctx(), target, shadow_map(), m, camera_.eye(), objects, {}, foliage, WindState{}, 0.0f,
                      sun_, env);
    msaa.draw_transparent(ctx(), target, shadow_map(), m, camera_.eye(), see_through, objects, sun_, {}, env);
    const auto pixels = read(target);
    const ScenePick pick{camera_, W, H, 0, 0, 0.0f};
    // The cube is centred at height 0.5 with half width 0.5, so this is the middle of its top
    // face.
    const auto red = pick.project({0, 1.0f, 0});
    ASSERT_TRUE(red);
    const auto c =
        pixel_at(pixels, W, static_cast<std::uint32_t>(red->x), static_cast<std::uint32_t>(red->y));
    // Red must clearly exceed green; the grey floor would give nearly equal channels.
    EXPECT_GT(c[0], c[1] + 40);
}

TEST_F(ShadowedSceneTest, InstancedPathsDrawWhatPerObjectDrawsDo) {
    constexpr std::uint32_t W = 80, H = 60;
    // The fourth cube stands far from the others. It takes part in the light fit of the instanced
    // frames just as it does in the per-object frame, which the shadows need in order to match.
    const std::vector<Mat4> matrices{placed({-1.2f, 0.5f, 0}, 0.5f, 0.3f),
                                     placed({0.4f, 0.7f, 0.6f}, 0.7f, -0.6f),
                                     placed({1.6f, 0.4f, -1}, 0.4f, 1.2f), placed({30, 0.5f, 30}, 0.5f)};
    std::vector<SceneObject> per_object{{IDENTITY_MATRIX, &*flat_}};
    for (const Mat4& m : matrices) per_object.push_back({m, &*cube_});
    const std::vector<SceneObject> ground_only{{IDENTITY_MATRIX, &*flat_}};
    // Split over two groups of one material, so batching merges two draws.
    const ShadowDrawModel same_material = r().build_drawable_sharing_material(ctx(), Model::cube(), *cube_);
    // The empty group in the middle must be skipped without upsetting its neighbours.
    const std::vector<InstancedGroup> groups{
        {{matrices[0], matrices[1]}, &*cube_}, {{}, &*metal_}, {{matrices[2], matrices[3]}, &same_material}};
    SkyEnvironment env = daylight(false);
    // Occlusion brings in the instanced depth prepass, so its draws are compared along with the
    // colour and shadow ones.
    env.ssao = true;

    RenderTarget target = RenderTarget(ctx(), W, H);
    // The reference: each cube drawn as an ordinary object, without any instancing.
    r().draw_scene(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), per_object, per_object, {}, sun_,
                   env);
    const auto expected = read(target);
    struct Case {
        const char* name;
        std::optional<GpuDrivenOptions> options;
    };
    // The flags are cull, multi-draw and batch, in that order. On a device that cannot batch, the
    // last case runs as a culled per-group draw and must still match.
    const Case cases[] = {{"plain", std::nullopt},
                          {"gpu, no cull", GpuDrivenOptions{false, false, false}},
                          {"gpu culled", GpuDrivenOptions{true, false, false}},
                          {"gpu culled, multi-draw", GpuDrivenOptions{true, true, false}},
                          {"batched", GpuDrivenOptions{true, false, true}}};
    for (const Case& c : cases) {
        if (c.options)
            r().draw_scene_gpu_driven(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), ground_only,
                                      ground_only, groups, sun_, env, *c.options);
        else
            r().draw_scene(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), ground_only, ground_only,
                           groups, sun_, env);
        const auto actual = read(target);
        // Stops here if the sizes differ, since the loop below indexes both pictures with one
        // counter.
        ASSERT_EQ(actual.size(), expected.size());
        std::size_t differing = 0;
        // Counts colour channels, not pixels, that are off by more than one step, which leaves
        // room for rounding between the paths.
        for (std::size_t i = 0; i < actual.size(); ++i)
            differing += std::abs(actual[i] - expected[i]) > 1 ? 1 : 0;
        EXPECT_EQ(differing, 0u) << c.name;
    }
}

// Extra lights and the GPU-driven options together: the lights reach the plain objects and no
// instanced group, so every GPU-driven path draws what the plain instanced path draws with the
// same lights.
TEST_F(ShadowedSceneTest, GpuDrivenPathsWithLightsDrawWhatThePlainPathDraws) {
    constexpr std::uint32_t W = 80, H = 60;
    // The cubes at the centre stand within reach of the spot light, so a path that wrongly lit
    // them would show.
    const std::vector<Mat4> matrices{placed({-1.2f, 0.5f, 0}, 0.5f, 0.3f), placed({0.4f, 0.7f, 0.6f}, 0.7f),
                                     placed({30, 0.5f, 30}, 0.5f)};
    std::vector<SceneObject> per_object{{IDENTITY_MATRIX, &*flat_}};
    for (const Mat4& m : matrices) per_object.push_back({m, &*cube_});
    const std::vector<SceneObject> ground_only{{IDENTITY_MATRIX, &*flat_}};
    const ShadowDrawModel same_material = r().build_drawable_sharing_material(ctx(), Model::cube(), *cube_);
    const std::vector<InstancedGroup> groups{{{matrices[0]}, &*cube_},
                                             {{matrices[1], matrices[2]}, &same_material}};
    SkyEnvironment env = daylight(false);
    env.tonemap = false;
    // A weak sun leaves the pixels dark enough for the added light to stand out.
    const Sun dim{{0, -1, 0}, {1, 1, 1}, 0.2f};
    // Hangs at height 3 and points straight down. The wider angle of 0.6 gives a radius of about
    // tan(0.6) x 3 = 2.05 on the ground.
    const PointLight spot{SpotCone{{0, -1, 0}, 0.5f, 0.6f}, {0, 3, 0}, {1, 0.9f, 0.8f}, 8, 0};
    // Counts channels that differ by more than one step. The loop stops at the shorter picture, so
    // a size mismatch is reported without reading past the end.
    const auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        EXPECT_EQ(a.size(), b.size());
        std::size_t n = 0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += std::abs(a[i] - b[i]) > 1 ? 1 : 0;
        return n;
    };

    RenderTarget target = RenderTarget(ctx(), W, H);
    // First reference: instanced cubes with no extra light at all.
    r().draw_scene(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), ground_only, ground_only, groups,
                   dim, env);
    const auto unlit = read(target);
    // Second reference: the same cubes as plain objects, which the spot light does reach.
    r().draw_scene_with_lights(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), per_object, per_object,
                               {}, dim, std::span(&spot, 1), env);
    const auto all_lit = read(target);
    // The picture that the GPU-driven paths must reproduce. The two checks below show that it
    // differs from both references, so the comparison cannot pass by ignoring the light or by
    // lighting everything.
    r().draw_scene_with_lights(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), ground_only, ground_only,
                               groups, dim, std::span(&spot, 1), env);
    const auto expected = read(target);
    EXPECT_GT(differing(expected, unlit), 0u);    // the ground is lit
    EXPECT_GT(differing(expected, all_lit), 0u);  // the instanced cubes are not
    struct Case {
        const char* name;
        GpuDrivenOptions options;
    };
    const Case cases[] = {{"gpu, no cull", {false, false, false}},
                          {"gpu culled", {true, false, false}},
                          {"gpu culled, multi-draw", {true, true, false}},
                          {"batched", {true, false, true}}};
    for (const Case& c : cases) {
        // The target is drawn over in each round; the expected pixels were copied out earlier and
        // are not affected.
        r().draw_scene_gpu_driven_with_lights(ctx(), target, shadow_map(), vp(W, H), camera_.eye(),
                                              ground_only, ground_only, groups, dim, std::span(&spot, 1), env,
                                              c.options);
        EXPECT_EQ(differing(read(target), expected), 0u) << c.name;
    }
}

TEST_F(ShadowedSceneTest, ASpotLightBrightensOnlyInsideItsCone) {
    constexpr std::uint32_t W = 64, H = 48;
    const std::vector<SceneObject> objects{{IDENTITY_MATRIX, &*flat_}};
    SkyEnvironment env = daylight(false);
    // Tone mapping is off, so the brightness compared below is not reshaped by it.
    env.tonemap = false;
    const Sun dim{{0, -1, 0}, {1, 1, 1}, 0.2f};
    RenderTarget target = RenderTarget(ctx(), W, H);
    r().draw_scene(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), objects, objects, {}, dim, env);
    const auto sun_only = read(target);
    // An empty list has to overwrite the light buffer with no lights, not leave its contents as
    // they were.
    r().draw_scene_with_lights(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), objects, objects, {},
                               dim, {}, env);
    EXPECT_EQ(read(target), sun_only);  // no extra light: exactly the sun-only picture
    // Both cone angles are 0.3, which gives a hard edge without a soft rim.
    const PointLight spot{SpotCone{{0, -1, 0}, 0.3f, 0.3f}, {0, 2, 0}, {1, 0.9f, 0.8f}, 8, 0};
    r().draw_scene_with_lights(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), objects, objects, {},
                               dim, std::span(&spot, 1), env);
    const auto lit = read(target);
    const ScenePick pick{camera_, W, H, 0, 0, 0.0f};
    const auto centre = pick.project({0, 0, 0});
    const auto beyond = pick.project({1.5f, 0, 0});  // tan(0.3) x 2 = 0.62 is the cone's radius
    ASSERT_TRUE(centre && beyond);
    // The centre lies directly below the light and must gain more than 100 of 765.
    EXPECT_GT(brightness(lit, W, *centre), brightness(sun_only, W, *centre) + 100);
    // At 1.5 the point is far outside the 0.62 radius, so not even a faint spill is accepted.
    EXPECT_EQ(brightness(lit, W, *beyond), brightness(sun_only, W, *beyond));
}

TEST_F(ShadowedSceneTest, CascadedShadowsOfModelsOnTerrainMatchTheGoldenImage) {
    constexpr std::uint32_t W = 160, H = 120;
    RenderTarget target = RenderTarget(ctx(), W, H);
    // Four layers, and the splits are made for that same count, so no cascade has to be dropped.
    const CascadeShadowMaps maps = CascadeShadowMaps(ctx(), CASCADE_MAP_SIZE, 4);
    const auto objects = models_on_terrain();
    const auto splits = default_cascade_splits(maps.count);
    // Uses the scene, camera and sun of the single-map golden test, so the same two points can be
    // compared.
    r().draw_scene_cascaded(ctx(), target, maps, vp(W, H), camera_.eye(), objects, objects, sun_, splits,
                            daylight(true));
    auto pixels = read(target);
    const ScenePick pick{camera_, W, H, 0, 0, 0.0f};
    const auto shade = pick.project({-1.5f + 0.6f * 0.6f, 0.05f, 0.5f + 0.35f * 0.6f});
    const auto open = pick.project({-0.5f, 0.0f, 2.6f});
    ASSERT_TRUE(shade && open);
    // Stored now, because the pixels are moved away below while the value is needed again for the
    // last check.
    const int shaded = brightness(pixels, W, *shade);
    EXPECT_LT(shaded + 60, brightness(pixels, W, *open));
    EXPECT_TRUE(
        engine_test_support::matches_golden("engine/render/3d/testdata/cascaded_models_on_terrain.png",
                                            engine_core::Rgba8Image(W, H, std::move(pixels)), {0.01, 2}));

    // Without two splits there is no cascade: the same frame is then fully sunlit.
    const float one[] = {0};
    r().draw_scene_cascaded(ctx(), target, maps, vp(W, H), camera_.eye(), objects, objects, sun_, one,
                            daylight(true));
    // The maps still hold the shadows of the first frame. The spot must brighten all the same,
    // which shows that old layers are not sampled when no cascade is active.
    EXPECT_GT(brightness(read(target), W, *shade), shaded + 60);
}

TEST_F(ShadowedRendererTest, CascadeMapsHoldOneToFourLayers) {
    // The count is clamped: a request for 0 becomes one layer and a request for 9 becomes four.
    EXPECT_EQ(CascadeShadowMaps(ctx(), 16, 0).layers.size(), 1u);
    EXPECT_EQ(CascadeShadowMaps(ctx(), 16, 9).count, 4u);
    EXPECT_EQ(CascadeShadowMaps(ctx(), 16, 9).layers.size(), 4u);
    // The texture itself has the requested depth, not just the list of layer views.
    EXPECT_EQ(CascadeShadowMaps(ctx(), 16, 2).array.size().depth_or_array_layers, 2u);
}

// Adds one plant mesh to the scene and draws foliage over a freshly rendered ground.
class FoliageTest : public ShadowedSceneTest {
protected:
    void SetUp() override {
        ShadowedSceneTest::SetUp();
        plant_.emplace(drawable(plant(), lit_material({0.25f, 0.55f, 0.2f, 1})));
    }
    void TearDown() override {
        plant_.reset();
        ShadowedSceneTest::TearDown();
    }

    // Draws the ground, then the plants; returns the picture.
    std::vector<std::uint8_t> frame(RenderTarget& target, std::span<const FoliagePair> foliage,
                                    const WindState& wind, float time) {
        // The same ground, camera and sun go to both calls, so the foliage call fits the light
        // matrix that the shadow map was drawn with.
        const std::vector<SceneObject> objects{{IDENTITY_MATRIX, &*flat_}};
        const Mat4 m = vp(target.width(), target.height());
        r().draw_scene(ctx(), target, shadow_map(), m, camera_.eye(), objects, objects, {}, sun_,
                       daylight(true));
        r().draw_foliage(ctx(), target, shadow_map(), m, camera_.eye(), objects, {}, foliage, wind, time,
                         sun_, daylight(true));
        return read(target);
    }

    std::optional<ShadowDrawModel> plant_;
};

TEST_F(FoliageTest, AForestSwayedAtAFixedTimeMatchesTheGoldenImage) {
    constexpr std::uint32_t W = 160, H = 120;
    std::vector<FoliageInstanceRaw> plants;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            // The offsets come from sine and cosine of the grid position, not from random numbers,
            // so the forest is identical on each run. They stay within 0.3, which keeps the plants
            // on the 12 by 12 ground.
            const float x = -4.0f + static_cast<float>(i) + 0.3f * std::sin(static_cast<float>(7 * j + i));
            const float z = -4.0f + static_cast<float>(j) + 0.3f * std::cos(static_cast<float>(5 * i + j));
            // Scales cycle through five steps from 0.8 to 1.2: i + j = 4 gives 1.2, and i + j = 5
            // starts again at 0.8. The sway is 1 throughout, and the last value differs between
            // plants so that they do not move in unison.
            plants.push_back({{x, 0, z},
                              0.7f * static_cast<float>(i * j),
                              0.8f + 0.1f * static_cast<float>((i + j) % 5),
                              1.0f,
                              0.37f * static_cast<float>(i + 3 * j)});
        }
    const std::vector<FoliagePair> foliage{{&*plant_, plants}};
    const WindState wind{{1, 0.35f}, 0.25f, 1.6f, 0.6f, 0.2f};
    RenderTarget target = RenderTarget(ctx(), W, H);
    auto pixels = frame(target, foliage, wind, 2.5f);
    // Must run before the golden comparison, which moves the pixels away.
    EXPECT_EQ(frame(target, foliage, wind, 2.5f), pixels);  // the same time gives the same picture
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/foliage_forest.png",
                                                    engine_core::Rgba8Image(W, H, std::move(pixels)),
                                                    {0.01, 2}));
}

TEST_F(FoliageTest, SwayZeroStandsStillAndFullSwayMovesEvenWithoutWind) {
    constexpr std::uint32_t W = 64, H = 48;
    RenderTarget target = RenderTarget(ctx(), W, H);
    const WindState calm{{0, 0}, 0.0f, 1.6f, 0.6f, 0.0f};  // no base wind, no gusts: the flutter alone
    const WindState strong{{0, 0}, 0.5f, 1.6f, 0.6f, 0.3f};
    // The fourth value is the sway. At zero, even the strong gusts may not move the plant between
    // the two times.
    const std::vector<FoliagePair> rigid{{&*plant_, {{{0, 0, 0}, 0, 2, 0.0f, 0}}}};
    EXPECT_EQ(frame(target, rigid, strong, 0.0f), frame(target, rigid, strong, 1.3f));
    const std::vector<FoliagePair> swaying{{&*plant_, {{{0, 0, 0}, 0, 2, 1.0f, 0}}}};
    // With the wind and gusts at zero, a fully swaying plant must still look different half a
    // second later.
    EXPECT_NE(frame(target, swaying, calm, 0.0f), frame(target, swaying, calm, 0.5f));
}

TEST_F(FoliageTest, AListWithoutInstancesLeavesTheTargetUntouched) {
    constexpr std::uint32_t W = 32, H = 24;
    RenderTarget target = RenderTarget(ctx(), W, H);
    const std::vector<SceneObject> objects{{IDENTITY_MATRIX, &*flat_}};
    r().draw_scene(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), objects, objects, {}, sun_,
                   daylight(true));
    const auto before = read(target);
    // One pair with a mesh but no instances, which is a different case from an empty foliage list.
    // The call must return before it submits anything.
    const std::vector<FoliagePair> none{{&*plant_, {}}};
    r().draw_foliage(ctx(), target, shadow_map(), vp(W, H), camera_.eye(), objects, {}, none, WindState{},
                     1.0f, sun_, daylight(true));
    // Exact equality, since a pass that ran at all could have altered the picture.
    EXPECT_EQ(read(target), before);
}

// Adds a see-through cube and a helper that draws opaque objects first and glass second.
class TransparentTest : public ShadowedSceneTest {
protected:
    void SetUp() override {
        ShadowedSceneTest::SetUp();
        glass_.emplace(drawable(Model::cube(), lit_material({0.2f, 0.45f, 0.9f, 0.45f}, 0.0f, 0.2f)));
    }
    void TearDown() override {
        glass_.reset();
        ShadowedSceneTest::TearDown();
    }

    // The opaque list doubles as the casters in both calls, so the transparent call fits the same
    // light matrix as the scene call before it.
    std::vector<std::uint8_t> frame(RenderTarget& target, std::span<const SceneObject> opaque,
                                    std::span<const SceneObject> transparent) {
        const Mat4 m = vp(target.width(), target.height());
        r().draw_scene(ctx(), target, shadow_map(), m, camera_.eye(), opaque, opaque, {}, sun_,
                       daylight(true));
        r().draw_transparent(ctx(), target, shadow_map(), m, camera_.eye(), transparent, opaque, sun_, {},
                             daylight(true));
        return read(target);
    }

    std::optional<ShadowDrawModel> glass_;
};

TEST_F(TransparentTest, ATransparentCubeInFrontOfAnOpaqueOneMatchesTheGoldenImage) {
    constexpr std::uint32_t W = 160, H = 120;
    RenderTarget target = RenderTarget(ctx(), W, H);
    const std::vector<SceneObject> opaque{{IDENTITY_MATRIX, &*flat_},
                                          {placed({-0.4f, 0.7f, -1.2f}, 0.7f, 0.3f), &*cube_}};
    const std::vector<SceneObject> glass{{placed({0.3f, 0.6f, 0.9f}, 0.6f, -0.4f), &*glass_}};
    // With an empty glass list the transparent call returns at once, leaving the plain opaque
    // picture as the reference.
    const auto opaque_only = frame(target, opaque, {});
    auto pixels = frame(target, opaque, glass);
    const ScenePick pick{camera_, W, H, 0, 0, 0.0f};
    // Through the glass the red cube still shows, tinted towards blue.
    const auto through = pick.project({0.1f, 0.9f, 0.5f});
    ASSERT_TRUE(through);
    const auto before = pixel_at(opaque_only, W, static_cast<std::uint32_t>(through->x),
                                 static_cast<std::uint32_t>(through->y));
    const auto after =
        pixel_at(pixels, W, static_cast<std::uint32_t>(through->x), static_cast<std::uint32_t>(through->y));
    // More blue than before shows that the glass was drawn; the red that remains shows that it was
    // blended and did not replace the cube behind it.
    EXPECT_GT(after[2], before[2]);
    EXPECT_GT(after[0], 40);
    EXPECT_TRUE(
        engine_test_support::matches_golden("engine/render/3d/testdata/transparent_in_front_of_opaque.png",
                                            engine_core::Rgba8Image(W, H, std::move(pixels)), {0.01, 2}));
}

TEST_F(TransparentTest, HiddenBehindOpaqueAndSeenThroughEachOther) {
    constexpr std::uint32_t W = 64, H = 48;
    RenderTarget target = RenderTarget(ctx(), W, H);
    // A wall right in front of the eye hides a glass cube behind it completely.
    const Float3 eye = camera_.eye();
    // The wall's centre is 40 percent of the way from the eye to the origin, and with half width
    // 1.5 it covers the view of the small glass cube.
    const Float3 near_eye{eye[0] * 0.6f, eye[1] * 0.6f, eye[2] * 0.6f};
    const std::vector<SceneObject> wall{{IDENTITY_MATRIX, &*flat_}, {placed(near_eye, 1.5f), &*cube_}};
    const std::vector<SceneObject> behind{{placed({0, 0.5f, 0}, 0.5f), &*glass_}};
    // Exact equality holds only if the glass is tested against the depth left by the scene call.
    EXPECT_EQ(frame(target, wall, behind), frame(target, wall, {}));

    // Two glass cubes on one line of sight: the far one, drawn first, still shows through the near one.
    const std::vector<SceneObject> ground_only{{IDENTITY_MATRIX, &*flat_}};
    const Float3 c{0, 1.5f,
                   0};  // high enough that the far one, lower on the line of sight, clears the ground
    const std::vector<SceneObject> near_only{{placed(c, 0.4f), &*glass_}};
    const Float3 to{c[0] - eye[0], c[1] - eye[1], c[2] - eye[2]};
    const float len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    // Goes 1.5 further along the unit vector from the eye through c, so both cubes are centred on
    // the same pixel.
    const Float3 farther{c[0] + 1.5f * to[0] / len, c[1] + 1.5f * to[1] / len, c[2] + 1.5f * to[2] / len};
    // The near cube is listed first, so drawing the far one first depends on the renderer's
    // sorting and not on the order of the list.
    const std::vector<SceneObject> both{near_only[0], {placed(farther, 0.4f), &*glass_}};
    const auto one = frame(target, ground_only, near_only);
    const auto two = frame(target, ground_only, both);
    const ScenePick pick{camera_, W, H, 0, 0, 0.0f};
    const auto centre = pick.project(c);
    ASSERT_TRUE(centre);
    // Were the far cube hidden by the near one, the two pictures would be equal at this pixel.
    EXPECT_NE(pixel_at(one, W, static_cast<std::uint32_t>(centre->x), static_cast<std::uint32_t>(centre->y)),
              pixel_at(two, W, static_cast<std::uint32_t>(centre->x), static_cast<std::uint32_t>(centre->y)));
}

}  // namespace
}  // namespace engine_render
