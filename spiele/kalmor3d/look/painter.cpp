/*
 * Rasterises simple solids into a canvas of optional colours and turns that into RGBA bytes. Model
 * points pass through Projection::point to the screen; the flat shapes become quadrilaterals for
 * face, while dome, sphere and cylinder test pixel centres against ellipses themselves. Every hit
 * ends in put, which clips, dithers and overwrites, so a later call covers an earlier one and
 * callers must draw from far to near. to_rgba comes last, because outline and darkening depend on
 * the finished silhouette; it leaves the canvas unchanged.
 */
#include "spiele/kalmor3d/look/painter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalmor3d::look {

// Casting a float outside the integer range is undefined, so the limits are tested first. They are
// compared with 2^31 because the largest 32-bit integer has no exact float; the greatest float
// below it, 2147483520, still converts normally.
std::int32_t to_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// NaN fails both comparisons and comes back unchanged.
float clamp_f(float value, float lo, float hi) {
    if (value > hi) value = hi;
    if (value < lo) value = lo;
    return value;
}

// The outer max gives the lower bound the last word; std::clamp would be undefined for crossed
// bounds.
std::int32_t clamp_i(std::int32_t value, std::int32_t lo, std::int32_t hi) {
    return std::max(lo, std::min(value, hi));
}

Rgb shade(const Rgb& colour, float factor) {
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto c = static_cast<float>(colour[i]);
        // Lightening adds a share of the distance to 255, so a channel from 0 to 255 cannot
        // overshoot. Black at 1.16 gains 255 * (1 - 1 / 1.16), about 35.2, and becomes 35.
        out[i] =
            factor <= 1.0f ? to_i32(c * factor) : colour[i] + to_i32((255.0f - c) * (1.0f - 1.0f / factor));
    }
    return out;
}

// Turns the point about the rotation's centre in the ground plane; height plays no part, so solids
// turn about a vertical axis.
std::array<float, 2> Projection::ground(float x, float y) const {
    if (!rotation) return {x, y};
    const Rotation& r = *rotation;
    const float dx = x - r.centre_x, dy = y - r.centre_y;
    return {r.centre_x + r.cos * dx - r.sin * dy, r.centre_y + r.sin * dx + r.cos * dy};
}

// Larger x moves right and down, larger y left and down, and larger z up. With kx 10, ky 5, kz 20
// and origin (50, 40), the point (1, 0, 0) lands on (60, 45) and (0, 0, 1) on (50, 20).
std::array<float, 2> Projection::point(float x, float y, float z) const {
    const auto [gx, gy] = ground(x, y);
    return {(gx - gy) * kx + origin_x, (gx + gy) * ky - z * kz + origin_y};
}

// A negative size gives an empty pixel buffer, and the bounds checks in put and empty_at then
// reject every position. The seed is hashed in once here, so put only has to add column and row.
Canvas::Canvas(std::int32_t width, std::int32_t height, std::uint32_t seed)
    : pixels_(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0))),
      width_(width),
      height_(height),
      dither_start_(mix(HASH_START, seed)) {}

// Does no bounds check: column and row must lie on the canvas. An unset value means nothing was
// painted there.
const std::optional<Rgb>& Canvas::at(std::int32_t col, std::int32_t row) const {
    return pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(col)];
}

// Positions outside the canvas count as empty, so a shape that touches the border is outlined
// there as well.
bool Canvas::empty_at(std::int32_t col, std::int32_t row) const {
    if (col < 0 || row < 0 || col >= width_ || row >= height_) return true;
    return !at(col, row).has_value();
}

void Canvas::put(std::int32_t col, std::int32_t row, const Rgb& shaded) {
    if (col < 0 || row < 0 || col >= width_ || row >= height_) return;
    // The remainder 0 to 4 becomes an offset from -2 to 2. It depends on seed and position but not
    // on the colour, so repainting a pixel does not shift its grain, and one offset for all three
    // channels keeps grey grey.
    const std::uint32_t n =
        fold(mix(mix(dither_start_, static_cast<std::uint32_t>(col)), static_cast<std::uint32_t>(row))) % 5;
    const std::int32_t offset = static_cast<std::int32_t>(n) - 2;
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = clamp_i(shaded[i] + offset, 0, 255);
    pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(col)] = out;
}

namespace {

// Going through to_i32 makes huge coordinates saturate instead of overflowing in the cast.
std::int32_t floor_i(float v) {
    return to_i32(std::floor(v));
}
std::int32_t ceil_i(float v) {
    return to_i32(std::ceil(v));
}

// Loop bounds clipped to the canvas, so a huge primitive costs no more than the canvas itself.
std::int32_t lo_bound(std::int32_t v) {
    return std::max(v, 0);
}
// The last index is inclusive. For a shape off the canvas the upper bound falls below the lower
// one, or the pixel tests fail, and nothing is drawn.
std::int32_t hi_bound(std::int32_t v, std::int32_t size) {
    return std::min(v, size - 1);
}

}  // namespace

// Fills a convex quadrilateral given in either winding. Corners may coincide, which turns it into
// a triangle.
void Canvas::face(const std::array<ScreenPoint, 4>& p, const Rgb& colour, float factor) {
    float min_x = p[0][0], max_x = p[0][0], min_y = p[0][1], max_y = p[0][1];
    for (const auto& q : p) {
        min_x = std::min(min_x, q[0]), max_x = std::max(max_x, q[0]);
        min_y = std::min(min_y, q[1]), max_y = std::max(max_y, q[1]);
    }
    const Rgb shaded = shade(colour, factor);
    // Every edge of a quadrilateral shrunk to one point has the value 0 everywhere; without this
    // it would fill its whole bounding box instead of only a pixel centred on the point.
    if (p[1] == p[0] && p[2] == p[0] && p[3] == p[0]) {
        const float col = p[0][0] - 0.5f, row = p[0][1] - 0.5f;
        if (col == std::floor(col) && row == std::floor(row)) put(to_i32(col), to_i32(row), shaded);
        return;
    }
    const std::int32_t r0 = lo_bound(floor_i(min_y)), r1 = hi_bound(ceil_i(max_y), height_);
    const std::int32_t c0 = lo_bound(floor_i(min_x)), c1 = hi_bound(ceil_i(max_x), width_);
    for (std::int32_t row = r0; row <= r1; ++row) {
        const float py = static_cast<float>(row) + 0.5f;
        for (std::int32_t col = c0; col <= c1; ++col) {
            const float px = static_cast<float>(col) + 0.5f;
            bool positive = false, negative = false;
            for (std::size_t k = 0; k < 4; ++k) {
                const ScreenPoint& a = p[k];
                const ScreenPoint& b = p[(k + 1) % 4];
                // The sign tells on which side of edge a-b the pixel centre lies. For the square
                // from (1, 1) to (3, 3), centre (1.5, 1.5) gives 1, 3, 3, 1 and is inside; centre
                // (0.5, 1.5) gives 1, 5, 3, -1 and is not. Zero, on an edge or for two equal
                // corners, never rejects a pixel.
                const float e = (py - a[1]) * (b[0] - a[0]) - (px - a[0]) * (b[1] - a[1]);
                positive = positive || e > 0.0f;
                negative = negative || e < 0.0f;
            }
            if (!(positive && negative)) put(col, row, shaded);
        }
    }
}

// Paints just the faces at x1, y1 and z1, which look towards the viewer when the projection has no
// rotation. The different factors make the edges between them visible.
void Canvas::cuboid(const Projection& pr, float x0, float x1, float y0, float y1, float z0, float z1,
                    const Rgb& side, const Rgb& top) {
    face({pr.point(x1, y0, z0), pr.point(x1, y1, z0), pr.point(x1, y1, z1), pr.point(x1, y0, z1)}, side,
         0.6f);
    face({pr.point(x0, y1, z0), pr.point(x1, y1, z0), pr.point(x1, y1, z1), pr.point(x0, y1, z1)}, side,
         0.86f);
    face({pr.point(x0, y0, z1), pr.point(x1, y0, z1), pr.point(x1, y1, z1), pr.point(x0, y1, z1)}, top,
         1.16f);
}

// The ridge runs along x, halfway between y0 and y1. The slope at y0 comes first and the one at y1
// last, so the nearer slope covers what it overlaps. The end faces pass the ridge point twice to
// form triangles.
void Canvas::gable(const Projection& pr, float x0, float x1, float y0, float y1, float e, float r) {
    static constexpr Rgb SLATE{76, 82, 87};
    const float ym = (y0 + y1) / 2.0f;
    face({pr.point(x0, y0, e), pr.point(x1, y0, e), pr.point(x1, ym, r), pr.point(x0, ym, r)}, SLATE, 1.16f);
    face({pr.point(x0, y0, e), pr.point(x0, y1, e), pr.point(x0, ym, r), pr.point(x0, ym, r)}, SLATE,
         0.7912f);
    face({pr.point(x1, y0, e), pr.point(x1, y1, e), pr.point(x1, ym, r), pr.point(x1, ym, r)}, SLATE, 0.6f);
    face({pr.point(x0, y1, e), pr.point(x1, y1, e), pr.point(x1, ym, r), pr.point(x0, ym, r)}, SLATE, 1.0f);
}

// A patch lies in the plane of the surface it decorates, so it has to be drawn after that surface
// or it is painted over.
void Canvas::top_patch(const Projection& pr, float x0, float x1, float y0, float y1, float z,
                       const Rgb& colour) {
    face({pr.point(x0, y0, z), pr.point(x1, y0, z), pr.point(x1, y1, z), pr.point(x0, y1, z)}, colour, 1.06f);
}

void Canvas::left_patch(const Projection& pr, float x0, float x1, float y, float z0, float z1,
                        const Rgb& colour, float factor) {
    face({pr.point(x0, y, z0), pr.point(x1, y, z0), pr.point(x1, y, z1), pr.point(x0, y, z1)}, colour,
         factor);
}

void Canvas::right_patch(const Projection& pr, float x, float y0, float y1, float z0, float z1,
                         const Rgb& colour, float factor) {
    face({pr.point(x, y0, z0), pr.point(x, y1, z0), pr.point(x, y1, z1), pr.point(x, y0, z1)}, colour,
         factor);
}

void Canvas::dome(const Projection& pr, float x, float y, float radius, float z, float height,
                  const Rgb& colour) {
    const auto [cx, base] = pr.point(x, y, z);
    const float top = base - height * pr.kz;
    const float rx = pr.kx * radius * 1.3f;
    const float cy = (base + top) / 2.0f;
    // Half the flattened ground radius plus half the height, with the height counted as at least
    // one pixel so that a flat dome keeps some extent.
    const float ry = radius * pr.ky * 0.5f + std::max(base - top, 1.0f) * 0.5f;
    const std::int32_t r0 = lo_bound(floor_i(cy - ry)), r1 = hi_bound(ceil_i(cy + ry), height_);
    const std::int32_t c0 = lo_bound(floor_i(cx - rx)), c1 = hi_bound(ceil_i(cx + rx), width_);
    for (std::int32_t row = r0; row <= r1; ++row) {
        const float v = (static_cast<float>(row) + 0.5f - cy) / ry;
        for (std::int32_t col = c0; col <= c1; ++col) {
            const float u = (static_cast<float>(col) + 0.5f - cx) / rx;
            if (u * u + v * v > 1.0f) continue;
            // Light comes from the upper left: the middle gets 0.93, the lower right rim about
            // 0.56, and the upper left rim is capped at 1.16.
            const float f = clamp_f(((-u - v) * 0.42f + 0.5f) * 0.62f + 0.62f, 0.5f, 1.16f);
            put(col, row, shade(colour, f));
        }
    }
}

void Canvas::sphere(const Projection& pr, float x, float y, float z, float radius, const Rgb& colour) {
    const auto [cx, cy] = pr.point(x, y, z);
    // The radius is scaled by kz in both directions, so the outline is a circle whatever kx and ky
    // are.
    const float r = radius * pr.kz;
    const std::int32_t r0 = lo_bound(floor_i(cy - r)), r1 = hi_bound(ceil_i(cy + r), height_);
    const std::int32_t c0 = lo_bound(floor_i(cx - r)), c1 = hi_bound(ceil_i(cx + r), width_);
    for (std::int32_t row = r0; row <= r1; ++row) {
        const float v = (static_cast<float>(row) + 0.5f - cy) / r;
        for (std::int32_t col = c0; col <= c1; ++col) {
            const float u = (static_cast<float>(col) + 0.5f - cx) / r;
            if (u * u + v * v > 1.0f) continue;
            const float f = clamp_f(((-u - v) * 0.5f + 0.5f) * 0.7f + 0.6f, 0.5f, 1.16f);
            put(col, row, shade(colour, f));
        }
    }
}

void Canvas::cylinder(const Projection& pr, float x, float y, float radius, float z0, float z1,
                      const Rgb& colour) {
    const auto [cx, bottom] = pr.point(x, y, z0);
    const float top = pr.point(x, y, z1)[1];
    const float rx = radius * pr.kx * 1.3f;
    const float ry = radius * pr.ky * 1.3f;
    const std::int32_t c0 = lo_bound(floor_i(cx - rx)), c1 = hi_bound(ceil_i(cx + rx), width_);
    for (std::int32_t col = c0; col <= c1; ++col) {
        const float u = (static_cast<float>(col) + 0.5f - cx) / rx;
        // Written as a negated test so that NaN, which arises from 0 / 0 when the radius is zero,
        // skips the column too.
        if (!(std::fabs(u) <= 1.0f)) continue;
        const Rgb shaded = shade(colour, clamp_f(-0.42f * u + 0.96f, 0.5f, 1.14f));
        // Half the height of the end ellipse in this column. The wall runs from the upper rim of
        // the top ellipse to the lower rim of the bottom one, and the cap is painted over it
        // afterwards.
        const float s = std::sqrt(std::max(1.0f - u * u, 0.0f)) * ry;
        const std::int32_t r0 = lo_bound(floor_i(top - s)), r1 = hi_bound(ceil_i(bottom + s), height_);
        for (std::int32_t row = r0; row <= r1; ++row) put(col, row, shaded);
    }
    Rgb cap{};
    for (std::size_t i = 0; i < 3; ++i)
        cap[i] = colour[i] + to_i32((255.0f - static_cast<float>(colour[i])) * 0.137931f);
    const std::int32_t r0 = lo_bound(floor_i(top - ry)), r1 = hi_bound(ceil_i(top + ry), height_);
    for (std::int32_t row = r0; row <= r1; ++row) {
        const float v = (static_cast<float>(row) + 0.5f - top) / ry;
        for (std::int32_t col = c0; col <= c1; ++col) {
            const float u = (static_cast<float>(col) + 0.5f - cx) / rx;
            if (u * u + v * v <= 1.0f) put(col, row, cap);
        }
    }
}

void Canvas::to_rgba(std::span<std::uint8_t> out) const {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    const std::int32_t depth = std::max(height_ / 7, 3);
    for (std::int32_t row = 0; row < height_; ++row) {
        for (std::int32_t col = 0; col < width_; ++col) {
            const auto& px = at(col, row);
            if (!px) continue;
            const Rgb& c = *px;
            std::uint8_t* o = &out[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(col)) *
                                   4];
            // The row above is not tested, so upper edges stay without an outline. Neighbours are
            // read from the canvas and not from the output, so an outline pixel does not cause
            // further ones.
            if (empty_at(col, row + 1) || empty_at(col - 1, row) || empty_at(col + 1, row)) {
                o[0] = static_cast<std::uint8_t>(clamp_i(c[0] / 10 + 16, 0, 255));
                o[1] = static_cast<std::uint8_t>(clamp_i(c[1] / 10 + 18, 0, 255));
                o[2] = static_cast<std::uint8_t>(clamp_i(c[2] / 10 + 22, 0, 255));
                o[3] = 255;
                continue;
            }
            float a = 1.0f;
            for (std::int32_t k = 1; k <= depth; ++k) {
                // The nearest gap below decides, and a hole inside the shape counts like its lower
                // edge. With depth 3, a gap two rows down gives 0.9 and one three rows down 0.95;
                // one row down was already outlined above.
                if (empty_at(col, row + k)) {
                    a = 1.0f - 0.15f * static_cast<float>(depth + 1 - k) / static_cast<float>(depth);
                    break;
                }
            }
            for (std::size_t i = 0; i < 3; ++i)
                o[i] = static_cast<std::uint8_t>(clamp_i(to_i32(static_cast<float>(c[i]) * a), 0, 255));
            o[3] = 255;
        }
    }
}

}  // namespace kalmor3d::look
