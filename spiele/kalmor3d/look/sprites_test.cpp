/*
 * Pins the sprite list to exact pixels, cells, depths and order for small hand-built matches. Most
 * tests call sprites_with_baked with the baked flag given, so the result does not hang on which
 * pictures are available. The expected numbers are offsets from point_on_image, worked out for 64
 * x 32 tiles with a cell height of 48. Tests about headings draw several times with one
 * HeadingStore, since the first draw merely records where a unit stands.
 */
#include "spiele/kalmor3d/look/sprites.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/look/look_fixture_test.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/look/terrain_sheet.hpp"

namespace kalmor3d::look {
namespace {

using engine_render::IsoGrid;
using engine_render::IsoView;
using engine_render::SpriteQuad;
using parts::Health;

// Passed as first. It differs from zero so that cells which must be shifted by it can be told from
// explosion cells, which must not.
constexpr std::uint32_t F = 48;  // first own cell
constexpr std::uint8_t SPRITE_LAYER = 9;

// The view behind the pixel values: tw = 64, th = 32 and ch = 48, which makes a health bar 2
// pixels thick.
IsoView view64() {
    return IsoView::with_zoom(IsoGrid::new_(64, 32), 800, 600, 6, 6, 1);
}

// depth and x are the sort key's foot_y and foot_x; left and top are the rectangle's corner. The
// defaults fit an unmirrored picture on sheet 0.
struct Want {
    std::int32_t depth, x;
    std::uint32_t tie;
    std::int32_t left, top;
    std::uint32_t width, height, cell;
    std::array<std::uint8_t, 4> tint;
    std::uint8_t sheet = 0;
    bool mirror = false;
};

// at is the index in the list and shows up in the failure message. Beyond the wanted values it
// demands that no quad is flipped vertically or carries an id.
void expect_quad(const SpriteQuad& q, const Want& w, int at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(q.key.foot_y, w.depth);
    EXPECT_EQ(q.key.foot_x, w.x);
    EXPECT_EQ(q.key.layer, SPRITE_LAYER);
    EXPECT_EQ(q.key.tie, w.tie);
    EXPECT_EQ((std::array<std::int32_t, 2>{q.x, q.y}), (std::array<std::int32_t, 2>{w.left, w.top}));
    EXPECT_EQ((std::array<std::uint32_t, 2>{q.width, q.height}),
              (std::array<std::uint32_t, 2>{w.width, w.height}));
    EXPECT_EQ(q.cell, w.cell);
    EXPECT_EQ(q.tint, w.tint);
    EXPECT_EQ(q.sheet, w.sheet);
    EXPECT_EQ(q.transform.flip_x, w.mirror);
    EXPECT_FALSE(q.transform.flip_y);
    EXPECT_FALSE(q.id.has_value());
}

constexpr std::array<std::uint8_t, 4> WHITE{255, 255, 255, 255}, SHADOW{0, 0, 0, 115},
    BAR_BG{18, 20, 26, 255}, GREEN{63, 174, 79, 255}, YELLOW{224, 196, 52, 255}, RED{207, 58, 44, 255};

TEST(Sprites, AFixedMatchListsShadowsPicturesBarsAndExplosionsInOrder) {
    LookMatch m;
    const auto barracks = m.building(0, BuildingKind::Barracks, 4, 4, Health{50, 100});
    const auto tank = m.unit(1, UnitKind::Tank, 6, 5, Health{400, 400});
    const auto rifleman = m.unit(0, UnitKind::Rifleman, 3, 7);
    const auto boom = m.explosion(5, 5, 0);
    const IsoView view = view64();
    HeadingStore headings;
    Quads out;
    sprites_with_baked(m.world, view, SPRITE_LAYER, F, std::nullopt, &headings, true, false, out);
    // Four quads for the barracks, two for the rifleman without Health, four for the tank and one
    // for the explosion.
    ASSERT_EQ(out.size(), 11u);

    const auto [bx, by] = view.point_on_image(4.5f, 4.5f);
    const std::uint32_t b = barracks.index;
    // Half width 2 * 128 / 5 = 51 and half height 32 * 3 / 5 = 19 give 102 x 38; the shift of 8 to
    // the right turns -51 into -43.
    expect_quad(out[0], {by + 48, bx, b | SHADOW_TIE, bx - 43, by - 15, 102, 38, F + 138, SHADOW}, 0);
    expect_quad(out[1], {by + 49, bx, b, bx - 64, by - 64, 128, 96, F + 13 + 2, WHITE}, 1);
    // The anchor is by - 64 + 96 * 72 / 256 = by - 37, and the background starts another 2 + 3
    // pixels higher. Its 66 pixels are the 64 of the bar plus the frame.
    expect_quad(out[2], {BAR_DEPTH, bx, b, bx - 33, by - 42, 66, 4, F + 88, BAR_BG}, 2);
    // Half of 64 pixels is filled, and exactly half health is still yellow.
    expect_quad(out[3], {BAR_DEPTH + 1, bx, b, bx - 32, by - 41, 32, 2, F + 88, YELLOW}, 3);

    // Units come archetype by archetype: the rifleman without Health before the tank.
    const auto [rx, ry] = view.point_on_image(3, 7);
    const std::uint32_t r = rifleman.index;
    // Infantry has half width 12 and shift 2, hence rx - 10 and 24 pixels; the height matches the
    // tank's shadow below.
    expect_quad(out[4], {ry + 32, rx, r | SHADOW_TIE, rx - 10, ry + 5, 24, 18, F + 138, SHADOW}, 4);
    expect_quad(out[5], {ry + 33, rx, r, rx - 60, ry - 74, 120, 90, F + 0, WHITE}, 5);

    // The standing tank looks at the nearest enemy in reach, the barracks' corner at (4, 4):
    // heading 5, drawn as facing 1 mirrored.
    const auto [tx, ty] = view.point_on_image(6, 5);
    // The offset (-2, -1) is about -153 degrees, or -3.4 steps, which rounds to -3 and wraps to 5.
    // The heading store does not interfere, as this first draw leaves the tank in state Seen.
    const std::uint32_t t = tank.index;
    expect_quad(out[6], {ty + 32, tx, t | SHADOW_TIE, tx - 14, ty + 5, 32, 18, F + 138, SHADOW}, 6);
    expect_quad(out[7], {ty + 33, tx, t, tx - 48, ty - 56, 96, 72, F + 90 + 12 + 0, WHITE, 0, true}, 7);
    // The bar is 9 * 64 / 10 = 57 pixels wide plus the frame. Its anchor lies 72 * 162 / 256 = 45
    // pixels below the picture's top.
    expect_quad(out[8], {BAR_DEPTH, tx, t, tx - 29, ty - 16, 59, 4, F + 88, BAR_BG}, 8);
    expect_quad(out[9], {BAR_DEPTH + 1, tx, t, tx - 28, ty - 15, 57, 2, F + 88, GREEN}, 9);

    const auto [ex, ey] = view.point_on_image(5, 5);
    // Cell 44 stands without F, because explosion cells are not relative to first.
    expect_quad(out[10], {ey + 33, ex, boom.index, ex - 32, ey - 32, 64, 48, 44, WHITE}, 10);

    // Without shadows the three shadow quads disappear and the other eight remain.
    Quads plain;
    sprites_with_baked(m.world, view, SPRITE_LAYER, F, std::nullopt, nullptr, false, false, plain);
    for (const auto& q : plain) EXPECT_NE(q.cell, F + SOFT_SHADOW_CELL);
    EXPECT_EQ(plain.size(), 8u);
}

TEST(Sprites, HeadingsFollowMovementPastTheThreshold) {
    LookMatch m;
    const auto tank = m.unit(0, UnitKind::Tank, 5, 5);
    const IsoView view = view64();
    HeadingStore headings;
    // Draws one frame and reads the tank's picture. That is quad 0 because shadows are off and the
    // tank has no Health; the store outlives the frame.
    const auto cell_and_mirror = [&] {
        Quads out;
        sprites_with_baked(m.world, view, SPRITE_LAYER, F, std::nullopt, &headings, false, false, out);
        return std::pair{out.at(0).cell, out.at(0).transform.flip_x};
    };
    EXPECT_EQ(cell_and_mirror(), (std::pair{F + 1, false}));  // never moved, nothing to aim at
    for (int i = 1; i <= 2; ++i) {  // creeping 0.009 a frame: within 0.02 of the recorded position
        // Measured from the stored 5.0, the distances are 0.009 and 0.018. A third step of this
        // size would pass the threshold.
        m.move(tank, 5.0f + 0.009f * static_cast<float>(i), 5);
        cell_and_mirror();
        EXPECT_EQ(headings[tank.index].state, HeadingEntry::State::Seen);
    }
    const struct {
        float dx, dy;
        std::uint8_t heading;
        std::uint32_t cell;
        bool mirror;
    } steps[] = {
        {1, 0, 0, F + 1, false},        // +x
        {0, 1, 2, F + 90 + 2, true},    // +y: facing 4 mirrored
        {-1, 0, 4, F + 90 + 2, false},  // -x
        {0, -1, 6, F + 1, true},        // -y: facing 0 mirrored
        {1, -1, 7, F + 90 + 3, false},
    };
    // Each step is much longer than 0.02, so it replaces both the stored position and the heading.
    // The next direction is therefore measured from the place just reached.
    for (const auto& s : steps) {
        const auto* p = m.world.ecs.get<parts::Position>(tank);
        m.move(tank, p->x + s.dx, p->y + s.dy);
        EXPECT_EQ(cell_and_mirror(), (std::pair{s.cell, s.mirror})) << int{s.heading};
        EXPECT_EQ(headings[tank.index].heading, s.heading);
        EXPECT_EQ(headings[tank.index].state, HeadingEntry::State::Moving);
    }
    // Standing still keeps the last heading.
    EXPECT_EQ(cell_and_mirror(), (std::pair{F + 90 + 3, false}));
}

TEST(Sprites, VisibilityHidesFoggedEnemiesButNotExplosionsOrOwnThings) {
    LookMatch m(8, 8);
    m.unit(0, UnitKind::Scout, 1, 1);
    m.unit(1, UnitKind::Scout, 2, 1);
    m.unit(1, UnitKind::Scout, 6, 6);
    m.building(1, BuildingKind::Base, 4, 0);  // 3 x 3: centre (5, 1)
    m.explosion(6, 6, 0);
    std::vector<std::uint8_t> vis(64, 0);
    // The grid is row-major, y * 8 + x: this lights (1, 1) and (2, 1), the tiles of the first two
    // scouts.
    vis[1 * 8 + 1] = vis[1 * 8 + 2] = 1;
    vis[0 * 8 + 4] = 1;  // a corner of the base, not its centre
    Quads out;
    sprites_with_baked(m.world, view64(), SPRITE_LAYER, F, Visibility{vis, 8, 8}, nullptr, false, false, out);
    std::vector<std::uint32_t> cells;
    for (const auto& q : out) cells.push_back(q.cell);
    // The own scout, the visible enemy scout 22 cells further on, and the explosion at the dark
    // tile (6, 6). The other scout and the base are missing.
    EXPECT_EQ(cells, (std::vector<std::uint32_t>{F + 4, F + 22 + 4, 44}));

    Quads all;
    const std::vector<std::uint8_t> short_grid(10, 0);  // wrong length: everything shows
    sprites_with_baked(m.world, view64(), SPRITE_LAYER, F, Visibility{short_grid, 8, 8}, nullptr, false,
                       false, all);
    // Three scouts, the base and the explosion, with no bars since nothing has Health.
    EXPECT_EQ(all.size(), 5u);
}

// The public road with fog, headings and shadows together: a fogged enemy stays hidden, the own
// tank casts its shadow only when asked and its heading follows its movement.
TEST(Sprites, VisibleSpritesWithHeadingsFogTurnAndShade) {
    LookMatch m(8, 8);
    const auto tank = m.unit(0, UnitKind::Tank, 1, 1);
    const auto enemy = m.unit(1, UnitKind::Scout, 6, 6);
    // Completely dark, so what is drawn belongs to player 0.
    const std::vector<std::uint8_t> vis(64, 0);
    HeadingStore headings;
    const auto draw = [&](bool shadows) {
        Quads out;
        visible_sprites_with_headings(m.world, view64(), SPRITE_LAYER, F, vis, 8, 8, headings, shadows, out);
        return out;
    };
    const auto shadows_of = [](const Quads& out) {
        return std::count_if(out.begin(), out.end(), [](const SpriteQuad& q) { return q.tint == SHADOW; });
    };
    // Needed to store the starting position; without it the next draw would be the first sighting
    // and give no heading.
    draw(true);
    m.move(tank, 1, 2);
    const Quads shaded = draw(true);
    EXPECT_EQ(headings[tank.index].heading, 2);
    EXPECT_EQ(headings[tank.index].state, HeadingEntry::State::Moving);
    // Clearing the shadow bit gives back the entity index, so this rules out the enemy's shadow as
    // well as its picture.
    for (const SpriteQuad& q : shaded) EXPECT_NE(q.key.tie & ~SHADOW_TIE, enemy.index);
    EXPECT_EQ(shadows_of(shaded), 1);
    const Quads flat = draw(false);
    EXPECT_EQ(shadows_of(flat), 0);
    EXPECT_EQ(flat.size() + 1, shaded.size());
}

TEST(Sprites, HealthBarsClampAndColour) {
    // Cases for a bar 40 pixels wide. Empty or negative health leaves the background alone, and
    // max = 0 gives no quads. 20 and 25 sit on either side of the red limit. 50 and 51 fill the
    // same 20 pixels but differ in colour, which shows that the colour does not follow the rounded
    // width.
    const struct {
        std::int32_t current, max;
        std::size_t quads;
        std::int32_t filled;
        std::array<std::uint8_t, 4> tint;
    } cases[] = {
        {0, 100, 1, 0, {}},
        {-5, 100, 1, 0, {}},
        {100, 0, 0, 0, {}},
        {20, 100, 2, 8, RED},
        {25, 100, 2, 10, YELLOW},
        {50, 100, 2, 20, YELLOW},
        {51, 100, 2, 20, GREEN},
        {900, 100, 2, 40, GREEN},
        // 2 000 000 000 x 40 needs more than 32 bits.
        {2'000'000'000, 2'000'000'000, 2, 40, GREEN},
    };
    for (const auto& c : cases) {
        Quads out;
        health_bar(100, 50, 40, c.current, c.max, 48, F, SPRITE_LAYER, 7, out);
        ASSERT_EQ(out.size(), c.quads) << c.current << "/" << c.max;
        if (c.quads == 2) {
            EXPECT_EQ(out[1].width, static_cast<std::uint32_t>(c.filled)) << c.current;
            EXPECT_EQ(out[1].tint, c.tint) << c.current;
        }
    }
    // Thin tiles still give a bar six pixels wide, also for buildings.
    LookMatch m;
    m.building(0, BuildingKind::GunTurret, 2, 2, Health{10, 10});
    Quads out;
    const IsoView tiny =
        IsoView::with_zoom(IsoGrid::with_kind(engine_core::GridKind::Ortho, 4, 4), 100, 100, 0, 0, 1);
    sprites_with_baked(m.world, tiny, SPRITE_LAYER, F, std::nullopt, nullptr, false, false, out);
    // Picture, background and fill; there is no shadow.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].width, 8u);  // background: 6 + 2
}

TEST(Sprites, BakedPicturesUseTheirSheetsAndRectangles) {
    LookMatch m;
    m.building(2, BuildingKind::Radar, 4, 4);
    m.building(2, BuildingKind::WarFactory, 8, 8);
    m.unit(6, UnitKind::Gunship, 2, 2);
    const IsoView view = view64();
    Quads out;
    sprites_with_baked(m.world, view, SPRITE_LAYER, F, std::nullopt, nullptr, false, true, out);
    ASSERT_EQ(out.size(), 3u);
    const auto [px, py] = view.point_on_image(4.5f, 4.5f);
    // Radar of frame 2: slot 18 on sheet 1; w = 256, W = 128, H = 96.
    EXPECT_EQ(out[0].sheet, 1);
    EXPECT_EQ(out[0].cell, 18u);
    // The unscaled rectangle starts at px - 64, py - 64. The baked one begins w / 8 = 32 further
    // left and 4 * 48 / 48 = 4 higher.
    EXPECT_EQ((std::array<std::int32_t, 2>{out[0].x, out[0].y}),
              (std::array<std::int32_t, 2>{px - 64 - 32, py - 64 - 4}));
    // 128 * 384 / 256 = 192 and 96 * 432 / 384 = 108.
    EXPECT_EQ((std::array<std::uint32_t, 2>{out[0].width, out[0].height}),
              (std::array<std::uint32_t, 2>{192, 108}));
    // Kinds without a baked slot fall back to the own sheet one by one, even with baked pictures
    // switched on.
    EXPECT_EQ(out[1].sheet, 0);  // no baked war factory
    EXPECT_EQ(out[2].sheet, 0);  // nor gunship
    // foot is the same with and without a baked slot, so this holds whichever picture set
    // building_sprite_box finds.
    EXPECT_EQ(building_sprite_box(*kalmor3d::catalog::shipped(), view, BuildingKind::Radar, 0, 4, 4).foot,
              py + 32);

    EXPECT_EQ(baked_slot_if(true, UnitKind::Tank, 6, 5), (BakedSlot{3, 6, true}));
    EXPECT_EQ(baked_file(46), "tank-2-d1");
    EXPECT_EQ(baked_slot_if(true, Kalmor{3, 2}, 0, 0), (BakedSlot{8, 11, false}));
    EXPECT_EQ(baked_file(151), "kalmor-field-l3-v2");
    EXPECT_EQ(baked_file(0), "base-0");
    EXPECT_EQ(baked_file(7), "power-plant-3");
    EXPECT_EQ(baked_file(139), "mcv-3-d7");
    EXPECT_EQ(baked_slot_if(true, BuildingKind::WarFactory, 0, 0), std::nullopt);
    EXPECT_EQ(baked_slot_if(true, UnitKind::Gunship, 0, 0), std::nullopt);
    EXPECT_EQ(baked_slot_if(false, BuildingKind::Base, 0, 0), std::nullopt);
}

TEST(Sprites, CrystalClustersComeOnlyWithBakedPictures) {
    LookMatch m;
    // A field 4 tiles wide with two rows: 12 lies at index 2, tile (2, 0), and 7 at index 7, tile
    // (3, 1).
    m.field(4, {0, 1, 12, 13, 0, 0, 0, 7});
    const IsoView view = view64();
    Quads none;
    emit_kalmor_if(false, m.world, view, SPRITE_LAYER, none);
    EXPECT_TRUE(none.empty());
    Quads out;
    emit_kalmor_if(true, m.world, view, SPRITE_LAYER, out);
    ASSERT_EQ(out.size(), 3u);  // amounts 1, 12 and 7; 13 is no amount
    const auto [px, py] = view.point_on_image(2, 0);
    // The tie is the tile index, not the position in the output: index 0 holds no crystals and was
    // skipped.
    EXPECT_EQ(out[1].key.tie, 2u);
    EXPECT_EQ(out[1].key.foot_y, py + 32);
    // Amount 12 gives level (12 - 1) / 3 = 3, the highest.
    const auto slot = baked_slot_if(true, Kalmor{3, kalmor_variant(2, 0)}, 0, 0);
    EXPECT_EQ(out[1].cell, slot->cell);
    EXPECT_EQ(out[1].sheet, slot->sheet);
    // Half of the 96 pixel width to the left. The top lies 48 + 48 / 24 = 50 above the tile's
    // lower edge at py + 16.
    EXPECT_EQ((std::array<std::int32_t, 2>{out[1].x, out[1].y}),
              (std::array<std::int32_t, 2>{px - 48, py + 16 - 50}));
    EXPECT_EQ((std::array<std::uint32_t, 2>{out[1].width, out[1].height}),
              (std::array<std::uint32_t, 2>{96, 54}));
}

}  // namespace
}  // namespace kalmor3d::look
