/*
 * Exercises batch building and quad interpolation on the CPU alone, with 16 x 16 quads and a sheet
 * of 4 x 2 cells unless a test says otherwise. Quads often carry their list position in x, so the
 * order after sorting can be read straight from the coordinates. Culling and the sanity bound are
 * probed one pixel either side of their limits. Vertex checks depend on the fixed corner order of
 * the two triangles that make up a quad.
 */
#include "engine/render/2d/sprite_batch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {
namespace {

SpriteSheet sheet(std::uint32_t columns = 4, std::uint32_t rows = 2) {
    return SpriteSheet::new_(16, 16, columns, rows).value();
}

SpriteQuad quad(std::int32_t x, std::int32_t y, SortKey key = {}, std::uint8_t sheet_index = 0) {
    SpriteQuad q;
    q.x = x, q.y = y, q.width = 16, q.height = 16, q.key = key, q.sheet = sheet_index;
    return q;
}

TEST(SpriteBatch, SortsByKeyFieldsInOrder) {
    SpriteQuad layer1 = quad(0, 0, {0, 0, 1, 0});
    // A larger tie must not outweigh a smaller layer, so this quad sorts before layer1.
    SpriteQuad layer0 = quad(1, 0, {0, 0, 0, 5});
    // The foot row of -1 decides alone and puts this quad first, although its other key fields are
    // the largest.
    SpriteQuad further_down = quad(2, 0, {-1, 9, 9, 9});
    const SpriteBatch b = SpriteBatch::build({layer1, layer0, further_down}, sheet(), 100, 100, false);
    ASSERT_EQ(b.quads.size(), 3u);
    EXPECT_EQ(b.quads[0].x, 2);
    EXPECT_EQ(b.quads[1].x, 1);
    EXPECT_EQ(b.quads[2].x, 0);
    EXPECT_TRUE(b.keys_are_strictly_total());
    const SpriteBatch equal = SpriteBatch::build({quad(0, 0), quad(1, 0)}, sheet(), 100, 100, false);
    EXPECT_FALSE(equal.keys_are_strictly_total());
    // Equal keys keep their list order.
    EXPECT_EQ(equal.quads[0].x, 0);
}

TEST(SpriteBatch, CullsByTheUnturnedRectangle) {
    struct Case {
        std::int32_t x;
        bool kept;
    };
    // The quad is 16 wide, so at -16 its right edge is 0 and only touches the view, while at -15
    // one column is inside. On the other side, 99 is the last visible column of 100.
    for (const Case c : {Case{-16, false}, Case{-15, true}, Case{99, true}, Case{100, false}}) {
        const SpriteBatch b = SpriteBatch::build({quad(c.x, 0)}, sheet(), 100, 50, false);
        EXPECT_EQ(b.drawn, c.kept ? 1u : 0u) << c.x;
        EXPECT_EQ(b.culled, c.kept ? 0u : 1u) << c.x;
    }
    const SpriteBatch kept = SpriteBatch::build({quad(-500, -500)}, sheet(), 100, 50, true);
    EXPECT_EQ(kept.drawn, 1u);
    EXPECT_EQ(kept.culled, 0u);
    // Extreme positions must not wrap around into view.
    SpriteQuad far = quad(std::numeric_limits<std::int32_t>::max(), 0);
    far.width = 4'000'000'000u;
    EXPECT_EQ(SpriteBatch::build({far}, sheet(), 100, 50, false).drawn, 0u);
    const SpriteBatch empty = SpriteBatch::build({}, sheet(), 100, 50, false);
    EXPECT_TRUE(empty.vertices.empty() && empty.runs.empty() && empty.drawn == 0 && empty.culled == 0);
}

TEST(SpriteBatch, RunsSplitWhenTheSheetChanges) {
    const std::vector<SpriteSheet> sheets = {sheet(), sheet()};
    std::vector<SpriteQuad> quads;
    // Sheet 0 comes back after sheet 1 and needs a second run, since merging it into the first
    // would draw it too early. The ties keep this order through the sort.
    const std::uint8_t order[] = {0, 0, 1, 0};
    for (std::uint32_t i = 0; i < 4; ++i) quads.push_back(quad(0, 0, {0, 0, 0, i}, order[i]));
    const SpriteBatch b = SpriteBatch::build_multi(quads, sheets, 100, 100, false);
    EXPECT_EQ(b.runs, (std::vector<SpriteRun>{{0, 12, 0}, {12, 18, 1}, {18, 24, 0}}));
    EXPECT_EQ(b.vertices.size(), 24u);
}

TEST(SpriteBatch, VerticesUvsFlipAndTurn) {
    SpriteQuad q = quad(10, 20);
    q.cell = 7;  // last cell of 4x2
    q.tint = {255, 0, 51, 255};
    const SpriteBatch plain = SpriteBatch::build({q}, sheet(), 100, 100, false);
    const SpriteVertex& tl = plain.vertices[0];
    EXPECT_EQ(tl.position[0], 10.0f);
    EXPECT_EQ(tl.position[1], 20.0f);
    // Cell 7 is column 3 of 4 and row 1 of 2, hence u = 3/4 and v = 1/2. The tint value 51 becomes
    // 51/255 = 0.2.
    EXPECT_EQ(tl.uv[0], 0.75f);
    EXPECT_EQ(tl.uv[1], 0.5f);
    EXPECT_FLOAT_EQ(tl.tint[2], 0.2f);
    // The second triangle repeats the top-left and bottom-right corners, so the bottom-left one
    // appears only as vertex 5.
    EXPECT_EQ(plain.vertices[5].position[0], 10.0f);  // BL
    EXPECT_EQ(plain.vertices[5].position[1], 36.0f);

    q.transform.flip_x = true;
    const SpriteBatch flipped = SpriteBatch::build({q}, sheet(), 100, 100, false);
    // The centre is at x = 18, so the left corner, 8 to its left, lands 8 to its right. Its u
    // stays at 0.75, which is what mirrors the image.
    EXPECT_EQ(flipped.vertices[0].position[0], 26.0f);  // TL at R
    EXPECT_EQ(flipped.vertices[1].position[0], 10.0f);  // TR at L
    EXPECT_EQ(flipped.vertices[0].uv[0], 0.75f);

    SpriteQuad wide = quad(0, 0);
    wide.width = 40, wide.height = 20;
    wide.transform.angle = std::numbers::pi_v<float> / 2;
    const auto c = wide.transform.corners(0, 0, 40, 20);
    // The top-left corner lies at (-20, -10) from the centre and turns to (10, -20), giving (30,
    // -10). The tolerance is needed because the cosine of a float quarter turn is not exactly 0.
    EXPECT_NEAR(c[0].first, 30.0f, 1e-4);  // the quarter turn keeps the centre (20, 10)
    EXPECT_NEAR(c[0].second, -10.0f, 1e-4);
    EXPECT_NEAR(c[2].first, 10.0f, 1e-4);
    EXPECT_NEAR(c[2].second, 30.0f, 1e-4);
}

TEST(SpriteBatch, CoordinateSanityBound) {
    // The bound is 64 times the longer side, 64 * 100 = 6400, and reaching it exactly is still
    // accepted.
    SpriteQuad q = quad(6384, 0);  // right edge at 6400
    EXPECT_TRUE(SpriteBatch::build({q}, sheet(), 100, 50, true).coordinates_are_sane(100, 50));
    q.x = 6385;
    EXPECT_FALSE(SpriteBatch::build({q}, sheet(), 100, 50, true).coordinates_are_sane(100, 50));
    q.x = 0;
    // NaN differs from 0, so the transform does not count as the identity and the NaN reaches the
    // vertices.
    q.transform.angle = NAN;
    EXPECT_FALSE(SpriteBatch::build({q}, sheet(), 100, 50, true).coordinates_are_sane(100, 50));
}

TEST(InterpolateQuads, BlendsMatchedIdsOnly) {
    SpriteQuad before7 = quad(10, 0), after7 = quad(13, 0);
    before7.id = after7.id = 7;
    // The halfway point is -11.5 and must round to -12, away from zero, just as 11.5 rounds to 12
    // for the positive pair.
    SpriteQuad neg_before = quad(-10, 0), neg_after = quad(-13, 0);
    neg_before.id = neg_after.id = 8;
    SpriteQuad lone_after = quad(50, 5);
    lone_after.id = 9;
    SpriteQuad gone = quad(1, 1);
    gone.id = 3;
    SpriteQuad no_id = quad(70, 7);
    const std::vector<SpriteQuad> before = {gone, before7, neg_before};
    // The result follows this list in order and length: id 3 vanishes because it is missing here,
    // and id 9 keeps its place because it has no earlier match.
    const std::vector<SpriteQuad> after = {after7, lone_after, neg_after, no_id};
    const auto out = interpolate_quads(before, after, 0.5f);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].x, 12);
    EXPECT_EQ(out[1].x, 50);
    EXPECT_EQ(out[2].x, -12);
    EXPECT_EQ(out[3], no_id);
    EXPECT_EQ(interpolate_quads(before, after, 0.0f)[0].x, 10);
}

TEST(SpriteBatch, RecycleHandsBackTheQuadStorage) {
    SpriteBatch b = SpriteBatch::build({quad(0, 0), quad(1, 1)}, sheet(), 100, 100, false);
    // Moving a vector hands over its buffer, so an unchanged address shows that the quads were not
    // copied.
    const SpriteQuad* storage = b.quads.data();
    std::vector<SpriteQuad> back = SpriteBatch::recycle(std::move(b));
    EXPECT_EQ(back.data(), storage);
    EXPECT_EQ(back.size(), 2u);
}

}  // namespace
}  // namespace engine_render
