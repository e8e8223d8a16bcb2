/*
 * Checks the CPU maths behind shadowed drawing: frustum planes, bounding boxes, the light fit, the
 * byte layout of uniform blocks, and the grouping and ordering of draws. Small helpers build
 * drawables from plain vertex lists, so no GPU device is needed. The packing tests read floats and
 * integers back at fixed offsets, which ties the CPU structures to the layouts the shaders
 * declare. Expected values are mostly worked out by hand from simple shapes such as a cube and one
 * triangle.
 */
#include "engine/render/3d/model_shadow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/2d/camera.hpp"

namespace engine_render {
namespace {

using engine_core::IDENTITY_MATRIX;

// Scale comes before yaw here, but after it in ModelInstance, so mind the order when passing both.
Mat4 placed_at(Float3 at, float scale, float yaw = 0.0f) {
    return ModelInstance{0, at, yaw, scale}.model_matrix();
}

// A drawable without GPU objects: the maths reads only the CPU model and the box.
ShadowDrawModel shadow_drawable(Model model, std::uint64_t key = 1) {
    // The box and the index count must be read before the model is moved into the drawable at the
    // end; after the move its lists can no longer be relied on.
    ShadowDrawModel d;
    d.local_aabb = local_aabb_of(model.vertices);
    d.index_count = static_cast<std::uint32_t>(model.indices.size());
    d.material_key = key;
    d.model = std::move(model);
    return d;
}

// Its local box runs from (0, 0, 0) to (1, 1, 0), and the corner (1, 1, 0) has no vertex. The
// tests use that gap to tell vertex bounds from box bounds.
Model shadow_triangle() {
    Model m;
    m.vertices = {{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}};
    m.indices = {0, 1, 2};
    return m;
}

// Divides by w to reach normalised device coordinates, so w must not be zero.
Vec4 project_point(const Mat4& m, Float3 p) {
    const Vec4 v = transform(m, {p[0], p[1], p[2], 1.0f});
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3], 1.0f};
}

// Copying the bytes avoids the alignment and aliasing trouble of casting the pointer. The caller
// must leave 16 bytes after the offset.
std::array<float, 4> floats_at(std::span<const std::byte> bytes, std::size_t offset) {
    std::array<float, 4> f;
    std::memcpy(f.data(), bytes.data() + offset, 16);
    return f;
}
std::uint32_t u32_at(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A point is inside a plane when dot(xyz, p) + w is at least 0. The last two rows therefore say 0
// <= z <= 1, while x and y run from -1 to 1.
TEST(Frustum, PlanesOfTheIdentityAreTheClipBoxFaces) {
    const Frustum f = Frustum::from_view_projection(IDENTITY_MATRIX);
    const std::array<Vec4, 6> expected{
        {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}}};
    EXPECT_EQ(f.planes, expected);
}

// Touching counts as visible. For the right plane (-1, 0, 0, 1), a box starting at x = 1 gives -1
// + 1 = 0 and is kept; one starting at 1.001 gives -0.001 and is dropped.
TEST(Frustum, BoxTest) {
    const Frustum f = Frustum::from_view_projection(IDENTITY_MATRIX);
    struct Case {
        const char* name;
        Aabb box;
        bool expected;
    };
    const Case cases[] = {
        {"inside", {{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.8f}}, true},
        {"touching the right plane from outside", {{1, 0, 0.5f}, {2, 0.5f, 0.6f}}, true},
        {"just beyond the right plane", {{1.001f, 0, 0.5f}, {2, 0.5f, 0.6f}}, false},
        {"behind the near plane", {{-0.5f, -0.5f, -2}, {0.5f, 0.5f, -0.1f}}, false},
        {"beyond the far plane", {{-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 3}}, false},
        {"larger than the frustum", {{-5, -5, -5}, {5, 5, 5}}, true},
        {"below", {{-0.5f, -3, 0.5f}, {0.5f, -1.5f, 0.6f}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(f.intersects_aabb(c.box), c.expected) << c.name;
}

TEST(Frustum, PerspectiveCameraKeepsWhatIsInFrontAndDropsWhatIsBehind) {
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    const Frustum f = Frustum::from_view_projection(camera.view_projection(1.0f));
    const Float3 eye = camera.eye();
    // The target is the origin, so doubling the eye position gives a point on the same line but on
    // the far side of the camera.
    const Float3 behind{eye[0] * 2, eye[1] * 2, eye[2] * 2};
    EXPECT_TRUE(f.intersects_aabb({{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}}));
    EXPECT_FALSE(f.intersects_aabb({{behind[0] - 0.1f, behind[1] - 0.1f, behind[2] - 0.1f},
                                    {behind[0] + 0.1f, behind[1] + 0.1f, behind[2] + 0.1f}}));
}

// An empty vertex list must give the default box, not one with its limits left inverted.
TEST(Bounds, LocalBoxOfVerticesAndOfNone) {
    EXPECT_EQ(local_aabb_of(Model::cube().vertices), (Aabb{{-1, -1, -1}, {1, 1, 1}}));
    EXPECT_EQ(local_aabb_of({}), Aabb{});
}

TEST(Bounds, ObjectBoxTransformsTheLocalCorners) {
    const ShadowDrawModel cube = shadow_drawable(Model::cube());
    const Aabb box = object_world_aabb({placed_at({10, 0, 0}, 0.5f, 0.7853982f), &cube});
    // The scaled cube has half-width 0.5. Turned 45 degrees about y, its corners reach 0.5 * 1.414
    // = 0.707 along x and z, while y stays at 0.5.
    const float r = 0.5f * std::sqrt(2.0f);
    EXPECT_NEAR(box.min[0], 10 - r, 1e-5f);
    EXPECT_NEAR(box.max[0], 10 + r, 1e-5f);
    EXPECT_NEAR(box.min[1], -0.5f, 1e-5f);
    EXPECT_NEAR(box.max[2], r, 1e-5f);
}

TEST(Bounds, SceneBoxFollowsTheVerticesNotTheTransformedLocalBox) {
    // Turned 45 degrees about z, the triangle's top vertex lies at y = 0.707, while the corner
    // (1, 1, 0) of its local box would reach y = 1.414.
    const ShadowDrawModel tri = shadow_drawable(shadow_triangle());
    const float c = std::sqrt(0.5f);
    // The matrix is column-major: x maps to (c, c, 0) and y to (-c, c, 0). The top vertex (0, 1,
    // 0) therefore lands at (-0.707, 0.707, 0).
    const Mat4 turn{c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const SceneObject objects[] = {{turn, &tri}};
    const Aabb box = scene_aabb(objects);
    EXPECT_NEAR(box.max[1], c, 1e-6f);
    EXPECT_NEAR(box.min[0], -c, 1e-6f);
    EXPECT_GT(object_world_aabb(objects[0]).max[1], 1.4f);
}

// The empty drawables stand far off, at 50 and -40, so counting either of them would visibly
// stretch the box. The two half-size cubes at x = 3 and x = 5 span 2.5 to 5.5.
TEST(Bounds, SceneBoxOfNothingIsTheUnitCubeAndEmptyDrawablesAddNothing) {
    EXPECT_EQ(scene_aabb({}), (Aabb{{-1, -1, -1}, {1, 1, 1}}));
    const ShadowDrawModel empty = shadow_drawable(Model{});
    const ShadowDrawModel cube = shadow_drawable(Model::cube());
    const SceneObject objects[] = {{placed_at({50, 50, 50}, 1), &empty}};
    const InstancedGroup groups[] = {{{placed_at({3, 0, 0}, 0.5f), placed_at({5, 0, 0}, 0.5f)}, &cube},
                                     {{}, &cube},
                                     {{placed_at({-40, 0, 0}, 1)}, &empty}};
    EXPECT_EQ(scene_aabb(objects), (Aabb{{-1, -1, -1}, {1, 1, 1}}));
    EXPECT_EQ(scene_aabb_including_instanced(objects, groups),
              (Aabb{{2.5f, -0.5f, -0.5f}, {5.5f, 0.5f, 0.5f}}));
}

// The suns include straight down, horizontal and upward ones, since a view basis built from a
// fixed up vector breaks down when the light runs parallel to it. The 0.999 limit, rather than 1,
// shows that the corners do not merely touch the edge.
TEST(LightFit, EveryCornerOfTheSceneLiesInsideTheLightViewByTheMargin) {
    const ShadowDrawModel cube = shadow_drawable(Model::cube());
    const SceneObject objects[] = {{placed_at({-3, 0.5f, 2}, 0.5f), &cube},
                                   {placed_at({4, 1, -1}, 1.0f, 0.3f), &cube}};
    const InstancedGroup groups[] = {{{placed_at({0, 0, 6}, 0.25f)}, &cube}};
    const Aabb box = scene_aabb_including_instanced(objects, groups);
    for (const Float3 sun :
         {Float3{-0.35f, -1, -0.25f}, Float3{0, -1, 0}, Float3{1, 0, 0}, Float3{0.3f, 0.8f, 0.1f}}) {
        const Mat4 m = fit_light_view_projection_including_instanced(objects, groups, sun);
        for (int k = 0; k < 8; ++k) {
            // The bits of k choose the minimum or maximum on each axis: k = 5 takes maximum x,
            // minimum y and maximum z.
            const Float3 corner{(k & 1) ? box.max[0] : box.min[0], (k & 2) ? box.max[1] : box.min[1],
                                (k & 4) ? box.max[2] : box.min[2]};
            const Vec4 p = project_point(m, corner);
            EXPECT_LT(std::fabs(p[0]), 0.999f) << sun[0] << " " << sun[1];
            EXPECT_LT(std::fabs(p[1]), 0.999f);
            EXPECT_GT(p[2], 0.0f);
            EXPECT_LT(p[2], 1.0f);
        }
    }
}

// Exact equality is meant: the zero vector must take the same path as (0, -1, 0), and a length of
// 5 must vanish in normalisation before it can affect the matrix.
TEST(LightFit, ZeroSunActsAsStraightDownAndLengthDoesNotMatter) {
    const ShadowDrawModel cube = shadow_drawable(Model::cube());
    const SceneObject objects[] = {{placed_at({1, 0, 0}, 1), &cube}};
    const Mat4 down = fit_light_view_projection(objects, {0, -1, 0});
    EXPECT_EQ(fit_light_view_projection(objects, {0, 0, 0}), down);
    EXPECT_EQ(fit_light_view_projection(objects, {0, -5, 0}), down);
    // Straight down, the view's up is world +z.
    EXPECT_GT(project_point(down, {1, 0, 1})[1], project_point(down, {1, 0, 0})[1]);
}

// A single point has a box of no size, which would make the projection divide by zero unless the
// radius has a floor and a margin is added.
TEST(LightFit, EmptySceneAndSinglePointStayFinite) {
    const Mat4 empty = fit_light_view_projection({}, {-0.35f, -1, -0.25f});
    for (float v : empty) EXPECT_TRUE(std::isfinite(v));
    Model point;
    point.vertices = {{{2, 3, 4}, {0, 1, 0}}};
    const ShadowDrawModel dot = shadow_drawable(point);
    const SceneObject objects[] = {{IDENTITY_MATRIX, &dot}};
    const Mat4 m = fit_light_view_projection(objects, {0, -1, 0});
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    // Radius 0.001 and margin 0.05005: the point sits at the centre, half a margin box wide.
    EXPECT_NEAR(std::fabs(m[0]), 2.0f / (2 * 0.05005f), 1e-2f);
    const Vec4 p = project_point(m, {2, 3, 4});
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_GT(p[2], 0.0f);
    EXPECT_LT(p[2], 1.0f);
}

// Five vec4 rows, 16 bytes apart. The spare fourth components carry the sun's intensity, at offset
// 28, and the tonemap flag, at offset 44; the others must be zero.
TEST(Uniforms, LightingCarriesTheSunTheEyeAndTheTonemapFlag) {
    SkyEnvironment env;
    env.ambient = {0.1f, 0.2f, 0.3f};
    env.ground_ambient = {0.4f, 0.5f, 0.6f};
    env.tonemap = true;
    const auto bytes = pack_lighting(Sun{{0, -1, 0}, {1, 0.5f, 0.25f}, 3}, {7, 8, 9}, env);
    EXPECT_EQ(floats_at(bytes, 0), (std::array<float, 4>{0, -1, 0, 0}));
    EXPECT_EQ(floats_at(bytes, 16), (std::array<float, 4>{1, 0.5f, 0.25f, 3}));
    EXPECT_EQ(floats_at(bytes, 32), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(floats_at(bytes, 48), (std::array<float, 4>{7, 8, 9, 0}));
    EXPECT_EQ(floats_at(bytes, 64), (std::array<float, 4>{0.4f, 0.5f, 0.6f, 0}));
    env.tonemap = false;
    EXPECT_EQ(floats_at(pack_lighting(Sun{}, {}, env), 32)[3], 0.0f);
}

// The count takes the first 16 bytes and each light 64 more, so light i starts at 16 + 64 * i.
// Within a light, the spot row is at 32 and the cone row at 48. Nine lights go in, and the count
// must stop at 8, the length of the shader's array.
TEST(Uniforms, ExtraLightsPackEightAtMostWithTheirCones) {
    std::vector<PointLight> lights(9);
    lights[0] = {std::nullopt, {1, 2, 3}, {0.5f, 0.6f, 0.7f}, 4, 10};
    lights[1].spot = SpotCone{{0, -1, 0}, 0.25f, 0.5f};
    lights[2].spot = SpotCone{{1, 0, 0}, 0.3f, 0.3f};
    const auto bytes = pack_extra_lights(lights);
    EXPECT_EQ(u32_at(bytes, 0), 8u);
    EXPECT_EQ(floats_at(bytes, 16), (std::array<float, 4>{1, 2, 3, 10}));
    EXPECT_EQ(floats_at(bytes, 32), (std::array<float, 4>{0.5f, 0.6f, 0.7f, 4}));
    // A light without a cone still gets a valid direction, so normalising it cannot fail. Its w of
    // 0 tells the shader to skip the cone.
    EXPECT_EQ(floats_at(bytes, 48), (std::array<float, 4>{0, 0, -1, 0}));
    EXPECT_EQ(floats_at(bytes, 64), (std::array<float, 4>{-1, 1, 0, 0}));
    EXPECT_EQ(floats_at(bytes, 16 + 64 + 32), (std::array<float, 4>{0, -1, 0, 1}));
    // The outer cosine comes first. The outer angle 0.5 is larger than the inner 0.25, so its
    // cosine is smaller, and the shader's ramp runs upward from x to y.
    EXPECT_EQ(floats_at(bytes, 16 + 64 + 48), (std::array<float, 4>{std::cos(0.5f), std::cos(0.25f), 0, 0}));
    // Equal half-angles give equal cosines: the shader's divisor floor makes the edge hard.
    const auto hard = floats_at(bytes, 16 + 128 + 48);
    EXPECT_EQ(hard[0], hard[1]);
    EXPECT_EQ(u32_at(pack_extra_lights({}), 0), 0u);
}

TEST(Uniforms, MaterialFlagsTheNormalMap) {
    engine_assets::MaterialData m;
    m.base_color_factor = {0.1f, 0.2f, 0.3f, 0.4f};
    m.emissive_factor = {1, 2, 3};
    m.metallic_factor = 0.5f;
    m.roughness_factor = 0.6f;
    m.normal_scale = 0.7f;
    EXPECT_EQ(floats_at(pack_material(m), 32), (std::array<float, 4>{0.5f, 0.6f, 0, 0.7f}));
    // Index 0 is a valid texture, so the flag must depend on whether an index is present, not on
    // its being non-zero.
    m.normal_texture = 0;
    const auto bytes = pack_material(m);
    EXPECT_EQ(floats_at(bytes, 0), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(floats_at(bytes, 16), (std::array<float, 4>{1, 2, 3, 0}));
    EXPECT_EQ(floats_at(bytes, 32)[2], 1.0f);
}

// Six planes fill bytes 0 to 95, so the last plane is at 80 and the box starts at 96. The diagonal
// is sqrt(4 + 16 + 16) = 6, which makes the margin 0.0061; it travels in the w of the box minimum,
// where instanced_cull reads it.
TEST(Uniforms, CullParamsHoldPlanesBoxMarginAndCount) {
    const Frustum f = Frustum::from_view_projection(IDENTITY_MATRIX);
    const Aabb box{{-1, -2, -2}, {1, 2, 2}};  // diagonal 6
    const auto bytes = pack_cull_params(f, box, 130);
    EXPECT_EQ(floats_at(bytes, 80), f.planes[5]);
    EXPECT_EQ(floats_at(bytes, 96), (std::array<float, 4>{-1, -2, -2, 0.001f * 6 + 0.0001f}));
    EXPECT_EQ(floats_at(bytes, 112), (std::array<float, 4>{1, 2, 2, 0}));
    EXPECT_EQ(u32_at(bytes, 128), 130u);
    EXPECT_EQ(u32_at(bytes, 132), 0u);
}

// The final 1.0 is the height in gust.w that the foliage shader divides by to get its bend.
TEST(Uniforms, WindCarriesTimeAndTheUnitBendHeight) {
    const WindState w{{0.5f, -1}, 0.2f, 1.5f, 0.7f, 0.3f};
    const auto bytes = pack_wind(w, 12.5f);
    EXPECT_EQ(floats_at(bytes, 0), (std::array<float, 4>{0.5f, -1, 0.2f, 12.5f}));
    EXPECT_EQ(floats_at(bytes, 16), (std::array<float, 4>{1.5f, 0.7f, 0.3f, 1.0f}));
}

// The division rounds up, so a partly filled group still runs: 65 instances need 2 groups. Zero
// instances need none.
TEST(Instancing, WorkgroupsOfSixtyFour) {
    EXPECT_EQ(cull_workgroups(0), 0u);
    EXPECT_EQ(cull_workgroups(1), 1u);
    EXPECT_EQ(cull_workgroups(64), 1u);
    EXPECT_EQ(cull_workgroups(65), 2u);
}

// The lit record adds normal columns to the matrix, while the other record carries only the
// matrix, enough for a depth pass.
TEST(Instancing, InstanceRecordsCarryTheMatrixAndItsNormalColumns) {
    const ShadowDrawModel cube = shadow_drawable(Model::cube());
    const Mat4 m = placed_at({1, 2, 3}, 2.0f, 0.5f);
    const InstancedGroup g{{m}, &cube};
    EXPECT_EQ(g.model_raws()[0].model, m);
    EXPECT_EQ(g.lit_raws()[0].model, m);
    EXPECT_EQ(g.lit_raws()[0].normal, engine_core::normal_matrix_columns(m));
}

// The fields are index count, instance count, first index, base vertex and first instance. The
// cube has 36 indices, 24 vertices and 3 instances, so the triangle's draw starts at index 36,
// vertex 24 and instance 3.
TEST(Batching, MergedArgsFollowTheGroupsBefore) {
    const ShadowDrawModel cube = shadow_drawable(Model::cube(), 7);
    const ShadowDrawModel tri = shadow_drawable(shadow_triangle(), 7);
    const InstancedGroup a{{IDENTITY_MATRIX, IDENTITY_MATRIX, IDENTITY_MATRIX}, &cube};
    const InstancedGroup b{{IDENTITY_MATRIX, IDENTITY_MATRIX}, &tri};
    const InstancedGroup* groups[] = {&a, &b};
    EXPECT_EQ(merged_indirect_args(groups), (std::vector<IndirectArgs>{{36, 3, 0, 0, 0}, {3, 2, 36, 24, 3}}));
}

// Key 11 collects groups 0 and 3 although another key lies between them. The third group has no
// instances and must not add a draw to key 12. The lists hold pointers into the groups array,
// which must outlive them.
TEST(Batching, GroupsCollectByMaterialKeyInFirstAppearanceOrder) {
    const ShadowDrawModel a1 = shadow_drawable(Model::cube(), 11),
                          a2 = shadow_drawable(shadow_triangle(), 11);
    const ShadowDrawModel b = shadow_drawable(Model::cube(), 12);
    const InstancedGroup groups[] = {
        {{IDENTITY_MATRIX}, &a1}, {{IDENTITY_MATRIX}, &b}, {{}, &b}, {{IDENTITY_MATRIX}, &a2}};
    EXPECT_EQ(batched_draw_calls(groups), (std::vector<std::uint32_t>{2, 1}));
    const auto lists = batched_instanced_draws(groups);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<const InstancedGroup*>{&groups[0], &groups[3]}));
    EXPECT_EQ(lists[1], (std::vector<const InstancedGroup*>{&groups[1]}));
    const InstancedGroup only_empty[] = {{{}, &b}};
    EXPECT_TRUE(batched_draw_calls(only_empty).empty());
}

TEST(Transparency, FarthestFirstAndTiesInGivenOrder) {
    const ShadowDrawModel cube = shadow_drawable(Model::cube());
    // The triangle's box centre is (0.5, 0.5, 0), not its origin.
    const ShadowDrawModel tri = shadow_drawable(shadow_triangle());
    const SceneObject objects[] = {{placed_at({0, 0, -2}, 1), &cube},
                                   {placed_at({0, 0, -5}, 1), &cube},
                                   {placed_at({2, 0, 0}, 1), &cube},
                                   {placed_at({-0.5f, -0.5f, -5}, 1), &tri}};
    // Distances squared from the origin: 4, 25, 4, 25.
    EXPECT_EQ(transparent_draw_order(objects, {0, 0, 0}), (std::vector<std::size_t>{1, 3, 0, 2}));
}

}  // namespace
}  // namespace engine_render
