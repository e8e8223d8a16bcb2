/*
 * Checks the overlay items that the debug shapes leave in their list, by reading the list directly
 * with no renderer involved. Order matters throughout: line points are compared as a sequence from
 * the first end to the last, and the strips of an outline are picked out by index.
 */
#include "engine/render/debug_draw.hpp"

#include <gtest/gtest.h>

namespace engine_render {
namespace {

constexpr Rgba RED{255, 0, 0, 255};

// Reads the items back as points. std::get throws if an item is not a rectangle, and the size
// checks catch one larger than a single pixel.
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

TEST(DebugDraw, LinesWalkFromTheFirstPointInEveryOctant) {
    using P = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        std::int32_t x0, y0, x1, y1;
        P want;
    };
    // The first and third cases join the same kind of slope in opposite directions; the walk must
    // start at the given first point, so the expected lists are not simply sorted by x.
    const Case cases[] = {
        {0, 0, 3, 1, P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {2, 2, 2, 2, P{{2, 2}}},
        {3, 1, 0, 0, P{{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 0, -3, P{{0, 0}, {0, -1}, {0, -2}, {0, -3}}},
        {0, 0, -2, 2, P{{0, 0}, {-1, 1}, {-2, 2}}},
    };
    for (const Case& c : cases) {
        DebugDraw d;
        d.line(c.x0, c.y0, c.x1, c.y1, RED);
        EXPECT_EQ(pixels(d), c.want);
    }
    DebugDraw zero, two;
    zero.cross(5, 5, 0, RED);
    two.cross(5, 5, 2, RED);
    // Two lines of one point each for arm 0, and two of five points for arm 2; the shared centre
    // is counted twice.
    EXPECT_EQ(zero.items.size(), 2u);
    EXPECT_EQ(two.items.size(), 10u);
}

TEST(DebugDraw, RectanglesTextAndInspection) {
    DebugDraw d;
    d.rect(3, 4, 1, 1, RED);
    ASSERT_EQ(d.items.size(), 4u);
    for (const Overlay& item : d.items) EXPECT_EQ(std::get<overlay::Rect>(item), (overlay::Rect{3, 4, 1, 1, RED}));
    // A zero in either dimension adds nothing, so the count stays at the four strips from before.
    d.rect(0, 0, 0, 5, RED);
    d.filled_rect(0, 0, 5, 0, RED);
    EXPECT_EQ(d.items.size(), 4u);
    d.rect(10, 20, 5, 3, RED);
    // Items 0 to 3 belong to the first outline, so 5 and 7 are this one's far strips: bottom row
    // 20 + 3 - 1 = 22, right column 10 + 5 - 1 = 14.
    EXPECT_EQ(std::get<overlay::Rect>(d.items[5]), (overlay::Rect{10, 22, 5, 1, RED}));
    EXPECT_EQ(std::get<overlay::Rect>(d.items[7]), (overlay::Rect{14, 20, 1, 3, RED}));

    DebugDraw t;
    t.frame_time(0, 0, 1, 16.666, RED);
    t.frame_time(0, 0, 1, 3.14159, RED);
    t.frame_time(0, 0, 1, 1000.0, RED);
    EXPECT_EQ(std::get<overlay::Text>(t.items[0]).text, "16.67 ms");
    EXPECT_EQ(std::get<overlay::Text>(t.items[1]).text, "3.14 ms");
    EXPECT_EQ(std::get<overlay::Text>(t.items[2]).text, "1000.00 ms");

    const std::vector<std::string> lines = {"a", "b", "c"};
    // Each tuple holds the scale passed in, the expected distance between lines and the scale
    // expected in the item; 0 behaves as 1.
    for (auto [scale, step, drawn] : {std::tuple{2u, 20, 2u}, std::tuple{0u, 10, 1u}}) {
        DebugDraw i;
        EXPECT_EQ(i.inspect(7, 100, scale, lines, RED), 3u);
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
