/*
 * Verifies the generated shapes by counting and geometry, then renders them into a 32 x 32 target
 * and compares the pixels with stored images. One renderer and one target serve all the cases, so
 * every image also depends on draw clearing what the previous case left.
 */
#include "engine/render/3d/mesh.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_test_support::pixel_at;

using engine_gpu::RenderTarget;
using MeshRendererTest = engine_test_support::HeadlessTest;

TEST(Mesh, BuiltInShapes) {
    Mesh cube = Mesh::cube();
    EXPECT_FALSE(cube.textured);
    ASSERT_EQ(cube.vertices.size(), 36u);
    for (const MeshVertex& v : cube.vertices) {
        EXPECT_EQ(v.uv[0], 0.0f);
        EXPECT_EQ(v.uv[1], 0.0f);
    }
    // Every face winds counter-clockwise seen from outside: its normal points away from the centre.
    for (std::size_t t = 0; t < 36; t += 3) {
        const float* a = cube.vertices[t].position;
        const float* b = cube.vertices[t + 1].position;
        const float* c = cube.vertices[t + 2].position;
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of the two edges gives the triangle's normal.
        float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        // The cube is centred on the origin, so the sum of the corners points outward and the dot
        // product must be positive. For the first triangle the normal is (0, 0, 4) and the sum (1,
        // -1, 3), giving 12.
        EXPECT_GT(n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]),
                  0.0f)
            << t;
    }
    EXPECT_EQ(Mesh::textured_quad_grid(0).vertices, Mesh::textured_quad_grid(1).vertices);
    Mesh one = Mesh::textured_quad_grid(1);
    // Vertex 2 is the far corner of the only cell, at -2.5 + 5.
    EXPECT_EQ(one.vertices[2].position[0], 2.5f);
    EXPECT_EQ(one.vertices[2].position[1], 2.5f);
    Mesh grid = Mesh::textured_quad_grid(64);
    EXPECT_TRUE(grid.textured);
    // 64 x 64 cells of 6 vertices each.
    ASSERT_EQ(grid.vertices.size(), 24'576u);
    EXPECT_EQ(grid.vertices[0], (MeshVertex{{-2.5f, -2.5f, 0}, {1, 1, 1}, {0, 0}}));
    // The last vertex lies on the top edge of the last row, where v is 64 / 64.
    EXPECT_EQ(grid.vertices.back().uv[1], 1.0f);
}

// Up is the y axis, so the eye should not sit straight above or below the origin; the view
// direction would then be parallel to up.
Camera look_at(Vec3 eye) {
    Camera c;
    c.projection = Perspective{0.9f, 1.0f, 0.1f, 50.0f};
    c.eye = eye;
    c.target = {0, 0, 0};
    c.up = {0, 1, 0};
    return c;
}

TEST_F(MeshRendererTest, CubeAndGridMatchTheirGoldenImages) {
    Renderer r = Renderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 32, 32);
    struct Case {
        const char* golden;
        std::vector<Mesh> meshes;
        Vec3 eye;
    };
    const std::vector<Case> cases{
        // A mesh without vertices cannot be bound and is skipped.
        {"mesh_cube.png", {Mesh{}, Mesh::cube()}, {3, 2.5f, 4}},
        {"mesh_grid.png", {Mesh::textured_quad_grid(4)}, {0, -2, 6}},
        // Both pipelines in one pass; the cube in front hides part of the grid behind it.
        {"mesh_cube_and_grid.png", {Mesh::textured_quad_grid(4), Mesh::cube()}, {1, 1.5f, 7}},
    };
    for (const Case& c : cases) {
        r.draw(ctx(), target, look_at(c.eye), c.meshes);
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels) << pixels.error().to_text();
        EXPECT_TRUE(engine_test_support::matches_golden(std::string("engine/render/3d/testdata/") + c.golden,
                                                        engine_core::Rgba8Image(32, 32, std::move(*pixels))));
    }
    // With no meshes the pass still runs, which leaves the background colour alone in the target.
    r.draw(ctx(), target, look_at({3, 2, 4}), {});
    auto cleared = target.read_rgba8(ctx());
    ASSERT_TRUE(cleared);
    auto p = pixel_at(*cleared, 32, 16, 16);
    // The clear colour in bytes: 0.07, 0.08 and 0.1 times 255 are 17.85, 20.4 and 25.5. The last
    // falls midway between two bytes, so a tolerance of 1 accepts either rounding.
    EXPECT_NEAR(p[0], 18, 1);
    EXPECT_NEAR(p[1], 20, 1);
    EXPECT_NEAR(p[2], 26, 1);
    EXPECT_EQ(p[3], 255);
}

}  // namespace
}  // namespace engine_render
