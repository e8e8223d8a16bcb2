/*
 * Builds terrain geometry on the CPU in three forms: one mesh of shared vertices, the same surface
 * split into a primitive per material, and terraces with walls. Each builder checks its grids
 * first, since the later reads index them unchecked. The two split builders go through the buckets
 * one at a time, collect a bucket's quads in a fresh builder and then hand it over together with
 * its folded material, so primitives and materials are appended in step. The terraced form adds
 * its walls last, as one more primitive.
 */
#include "engine/render/3d/terrain3d.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/core/fault.hpp"

namespace engine_render {
namespace {

using engine_assets::MaterialData;
using engine_assets::ModelData;
using engine_assets::Primitive;
using engine_core::Vec3;

// Both calls to fault stand in sequence without an else, so the first is relied on not to return.
// A grid of no tiles needs 0 samples and passes with any span.
void check_grid(std::span<const std::uint8_t> grid, std::size_t width, std::size_t depth, const char* what,
                bool with_length) {
    const std::size_t need = width * depth;
    if (grid.size() >= need) return;
    if (with_length)
        engine_core::fault(
            fmt::format("a {}x{} {} grid needs {} samples, got {}", width, depth, what, need, grid.size()));
    engine_core::fault(fmt::format("a {}x{} {} grid needs {} values", width, depth, what, need));
}

// Distance from the centre to the outermost sample: 4 samples give 1.5, 3 give 1. Zero is handled
// apart because count - 1 would wrap round.
float half_extent(std::size_t count) {
    return count == 0 ? 0.0f : static_cast<float>(count - 1) / 2.0f;
}

// A vector of no length becomes straight up, which avoids a division by zero.
Vec3 normalised(float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    return len > 0.0f ? Vec3{x / len, y / len, z / len} : Vec3{0.0f, 1.0f, 0.0f};
}

// Neighbours past the edge are the sample itself.
struct HeightField {
    std::span<const std::uint8_t> heights;
    std::size_t width;
    std::size_t depth;
    float scale;

    // The raw byte, not yet scaled: callers multiply by the height scale themselves.
    float at(std::size_t x, std::size_t z) const { return heights[z * width + x]; }
    // Takes the height difference across both neighbours, which lie two units apart, hence the 2
    // in y. At a border one neighbour is the sample itself and the 2 stays. Samples 0 and 10 at
    // scale 0.1 on the left edge, level in z, give (-1, 2, 0) before normalising.
    Vec3 normal(std::size_t x, std::size_t z) const {
        const std::size_t x0 = x > 0 ? x - 1 : x, x1 = x + 1 < width ? x + 1 : x;
        const std::size_t z0 = z > 0 ? z - 1 : z, z1 = z + 1 < depth ? z + 1 : z;
        return normalised(-scale * (at(x1, z) - at(x0, z)), 2.0f, -scale * (at(x, z1) - at(x, z0)));
    }
};

// Collects one primitive. The four vertex arrays grow together and must stay the same length,
// because an index addresses all of them.
struct PrimitiveBuilder {
    Primitive p;
    void vertex(Vec3 position, Vec3 normal, std::array<float, 2> uv) {
        p.positions.push_back({position.x, position.y, position.z});
        p.normals.push_back({normal.x, normal.y, normal.z});
        p.uvs.push_back(uv);
        p.tangents.push_back(terrain_tangent(normal));
    }
    // Two triangles over the four vertices just appended, in the given corner order.
    void quad(std::array<std::uint32_t, 6> offsets) {
        // Needs at least four vertices, or the subtraction wraps. With 8 present the base is 4, so
        // offsets 0, 2, 3, 0, 3, 1 become 4, 6, 7, 4, 7, 5.
        const auto base = static_cast<std::uint32_t>(p.positions.size() - 4);
        for (std::uint32_t o : offsets) p.indices.push_back(base + o);
    }
    bool empty() const { return p.positions.empty(); }
};

// A kind past the table's end and a kind with an empty slot share the bucket numbered
// materials.size(). With 7 slots, kind 9 lands in bucket 7.
std::size_t bucket_of(std::uint8_t kind, GroundMaterialTable materials) {
    return kind < materials.size() && materials[kind].has_value() ? kind : materials.size();
}

void finish_bucket(ModelData& out, PrimitiveBuilder& b, std::size_t bucket, GroundMaterialTable materials) {
    // A bucket without tiles leaves nothing behind, neither a primitive nor a material or images.
    if (b.empty()) return;
    // The slot can be dereferenced because bucket_of only sends tiles to a numbered bucket whose
    // slot is filled, and empty buckets have already returned.
    const GroundKindMaterial* slot = bucket < materials.size() ? &*materials[bucket] : nullptr;
    b.p.material = fold_material(slot, out.images, out.materials);
    out.primitives.push_back(std::move(b.p));
}

}  // namespace

MaterialData default_terrain_material() {
    MaterialData m;
    m.base_color_factor = {0.46f, 0.44f, 0.38f, 1.0f};
    m.metallic_factor = 0.0f;
    m.roughness_factor = 0.6f;
    return m;
}

std::array<float, 4> terrain_tangent(Vec3 n) {
    // The axis with the smallest component is furthest from parallel to the normal, which keeps
    // the cross product well away from zero. Ties go to x, then y: for (0, 1, 0) x and z tie, x
    // wins, and the product is (0, 0, -1).
    const float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    Vec3 e{0, 0, 1};
    if (ax <= ay && ax <= az)
        e = {1, 0, 0};
    else if (ay <= az)
        e = {0, 1, 0};
    const Vec3 t{n.y * e.z - n.z * e.y, n.z * e.x - n.x * e.z, n.x * e.y - n.y * e.x};
    const float len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    if (len > 1.1920929e-7f) return {t.x / len, t.y / len, t.z / len, 1.0f};
    return {1.0f, 0.0f, 0.0f, 1.0f};
}

Model build_terrain_mesh(std::span<const std::uint8_t> heights, std::size_t width, std::size_t depth,
                         float height_scale) {
    check_grid(heights, width, depth, "height", true);
    const HeightField field{heights, width, depth, height_scale};
    const float hx = half_extent(width), hz = half_extent(depth);
    // At least 1, so a map one sample wide gets u = 0 and not 0 / 0.
    const float du = static_cast<float>(std::max<std::size_t>(width, 2) - 1);
    const float dv = static_cast<float>(std::max<std::size_t>(depth, 2) - 1);
    Model m;
    m.vertices.reserve(width * depth);
    // The size test also keeps width - 1 and depth - 1 from wrapping at 0.
    if (width >= 2 && depth >= 2) m.indices.reserve((width - 1) * (depth - 1) * 6);
    for (std::size_t z = 0; z < depth; ++z)
        for (std::size_t x = 0; x < width; ++x) {
            Vertex3d v;
            v.position = {static_cast<float>(x) - hx, field.at(x, z) * height_scale,
                          static_cast<float>(z) - hz};
            v.normal = field.normal(x, z);
            v.uv = {static_cast<float>(x) / du, static_cast<float>(z) / dv};
            v.tangent = terrain_tangent(v.normal);
            m.vertices.push_back(v);
        }
    if (width < 2 || depth < 2) return m;
    for (std::size_t z = 0; z + 1 < depth; ++z)
        for (std::size_t x = 0; x + 1 < width; ++x) {
            // i is the cell's corner (x, z) and j the one a row further on. The triangles i, j, j
            // + 1 and i, j + 1, i + 1 both wind so that they face up.
            const auto i = static_cast<std::uint32_t>(z * width + x);
            const auto j = static_cast<std::uint32_t>(i + width);
            m.indices.insert(m.indices.end(), {i, j, j + 1, i, j + 1, i + 1});
        }
    return m;
}

ModelData build_terrain_model_data(std::span<const std::uint8_t> kinds, std::span<const std::uint8_t> heights,
                                   std::size_t width, std::size_t depth, float height_scale,
                                   GroundMaterialTable materials) {
    check_grid(heights, width, depth, "height", true);
    check_grid(kinds, width, depth, "kind", true);
    ModelData out;
    // Without a full cell the result stays empty, with no material either; the smooth mesh keeps
    // its vertices in this case.
    if (width < 2 || depth < 2) return out;
    const HeightField field{heights, width, depth, height_scale};
    const float hx = half_extent(width), hz = half_extent(depth);
    // Runs once more than there are slots: the last round gathers the kinds without a material.
    // Each round scans the whole grid, so the cost grows with slots times cells.
    for (std::size_t bucket = 0; bucket <= materials.size(); ++bucket) {
        PrimitiveBuilder b;
        for (std::size_t z = 0; z + 1 < depth; ++z)
            for (std::size_t x = 0; x + 1 < width; ++x) {
                if (bucket_of(kinds[z * width + x], materials) != bucket) continue;
                // Corners go in as NW, NE, SW, SE. Cells share no vertices, but normals come from
                // the height field and not from the cell, so shading stays continuous across cell
                // and kind borders. The texture coordinates follow the grid column and row, so
                // they also meet at the edges and repeat every two tiles.
                for (const auto& [cx, cz] : {std::pair{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}})
                    b.vertex({static_cast<float>(cx) - hx, field.at(cx, cz) * height_scale,
                              static_cast<float>(cz) - hz},
                             field.normal(cx, cz),
                             {static_cast<float>(cx) * 0.5f, static_cast<float>(cz) * 0.5f});
                b.quad({0, 2, 3, 0, 3, 1});
            }
        finish_bucket(out, b, bucket, materials);
    }
    return out;
}

std::size_t fold_material(const GroundKindMaterial* slot, std::vector<engine_core::Rgba8Image>& images,
                          std::vector<MaterialData>& materials) {
    if (slot == nullptr || slot->material == nullptr) {
        materials.push_back(default_terrain_material());
        return materials.size() - 1;
    }
    // Works on a copy, since the slot only borrows its material.
    MaterialData copy = *slot->material;
    // Must be read before the images are appended. With 3 images present, a reference to the
    // slot's image 1 becomes 4; unset references stay unset. The images are appended on every
    // call, even when two slots share them.
    const std::size_t shift = images.size();
    for (std::optional<std::size_t>* ref : {&copy.base_color_texture, &copy.metallic_roughness_texture,
                                            &copy.emissive_texture, &copy.normal_texture})
        if (*ref) **ref += shift;
    images.insert(images.end(), slot->images.begin(), slot->images.end());
    materials.push_back(copy);
    return materials.size() - 1;
}

std::array<float, 4> tier_corner_heights(std::int8_t level, std::uint8_t ramp, float base_height,
                                         float level_step) {
    const float lo = base_height + static_cast<float>(level) * level_step;
    // The sum is done in int, so level 127 gives 128 and does not wrap.
    const float hi = base_height + static_cast<float>(level + 1) * level_step;
    switch (ramp) {
        case RAMP_NORTH:
            return {hi, hi, lo, lo};
        case RAMP_EAST:
            return {lo, hi, lo, hi};
        case RAMP_SOUTH:
            return {lo, lo, hi, hi};
        case RAMP_WEST:
            return {hi, lo, hi, lo};
        // Any other byte, 0 included, is a flat tile.
        default:
            return {lo, lo, lo, lo};
    }
}

// Mixes the three inputs by unsigned arithmetic, which wraps by definition, so equal inputs give
// equal results on every platform. Two bits choose the turn, and two separate bytes of the folded
// value give the offsets, each from 0 up to 255 / 256.
WallTextureTurn wall_texture_turn(std::uint32_t x, std::uint32_t z, std::uint32_t side) {
    std::uint32_t h = x * 0x165667B1u + z * 0x27D4EB2Fu + side * 0x85EBCA77u;
    h = (h ^ (h >> 13)) * 0x4BF19F61u;
    const std::uint32_t m = (h >> 16) ^ h;
    return {(h >> 16) & 3u, static_cast<float>(m & 0xFFu) / 256.0f,
            static_cast<float>((m >> 8) & 0xFFu) / 256.0f};
}

ModelData build_terrain_tier_model_data(std::span<const std::uint8_t> kinds,
                                        std::span<const std::uint8_t> levels,
                                        std::span<const std::uint8_t> ramps, std::size_t width,
                                        std::size_t depth, float base_height, float level_step,
                                        GroundMaterialTable materials, const GroundKindMaterial* cliff) {
    check_grid(levels, width, depth, "level", false);
    check_grid(ramps, width, depth, "ramp", false);
    check_grid(kinds, width, depth, "kind", false);
    ModelData out;
    const std::size_t tiles = width * depth;
    // Also protects the read of levels[0] further down, which needs one tile.
    if (tiles == 0) return out;
    // Tile edges half a unit either side of the centre point picking and the smooth builders use.
    constexpr float OFFSET = -0.5f;
    const float hx = half_extent(width), hz = half_extent(depth);
    // Takes edge numbers, from 0 to width inclusive. For width 4, edge 0 is at -2 and edge 4 at 2.
    auto gx = [&](std::size_t x) { return static_cast<float>(x) - hx + OFFSET; };
    auto gz = [&](std::size_t z) { return static_cast<float>(z) - hz + OFFSET; };
    // Level bytes are read as signed here, so 255 means level -1.
    auto corners = [&](std::size_t x, std::size_t z) {
        const std::size_t i = z * width + x;
        return tier_corner_heights(static_cast<std::int8_t>(levels[i]), ramps[i], base_height, level_step);
    };

    for (std::size_t bucket = 0; bucket <= materials.size(); ++bucket) {
        PrimitiveBuilder b;
        for (std::size_t z = 0; z < depth; ++z)
            for (std::size_t x = 0; x < width; ++x) {
                if (bucket_of(kinds[z * width + x], materials) != bucket) continue;
                const auto [nw, ne, sw, se] = corners(x, z);
                // A tile is one unit wide, so the drop across it is its slope, and one normal
                // serves all four corners because the top is a plane. A north ramp gives (0, 1,
                // level_step), leaning south, away from the climb.
                const Vec3 n = normalised(nw - ne, 1.0f, nw - sw);
                const std::array<std::pair<std::size_t, std::size_t>, 4> points{
                    {{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}}};
                const std::array<float, 4> h{nw, ne, sw, se};
                for (std::size_t c = 0; c < 4; ++c) {
                    const auto [cx, cz] = points[c];
                    b.vertex({gx(cx), h[c], gz(cz)}, n,
                             {static_cast<float>(cx) * 0.5f, static_cast<float>(cz) * 0.5f});
                }
                b.quad({0, 2, 3, 0, 3, 1});
            }
        finish_bucket(out, b, bucket, materials);
    }

    // Compared as signed values; as plain bytes, level -1 would count as 255 and not as the
    // lowest.
    std::int8_t lowest = static_cast<std::int8_t>(levels[0]);
    for (std::size_t i = 1; i < tiles; ++i) lowest = std::min(lowest, static_cast<std::int8_t>(levels[i]));
    const float floor = base_height + static_cast<float>(lowest) * level_step;

    // One row per tile side, with everything that differs between the four walls.
    struct Side {
        int a, b;    // corner indices (NW 0, NE 1, SW 2, SE 3) of the edge's ends
        int dx, dz;  // the neighbour
        int na, nb;  // the neighbour's corners at a and b
        Vec3 normal;
        std::array<float, 4> tangent;
        // Chosen per side so that the winding faces along the normal.
        bool a_first;  // corner order A0, A1, B1, B0 rather than A0, B0, B1, A1
    };
    // The rows are north, south, west, east, and the row number is passed to wall_texture_turn as
    // its side, so the order matters. Each tangent equals what terrain_tangent gives for that
    // normal.
    static constexpr std::array<Side, 4> SIDES{{
        {0, 1, 0, -1, 2, 3, {0, 0, -1}, {0, -1, 0, 1}, true},
        {2, 3, 0, 1, 0, 1, {0, 0, 1}, {0, 1, 0, 1}, false},
        {0, 2, -1, 0, 1, 3, {-1, 0, 0}, {0, 0, -1, 1}, false},
        {1, 3, 1, 0, 0, 2, {1, 0, 0}, {0, 0, 1, 1}, true},
    }};
    PrimitiveBuilder walls;
    for (std::size_t z = 0; z < depth; ++z)
        for (std::size_t x = 0; x < width; ++x) {
            const auto own = corners(x, z);
            const std::array<std::pair<std::size_t, std::size_t>, 4> points{
                {{x, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}}};
            for (std::uint32_t side = 0; side < 4; ++side) {
                const Side& s = SIDES[side];
                // Signed, so that stepping west from column 0 gives -1, which the range test below
                // rejects.
                const auto nx = static_cast<std::ptrdiff_t>(x) + s.dx;
                const auto nz = static_cast<std::ptrdiff_t>(z) + s.dz;
                // Beyond the map's edge the ground counts as lying at the lowest level, so border
                // walls end there.
                float na = floor, nb = floor;
                if (nx >= 0 && nz >= 0 && nx < static_cast<std::ptrdiff_t>(width) &&
                    nz < static_cast<std::ptrdiff_t>(depth)) {
                    const auto other = corners(static_cast<std::size_t>(nx), static_cast<std::size_t>(nz));
                    na = other[static_cast<std::size_t>(s.na)];
                    nb = other[static_cast<std::size_t>(s.nb)];
                }
                const float ta = own[static_cast<std::size_t>(s.a)], tb = own[static_cast<std::size_t>(s.b)];
                // Only the side with the greater height sum builds the wall. The neighbour tests
                // the same edge the other way round, so an edge gets at most one wall, and equal
                // sums get none.
                if (!(ta + tb > na + nb)) continue;
                // Where the neighbour rises above this tile at one end, the bottom is held at the
                // tile's own top, so the wall shrinks to a point there and does not turn over.
                const float ba = std::min(na, ta), bb = std::min(nb, tb);
                const auto [pax, paz] = points[static_cast<std::size_t>(s.a)];
                const auto [pbx, pbz] = points[static_cast<std::size_t>(s.b)];
                const float ax = gx(pax), az = gz(paz), bx = gx(pbx), bz = gz(pbz);
                struct Corner {
                    float x, y, z;
                };
                const Corner a0{ax, ba, az}, a1{ax, ta, az}, b0{bx, bb, bz}, b1{bx, tb, bz};
                const std::array<Corner, 4> order =
                    s.a_first ? std::array{a0, a1, b1, b0} : std::array{a0, b0, b1, a1};
                const WallTextureTurn turn =
                    wall_texture_turn(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(z), side);
                for (const Corner& c : order) {
                    // The distance from end A, 0 or 1, halved to match the scale of the tops. v
                    // follows the world height, so a taller wall shows more texture and does not
                    // stretch it.
                    const float u = (std::abs(c.x - ax) + std::abs(c.z - az)) * 0.5f;
                    const float v = c.y * 0.5f;
                    std::array<float, 2> uv{u, v};
                    switch (turn.quarter_turns) {
                        case 1:
                            uv = {v, -u};
                            break;
                        case 2:
                            uv = {-u, -v};
                            break;
                        case 3:
                            uv = {-v, u};
                            break;
                        default:
                            break;
                    }
                    // Appended directly because the tangent comes from the table; the offset is
                    // added after the turn.
                    walls.p.positions.push_back({c.x, c.y, c.z});
                    walls.p.normals.push_back({s.normal.x, s.normal.y, s.normal.z});
                    walls.p.uvs.push_back({uv[0] + turn.offset_u, uv[1] + turn.offset_v});
                    walls.p.tangents.push_back(s.tangent);
                }
                walls.quad({0, 1, 2, 0, 2, 3});
            }
        }
    // Walls come after all the tops, and a map without a step down gets no wall primitive or cliff
    // material.
    if (!walls.empty()) {
        walls.p.material = fold_material(cliff, out.images, out.materials);
        out.primitives.push_back(std::move(walls.p));
    }
    return out;
}

}  // namespace engine_render
