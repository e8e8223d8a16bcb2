/*
 * Checks the renderer by drawing to small offscreen targets and reading the pixels back. The
 * sheets are made of solid colours, one of them with a transparent corner, so the expected values
 * can be worked out by hand from the quad positions, the blend mode and the clear colour. Further
 * tests cover the column split, the growth of the vertex pool and the refusal of sheets that are
 * too large. The tests that draw go through pixel_space_matrix, so quad coordinates are target or
 * viewport pixels.
 */
#include "engine/render/2d/sprite_renderer.hpp"

#include <gtest/gtest.h>

#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_test_support::pixel_at;

using engine_gpu::RenderTarget;
using engine_test_support::HeadlessTest;
using Rgba8 = std::array<std::uint8_t, 4>;

// A sheet of 4x4 cells, each cell one solid colour; a colour with alpha 0 is a hole.
SpriteSheet solid_sheet(std::vector<Rgba8> cells, bool hole_in_corner) {
    // One row with a column for each colour, so the cell index is also the column.
    SpriteSheet s = SpriteSheet::new_(4, 4, static_cast<std::uint32_t>(cells.size()), 1).value();
    for (std::uint32_t c = 0; c < cells.size(); ++c) {
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                Rgba8 p = cells[c];
                // The top left 2x2 texels get alpha 0, below the shader's 0.5 limit, so they are
                // discarded and show what was drawn earlier.
                if (hole_in_corner && x < 2 && y < 2) p = {0, 0, 0, 0};
                rgba.insert(rgba.end(), p.begin(), p.end());
            }
        // Each cell takes 4 * 4 * 4 = 64 bytes.
        EXPECT_TRUE(s.paint_cell(c, rgba));
    }
    return s;
}

// Builds a square quad. Only the first part of the sort key varies, so order alone decides which
// quad is drawn on top.
SpriteQuad sheet_quad(std::int32_t x, std::int32_t y, std::uint32_t size, std::uint8_t sheet,
                      std::uint32_t cell, std::int32_t order) {
    SpriteQuad q;
    q.x = x, q.y = y, q.width = size, q.height = size, q.sheet = sheet, q.cell = cell;
    q.key = {order, 0, 0, 0};
    return q;
}

// Sheet 0 has a red and a blue cell without holes; sheet 1 has one green cell with the hole. Tests
// name them by these indices, so their order matters.
class SpriteRendererTest : public HeadlessTest {
protected:
    std::vector<SpriteSheet> sheets() const {
        return {solid_sheet({{220, 40, 40, 255}, {40, 40, 220, 255}}, false),
                solid_sheet({{40, 200, 60, 255}}, true)};
    }
};

TEST(SideBySideViewports, TileTheTargetWithTheRemainderOnTheRight) {
    EXPECT_EQ(side_by_side_viewports(1000, 600, 3),
              (std::vector<Viewport>{{0, 0, 333, 600}, {333, 0, 333, 600}, {666, 0, 334, 600}}));
    EXPECT_EQ(side_by_side_viewports(1000, 600, 1), (std::vector<Viewport>{{0, 0, 1000, 600}}));
    EXPECT_TRUE(side_by_side_viewports(1000, 600, 0).empty());
}

TEST_F(SpriteRendererTest, TwoSheetBatchMatchesItsGoldenImage) {
    auto s = sheets();
    RenderTarget target = RenderTarget(ctx(), 24, 24);
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), s, target).value();
    EXPECT_EQ(r.sheet_count(), 2u);
    // Runs alternate sheets; overlaps show the draw order, the sheet-1 hole shows what lies below.
    std::vector<SpriteQuad> quads{sheet_quad(2, 2, 8, 0, 0, 0),   sheet_quad(6, 6, 8, 1, 0, 1),
                                  sheet_quad(10, 10, 8, 0, 1, 2), sheet_quad(14, 2, 8, 1, 0, 3),
                                  sheet_quad(12, 0, 6, 0, 0, 4),  sheet_quad(0, 16, 8, 1, 0, 5)};
    // A blue cell with its blue channel tinted by 128: 220 * 128 / 255 is about 110, so the golden
    // image shows (40, 40, 110) here.
    SpriteQuad turned = sheet_quad(16, 16, 6, 0, 1, 6);
    turned.transform.flip_x = true;
    turned.tint = {255, 255, 128, 255};
    quads.push_back(turned);
    SpriteBatch batch = SpriteBatch::build_multi(quads, s, 24, 24, false);
    // The seven quads alternate between the sheets in draw order, so they cannot fall into just
    // one run per sheet.
    EXPECT_GE(batch.runs.size(), 5u);
    r.draw(ctx(), target, pixel_space_matrix(24, 24), batch, {10, 20, 30});
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels) << pixels.error().to_text();
    EXPECT_EQ(pixel_at(*pixels, 24, 0, 0), (Rgba8{10, 20, 30, 255}));
    EXPECT_EQ(pixel_at(*pixels, 24, 3, 3), (Rgba8{220, 40, 40, 255}));
    // The hole of the sheet-1 quad at (6, 6) shows the red quad drawn before it.
    EXPECT_EQ(pixel_at(*pixels, 24, 6, 6), (Rgba8{220, 40, 40, 255}));
    // Inside the green quad at (6, 6) but right of its hole: 8 pixels show 4 texels, so the hole
    // covers x and y from 6 to 9, and x = 11 falls on the third texel.
    EXPECT_EQ(pixel_at(*pixels, 24, 11, 7), (Rgba8{40, 200, 60, 255}));
    // Moves the pixels out, so it has to follow the single-pixel checks.
    EXPECT_TRUE(engine_test_support::matches_golden(
        std::string("engine/render/2d/testdata/") + "sprite_two_sheets.png",
        engine_core::Rgba8Image(24, 24, std::move(*pixels))));
}

TEST_F(SpriteRendererTest, BlendModesWriteAlphaAsTheirTableSays) {
    auto s = sheets();
    RenderTarget target = RenderTarget(ctx(), 8, 8);
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), s, target).value();
    struct Case {
        BlendMode blend;
        Rgba8 centre;
    };
    // Red texel (220, 40, 40) at tint alpha 128 over the clear colour (0, 0, 200, 255).
    for (Case c : {Case{BlendMode::Opaque, {220, 40, 40, 255}}, Case{BlendMode::Alpha, {110, 20, 120, 255}},
                   Case{BlendMode::Additive, {110, 20, 220, 255}}}) {
        SpriteQuad q = sheet_quad(0, 0, 8, 0, 0, 0);
        q.tint = {255, 255, 255, 128};
        SpriteBatch batch = SpriteBatch::build_multi({q}, s, 8, 8, false);
        // The blend mode belongs to the batch, not to a quad, and selects the pipeline when the
        // batch is drawn.
        batch.blend = c.blend;
        // Every case clears the target again, so no result builds on the one before.
        r.draw(ctx(), target, pixel_space_matrix(8, 8), batch, {0, 0, 200});
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels);
        Rgba8 got = pixel_at(*pixels, 8, 4, 4);
        // One step of tolerance, because the exact products are not whole numbers and devices may
        // round them differently.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(got[ch], c.centre[ch], 1) << "mode " << int(c.blend) << " channel " << ch;
    }
}

TEST_F(SpriteRendererTest, VertexPoolGrowsToTheLargestUploadAndNeverShrinks) {
    VertexPool pool;
    EXPECT_EQ(pool.capacity(), 0u);
    // At 36 bytes a vertex the three uploads are 1000, 100 and 2000 vertices.
    std::vector<std::byte> bytes(72'000);
    pool.upload(ctx(), std::span(bytes).first(36'000));
    // Keeps the handle so the checks below can tell a reused buffer from a new one, which the
    // capacity alone would not show.
    platform_gpu::Buffer first = pool.buffer();
    EXPECT_EQ(pool.capacity(), 36'000u);
    pool.upload(ctx(), std::span(bytes).first(3'600));
    EXPECT_TRUE(pool.buffer() == first);
    EXPECT_EQ(pool.capacity(), 36'000u);
    pool.upload(ctx(), bytes);
    EXPECT_FALSE(pool.buffer() == first);
    EXPECT_EQ(pool.capacity(), 72'000u);
    EXPECT_EQ(pool.buffer().size(), 72'000u);
}

TEST_F(SpriteRendererTest, ViewportDrawsStayInsideTheirColumn) {
    auto s = sheets();
    RenderTarget target = RenderTarget(ctx(), 10, 4);
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), s, target).value();
    // Columns of 3, 3 and 4 pixels, starting at x = 0, 3 and 6.
    auto views = side_by_side_viewports(10, 4, 3);
    // A quad far wider than a view: the scissor must keep it to the middle column (3..5).
    SpriteBatch wide = SpriteBatch::build_multi({sheet_quad(-20, -20, 60, 0, 0, 0)}, s, 3, 4, true);
    // The empty batch only clears, which gives a black background to measure against.
    r.draw(ctx(), target, pixel_space_matrix(10, 4), SpriteBatch{}, {0, 0, 0});
    // The matrix is sized to the column, not to the target, because the viewport maps its output
    // onto the column. Without a clear colour the black on both sides has to survive.
    r.draw_in_viewport(ctx(), target, views[1], pixel_space_matrix(views[1].width, views[1].height), wide,
                       std::nullopt);
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    for (std::uint32_t x = 0; x < 10; ++x) {
        bool inside = x >= 3 && x < 6;
        EXPECT_EQ(pixel_at(*pixels, 10, x, 2)[0], inside ? 220 : 0) << x;
    }
    // With a colour the whole target is cleared first.
    r.draw_in_viewport(ctx(), target, views[2], pixel_space_matrix(4, 4), SpriteBatch{}, Rgb8{9, 9, 9});
    pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    // x = 4 lies outside the third column (6 to 9), so this value shows that the clear does not
    // stop at the viewport.
    EXPECT_EQ(pixel_at(*pixels, 10, 4, 2), (Rgba8{9, 9, 9, 255}));
}

TEST_F(SpriteRendererTest, EmptyAndInconsistentDrawsLeaveThePictureAsStated) {
    auto s = sheets();
    RenderTarget target = RenderTarget(ctx(), 4, 4);
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), s, target).value();
    const Mat4 m = pixel_space_matrix(4, 4);
    r.draw(ctx(), target, m, SpriteBatch{}, {1, 2, 3});
    auto cleared = target.read_rgba8(ctx());
    ASSERT_TRUE(cleared);
    EXPECT_EQ(pixel_at(*cleared, 4, 3, 3), (Rgba8{1, 2, 3, 255}));
    // The light grey clear colour must not show up: with no vertices the call returns before it
    // records a pass.
    EXPECT_EQ(r.draw_per_sprite(ctx(), target, m, SpriteBatch{}, {200, 200, 200}), 0u);
    r.draw_overlay(ctx(), target, m, SpriteBatch{});
    // Two pictures that must change nothing, for different reasons: three pixels do not fill 2x2,
    // so that call returns at once, while the four white pixels have alpha 0 and are discarded in
    // the shader.
    const std::vector<std::uint32_t> three(3, 0xFFFFFFFFu), clear_pixels(4, 0x00FFFFFFu);
    r.draw_image(ctx(), target, m, 0, 0, 4, 4, 2, 2, three);
    r.draw_image(ctx(), target, m, 0, 0, 4, 4, 2, 2, clear_pixels);
    auto after = target.read_rgba8(ctx());
    ASSERT_TRUE(after);
    // Compares the whole image, so a stray pixel from any of the four calls above would fail here.
    EXPECT_EQ(*after, *cleared);

    // A 2x2 picture stretched over the target, and the per-sprite path counting one draw per quad.
    const std::vector<std::uint32_t> picture{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x00FFFFFFu};
    r.draw_image(ctx(), target, m, 0, 0, 4, 4, 2, 2, picture);
    auto image = target.read_rgba8(ctx());
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel_at(*image, 4, 0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(*image, 4, 3, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(pixel_at(*image, 4, 0, 3), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(pixel_at(*image, 4, 3, 3), (Rgba8{1, 2, 3, 255}));
    // The quads use different sheets, so the count of 2 is also added up across runs.
    SpriteBatch two = SpriteBatch::build_multi({sheet_quad(0, 0, 2, 0, 0, 0), sheet_quad(2, 2, 2, 1, 0, 1)},
                                               s, 4, 4, false);
    EXPECT_EQ(r.draw_per_sprite(ctx(), target, m, two, {0, 0, 0}), 2u);
}

TEST_F(SpriteRendererTest, SheetsAboveTheLargestTextureAreRefusedBeforeAnyUpload) {
    const std::uint32_t limit = ctx().device().limits().max_texture_dimension_2d;
    RenderTarget target = RenderTarget(ctx(), 4, 4);
    // The sheets are one pixel thick, which passes the limit on one side without needing much
    // memory.
    const SpriteSheet wide = SpriteSheet::new_(limit + 1, 1, 1, 1).value();
    const SpriteSheet tall = SpriteSheet::new_(1, 1, 1, limit + 1).value();
    // Exactly at the limit, so it has to be accepted.
    const SpriteSheet edge = SpriteSheet::new_(limit, 1, 1, 1).value();
    for (const SpriteSheet* big : {&wide, &tall}) {
        // The sheet that fits comes first, so the index 1 in the message shows that the check
        // looks past the first entry and reports the right one.
        const std::vector<SpriteSheet> list = {edge, *big};
        auto refused = SpriteRenderer::new_multi(ctx(), list, target);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, engine_core::ErrorCode::INVALID_DIMENSIONS);
        EXPECT_EQ(refused.error().message, "sprite sheet 1 is " + std::to_string(big->sheet_width()) + "x" +
                                               std::to_string(big->sheet_height()) +
                                               " pixels, larger than the device's largest texture of " +
                                               std::to_string(limit) + " pixels a side");
    }
    // A reload that is refused keeps the sheets the renderer had.
    auto s = sheets();
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), s, target).value();
    auto reload = r.reload_sheet(ctx(), wide);
    ASSERT_FALSE(reload);
    EXPECT_EQ(reload.error().code, engine_core::ErrorCode::INVALID_DIMENSIONS);
    // The count would be 1 or 0 if the old list had been dropped before the size check.
    EXPECT_EQ(r.sheet_count(), 2u);
    // The accepted sheet replaces both earlier ones, so the count falls from 2 to 1.
    ASSERT_TRUE(r.reload_sheet(ctx(), edge));
    EXPECT_EQ(r.sheet_count(), 1u);
}

}  // namespace
}  // namespace engine_render
