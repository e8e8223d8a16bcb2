/*
 * Paints the terrain cells of a grid and serves tile variants and the explosion clip. The
 * TileAtlas constructor turns the grid into a set of measures, then has Painter fill one scratch
 * RGBA buffer per cell index and copies each result into the sprite sheet. Painter picks a routine
 * by index range, and the routine decides per pixel whether to write an opaque colour or leave the
 * buffer as it was. The buffer must therefore be zeroed before each cell, and the crack lines must
 * be set before the first Earth cell.
 */
#include "engine/render/2d/tile_atlas.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "engine/core/fault.hpp"

namespace engine_render {
namespace {

using i64 = std::int64_t;
using u32 = std::uint32_t;

constexpr u32 FNV = 0x01000193u;
constexpr u32 MIX = 0x2545F491u;

u32 finish_step(u32 h) {
    return (h ^ (h >> 15)) * MIX;
}

// Folds the words in one at a time, so their order matters. The mixing relies on unsigned
// wrap-around.
u32 hash(u32 seed, std::initializer_list<u32> words) {
    u32 h = seed;
    for (u32 w : words) h = finish_step((h ^ w) * FNV);
    return h ^ (h >> 16);
}

// Like hash, but the first word enters as a * FNV + k.
u32 hash_plus(u32 k, u32 first, std::initializer_list<u32> rest) {
    u32 h = finish_step(first * FNV + k);
    for (u32 w : rest) h = finish_step((h ^ w) * FNV);
    return h ^ (h >> 16);
}

u32 w(i64 v) {
    return static_cast<u32>(v);
}  // hash inputs are 32-bit words
i64 abs64(i64 v) {
    return v < 0 ? -v : v;
}
// Needs m > 0 and gives 0 to m - 1 for negative a too: -6 with m = 20 gives 14, where % alone
// gives -6.
i64 mod_floor(i64 a, i64 m) {
    return ((a % m) + m) % m;
}
// Rounds down for b > 0: -11 / 2 gives -6, not -5.
i64 div_floor(i64 a, i64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::uint8_t channel(i64 v) {
    return static_cast<std::uint8_t>(std::clamp<i64>(v, 0, 255));
}

// Tests the pixel centre in doubled coordinates, which keeps the half-pixel offset an integer.
// Callers must rule out negative y themselves, as in_tile does.
bool inside_shape(GridKind kind, i64 tw, i64 th, i64 x, i64 y) {
    const i64 X = 2 * x + 1, Y = 2 * y + 1;
    switch (kind) {
        case GridKind::Iso:
            // The diamond equation multiplied out by tw * th to avoid division. In a 64x32 tile,
            // row 15, x = 1 gives 32 * 61 + 64 = 2016 <= 2048 and is inside; x = 0 gives 2080 and
            // is outside.
            return th * abs64(X - tw) + tw * abs64(Y - th) <= tw * th;
        case GridKind::Ortho:
            return y < th;
        case GridKind::Hex:
            // The slanted edges take up the top and bottom quarter of the height. A centre exactly
            // on an upper edge is out, on a lower edge in.
            return tw * th < th * X + 2 * tw * Y && tw * th < th * (2 * tw - X) + 2 * tw * Y &&
                   th * X + 2 * tw * (2 * th - Y) >= tw * th &&
                   th * (2 * tw - X) + 2 * tw * (2 * th - Y) >= tw * th;
    }
    return false;
}

u32 crack_child(u32 n, u32 i) {
    if (i == 0) {
        // The factor is MIX * FNV modulo 2^32, so this branch gives what the general formula below
        // gives for i = 0.
        const u32 m = n * 0x3E200043u;
        return m ^ (m >> 15);
    }
    const u32 u = ((n * MIX) ^ i) * FNV;
    return u ^ (u >> 15);
}

// Derived once in the TileAtlas constructor. A plain 64x32 Iso grid gives ai = 16, extra = 16, top
// = 0, cell_h = 48, c = 8, q = 32 and r0 = 48; with tall cells extra = 64, top = 48 and cell_h =
// 96.
struct Measures {
    GridKind kind;
    i64 tw, th, ai, extra, top, cell_h, c, q, r0;
};

// Wide signed channels let shading sums leave 0 to 255; put clamps them at the end.
struct Rgb {
    i64 r, g, b;
};

// Indexed by ground kind, in the order of the cases in Painter::ground, as is GROUND_NOISE.
constexpr std::array<Rgb, 7> GROUND_BASE = {{{108, 84, 52},
                                             {198, 176, 112},
                                             {126, 124, 118},
                                             {84, 76, 70},
                                             {40, 74, 130},
                                             {46, 100, 54},
                                             {58, 58, 64}}};
constexpr std::array<i64, 7> GROUND_NOISE = {10, 7, 9, 6, 4, 7, 6};
constexpr std::array<i64, 4> VARIANT_OFFSET = {-6, 2, 6, -3};
constexpr std::array<Rgb, 4> PLAYER_BASE = {{{230, 70, 60}, {70, 130, 230}, {240, 200, 60}, {120, 220, 120}}};

// Keeps references to the measures and the buffer, so both must outlive it. The buffer must hold
// tw * cell_h * 4 bytes.
class Painter {
public:
    Painter(const Measures& m, std::vector<std::uint8_t>& buffer) : m_(m), buf_(buffer) {}

    // The index ranges must agree with the ATLAS_*_CELL constants. Index 47 matches no branch and
    // stays blank.
    void paint(u32 j) {
        for (i64 row = m_.top; row < m_.cell_h; ++row) {
            const i64 d = row - m_.top;
            // Here d counts from the raised top and d2 from the ground diamond, ai rows lower. In
            // the rows between, d2 is negative and in_tile rejects it.
            const i64 d2 = d - m_.ai;
            for (i64 x = 0; x < m_.tw; ++x) {
                if (j <= 27)
                    ground(j, x, d2, row);
                else if (j <= 31)
                    kalmor(j - 28, x, d2, row);
                else if (j <= 39)
                    cliff(j - 32, x, d, row);
                else if (j <= 43)
                    marker(j - 40, x, d2, row);
                else if (j <= 46)
                    explosion(j - 44, x, d, row);
            }
        }
    }

    void set_cracks(const std::array<std::array<std::pair<std::int32_t, std::int32_t>, 3>, 3>& cracks) {
        cracks_ = cracks;
    }

private:
    void put(i64 x, i64 row, i64 r, i64 g, i64 b) {
        const std::size_t at = static_cast<std::size_t>((row * m_.tw + x) * 4);
        buf_[at] = channel(r), buf_[at + 1] = channel(g), buf_[at + 2] = channel(b), buf_[at + 3] = 255;
    }
    bool in_tile(i64 x, i64 y) const { return y >= 0 && inside_shape(m_.kind, m_.tw, m_.th, x, y); }

    void ground(u32 j, i64 x, i64 d2, i64 row) {
        if (!in_tile(x, d2)) return;
        const u32 g = j / 4, v = j % 4;
        const i64 tw = m_.tw, q = m_.q, c = m_.c;
        // Coarse noise of -2 to 2 steps per c x c patch, plus a fine grain of -3, 0 or 3. The
        // patch hash takes the kind g and not j, so the four variants share their patches and
        // differ in grain.
        i64 X = GROUND_NOISE[g] * (static_cast<i64>(hash(0x10199DC5u, {g, w(x / c), w(d2 / c)}) % 5) - 2) +
                3 * static_cast<i64>(hash(0x1F2BE47Cu, {j, w(x), w(d2)}) % 3) - 3;
        i64 er = 0, eg = 0, eb = 0;
        switch (g) {
            case 0: {  // Earth: cracks and specks
                // Squared half width of a crack, to compare with seg_dist2: 1 for a tile 64 wide,
                // 4 for one 96 wide.
                const i64 k = std::max<i64>(tw / 48, 1) * std::max<i64>(tw / 48, 1);
                bool on_crack = false;
                for (const auto& line : cracks_)
                    for (std::size_t s = 0; s < 2 && !on_crack; ++s)
                        on_crack = seg_dist2(static_cast<std::int32_t>(x), static_cast<std::int32_t>(d2),
                                             line[s].first, line[s].second, line[s + 1].first,
                                             line[s + 1].second) <= k;
                if (on_crack) X -= 20;
                if (hash_plus(0xE8E0B7B0u, 0, {w(x), w(d2)}) % 53 < 2) eg = 22, er = 4;
                break;
            }
            case 1: {  // Sand: dune chevrons
                const i64 b = std::max<i64>(tw / 5, 3), period = 2 * std::max<i64>(q / 3, 3);
                // The abs64 term is a zigzag in x, which bends the bands into chevrons. The sum
                // can be negative: at tw = 64, th = 32, x = 12, d2 = 0 it is -6, hence mod_floor.
                const i64 a = mod_floor(abs64(x % (2 * b) - b) + 2 * d2 - b / 2, period);
                if (a < 2)
                    X += 7;
                else if (a >= period - 2)
                    X -= 6;
                break;
            }
            case 2: {  // Rubble: stones
                const i64 s = std::max<i64>(tw / 6, 3);
                // One hash per s x s block places at most one stone. A pixel looks only at its own
                // block, so stones are cut off at block borders.
                const u32 h = hash(0x1019CACCu, {2, w(x / s), w(d2 / s)});
                if (h % 3 != 0) {
                    const i64 cx = (x / s) * s + h % s, cy = (d2 / s) * s + (h >> 8) % s;
                    const i64 r = s / 2 + ((h >> 16) & 1);
                    const i64 dx = x - cx, dy = d2 - cy;
                    // An ellipse twice as wide as high, lit on its upper half and shaded on its
                    // lower.
                    if (dx * dx + 4 * dy * dy <= r * r) X += dy < 0 ? 16 : -14;
                }
                break;
            }
            case 3: {  // Cliff: strata
                const i64 a = d2 % std::max<i64>(q / 4, 3);
                if (a < 2)
                    X -= 12;
                else if (a == 2)
                    X += 8;
                break;
            }
            case 4: {  // Water: waves and glint
                const i64 wv = std::max<i64>(tw / 4, 3), period = 2 * std::max<i64>(q / 3, 3);
                const i64 a = mod_floor(abs64(x % (2 * wv) - wv) + 2 * d2 - wv / 2, period);
                const bool crest = a < 2;
                const i64 gy = d2 - 2 * q / 5, gx = x - 2 * tw / 5;
                // An ellipse with half axes tw / 2 and tw / 4, centred two fifths across and down
                // the tile.
                const bool glint = 16 * gy * gy + 4 * gx * gx < tw * tw;
                if (crest && glint)
                    er = 46, eg = 56, eb = 60;
                else if (glint)
                    er = 28, eg = 32, eb = 32;
                else if (crest)
                    er = 18, eg = 24, eb = 28;
                break;
            }
            case 5: {  // Tree: leaf specks
                const u32 h = hash(0x1019EC2Au, {5, w(x), w(d2)});
                if (h % 9 < 3) eg = 13 + 4 * static_cast<i64>((h >> 8) % 3), er = 3;
                break;
            }
            case 6: {  // Road: lanes and a dashed centre line
                const i64 m = std::max<i64>(q / 16, 1);
                // For q = 32 this darkens rows 10-14 and 17-21. The centre line covers rows 15-17,
                // and at tw = 64 its dashes are 4 pixels on, 4 off.
                if (abs64(d2 - 2 * q / 5) <= m || abs64(d2 - 3 * q / 5) <= m) X -= 14;
                if (abs64(d2 - q / 2) <= std::max<i64>(q / 24, 1) &&
                    x % std::max<i64>(tw / 8, 3) < std::max<i64>(tw / 16, 2))
                    X += 18;
                break;
            }
        }
        // Darkens a thin band along the two lower edges. The expression falls to 0 on the
        // diamond's edge and grows inward.
        const i64 rim =
            (2 * d2 >= q && tw * (q - abs64(2 * d2 + 1 - q)) - q * abs64(2 * x + 1 - tw) < tw * q / 12) ? -10
                                                                                                        : 0;
        const i64 t = (100 * d2) / q;
        // Brightness in percent falls down the tile: 106 in the top row, 91 in row 31 of 32.
        const i64 f = 106 - (16 * t) / 100;
        const Rgb& base = GROUND_BASE[g];
        const i64 add = rim + X + VARIANT_OFFSET[v];
        put(x, row, er + base.r * f / 100 + add, eg + base.g * f / 100 + add, eb + base.b * f / 100 + add);
    }

    void kalmor(u32 level, i64 x, i64 d2, i64 row) {
        if (!in_tile(x, d2)) return;
        const i64 a = m_.tw < 48 ? 2 : m_.tw / 16;
        const i64 bx = x / a, by = d2 / a;
        // Fills 2, 4, 6 or 8 of 8 hash values for levels 0 to 3. The hash leaves out the level, so
        // a block with a crystal keeps it at higher levels.
        if ((hash(0xD91A9849u, {w(bx), w(by)}) & 7) >= 2 * level + 2) return;
        const i64 cx = x % a, cy = d2 % a, xc = 2 * cx + 1, yc = 2 * cy + 1;
        if (abs64(xc - a) + abs64(yc - a) > a) return;
        const i64 s = xc + yc - 2 * a;
        // Splits the crystal into four facets: the two upper-left ones are lit, the two
        // lower-right ones shaded.
        const i64 b = s < 0 ? (cx < cy ? 30 : 18) : (cy < cx ? -24 : -12);
        const i64 dist = abs64(s);
        const i64 l = level;
        i64 k = (a - abs64(yc - a) - abs64(xc - a) > 1) ? 16 : 0;
        k += 6 * static_cast<i64>(hash(0x811C9DC5u, {level, w(x), w(d2)}) % 5);
        if (yc < a)
            k += dist < 2 ? 44 : 0;
        else
            k += dist == 0 ? 18 : 0;
        // A tint per block, taken from red and added to blue.
        const i64 t = hash_plus(0x2BA1151Cu, level, {w(bx), w(by)}) % 7;
        const i64 u = b + k - 16;
        put(x, row, 22 * l + 67 + u - t, std::min<i64>(150 + 26 * l + k + div_floor(b, 2) - 16, 255),
            12 * l + 67 + u + t);
    }

    // Bit 0 of shape opens the right face and bit 1 the left one; shapes 4 and up get a darker
    // top.
    void cliff(u32 shape, i64 x, i64 d, i64 row) {
        const i64 tw = m_.tw, th = m_.th, c = m_.c;
        if (d < th && inside_shape(m_.kind, tw, th, x, d)) {
            const i64 v = 9 * static_cast<i64>(hash(0x40039DC5u, {shape, w(x / c), w(d / c)}) % 5) +
                          (d < std::max<i64>(th / 6, 1) ? 16 : 0) + (shape < 4 ? 13 : -19) +
                          5 * ((3 * d) / th) - 18;
            put(x, row, v + 84, v + 76, v + 70);
            return;
        }
        // Only Iso has a raised top, so the other kinds have no side faces.
        if (m_.ai == 0) return;
        i64 i = 1;
        // Searches upward for the lowest diamond row r in this column; the face fills the ai rows
        // below it. For 64x32 and x = 8, r is 19 and the face covers d = 20 to 35.
        for (; i <= th; ++i)
            if (th * abs64(2 * x + 1 - tw) + tw * abs64(2 * (th - i) + 1 - th) <= tw * th) break;
        if (i > th) return;
        const i64 r = th - i;
        if (!(r < d && d <= th + m_.ai - i)) return;
        const bool left = x < tw / 2;
        if (left && !(shape & 2)) return;
        if (!left && !(shape & 1)) return;
        // The first hash has the same seed and words as the top face, so coarse patches run on
        // across the edge.
        i64 wv = 9 * static_cast<i64>(hash(0x40039DC5u, {shape, w(x / c), w(d / c)}) % 5) +
                 6 * static_cast<i64>(hash(0x7B729DC5u, {shape, w(x), w(d / 2)}) % 3) - 18;
        if (d == r + 1) wv += 16;
        // Dark joints every fourth row below the edge. The first row also got the +16 highlight,
        // so it nets +4.
        if ((d - r) % 4 == 1) wv -= 12;
        wv += left ? -48 : -30;
        put(x, row, wv + 84, wv + 76, wv + 70);
    }

    // Paints a frame: the tile minus a centred copy at 5/8 size, which stays transparent.
    void marker(u32 slot, i64 x, i64 d2, i64 row) {
        if (!in_tile(x, d2)) return;
        const i64 bw = 5 * m_.tw / 8, bh = 5 * m_.th / 8;
        const i64 left = (m_.tw - bw) / 2, top = (m_.th - bh) / 2;
        if (x >= left && x < left + bw && d2 >= top && d2 < top + bh) {
            const bool inner =
                m_.kind == GridKind::Ortho || inside_shape(m_.kind, bw, bh, x - left, d2 - top);
            if (inner) return;
        }
        const i64 b = 12 * static_cast<i64>(hash(0xD65B9DC5u, {slot, w(x / 2), w(d2 / 2)}) % 3) - 12;
        const i64 h = 9 * static_cast<i64>(hash(0xF0BB9DC5u, {slot, w(x), w(d2 / 2)}) % 3);
        const Rgb& base = PLAYER_BASE[slot];
        put(x, row, base.r + b, base.g + b + h, base.b + b - h);
    }

    // Paints one ring per frame, centred on the raised top and ground together. Distances are in
    // doubled coordinates, like r0.
    void explosion(u32 frame, i64 x, i64 d, i64 row) {
        struct Ring {
            i64 pin, pout;
            Rgb base;
        };
        static constexpr std::array<Ring, 3> RINGS = {
            {{0, 55, {255, 236, 170}}, {30, 78, {250, 150, 40}}, {58, 100, {150, 66, 34}}}};
        const Ring& ring = RINGS[frame];
        const i64 dx = 2 * x + 1 - m_.tw, dy = 2 * d + 1 - (m_.th + m_.ai);
        const i64 z = dx * dx + dy * dy;
        // For r0 = 48, frame 0 has dout = 26, a radius of 13 pixels, and frame 2 reaches 24.
        const i64 din = ring.pin * m_.r0 / 100, dout = ring.pout * m_.r0 / 100;
        if (z < din * din || z >= dout * dout) return;
        const i64 t = (20 * z) / std::max<i64>(dout * dout, 1);
        const i64 n = 9 * static_cast<i64>(hash(0x651D9DC5u, {frame, w(x / m_.c), w(d / m_.c)}) % 5) - t;
        put(x, row, ring.base.r + n - 8, ring.base.g + n - 8, ring.base.b + n - 8);
    }

    const Measures& m_;
    std::vector<std::uint8_t>& buf_;
    std::array<std::array<std::pair<std::int32_t, std::int32_t>, 3>, 3> cracks_{};
};

}  // namespace

// Stays in integers by scaling with len and dividing once at the end, which rounds down. For p =
// (13, 4) and the segment (0, 0) to (10, 0), t is clamped from 130 to 100, ex = 300, ey = 400 and
// the result is 25. Intermediate values grow with the sixth power of the coordinates, so those
// must stay small.
std::int64_t seg_dist2(std::int32_t px, std::int32_t py, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                       std::int32_t by) {
    const i64 vx = i64{bx} - ax, vy = i64{by} - ay;
    const i64 wx = i64{px} - ax, wy = i64{py} - ay;
    const i64 len = vx * vx + vy * vy;
    // A segment of length zero is a point; this also avoids dividing by zero below.
    if (len == 0) return wx * wx + wy * wy;
    const i64 t = std::clamp<i64>(vx * wx + vy * wy, 0, len);
    const i64 ex = len * wx - t * vx, ey = len * wy - t * vy;
    return (ex * ex + ey * ey) / (len * len);
}

// Walks a small hash tree: root, one node per line, one leaf per point. The width must not be 0; a
// height of 0 counts as 1.
std::array<std::array<std::pair<std::int32_t, std::int32_t>, 3>, 3> earth_crack_points(
    std::uint32_t tile_width, std::uint32_t tile_height) {
    const u32 tw = tile_width, q = std::max<u32>(tile_height, 1);
    const u32 u = (0u ^ 0x10199D02u) * FNV;
    const u32 root = u ^ (u >> 15);
    std::array<std::array<std::pair<std::int32_t, std::int32_t>, 3>, 3> out{};
    for (u32 n = 0; n < 3; ++n) {
        const u32 node = crack_child(root, n);
        for (u32 i = 0; i < 3; ++i) {
            const u32 leaf = crack_child(node, i) * MIX;
            out[n][i] = {static_cast<std::int32_t>((leaf ^ (leaf >> 16)) % tw),
                         static_cast<std::int32_t>((leaf >> 16) % q)};
        }
    }
    return out;
}

TileAtlas::TileAtlas(const IsoGrid& grid) {
    Measures m{};
    m.kind = grid.kind;
    m.tw = grid.tile_width;
    m.th = grid.tile_height;
    m.ai = grid.kind == GridKind::Iso ? m.th / 2 : 0;
    // Tall cells only add blank rows above the picture, through top; the painted part keeps its
    // size.
    m.extra = grid.kind != GridKind::Iso ? 0 : (grid.tall_cells ? 2 * m.th : m.th / 2);
    m.top = m.extra - m.ai;
    m.cell_h = m.th + m.extra;
    m.c = std::max<i64>(m.tw / 8, 1);
    m.q = std::max<i64>(m.th, 1);
    m.r0 = std::min(m.th + m.ai, m.tw);

    auto sheet = SpriteSheet::new_(grid.tile_width, static_cast<u32>(m.cell_h), ATLAS_COLUMNS, ATLAS_ROWS);
    if (!sheet) engine_core::fault("the atlas grid is bounded by MAX_TILE_HEIGHT and fits MAX_SHEET_BYTES");
    sheet_ = std::move(*sheet);

    std::vector<std::uint8_t> cell(static_cast<std::size_t>(m.tw * m.cell_h * 4));
    Painter painter(m, cell);
    painter.set_cracks(earth_crack_points(grid.tile_width, grid.tile_height));
    for (u32 j = 0; j < ATLAS_COLUMNS * ATLAS_ROWS; ++j) {
        // The routines skip pixels outside their shape, so without this the previous cell would
        // show through.
        std::fill(cell.begin(), cell.end(), 0);
        painter.paint(j);
        if (!sheet_.paint_cell(j, cell))
            engine_core::fault("every cell of the atlas is one cell of its own sheet");
    }
}

// Depends on the coordinates alone, so a tile keeps its variant between calls.
std::uint8_t TileAtlas::variant_of(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(hash(0xF4803DCAu, {x, y}) & 3);
}

engine_core::Result<Clip> TileAtlas::explosion_clip(std::uint32_t ticks_per_frame) {
    return Clip::new_({ATLAS_EXPLOSION_CELL, ATLAS_EXPLOSION_CELL + 1, ATLAS_EXPLOSION_CELL + 2},
                      ticks_per_frame);
}

}  // namespace engine_render
