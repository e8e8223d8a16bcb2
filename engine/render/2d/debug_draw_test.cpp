/*
 * Checks the overlay items that DebugDraw appends. Line tests turn the items back into pixel lists
 * and compare them in order, first with hand-written walks, then with a simple step-by-step walk,
 * and finally over the whole 32-bit range, where walking each pixel would take far too long. The
 * last test covers outlines, number formatting and text spacing.
 */
#include "engine/render/2d/debug_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace engine_render {
namespace {

constexpr Rgba PURE_RED{255, 0, 0, 255};

// Only for pads that hold nothing but points and lines: std::get throws on a text item, and a
// larger rectangle fails the size checks.
std::vector<std::pair<std::int32_t, std::int32_t>> pixels(const DebugDraw& d) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const Overlay& item : d.items) {
        const auto& r = std::get<overlay::Rect>(item);
        EXPECT_EQ(r.width, 1u);
        EXPECT_EQ(r.height, 1u);
        out.emplace_back(r.x, r.y);
    }
    return out;
}

using Pixels = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(DebugDraw, LinesWalkFromTheFirstPointInEveryOctant) {
    struct Case {
        std::int32_t x0, y0, x1, y1;
        Pixels want;
    };
    // In the first case x moves 3 while y moves 1. After two steps the exact rise is 2/3, which
    // rounds to 1, so y changes between x = 1 and x = 2.
    const Case cases[] = {
        {0, 0, 3, 1, Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {2, 2, 2, 2, Pixels{{2, 2}}},
        {3, 1, 0, 0, Pixels{{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {4, 4, 4, 1, Pixels{{4, 4}, {4, 3}, {4, 2}, {4, 1}}},
        {4, 4, 2, 6, Pixels{{4, 4}, {3, 5}, {2, 6}}},
    };
    for (const Case& c : cases) {
        DebugDraw d(16, 16);
        d.line(c.x0, c.y0, c.x1, c.y1, PURE_RED);
        EXPECT_EQ(pixels(d), c.want);
    }
    DebugDraw zero(16, 16), two(16, 16);
    zero.cross(5, 5, 0, PURE_RED);
    two.cross(5, 5, 2, PURE_RED);
    // The two arms each draw the centre, so arm 0 gives 2 items and arm 2 gives 5 + 5.
    EXPECT_EQ(zero.items.size(), 2u);
    EXPECT_EQ(two.items.size(), 10u);
}

// The plain walk with every pixel, kept when it lies in a target of w x h.
Pixels walked_inside(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t w,
                     std::int32_t h) {
    Pixels out;
    // dy is kept negative so that a single error term can serve both axes.
    const std::int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const std::int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int32_t err = dx + dy;
    for (;;) {
        if (x0 >= 0 && x0 < w && y0 >= 0 && y0 < h) out.emplace_back(x0, y0);
        // Tested after the pixel is stored, so the end point is included and a line of one point
        // still yields it.
        if (x0 == x1 && y0 == y1) break;
        // Taken once before either update, since both tests must see the same error; when both
        // pass, the step is diagonal.
        const std::int32_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
    return out;
}

TEST(DebugDraw, LinesKeepExactlyTheirPixelsInsideTheTarget) {
    // End points in and around a 13 x 7 target, every direction and slope.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::int32_t lo, std::int32_t hi) {
        // Unsigned arithmetic wraps by definition, and the fixed seed gives the same lines on each
        // run. The low bits of such a generator repeat quickly, so the next line shifts them out.
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
    };
    for (int k = 0; k < 4000; ++k) {
        const std::int32_t x0 = next(-30, 45), y0 = next(-30, 40), x1 = next(-30, 45), y1 = next(-30, 40);
        DebugDraw d(13, 7);
        d.line(x0, y0, x1, y1, PURE_RED);
        // Compares order as well as content, so a clipped line must also keep its walk direction.
        ASSERT_EQ(pixels(d), walked_inside(x0, y0, x1, y1, 13, 7))
            << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
    DebugDraw empty(0, 5);
    empty.line(0, 0, 3, 3, PURE_RED);
    EXPECT_TRUE(empty.items.empty());
}

TEST(DebugDraw, LinesAcrossTheWholeCoordinateRangeStoreOnlyTheTargetsPixels) {
    DebugDraw d(64, 48);
    // About two billion steps long, yet only the steps where both coordinates are in 0..47 are
    // stored, as the height of 48 is the tighter limit.
    d.line(-1'000'000'000, -1'000'000'000, 1'000'000'000, 1'000'000'000, PURE_RED);
    Pixels diagonal;
    for (std::int32_t k = 0; k < 48; ++k) diagonal.emplace_back(k, k);
    EXPECT_EQ(pixels(d), diagonal);

    // From one corner of the range to the other, and a cross whose arms reach past both ends.
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    DebugDraw far(64, 48);
    far.line(MAX, MAX, MIN, MIN, PURE_RED);
    far.line(MIN, 10, MAX, 10, PURE_RED);
    far.cross(3, 4, 1'000'000'000, PURE_RED);
    // 48 on the diagonal, 64 along row 10, 64 along row 4 and 48 down column 3.
    ASSERT_EQ(far.items.size(), 48u + 64u + 64u + 48u);
    const Pixels got = pixels(far);
    // This line runs from high to low coordinates, so it enters the target at its far end.
    EXPECT_EQ(got[0], (std::pair{47, 47}));
    EXPECT_EQ(got[48], (std::pair{0, 10}));
    EXPECT_EQ(got[48 + 63], (std::pair{63, 10}));
    // Once from each arm of the cross; the diagonal and row 10 do not touch this pixel.
    EXPECT_EQ(std::count(got.begin(), got.end(), std::pair{3, 4}), 2);
    EXPECT_EQ(got.back(), (std::pair{3, 47}));
}

TEST(DebugDraw, RectanglesTextAndInspection) {
    DebugDraw d(64, 64);
    // All four edges of a 1 x 1 outline fall on the same pixel, and each is still appended.
    d.rect(3, 4, 1, 1, PURE_RED);
    ASSERT_EQ(d.items.size(), 4u);
    for (const Overlay& item : d.items)
        EXPECT_EQ(std::get<overlay::Rect>(item), (overlay::Rect{3, 4, 1, 1, PURE_RED}));
    d.rect(0, 0, 0, 5, PURE_RED);
    d.filled_rect(0, 0, 5, 0, PURE_RED);
    // A zero width or height appends nothing, so the next outline takes indexes 4 to 7: top,
    // bottom, left, right.
    EXPECT_EQ(d.items.size(), 4u);
    d.rect(10, 20, 5, 3, PURE_RED);
    // The bottom edge is at 20 + 3 - 1 = 22 and the right edge at 10 + 5 - 1 = 14.
    EXPECT_EQ(std::get<overlay::Rect>(d.items[5]), (overlay::Rect{10, 22, 5, 1, PURE_RED}));
    EXPECT_EQ(std::get<overlay::Rect>(d.items[7]), (overlay::Rect{14, 20, 1, 3, PURE_RED}));

    DebugDraw t(64, 64);
    t.frame_time(0, 0, 1, 16.666, PURE_RED);
    t.frame_time(0, 0, 1, 3.14159, PURE_RED);
    t.frame_time(0, 0, 1, 1000.0, PURE_RED);
    EXPECT_EQ(std::get<overlay::Text>(t.items[0]).text, "16.67 ms");
    EXPECT_EQ(std::get<overlay::Text>(t.items[1]).text, "3.14 ms");
    EXPECT_EQ(std::get<overlay::Text>(t.items[2]).text, "1000.00 ms");

    const std::vector<std::string> lines = {"a", "b", "c"};
    // Each tuple holds the scale passed in, the expected line spacing and the scale stored. Scale
    // 0 is drawn as 1, so its lines are 10 pixels apart.
    for (auto [scale, step, drawn] : {std::tuple{2u, 20, 2u}, std::tuple{0u, 10, 1u}}) {
        DebugDraw i(64, 64);
        EXPECT_EQ(i.inspect(7, 100, scale, lines, PURE_RED), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& item = std::get<overlay::Text>(i.items[k]);
            EXPECT_EQ(item.y, 100 + step * static_cast<int>(k));
            EXPECT_EQ(item.scale, drawn);
            EXPECT_EQ(item.text, lines[k]);
        }
    }
}

}  // namespace
}  // namespace engine_render
