/*
 * Scatters decorative props over a terrain and turns them into sprite quads. prop_field picks
 * cells and props from hashes of the coordinates, so the same terrain gives the same field;
 * emit_props places that list in a view, and prop_sheet loads the pictures the quads refer to. One
 * number ties these steps together: a prop's index in PROP_NAMES is its entry in the pools and its
 * cell in the sheet.
 */
#include "spiele/kalmor3d/look/props.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "engine/assets/image_bake.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"

namespace kalmor3d::look {

using engine_assets::Ground;

namespace {

// Both multipliers are odd, so multiplying modulo 2^64 loses nothing; columns and rows use
// different ones to keep (2, 5) and (5, 2) apart.
constexpr std::uint64_t PHI = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t ROW_MIX = 0xc2b2ae3d27d4eb4full;

// Each step can be undone, so different inputs give different results; zero stays zero. prop_field
// xors another constant into the input for each kind of draw.
constexpr std::uint64_t splitmix(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}
constexpr std::uint64_t rot(std::uint64_t v) {
    return (v << 32) | (v >> 32);
}

// A name missing from PROP_NAMES gives 0xffff and no build error, so the pool lists must spell
// names exactly.
constexpr std::uint16_t prop_index(std::string_view name) {
    for (std::size_t i = 0; i < PROP_NAMES.size(); ++i)
        if (PROP_NAMES[i] == name) return static_cast<std::uint16_t>(i);
    return 0xffff;
}

template <std::size_t N>
constexpr std::array<std::uint16_t, N> pool(const std::array<std::string_view, N>& names) {
    std::array<std::uint16_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = prop_index(names[i]);
    return out;
}

// Entries are drawn evenly, so repeating a name raises its weight: tree-leaf has 2 chances in 13
// here.
constexpr auto NATURE = pool<13>({"tree-pine", "tree-leaf", "tree-leaf", "tree-palm", "tree-dead", "bush",
                                  "bush", "shrub", "shrub", "grass-tuft", "rock-large", "rock-small", "log"});
constexpr auto FOREST =
    pool<14>({"tree-pine", "tree-pine", "tree-pine", "tree-pine", "tree-leaf", "tree-leaf", "tree-leaf",
              "tree-leaf", "tree-palm", "tree-dead", "tree-dead", "bush", "bush", "shrub"});
constexpr auto CLUTTER = pool<10>({"container", "barrel", "barrel-rusty", "crate", "pallet", "pipes",
                                   "concrete-block", "sandbag", "tire-stack", "hay-bale"});
constexpr auto HOUSES = pool<12>({"house-small", "house-small", "house-large", "house-ruin", "barn", "shed",
                                  "warehouse", "church", "silo-civil", "water-tower", "gas-station", "well"});
constexpr auto FENCES_ROADS = pool<10>({"fence", "wall", "gate-civil", "road-straight", "road-curve",
                                        "road-cross", "road-t", "sidewalk", "bridge", "civilian-car"});
constexpr auto WRECKAGE = pool<8>({"scrap-heap", "wreck", "rubble-heap", "rubble-heap", "concrete-block",
                                   "sandbag", "crate", "house-ruin"});
constexpr auto ROCKS = pool<4>({"rock-large", "rock-small", "rock-small", "rubble-heap"});
constexpr auto STREET = pool<8>({"lantern", "traffic-light", "traffic-sign", "bench", "hydrant", "trash-can",
                                 "power-pole", "telephone-pole"});

// o is the cell's own draw from 0 to 999, t the draw from 0 to 99 shared by its 3 by 3 block. An
// empty span means no prop; the others point to constants and stay valid.
std::span<const std::uint16_t> pool_for(Ground ground, std::uint64_t o, std::uint64_t t) {
    switch (ground) {
        case Ground::Earth:
            // The bounds build on each other. With t = 50, o below 90 is nature, 90 to 97 houses,
            // 98 to 112 clutter, 113 to 118 fences and roads, and the rest stays bare. Only the
            // nature share grows with t.
            if (o < t + 40) return NATURE;
            if (o < t + 48) return HOUSES;
            if (o < t + 63) return CLUTTER;
            if (o < t + 69) return FENCES_ROADS;
            return {};
        case Ground::Sand: {
            const std::uint64_t v = t / 2;
            if (o < v + 25) return NATURE;
            if (o < v + 43) return CLUTTER;
            if (o < v + 47) return HOUSES;
            return {};
        }
        case Ground::Rubble:
            if (o < 200) return WRECKAGE;
            if (o <= 229) return CLUTTER;
            return {};
        case Ground::Cliff:
            return o <= 139 ? std::span<const std::uint16_t>(ROCKS) : std::span<const std::uint16_t>{};
        case Ground::Tree:
            if (o > 719) return {};
            // Whole blocks take either the mixed pool or the denser forest one, while 72 percent
            // of tree cells are filled in both cases.
            return t < 41 ? std::span<const std::uint16_t>(NATURE) : std::span<const std::uint16_t>(FOREST);
        case Ground::Road:
            return o <= 89 ? std::span<const std::uint16_t>(STREET) : std::span<const std::uint16_t>{};
        case Ground::Water:
            return {};
    }
    return {};
}

std::string prop_entry(std::size_t i) {
    return "prop-" + std::string(PROP_NAMES[i]) + ".image";
}

}  // namespace

std::vector<PropInstance> prop_field(const engine_assets::Terrain& terrain) {
    const std::uint32_t w = terrain.width(), h = terrain.height();
    std::vector<PropInstance> out;
    // The outermost ring of cells stays free, so a smaller map has no cell to fill.
    if (w < 3 || h < 3) return out;
    // Signed 64-bit values let the distance below go negative: 2 - 5 is -3 and does not wrap.
    std::vector<std::pair<std::int64_t, std::int64_t>> starts;
    for (const std::uint32_t s : terrain.starts())
        if (s < std::uint64_t{w} * h) starts.emplace_back(s % w, s / w);
    std::uint32_t n = 0;
    for (std::uint32_t y = 1; y + 1 < h; ++y) {
        for (std::uint32_t x = 1; x + 1 < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            const Ground g = terrain.ground()[i];
            if (g == Ground::Water || terrain.kalmor()[i] != 0) continue;
            // The larger of the two distances counts, so each start keeps a 13 by 13 square clear.
            const bool near_start = std::any_of(starts.begin(), starts.end(), [&](const auto& s) {
                return std::max(std::abs(s.first - x), std::abs(s.second - y)) <= 6;
            });
            if (near_start) continue;
            const std::uint64_t m = std::uint64_t{x} * PHI ^ rot(std::uint64_t{y} * ROW_MIX);
            const std::uint64_t o = splitmix(m ^ 0x6c709e9c36ec880eull) % 1000;
            // Dividing by 3 gives columns 3 to 5 the same value, so density varies in patches and
            // not from cell to cell.
            const std::uint64_t t = splitmix(std::uint64_t{x / 3} * PHI ^
                                             rot(std::uint64_t{y / 3} * ROW_MIX) ^ 0x150a854e98c8bb9cull) %
                                    100;
            const auto p = pool_for(g, o, t);
            if (p.empty()) continue;
            // A fresh draw is needed: o is already limited to the slice that chose the pool and
            // would favour some names.
            const std::uint16_t prop = p[splitmix(m ^ 0xb9a6802d61a08d28ull) % p.size()];
            // Keys count placed props in row order, so they are unique within a field, but a
            // change early in the map shifts the later ones.
            out.push_back({x, y, 1073741824u + n++, prop});
        }
    }
    return out;
}

bool props_available() {
    // Tested once and kept for the rest of the run; the first prop's file stands for the whole
    // set.
    static const bool available = sprite_fs().exists(prop_entry(0));
    return available;
}

std::uint8_t prop_sheet_index(bool baked_sheets) {
    return baked_sheets ? 10 : 2;
}

// The first file that cannot be read or decoded ends the load with its error, so a partly filled
// sheet is never returned.
engine_core::Result<engine_render::SpriteSheet> prop_sheet_from(const engine_pack::fs::PackFs& files) {
    auto sheet = ENGINE_TRY(engine_render::SpriteSheet::new_(PROP_CELL_WIDTH, PROP_CELL_HEIGHT, 8, 7));
    for (std::size_t i = 0; i < PROP_NAMES.size(); ++i) {
        const std::string name = prop_entry(i);
        auto bytes = files.read(name);
        if (!bytes) return std::unexpected(engine_core::EngineError(bytes.error()));
        const auto image = ENGINE_TRY(engine_assets::read_baked_image(*bytes, name));
        ENGINE_TRY(sheet.paint_cell_from_image(static_cast<std::uint32_t>(i), image));
    }
    return sheet;
}

engine_core::Result<engine_render::SpriteSheet> prop_sheet() {
    return prop_sheet_from(sprite_fs());
}

void emit_props_if(bool available, bool baked_sheets, const engine_render::IsoView& view,
                   const std::vector<PropInstance>& props, std::uint8_t layer,
                   std::vector<engine_render::SpriteQuad>& out) {
    if (props.empty() || !available) return;
    // Scales the cell to the tile: a width of 70 gives c of about 0.5, a quad of 126 by 144 and an
    // anchor at (63, 115). The anchor is centred across the quad but lies in its lower part, where
    // the prop meets the ground.
    const float c = static_cast<float>(view.grid.tile_width) / 140.00714f;
    const std::int32_t width = std::max(round_i(252.0f * c), 1), height = std::max(round_i(288.0f * c), 1);
    const std::int32_t ax = round_i(126.0f * c), ay = round_i(230.0f * c);
    // Setting the lowest bit makes the height odd and never zero: 32 becomes 33.
    const auto th = static_cast<std::int32_t>(view.grid.tile_height | 1u);
    for (const PropInstance& p : props) {
        const auto [px, py] = view.point_on_image(static_cast<float>(p.x), static_cast<float>(p.y));
        engine_render::SpriteQuad q;
        // The key begins with the ground point's y, not the quad's top, so it grows for props
        // standing lower in the picture.
        q.key = {py + th, px, layer, p.key};
        q.x = px - ax, q.y = py - ay;
        q.width = static_cast<std::uint32_t>(width), q.height = static_cast<std::uint32_t>(height);
        q.cell = p.prop;
        q.sheet = prop_sheet_index(baked_sheets);
        out.push_back(q);
    }
}

void emit_props(const engine_render::IsoView& view, const std::vector<PropInstance>& props,
                std::uint8_t layer, std::vector<engine_render::SpriteQuad>& out) {
    // Leaves before the file lookups when there is nothing to draw; emit_props_if repeats the test
    // because it can be called directly.
    if (props.empty()) return;
    emit_props_if(props_available(), baked_available(), view, props, layer, out);
}

}  // namespace kalmor3d::look
