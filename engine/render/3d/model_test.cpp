/*
 * Checks the 3D model code in two layers: plain tests of vertices, tangents, primitive conversion,
 * materials and packed bytes, then fixture tests that draw on a headless GPU and read pixels back.
 * The drawing tests share one pattern: build a renderer and a small target, draw with an orbit
 * camera and a clear colour, read the RGBA bytes and compare chosen pixels or a stored image.
 * Expected colours follow from the world normal, each component mapped as n * 0.5 + 0.5, so a
 * wrong normal shows up as a wrong colour. Helpers between the tests supply the background, a
 * terrain patch and a one-texel read.
 */
#include "engine/render/3d/model.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/3d/model_common.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_core::ErrorCode;
using engine_gpu::RenderTarget;
using engine_test_support::FailsWith;
using engine_test_support::pixel_at;
using Tangent = std::array<float, 4>;

// Compares all four components, so the handedness sign in w is checked along with the direction.
// The failing component's index is printed.
void expect_tangent_near(const Tangent& actual, const Tangent& expected) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << i;
}

TEST(Model, CubeHasFourVerticesPerFaceWindingOutwards) {
    const Model cube = Model::cube();
    ASSERT_EQ(cube.vertices.size(), 24u);
    ASSERT_EQ(cube.indices.size(), 36u);
    // The first face is +z. Its tangent (0, 1, 0, 1) is the same one the fallback table below
    // expects for that normal.
    EXPECT_EQ(cube.vertices[0], (Vertex3d{{-1, -1, 1}, {0, 0, 1}, {0, 0}, {0, 1, 0, 1}}));
    // The second face starts at vertex 4, and its two triangles share the diagonal from 4 to 6.
    // Each face owns its vertices because a corner needs a different normal on each face it
    // touches.
    EXPECT_EQ(std::vector(cube.indices.begin() + 6, cube.indices.begin() + 12),
              (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));
    // The cross product of two edges must point the same way as the stored normal, which means the
    // corners run counter-clockwise when seen from outside. The printed t is the triangle's first
    // position in the index list.
    for (std::size_t t = 0; t < 36; t += 3) {
        const auto& a = cube.vertices[cube.indices[t]].position;
        const auto& b = cube.vertices[cube.indices[t + 1]].position;
        const auto& c = cube.vertices[cube.indices[t + 2]].position;
        const engine_core::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
        const engine_core::Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        const auto& normal = cube.vertices[cube.indices[t]].normal;
        EXPECT_GT(n.x * normal.x + n.y * normal.y + n.z * normal.z, 0.0f) << t;
    }
}

// Each expected direction is the normal crossed with the x axis, or with the y axis when the
// normal itself lies along x: (0, 0, 1) x (1, 0, 0) = (0, 1, 0). A zero normal has no
// perpendicular to derive, so it gets the fixed tangent (1, 0, 0, 1).
TEST(Model, FallbackTangentsOfTheAxisNormals) {
    const std::pair<engine_core::Vec3, Tangent> cases[] = {
        {{0, 0, 1}, {0, 1, 0, 1}},   {{0, 0, -1}, {0, -1, 0, 1}}, {{1, 0, 0}, {0, 0, 1, 1}},
        {{-1, 0, 0}, {0, 0, -1, 1}}, {{0, 1, 0}, {0, 0, -1, 1}},  {{0, -1, 0}, {0, 0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0, 1}},
    };
    for (const auto& [normal, tangent] : cases) expect_tangent_near(fallback_tangent(normal), tangent);
}

TEST(Model, TangentsFollowIncreasingUAndFlipWithMirroredCoordinates) {
    // The fourth position is used by no triangle and has no texture coordinate, so it shows what
    // an untouched vertex receives. Index 9 exceeds the four positions, and that triangle must be
    // skipped without spoiling the first one.
    const std::vector<std::array<float, 3>> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    const std::vector<std::array<float, 3>> normals(4, {0, 0, 1});
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 1, 9};  // the second triangle is out of range
    auto plain = tangents_from_uv_gradients(
        positions, normals, std::vector<std::array<float, 2>>{{0, 0}, {1, 0}, {0, 1}}, indices);
    ASSERT_EQ(plain.size(), 4u);
    expect_tangent_near(plain[0], {1, 0, 0, 1});
    expect_tangent_near(plain[3], fallback_tangent({0, 0, 1}));  // touched by no triangle
    auto mirrored = tangents_from_uv_gradients(
        positions, normals, std::vector<std::array<float, 2>>{{0, 0}, {1, 0}, {0, -1}}, indices);
    // U still grows along +x, so the direction stays. V now grows along -y while normal x tangent
    // is +y, and the disagreement turns w to -1.
    expect_tangent_near(mirrored[0], {1, 0, 0, -1});
    // Missing coordinates count as (0, 0): the triangle is degenerate and contributes nothing.
    auto none = tangents_from_uv_gradients(positions, normals, {}, indices);
    expect_tangent_near(none[1], fallback_tangent({0, 0, 1}));
}

TEST(Model, PrimitivesBecomeSmoothOrFlatModels) {
    engine_assets::Primitive flat;
    // The edges (1, 0, 0) and (0, 0, -1) have the cross product (0, 1, 0), which is the flat
    // normal expected on all three vertices. With no indices given, the positions are taken in
    // order as 0, 1, 2.
    flat.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}};
    // Only the first vertex has a coordinate; the others read as (0, 0). Both UV edges are then
    // (-0.5, -0.5), the UV area is zero, and the tangent has to come from the fallback.
    flat.uvs = {{0.5f, 0.5f}};
    auto triangle = model_from_primitive(flat);
    ASSERT_TRUE(triangle) << triangle.error().to_text();
    EXPECT_EQ(triangle->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    for (const Vertex3d& v : triangle->vertices) EXPECT_EQ(v.normal, (engine_core::Vec3{0, 1, 0}));
    EXPECT_EQ(triangle->vertices[0].uv, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(triangle->vertices[1].uv, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(triangle->vertices[0].tangent, fallback_tangent({0, 1, 0}));

    // An indexed flat primitive gets one vertex per corner.
    engine_assets::Primitive quad = flat;
    quad.positions.push_back({1, 0, -1});
    // Two triangles over four positions give six corners. The third corner names position 3, so
    // split vertex 2 must sit at (1, 0, -1).
    quad.indices = {0, 1, 3, 0, 3, 2};
    auto split = model_from_primitive(quad);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->vertices.size(), 6u);
    EXPECT_EQ(split->vertices[2].position, (engine_core::Vec3{1, 0, -1}));

    // With normals the vertices stay shared; a tangent the primitive carries wins.
    engine_assets::Primitive smooth = quad;
    smooth.normals.assign(4, {0, 1, 0});
    // One tangent for four vertices: vertex 0 keeps the carried value, while the vertices past the
    // end of the list still need a computed one.
    smooth.tangents = {{0, 0, 1, -1}};
    auto shared = model_from_primitive(smooth);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->vertices.size(), 4u);
    EXPECT_EQ(shared->indices, quad.indices);
    EXPECT_EQ(shared->vertices[0].tangent, (Tangent{0, 0, 1, -1}));
    EXPECT_EQ(shared->vertices[1].tangent, fallback_tangent({0, 1, 0}));  // no gradient to follow
}

// Each case breaks one rule, and the exact message is matched so that a refusal for another reason
// does not pass.
TEST(Model, BrokenPrimitivesAreRefused) {
    engine_assets::Primitive seven;
    seven.positions.assign(7, {0, 0, 0});
    // Seven positions allow indices 0 to 6, so 7 is the first value out of range. Three indices
    // still form a whole triangle, which keeps the triangle-count rule out of this case.
    seven.indices = {0, 1, 7};
    engine_assets::Primitive four;
    // Four positions without indices leave one corner over after the first triangle. The next case
    // reuses them with three normals, where the count mismatch is reported instead.
    four.positions.assign(4, {0, 0, 0});
    engine_assets::Primitive normals = four;
    normals.normals.assign(3, {0, 0, 1});
    const std::pair<engine_assets::Primitive, const char*> cases[] = {
        {engine_assets::Primitive{}, "a primitive has no positions"},
        {seven, "a primitive index 7 addresses no vertex"},
        {four, "a primitive without normals must form whole triangles for the flat-normal fallback"},
        {normals, "a primitive's normal count does not match its position count"},
    };
    for (const auto& [primitive, message] : cases)
        EXPECT_THAT(model_from_primitive(primitive), FailsWith(ErrorCode::MODEL_INVALID, message));
}

TEST(Model, PrimitiveMaterialIsTheNamedOneOrTheDefault) {
    engine_assets::ModelData data;
    engine_assets::Primitive p;
    p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three copies of one triangle cover the three material choices: none named, the existing
    // material 0, and material 1, which is one past the end of the single-entry list.
    data.primitives = {p, p, p};
    data.primitives[1].material = 0;
    data.primitives[2].material = 1;
    engine_assets::MaterialData red;
    red.base_color_factor = {1, 0, 0, 1};
    data.materials = {red};
    auto unnamed = primitive_model_and_material(data, 0);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->second, default_material());
    EXPECT_EQ(unnamed->second.roughness_factor, 0.5f);
    EXPECT_EQ(unnamed->second.metallic_factor, 0.0f);
    EXPECT_EQ(primitive_model_and_material(data, 1)->second, red);
    EXPECT_THAT(primitive_model_and_material(data, 2),
                FailsWith(ErrorCode::MODEL_INVALID, "a primitive names material 1, which does not exist"));
    EXPECT_THAT(primitive_model_and_material(data, 3),
                FailsWith(ErrorCode::MODEL_INVALID, "the model has no primitive 3"));
}

TEST(Model, PerObjectRecordHoldsTheMatrixAndItsInverseTranspose) {
    // The matrix is stored column by column, so the translation (7, 8, 9) sits in elements 12 to
    // 14. The scale is 2, 4 and 0.5 along x, y and z.
    const engine_core::Mat4 m{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 7, 8, 9, 1};
    const auto bytes = pack_object(m);
    // 16 floats for the matrix plus three normal columns padded to four floats each make 28
    // floats, or 112 bytes.
    std::array<float, 28> f{};
    std::memcpy(f.data(), bytes.data(), bytes.size());
    EXPECT_EQ(std::vector(f.begin(), f.begin() + 16), std::vector(m.begin(), m.end()));
    // Inverting the scale gives 0.5, 0.25 and 2 on the diagonal. Translation must not appear here,
    // since it does not affect directions, and the fourth float of each column is zero padding.
    EXPECT_EQ(std::vector(f.begin() + 16, f.end()),
              (std::vector<float>{0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0}));
}

TEST(Model, VertexLayoutMatchesTheVertexBytes) {
    const gpu::VertexBufferLayout full = vertex3d_layout(true);
    // Position, normal, UV and tangent take 3 + 3 + 2 + 4 = 12 floats, hence 48 bytes. The offsets
    // below are the running sums 0, 12, 24 and 32, and any reordering of the vertex fields has to
    // be matched in the layout.
    EXPECT_EQ(full.array_stride, 48u);
    ASSERT_EQ(full.attributes.size(), 4u);
    const std::pair<gpu::VertexFormat, std::uint64_t> expected[] = {{gpu::VertexFormat::Float32x3, 0},
                                                                    {gpu::VertexFormat::Float32x3, 12},
                                                                    {gpu::VertexFormat::Float32x2, 24},
                                                                    {gpu::VertexFormat::Float32x4, 32}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(full.attributes[i].format, expected[i].first);
        EXPECT_EQ(full.attributes[i].offset, expected[i].second);
        EXPECT_EQ(full.attributes[i].shader_location, i);
    }
    EXPECT_EQ(vertex3d_layout(false).attributes.size(), 3u);
}

using ModelGpuTest = engine_test_support::HeadlessTest;

// The RGBA of one texel of a view, drawn through a sampling pass into a 1 x 1 target.
std::array<std::uint8_t, 4> first_texel(const engine_gpu::GpuContext& ctx, const gpu::TextureView& view) {
    // The shader samples at 0.25. In an image two texels wide that is 0.5 texels from the left,
    // exactly the centre of the first texel, so its neighbour does not blend in even under linear
    // filtering.
    gpu::BindGroupLayoutEntry texture;
    texture.binding = 0;
    texture.visibility = gpu::ShaderStage::FRAGMENT;
    texture.type = gpu::BindingType::Texture;
    gpu::BindGroupLayoutEntry sampler = texture;
    sampler.binding = 1;
    sampler.type = gpu::BindingType::Sampler;
    gpu::BindGroupLayout layout = ctx.device().create_bind_group_layout({"texel", {texture, sampler}});
    auto pipeline = engine_test_support::fullscreen_pipeline(
        ctx, {"texel",
              "layout(binding = 0) uniform sampler2D t; layout(location = 0) out vec4 c; "
              "void fs() { c = texture(t, vec2(0.25)); }",
              {layout}});
    gpu::BindGroup group = ctx.device().create_bind_group(
        {"texel",
         layout,
         {gpu::BindGroupEntry::of_view(0, view),
          gpu::BindGroupEntry::of_sampler(1, ctx.device().create_sampler({}))}});
    RenderTarget target = RenderTarget(ctx, 1, 1);
    engine_test_support::draw(ctx, target, pipeline, {{group}});
    auto bytes = target.read_rgba8(ctx);
    EXPECT_TRUE(bytes);
    return pixel_at(*bytes, 1, 0, 0);
}

TEST_F(ModelGpuTest, MaterialTexturesFallBackToWhiteAndTheFlatNormal) {
    // The two texels differ in every channel, so reading the wrong one or swapping channels
    // changes the result.
    const std::vector<engine_core::Rgba8Image> images{
        engine_core::Rgba8Image(2, 1, {10, 20, 30, 40, 50, 60, 70, 80})};
    auto white = texture_view_for(ctx(), std::nullopt, images);
    auto flat = normal_view_for(ctx(), std::nullopt, images);
    auto image = texture_view_for(ctx(), 0, images);
    ASSERT_TRUE(white && flat && image);
    EXPECT_EQ(white->size(), (gpu::Extent3d{1, 1, 1}));
    EXPECT_EQ(first_texel(ctx(), *white), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // The normal (0, 0, 1) encodes to (128, 128, 255), which leaves the surface normal unbent when
    // no normal map is named.
    EXPECT_EQ(first_texel(ctx(), *flat), (std::array<std::uint8_t, 4>{128, 128, 255, 255}));
    EXPECT_EQ(image->size(), (gpu::Extent3d{2, 1, 1}));
    EXPECT_EQ(first_texel(ctx(), *image), (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_THAT(normal_view_for(ctx(), 1, images),
                FailsWith(ErrorCode::MODEL_INVALID, "a material names image 1, which does not exist"));
}

TEST_F(ModelGpuTest, GeometryUploadKeepsTheBytesAndCountsTheIndices) {
    const Model cube = Model::cube();
    GpuGeometry g = upload_geometry<Vertex3d>(ctx(), cube.vertices, cube.indices, "cube");
    EXPECT_EQ(g.vertices.size(), 24u * 48u);
    EXPECT_EQ(g.indices.size(), 36u * 4u);
    EXPECT_EQ(g.index_count, 36u);
    // Empty input still yields a usable result with zero sizes and a zero index count, which the
    // empty-model draw further down depends on in spirit: nothing to draw is not an error.
    GpuGeometry empty = upload_geometry<Vertex3d>(ctx(), {}, {}, "empty");
    EXPECT_EQ(empty.index_count, 0u);
    EXPECT_EQ(empty.vertices.size(), 0u);
}

SkyEnvironment plain_environment() {
    SkyEnvironment e;
    // In 8 bits this is (18, 20, 26): 0.07 * 255 = 17.85, 0.08 * 255 = 20.4 and 0.1 * 255 = 25.5,
    // each rounded. The background checks below use those bytes, so change them together.
    e.clear_color = {0.07f, 0.08f, 0.1f};
    return e;
}

// A bumpy 6 x 6 patch of ground without normals: it takes the flat-normal path, one colour per facet.
Model terrain_patch() {
    engine_assets::Primitive p;
    constexpr int N = 7;
    for (int z = 0; z < N; ++z)
        for (int x = 0; x < N; ++x)
            p.positions.push_back(
                {static_cast<float>(x) - 3.0f,
                 0.5f * std::sin(static_cast<float>(x)) * std::cos(0.8f * static_cast<float>(z)),
                 static_cast<float>(z) - 3.0f});
    for (std::uint32_t z = 0; z + 1 < N; ++z)
        for (std::uint32_t x = 0; x + 1 < N; ++x) {
            // Vertex i is the cell's corner with the smallest x and z, and i + N is its neighbour
            // along +z. Going i, i + N, i + 1 turns from +z to +x, whose cross product is +y, so
            // the facets face up.
            const std::uint32_t i = z * N + x;
            p.indices.insert(p.indices.end(), {i, i + N, i + 1, i + 1, i + N, i + N + 1});
        }
    // The 36 cells give 216 indices, whole triangles, and the largest index is 48 for 49
    // positions, so the conversion has a model to return.
    return *model_from_primitive(p);
}

TEST_F(ModelGpuTest, DebugRenderedCubeAndTerrainPatchMatchTheirGoldenImages) {
    const ModelRenderer r = ModelRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 64, 64);
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    const engine_core::Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char* golden;
        Model model;
        float distance;
    };
    // The patch is 6 units wide against the cube's 2, so its camera stands further back. Yaw and
    // pitch keep their defaults, which show several faces at once.
    const Case cases[] = {{"debug_cube.png", Model::cube(), 6.05f},
                          {"debug_terrain_patch.png", terrain_patch(), 9.0f}};
    for (const Case& c : cases) {
        camera.distance = c.distance;
        r.draw(ctx(), target, camera.view_projection(1.0f), identity, c.model, plain_environment());
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels) << pixels.error().to_text();
        EXPECT_TRUE(engine_test_support::matches_golden(std::string("engine/render/3d/testdata/") + c.golden,
                                                        engine_core::Rgba8Image(64, 64, std::move(*pixels)),
                                                        {0.01, 2}));
    }
}

TEST_F(ModelGpuTest, FacesAreColouredByTheirWorldNormals) {
    const ModelRenderer r = ModelRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 32, 32);
    const engine_core::Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        float yaw, pitch;
        std::array<std::uint8_t, 4> centre;
    };
    // Looking straight at one face from far enough that it fills the centre pixel.
    const Case cases[] = {{0.0f, 0.0f, {128, 128, 255, 255}},
                          {1.5707964f, 0.0f, {255, 128, 128, 255}},
                          {0.0f, 1.5f, {128, 255, 128, 255}}};
    for (const Case& c : cases) {
        OrbitCamera camera;
        camera.target = {0, 0, 0};
        camera.yaw = c.yaw;
        camera.pitch = c.pitch;
        r.draw(ctx(), target, camera.view_projection(1.0f), identity, Model::cube(), plain_environment());
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels);
        const auto p = pixel_at(*pixels, 32, 16, 16);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.centre[i], 1) << c.yaw << " " << c.pitch << " " << i;
        // Outside the model: the clear colour, opaque.
        EXPECT_EQ(pixel_at(*pixels, 32, 0, 0), (std::array<std::uint8_t, 4>{18, 20, 26, 255}));
    }
}

TEST_F(ModelGpuTest, NonUniformScaleKeepsTrueNormalsAndEachDrawReplacesTheLast) {
    const ModelRenderer r = ModelRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 32, 32);
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.yaw = 0;
    camera.pitch = 0;
    camera.distance = 8;
    const engine_core::Mat4 vp = camera.view_projection(1.0f);
    // Scale x by 2 after turning 45 degrees about z: the +x face leans up-right. Its world normal
    // is the inverse transpose's (0.447, 0.894, 0); the model matrix itself would say (0.894, 0.447, 0).
    const float c = std::sqrt(0.5f);
    const engine_core::Mat4 sheared{2 * c, c, 0, 0, -2 * c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    OrbitCamera aside = camera;  // the leaning face is edge-on from straight ahead
    aside.yaw = 0.5f;
    aside.pitch = 0.6f;
    r.draw(ctx(), target, aside.view_projection(1.0f), sheared, Model::cube(), plain_environment());
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    bool true_normal = false, model_normal = false;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            const auto p = pixel_at(*pixels, 32, x, y);
            // The true normal maps to 0.447 * 0.5 + 0.5 = 0.724, or 185, and 0.894 maps to 242.
            // The untransposed normal would swap red and green, a gap far wider than the tolerance
            // of 2, so the two flags cannot be confused.
            true_normal |=
                std::abs(p[0] - 185) <= 2 && std::abs(p[1] - 242) <= 2 && std::abs(p[2] - 128) <= 1;
            model_normal |=
                std::abs(p[0] - 242) <= 2 && std::abs(p[1] - 185) <= 2 && std::abs(p[2] - 128) <= 1;
        }
    EXPECT_TRUE(true_normal);
    EXPECT_FALSE(model_normal);

    // A cube on the left, then one on the right: only the second remains.
    const engine_core::Mat4 left{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.5f, 0, 0, 1};
    const engine_core::Mat4 right{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5f, 0, 0, 1};
    r.draw(ctx(), target, vp, left, Model::cube(), plain_environment());
    r.draw(ctx(), target, vp, right, Model::cube(), plain_environment());
    pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixel_at(*pixels, 32, 6, 16), (std::array<std::uint8_t, 4>{18, 20, 26, 255}));
    EXPECT_EQ(pixel_at(*pixels, 32, 26, 16), (std::array<std::uint8_t, 4>{128, 128, 255, 255}));
}

TEST_F(ModelGpuTest, AnEmptyModelOnlyClearsAndMultisampledTargetsResolve) {
    const ModelRenderer single = ModelRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 8, 8);
    // With no indices the pass must still run, because clearing the target is part of the draw.
    single.draw(ctx(), target, OrbitCamera{}.view_projection(1.0f),
                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, Model{}, plain_environment());
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixel_at(*pixels, 8, 4, 4), (std::array<std::uint8_t, 4>{18, 20, 26, 255}));

    const ModelRenderer msaa = ModelRenderer(ctx(), true);
    EXPECT_EQ(msaa.sample_count(), 4u);
    // The target is created multisampled like the renderer, since a pipeline's sample count has to
    // equal that of its attachments.
    RenderTarget four = RenderTarget(ctx(), 32, 32, true);
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.yaw = 0;
    camera.pitch = 0;
    msaa.draw(ctx(), four, camera.view_projection(1.0f), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
              Model::cube(), plain_environment());
    pixels = four.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    // All samples of the centre pixel lie on the +z face, so resolving them averages equal values
    // and the colour stays exact.
    EXPECT_EQ(pixel_at(*pixels, 32, 16, 16), (std::array<std::uint8_t, 4>{128, 128, 255, 255}));
}

}  // namespace
}  // namespace engine_render
