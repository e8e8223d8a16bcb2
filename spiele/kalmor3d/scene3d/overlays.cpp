/*
 * Builds two triangle lists in world space, one for the fog and one for the placement preview.
 * Both work in tile coordinates, where whole numbers are tile centres, take the height from
 * mesh_height() and shift the result by the half extents so that the map is centred on the origin.
 * The fog blends opacity between tile centres, while the preview colours whole tiles.
 */
#include "spiele/kalmor3d/scene3d/overlays.hpp"

#include <array>

#include "spiele/kalmor3d/scene3d/heights.hpp"

namespace kalmor3d::scene3d {

namespace {

using engine_render::OverlayVertex;

// Without the gap the overlay would lie in the same plane as the terrain and flicker against it in
// the depth test.
constexpr float LIFT = 0.03f;

float opacity(const FieldOfView& view, std::int32_t x, std::int32_t z) {
    // Visibility is tested first, so a tile that is both visible and explored stays clear.
    if (view.visible_at(x, z)) return 0.0f;
    return view.explored_at(x, z) ? 0.5f : 1.0f;
}

}  // namespace

std::vector<OverlayVertex> fog_mesh(const FieldOfView& view, std::span<const std::uint8_t> heights,
                                    bool peak) {
    std::vector<OverlayVertex> out;
    const std::uint32_t w = view.width, h = view.height;
    // A quad needs two tile centres in each direction, so a map one tile wide or deep, or an empty
    // one, has no fog.
    if (w <= 1 || h <= 1) return out;
    const float cx = half_extent(w), cz = half_extent(h);
    const auto vertex = [&](std::uint32_t k, std::uint32_t j, float a) {
        // For a 2 x 2 map the half extent is 0.5, so tile 0 lands at -0.5 and tile 1 at 0.5.
        const auto x = static_cast<float>(k), z = static_cast<float>(j);
        return OverlayVertex{{x - cx, mesh_height(heights, w, h, peak, x, z) + LIFT, z - cz},
                             {0.0f, 0.0f, 0.0f, a}};
    };
    for (std::uint32_t j = 0; j + 1 < h; ++j)
        for (std::uint32_t k = 0; k + 1 < w; ++k) {
            const auto ki = static_cast<std::int32_t>(k), ji = static_cast<std::int32_t>(j);
            const float a00 = opacity(view, ki, ji), a10 = opacity(view, ki + 1, ji);
            const float a01 = opacity(view, ki, ji + 1), a11 = opacity(view, ki + 1, ji + 1);
            // The exact comparison is sound because opacity() returns the literal 0. One darker
            // corner is enough to keep the quad, which then fades across it.
            if (a00 == 0.0f && a10 == 0.0f && a01 == 0.0f && a11 == 0.0f) continue;
            const OverlayVertex v00 = vertex(k, j, a00), v10 = vertex(k + 1, j, a10);
            const OverlayVertex v01 = vertex(k, j + 1, a01), v11 = vertex(k + 1, j + 1, a11);
            // Two triangles share the diagonal from v00 to v11 and run in the same turning
            // direction.
            out.insert(out.end(), {v00, v01, v11, v00, v11, v10});
        }
    return out;
}

std::vector<OverlayVertex> build_preview_mesh(std::span<const rules::PreviewCell> cells, bool allowed,
                                              std::span<const std::uint8_t> heights, std::uint32_t width,
                                              std::uint32_t height, bool peak) {
    std::vector<OverlayVertex> out;
    // Each cell gives 4 squares of 6 vertices, 24 in total.
    out.reserve(cells.size() * 24);
    const float cx = half_extent(width), cz = half_extent(height);
    const auto vertex = [&](float x, float z, const std::array<float, 4>& colour) {
        return OverlayVertex{{x - cx, mesh_height(heights, width, height, peak, x, z) + LIFT, z - cz},
                             colour};
    };
    for (const auto& cell : cells) {
        // White needs both the verdict on the whole placement and a free tile; a refused placement
        // turns even free tiles red.
        const std::array<float, 4> colour = allowed && cell.buildable
                                                ? std::array{1.0f, 1.0f, 1.0f, 0.45f}
                                                : std::array{0.95f, 0.12f, 0.08f, 0.55f};
        const auto x = static_cast<float>(cell.x), z = static_cast<float>(cell.y);
        // These are the low corners of the four squares. Tile (2, 1) covers 1.5 to 2.5 by 0.5 to
        // 1.5, so they start at (1.5, 0.5), (2, 0.5), (1.5, 1) and (2, 1).
        for (const auto [ox, oz] : {std::array{x - 0.5f, z - 0.5f}, std::array{x, z - 0.5f},
                                    std::array{x - 0.5f, z}, std::array{x, z}}) {
            const OverlayVertex a = vertex(ox, oz, colour), b = vertex(ox, oz + 0.5f, colour);
            const OverlayVertex c = vertex(ox + 0.5f, oz + 0.5f, colour), d = vertex(ox + 0.5f, oz, colour);
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    return out;
}

}  // namespace kalmor3d::scene3d
