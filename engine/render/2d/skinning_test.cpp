/*
 * Covers the strip builder with plain arithmetic and the renderer by reading pixels back from a
 * headless target. The builder test compares bone indices and weights row by row. The renderer
 * tests place the strip over the left half of a small target, so a pixel on the right shows the
 * clear colour unless a bone has moved the strip there. Consecutive draws share one target, which
 * is how a refused draw can be told from one that cleared.
 */
#include "engine/render/2d/skinning.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::pixel_at;

using engine_gpu::RenderTarget;
using SkinnedRendererTest = engine_test_support::HeadlessTest;

// Translation sits in elements 12 to 14 of this column-major layout.
constexpr Mat4 IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(BendingStrip, SpreadsRowsOverTheBoneChain) {
    // Three bones over four segments put the rows at chain positions 0, 0.5, 1, 1.5 and 2, so
    // whole positions get weight 1 on one bone and the others split evenly.
    SkinnedMesh m = SkinnedMesh::bending_strip(0, 2, 0, 8, 4, 3);
    ASSERT_EQ(m.vertices.size(), 24u);
    struct Row {
        std::uint32_t b0, b1;
        float w0, w1;
    };
    // Rows t = 0, 0.25, 0.5, 0.75, 1: the first vertex of each segment, then the last row.
    const Row rows[5] = {{0, 1, 1, 0}, {0, 1, 0.5f, 0.5f}, {1, 2, 1, 0}, {1, 2, 0.5f, 0.5f}, {2, 2, 1, 0}};
    for (std::size_t r = 0; r < 5; ++r) {
        // Each segment holds six vertices and begins with its start row. The last row has no
        // segment of its own, so it is read from the final vertex, 23.
        const SkinnedVertex& v = r < 4 ? m.vertices[6 * r] : m.vertices[23];
        EXPECT_EQ(v.bone_index[0], rows[r].b0) << r;
        EXPECT_EQ(v.bone_index[1], rows[r].b1) << r;
        EXPECT_EQ(v.weight[0], rows[r].w0) << r;
        EXPECT_EQ(v.weight[1], rows[r].w1) << r;
        EXPECT_EQ(v.position[1], 2.0f * static_cast<float>(r)) << r;
    }
    EXPECT_EQ(m.vertices[1].uv[0], 1.0f);
    // With 0 or 1 bones the chain has no second bone, and both indices must stay at 0. The segment
    // count of 0 still yields one quad.
    for (std::uint32_t bones : {0u, 1u}) {
        SkinnedMesh flat = SkinnedMesh::bending_strip(0, 1, 0, 1, 0, bones);
        ASSERT_EQ(flat.vertices.size(), 6u);
        for (const SkinnedVertex& v : flat.vertices) {
            EXPECT_EQ(v.bone_index[0], 0u);
            EXPECT_EQ(v.bone_index[1], 0u);
            EXPECT_EQ(v.weight[0], 1.0f);
            EXPECT_EQ(v.weight[1], 0.0f);
        }
    }
}

TEST_F(SkinnedRendererTest, BoneIndexPastTheLimitIsRefusedBeforeDrawing) {
    SkinnedRenderer r = SkinnedRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 8, 8);
    // The strip covers the left half; the right half shows the clear colour of the last draw.
    SkinnedMesh mesh = SkinnedMesh::bending_strip(0, 4, 0, 8, 1, 1);
    const Mat4 two[2] = {IDENTITY, IDENTITY};
    struct Case {
        std::uint32_t index;
        std::array<float, 3> clear;
        bool drawn;
    };
    for (Case c : {Case{63, {0, 1, 0}, true}, Case{64, {1, 0, 0}, false}}) {
        SkinnedMesh m = mesh;
        // This vertex gives its second bone a weight of 0, so index 63 leaves the picture
        // unchanged, while index 64 is refused even though it would contribute nothing.
        m.vertices[4].bone_index[1] = c.index;
        // Only two matrices are passed, so bone 63 takes the identity fill.
        auto drawn = r.draw(ctx(), target, pixel_space_matrix(8, 8), two, m, c.clear);
        EXPECT_EQ(static_cast<bool>(drawn), c.drawn) << c.index;
        if (!drawn) {
            EXPECT_THAT(
                drawn,
                FailsWith(
                    engine_core::ErrorCode::MODEL_INVALID,
                    "a skinned vertex references bone 64, but a skinned draw holds only 64 bone matrices"));
        }
    }
    // The refused draw did not clear to red: the green of the index-63 draw stays.
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixel_at(*pixels, 8, 6, 4), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    // A mesh without vertices only clears.
    ASSERT_TRUE(r.draw(ctx(), target, pixel_space_matrix(8, 8), two, SkinnedMesh{}, {0, 0, 1}));
    pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    // This pixel lies where the strip was drawn before, so plain blue shows that no geometry was
    // left over.
    EXPECT_EQ(pixel_at(*pixels, 8, 1, 4), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(SkinnedRendererTest, BonesMoveTheStripFromItsRestPosition) {
    SkinnedRenderer r = SkinnedRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 16, 16);
    // A strip over the left half, two bones: the bottom row follows bone 1.
    SkinnedMesh mesh = SkinnedMesh::bending_strip(0, 8, 0, 16, 2, 2);
    Mat4 shifted = IDENTITY;
    shifted[12] = 8;  // 8 pixels to the right
    struct Case {
        std::vector<Mat4> bones;
        const char* golden;
    };
    // The rest case passes no matrices at all and relies on the identity fill.
    for (const Case& c : {Case{{}, "skinned_rest.png"}, Case{{IDENTITY, shifted}, "skinned_bent.png"}}) {
        ASSERT_TRUE(r.draw(ctx(), target, pixel_space_matrix(16, 16), c.bones, mesh, {0.0f, 0.0f, 0.5f}));
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels);
        if (c.bones.empty()) {
            // The clear blue of 0.5 reads back as 128, which marks background in the checks below.
            EXPECT_EQ(pixel_at(*pixels, 16, 12, 8), (std::array<std::uint8_t, 4>{0, 0, 128, 255}));
            EXPECT_NE(pixel_at(*pixels, 16, 2, 8)[2], 128);
        } else {
            // The bottom row moved right with bone 1; the top row stayed with bone 0.
            EXPECT_NE(pixel_at(*pixels, 16, 12, 15)[2], 128);
            EXPECT_EQ(pixel_at(*pixels, 16, 12, 0)[2], 128);
        }
        // The pixel data is moved into the image here, so the single-pixel checks have to come
        // first.
        EXPECT_TRUE(engine_test_support::matches_golden(std::string("engine/render/2d/testdata/") + c.golden,
                                                        engine_core::Rgba8Image(16, 16, std::move(*pixels))));
    }
}

}  // namespace
}  // namespace engine_render
