/*
 * Converts between tile indices, world pixels, fractional tile coordinates and image pixels for
 * iso, ortho and hex grids. IsoGrid holds the tile geometry, with world (0, 0) at the centre of
 * tile (0, 0). IsoView adds an image size, a camera tile and an offset, and keeps its own grid
 * already scaled by the zoom, so its world pixels are zoomed ones. Drawing goes from tile to world
 * to image, and picking runs the same formulas backwards. A change to one direction therefore
 * needs the matching change in the other.
 */
#include "engine/render/2d/grid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/fault.hpp"
#include "engine/render/2d/round.hpp"

namespace engine_render {
namespace {

// The bit test also holds for negative rows: -1 & 1 is 1, whereas -1 % 2 is -1 and would fail a
// comparison with 1.
bool odd(std::int32_t v) {
    return (v & 1) != 0;
}

}  // namespace

IsoGrid IsoGrid::new_(std::uint32_t tile_width, std::uint32_t tile_height) {
    return with_kind(GridKind::Iso, tile_width, tile_height);
}

// Checks the sizes so that the integer halves and quarters used below lose nothing. For iso, 64 by
// 32 passes and 60 by 32 faults. The grid returned has tall_cells off, so a caller that wants it
// must set it afterwards.
IsoGrid IsoGrid::with_kind(GridKind kind, std::uint32_t tile_width, std::uint32_t tile_height) {
    switch (kind) {
        case GridKind::Iso:
            if (tile_height % 4 != 0) engine_core::fault("a tile height must be a multiple of four");
            if (tile_width != 2 * tile_height)
                engine_core::fault(
                    fmt::format("the projection is two to one: width {} is not twice height {}", tile_width,
                                tile_height));
            break;
        case GridKind::Ortho:
            if (tile_width % 2 != 0 || tile_height % 2 != 0)
                engine_core::fault(
                    "an orthogonal tile's width and height must both be even, so half a tile is a whole "
                    "pixel");
            break;
        case GridKind::Hex:
            if (tile_width % 2 != 0)
                engine_core::fault("a hex tile's width must be even, so half a tile is a whole pixel");
            if (tile_height % 4 != 0)
                engine_core::fault(
                    "a hex tile's height must be a multiple of four, so a quarter tile is a whole pixel");
            break;
    }
    return IsoGrid{tile_width, tile_height, kind, false};
}

// For 64 by 32 iso tiles, (2, 1) lies at ((2 - 1) * 32, (2 + 1) * 16) = (32, 48). Hex rows are
// three quarters of a tile apart, 24 pixels here, and odd rows sit half a tile to the right.
std::pair<std::int32_t, std::int32_t> IsoGrid::center(std::int32_t x, std::int32_t y) const {
    const auto tw = static_cast<std::int32_t>(tile_width), th = static_cast<std::int32_t>(tile_height);
    switch (kind) {
        case GridKind::Iso:
            return {(x - y) * (tw / 2), (x + y) * (th / 2)};
        case GridKind::Ortho:
            return {x * tw, y * th};
        case GridKind::Hex:
            return {x * tw + (odd(y) ? tw / 2 : 0), y * (3 * th / 4)};
    }
    return {0, 0};
}

// The foot is half a tile below the centre, the bottom corner of an iso diamond: (0, 16) for tile
// (0, 0) of height 32.
std::pair<std::int32_t, std::int32_t> IsoGrid::tile_foot(std::uint32_t x, std::uint32_t y) const {
    const auto c = center(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    return {c.first, c.second + static_cast<std::int32_t>(tile_height / 2)};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> IsoGrid::tile_at_world(float x, float y) const {
    const auto tw = static_cast<std::int32_t>(tile_width), th = static_cast<std::int32_t>(tile_height);
    // Takes values already rounded. A small negative rounds to -0.0, which is not below zero, so
    // on a 64-wide ortho grid x = -20 still hits column 0, while x = -40 rounds to -1 and gives
    // none.
    const auto unsigned_pair = [](float c,
                                  float r) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        if (c < 0.0f || r < 0.0f) return std::nullopt;
        return std::pair{saturate_to_u32(c), saturate_to_u32(r)};
    };
    switch (kind) {
        case GridKind::Iso: {
            // Solves center for the tile: a is column minus row and b is column plus row, so half
            // their sum is the column and half their difference the row. At (32, 16) both are 1,
            // giving tile (1, 0).
            const float a = x / static_cast<float>(tw / 2), b = y / static_cast<float>(th / 2);
            return unsigned_pair(std::round((a + b) * 0.5f), std::round((b - a) * 0.5f));
        }
        case GridKind::Ortho:
            return unsigned_pair(std::round(x / static_cast<float>(tw)),
                                 std::round(y / static_cast<float>(th)));
        case GridKind::Hex: {
            // Rounding gives only a first guess, because hex rows overlap vertically. The guessed
            // row and its neighbours are searched, three columns in each, and the nearest centre
            // wins. The loops count in 64 bits so that stepping one past a 32-bit limit cannot
            // overflow.
            const std::int32_t r0 = round_to_i32(y / (static_cast<float>(th) * 3.0f * 0.25f));
            float best = std::numeric_limits<float>::max();
            std::optional<std::pair<std::uint32_t, std::uint32_t>> found;
            for (std::int64_t r = std::int64_t{r0} - 1; r <= std::int64_t{r0} + 1; ++r) {
                if (r < 0) continue;
                const bool r_odd = (r & 1) != 0;
                // The odd-row shift is taken off before dividing, so that the guess counts columns
                // from that row's own first centre.
                const std::int32_t c0 = round_to_i32(
                    (x - (r_odd ? 1.0f : 0.0f) * static_cast<float>(tw / 2)) / static_cast<float>(tw));
                for (std::int64_t c = std::int64_t{c0} - 1; c <= std::int64_t{c0} + 1; ++c) {
                    if (c < 0) continue;
                    const float dx = x - static_cast<float>(c * tw + (r_odd ? tw / 2 : 0));
                    const float dy = y - static_cast<float>(r * (3 * th / 4));
                    const float d = dx * dx + dy * dy;
                    // Strictly less keeps the first candidate on a tie, which is the lower row and
                    // then the lower column. The point (16, 12) is equally far from (0, 0) and
                    // (32, 24), and row 0 is kept.
                    if (d < best) {
                        best = d;
                        found = std::pair{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
                    }
                }
            }
            return found;
        }
    }
    return std::nullopt;
}

IsoView IsoView::with_zoom(const IsoGrid& grid, std::uint32_t width, std::uint32_t height,
                           std::int32_t center_x, std::int32_t center_y, std::uint32_t zoom) {
    return with_zoom_offset(grid, width, height, center_x, center_y, zoom, 0.0f, 0.0f);
}

// The offset is in zoomed world pixels and is not multiplied by zoom. Pass an unzoomed grid: the
// grid of an existing view would be scaled a second time.
IsoView IsoView::with_zoom_offset(const IsoGrid& grid, std::uint32_t width, std::uint32_t height,
                                  std::int32_t center_x, std::int32_t center_y, std::uint32_t zoom,
                                  float offset_x, float offset_y) {
    if (zoom == 0) engine_core::fault("a zoom is at least one");
    IsoView v;
    v.center_tile = {center_x, center_y};
    v.offset = {offset_x, offset_y};
    v.size = {width, height};
    v.zoom = zoom;
    v.grid = IsoGrid::with_kind(grid.kind, grid.tile_width * zoom, grid.tile_height * zoom);
    // with_kind returns a grid with tall_cells off, so the flag has to be carried over by hand.
    v.grid.tall_cells = grid.tall_cells;
    return v;
}

std::pair<std::int32_t, std::int32_t> IsoView::camera_center() const {
    return grid.center(center_tile.first, center_tile.second);
}

// Takes world pixels, not a tile. The camera centre plus offset lands on pixel (width / 2, height
// / 2), so a positive offset shifts the drawn scene left and up. Rounding comes last, after the
// fractional offset has been applied.
std::pair<std::int32_t, std::int32_t> IsoView::to_image(std::int32_t x, std::int32_t y) const {
    const auto k = camera_center();
    const float kx = static_cast<float>(k.first) + offset.first;
    const float ky = static_cast<float>(k.second) + offset.second;
    const float ix = static_cast<float>(size.first / 2) + (static_cast<float>(x) - kx);
    const float iy = static_cast<float>(size.second / 2) + (static_cast<float>(y) - ky);
    return {round_to_i32(ix), round_to_i32(iy)};
}

// The bounds are half open: in a 960-wide image, x = 960 is outside with margin 0 and inside with
// margin 1. The limits are 64-bit, so a large size plus margin does not wrap.
bool IsoView::is_in_view(std::int32_t x, std::int32_t y, std::int32_t margin) const {
    const auto [ix, iy] = to_image(x, y);
    const std::int64_t w = size.first, h = size.second, m = margin;
    return -m <= ix && ix < w + m && -m <= iy && iy < h + m;
}

std::pair<std::int32_t, std::int32_t> IsoView::tile_center_on_image(std::int32_t x, std::int32_t y) const {
    const auto c = grid.center(x, y);
    return to_image(c.first, c.second);
}

// Whole u and v name tile centres, so (1, 0) gives the same pixel as tile_center_on_image(1, 0).
std::pair<std::int32_t, std::int32_t> IsoView::point_on_image(float u, float v) const {
    const float tw = static_cast<float>(grid.tile_width), th = static_cast<float>(grid.tile_height);
    const float half_w = static_cast<float>(grid.tile_width / 2),
                half_h = static_cast<float>(grid.tile_height / 2);
    float wx = 0.0f, wy = 0.0f;
    switch (grid.kind) {
        case GridKind::Iso:
            wx = (u - v) * half_w, wy = (u + v) * half_h;
            break;
        case GridKind::Ortho:
            wx = u * tw, wy = v * th;
            break;
        case GridKind::Hex: {
            // The row shift follows the whole part of v, so it jumps instead of blending: v = 0.9
            // has no shift and v = 1.0 has half a tile. tile_fract_at uses the same floor, and the
            // two must agree.
            const std::int32_t r = saturate_to_i32(std::floor(v));
            wx = u * tw + (odd(r) ? 1.0f : 0.0f) * half_w;
            wy = th * 3.0f * 0.25f * v;
            break;
        }
    }
    return to_image(round_to_i32(wx), round_to_i32(wy));
}

// Undoes to_image without its rounding, so the halved size and the offset must enter in the same
// way in both.
std::pair<float, float> IsoView::image_to_world(std::int32_t px, std::int32_t py) const {
    const auto k = camera_center();
    const float kx = static_cast<float>(k.first) + offset.first;
    const float ky = static_cast<float>(k.second) + offset.second;
    return {(static_cast<float>(px) - static_cast<float>(size.first / 2)) + kx,
            (static_cast<float>(py) - static_cast<float>(size.second / 2)) + ky};
}

// Inverse of point_on_image, left unrounded and unchecked, so points before the first tile give
// negative coordinates.
std::pair<float, float> IsoView::tile_fract_at(std::int32_t px, std::int32_t py) const {
    const auto [wx, wy] = image_to_world(px, py);
    const float tw = static_cast<float>(grid.tile_width), th = static_cast<float>(grid.tile_height);
    switch (grid.kind) {
        case GridKind::Iso: {
            const float a = wx / static_cast<float>(grid.tile_width / 2);
            const float b = wy / static_cast<float>(grid.tile_height / 2);
            return {(a + b) * 0.5f, (b - a) * 0.5f};
        }
        case GridKind::Ortho:
            return {wx / tw, wy / th};
        case GridKind::Hex: {
            const float t = wy / (th * 3.0f * 0.25f);
            const std::int32_t r = saturate_to_i32(std::floor(t));
            return {(wx - (odd(r) ? 1.0f : 0.0f) * static_cast<float>(grid.tile_width / 2)) / tw, t};
        }
    }
    return {0.0f, 0.0f};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> IsoView::tile_at(std::int32_t px,
                                                                        std::int32_t py) const {
    const auto [wx, wy] = image_to_world(px, py);
    return grid.tile_at_world(wx, wy);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> IsoView::tile_at_foot(std::int32_t px,
                                                                             std::int32_t py) const {
    // Lifts the pixel by half a tile so that a foot is picked as its centre: with 32-high tiles, y
    // = 286 is looked up at 270. The 64-bit step and the clamp keep a py near the lowest value
    // from wrapping round.
    const std::int64_t lifted = std::int64_t{py} - grid.tile_height / 2;
    const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        lifted, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    return tile_at(px, clamped);
}

std::array<std::int32_t, 4> IsoView::cell_rect_on_image(std::int32_t x, std::int32_t y) const {
    const auto [cx, cy] = tile_center_on_image(x, y);
    const auto tw = static_cast<std::int32_t>(grid.tile_width),
               th = static_cast<std::int32_t>(grid.tile_height);
    // Only iso cells rise above their tile. With height 32 the cell is 32 + 16 = 48 pixels high,
    // or 32 + 64 = 96 when tall_cells is set. The extra goes to the top, so the bottom edge stays
    // on the foot.
    const std::int32_t extra = grid.kind != GridKind::Iso ? 0 : (grid.tall_cells ? 2 * th : th / 2);
    const std::int32_t left = cx - tw / 2;
    const std::int32_t bottom = cy + th / 2;
    return {left, bottom - th - extra, left + tw, bottom};
}

std::pair<std::int32_t, std::int32_t> parallax_offset(std::int32_t dx, std::int32_t dy, std::int32_t depth,
                                                      std::int32_t depths) {
    // Fewer than two depths count as one, which also avoids dividing by zero. Depth is clamped to
    // 0..n, so values outside act like the nearest end.
    const std::int64_t n = depths >= 2 ? depths : 1;
    const std::int64_t d = std::clamp<std::int64_t>(depth, 0, n);
    const std::int64_t k = n - d;
    // Multiplies before dividing, in 64 bits, to keep precision without overflow. With depth 1 of
    // 4, (100, -50) gives 300 / 4 = 75 and -150 / 4 = -37, as division truncates toward zero.
    return {static_cast<std::int32_t>(dx * k / n), static_cast<std::int32_t>(dy * k / n)};
}

}  // namespace engine_render
