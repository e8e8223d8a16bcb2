#pragma once
// Rectangles in viewport pixels and a node's layout properties: plain values, copied with the
// node that holds them.

#include <cstdint>
#include <utility>

namespace engine_ui {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;

    // (left part, right part) at width `at`, the left part never wider than the rectangle.
    std::pair<Rect, Rect> split_h(std::uint32_t at) const;
    bool operator==(const Rect&) const = default;
};

// A wanted size on one axis. Variants in declared order: Auto, Fixed(n), Grow(weight).
struct Size {
    enum class Kind : std::uint8_t { Auto, Fixed, Grow };
    Kind kind = Kind::Auto;
    std::uint32_t value = 0;  // pixels for Fixed, the weight for Grow, 0 for Auto

    static Size auto_() { return {}; }
    static Size fixed(std::uint32_t px) { return {Kind::Fixed, px}; }
    static Size grow(std::uint32_t weight) { return {Kind::Grow, weight}; }
    bool operator==(const Size&) const = default;
};

// The size rule of one Grid column or row. Variants in declared order: Fixed(n), Grow(w), Auto.
struct Track {
    enum class Kind : std::uint8_t { Fixed, Grow, Auto };
    Kind kind = Kind::Auto;
    std::uint32_t value = 0;

    static Track fixed(std::uint32_t px) { return {Kind::Fixed, px}; }
    static Track grow(std::uint32_t weight) { return {Kind::Grow, weight}; }
    static Track auto_() { return {Kind::Auto, 0}; }
    bool operator==(const Track&) const = default;
};

enum class Dir : std::uint8_t { Column, Row, Stack };
enum class Align : std::uint8_t { Start, Center, End, Stretch };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween };
enum class Anchor : std::uint8_t { Flow, ViewportCenter };

struct Sizing {
    Size width;
    Size height;
    std::uint32_t min_w = 0;
    std::uint32_t min_h = 0;
    std::uint32_t max_w = 0;  // 0: no bound
    std::uint32_t max_h = 0;
    bool operator==(const Sizing&) const = default;
};

// The default is the layout every node builder gives: note `align` Stretch, not Start.
struct Layout {
    Dir dir = Dir::Column;
    std::uint32_t gap = 0;
    std::uint32_t padding = 0;
    Justify justify = Justify::Start;
    Align align = Align::Stretch;
    Sizing sizing;
    Anchor anchor = Anchor::Flow;
    bool disabled = false;
    std::uint32_t col = 0;
    std::uint32_t col_span = 0;  // 0 counts as 1
    std::uint32_t row = 0;
    std::uint32_t row_span = 0;  // 0 counts as 1
    bool operator==(const Layout&) const = default;
};

}  // namespace engine_ui
