/*
 * Draws one unit or building into an RGBA buffer out of simple solids and flat patches whose
 * measures are in footprint units. paint clears the buffer, derives the projection from picture
 * size and footprint, and hands a Painter with canvas, projection and player colours to paint_unit
 * or paint_building. Buildings other than the two turrets first scatter props, then call
 * building_block and add their own parts to what it drew. Parts go onto the canvas in code order,
 * and the finished canvas is copied out as the last step.
 */
#include "spiele/kalmor3d/look/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/fault.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::look {

namespace {

constexpr Rgb STEEL{110, 114, 119}, SLATE{76, 82, 87}, BLACK{24, 21, 16}, BLUE_GREY{126, 137, 143},
    DARK_GREY{96, 94, 88}, YELLOW{216, 177, 58}, OLIVE{118, 122, 99}, TEAL{96, 148, 168}, BROWN{138, 90, 51},
    GLASS{44, 62, 71}, CONCRETE{141, 138, 129}, SKIN{196, 170, 140};

// min and max that keep their first operand when the comparison is undefined (a NaN).
float min1(float a, float b) {
    // A NaN limit passed as b is ignored while a NaN in a survives, so callers put the wanted
    // value first and the limit second.
    return b < a ? b : a;
}
float max1(float a, float b) {
    // A NaN in a comes back even against a valid floor, which is why building_block still tests
    // for it afterwards.
    return b > a ? b : a;
}

// Holds references only, so the canvas and projection must outlive it, as the locals in paint do.
struct Painter {
    Canvas& cv;
    const Projection& pr;
    Rgb p;  // player colour
    Rgb d;  // its dark form

    // Ranges run low to high in footprint units, with z = 0 on the ground. Separate side and top
    // colours let a part show the player colour on its roof alone.
    void box(float x0, float x1, float y0, float y1, float z0, float z1, const Rgb& side, const Rgb& top) {
        cv.cuboid(pr, x0, x1, y0, y1, z0, z1, side, top);
    }
    void box(float x0, float x1, float y0, float y1, float z0, float z1, const Rgb& c) {
        cv.cuboid(pr, x0, x1, y0, y1, z0, z1, c, c);
    }
    // The height at which a footprint point with x + y = c reaches the cell's top edge, less d.
    float budget(float c, float dd) const { return (c * pr.ky + pr.origin_y) / pr.kz - dd; }
};

// Units are modelled on a 1 by 1 footprint with any gun along +x, so direction 0 needs no
// rotation. Heights are plain constants without the budget limit used for buildings; the tallest
// part ends at 0.36. A kind without a case draws nothing.
void paint_unit(Painter& g, UnitKind kind) {
    switch (kind) {
        case UnitKind::Rifleman:
        case UnitKind::RocketSoldier:
            g.box(0.4f, 0.6f, 0.4f, 0.6f, 0, 0.08f, DARK_GREY);
            g.box(0.38f, 0.62f, 0.38f, 0.62f, 0.08f, 0.2f, g.p);
            // The head spans 0.19 to 0.29, so it sinks 0.01 into the body and leaves no gap.
            g.cv.sphere(g.pr, 0.5f, 0.5f, 0.24f, 0.05f, SKIN);
            g.box(0.42f, 0.58f, 0.42f, 0.58f, 0.26f, 0.29f, OLIVE);
            if (kind == UnitKind::Rifleman)
                g.box(0.6f, 0.96f, 0.47f, 0.53f, 0.15f, 0.19f, STEEL);
            else
                g.box(0.6f, 0.98f, 0.44f, 0.56f, 0.16f, 0.22f, STEEL);
            break;
        case UnitKind::Tank:
        case UnitKind::HeavyTank: {
            const bool heavy = kind == UnitKind::HeavyTank;
            // a and b bound the running gear and t is the hull's top; c and e bound the turret and
            // u is its top.
            const float a = heavy ? 0.12f : 0.18f, b = heavy ? 0.88f : 0.82f, t = heavy ? 0.2f : 0.17f;
            const float c = heavy ? 0.3f : 0.34f, e = heavy ? 0.7f : 0.68f, u = heavy ? 0.35f : 0.3f;
            // gz is the barrel's centre, halfway up the turret: (0.2 + 0.35) / 2 = 0.275 for the
            // heavy tank, (0.17 + 0.3) / 2 = 0.235 otherwise, so it must follow t and u. The tip
            // may pass the footprint edge at 1.
            const float end = heavy ? 1.08f : 1.0f, gz = heavy ? 0.275f : 0.235f;
            g.box(a, b, a, b, 0, 0.06f, BLACK, DARK_GREY);
            g.box(a + 0.04f, b - 0.04f, a + 0.04f, b - 0.04f, 0.036f, t, OLIVE);
            g.box(c, e, c, e, t, u, OLIVE, g.p);
            // Starts inside the turret, whose side is at 0.7 or 0.68, so that the two join without
            // a gap.
            g.box(0.64f, end, 0.46f, 0.56f, gz - 0.03f, gz + 0.03f, STEEL);
            break;
        }
        case UnitKind::Harvester:
            g.box(0.16f, 0.84f, 0.16f, 0.84f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.2f, 0.8f, 0.2f, 0.8f, 0.05f, 0.12f, OLIVE, g.d);
            g.box(0.24f, 0.62f, 0.24f, 0.62f, 0.12f, 0.22f, BROWN, g.p);
            g.box(0.72f, 0.96f, 0.72f, 0.96f, 0, 0.07f, STEEL);
            break;
        case UnitKind::Scout:
            g.box(0.22f, 0.78f, 0.28f, 0.72f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.26f, 0.74f, 0.32f, 0.68f, 0.04f, 0.13f, OLIVE);
            g.box(0.42f, 0.62f, 0.42f, 0.62f, 0.13f, 0.2f, OLIVE, g.p);
            g.box(0.6f, 0.94f, 0.48f, 0.55f, 0.15f, 0.19f, STEEL);
            break;
        case UnitKind::Mcv:
            g.box(0.12f, 0.88f, 0.12f, 0.88f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.16f, 0.84f, 0.16f, 0.84f, 0.05f, 0.16f, CONCRETE, g.d);
            g.box(0.3f, 0.7f, 0.3f, 0.7f, 0.16f, 0.24f, g.d, g.p);
            break;
        case UnitKind::Gunship:
            // The lowest part starts at 0.18, which lifts the whole machine off the ground.
            g.box(0.3f, 0.72f, 0.4f, 0.6f, 0.18f, 0.3f, OLIVE, g.p);
            g.box(0.62f, 0.78f, 0.42f, 0.58f, 0.2f, 0.28f, STEEL);
            g.box(0.08f, 0.32f, 0.46f, 0.54f, 0.22f, 0.27f, OLIVE);
            g.box(0.4f, 0.62f, 0.22f, 0.4f, 0.22f, 0.25f, g.d, g.p);
            g.box(0.4f, 0.62f, 0.6f, 0.78f, 0.22f, 0.25f, g.d, g.p);
            g.box(0.24f, 0.84f, 0.46f, 0.54f, 0.32f, 0.34f, STEEL);
            g.box(0.46f, 0.54f, 0.16f, 0.84f, 0.32f, 0.34f, STEEL);
            break;
        case UnitKind::LightTank:
            g.box(0.24f, 0.76f, 0.24f, 0.76f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.28f, 0.72f, 0.28f, 0.72f, 0.04f, 0.13f, OLIVE);
            g.box(0.4f, 0.64f, 0.4f, 0.64f, 0.13f, 0.19f, OLIVE, g.p);
            g.box(0.62f, 0.92f, 0.47f, 0.55f, 0.14f, 0.18f, STEEL);
            break;
        case UnitKind::RocketTank:
            g.box(0.18f, 0.82f, 0.2f, 0.8f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.22f, 0.78f, 0.24f, 0.76f, 0.05f, 0.15f, OLIVE);
            g.box(0.3f, 0.7f, 0.34f, 0.74f, 0.15f, 0.26f, g.d, g.p);
            g.box(0.66f, 0.96f, 0.4f, 0.5f, 0.18f, 0.23f, STEEL);
            g.box(0.66f, 0.96f, 0.56f, 0.66f, 0.18f, 0.23f, STEEL);
            break;
        case UnitKind::FlakTank:
            g.box(0.22f, 0.78f, 0.22f, 0.78f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.26f, 0.74f, 0.26f, 0.74f, 0.04f, 0.14f, OLIVE);
            g.box(0.38f, 0.62f, 0.38f, 0.62f, 0.14f, 0.2f, g.d, g.p);
            // Four upright barrels, each 0.06 square and 0.04 apart, stand on the turret top at
            // 0.2.
            g.box(0.42f, 0.48f, 0.42f, 0.48f, 0.2f, 0.34f, STEEL);
            g.box(0.52f, 0.58f, 0.42f, 0.48f, 0.2f, 0.34f, STEEL);
            g.box(0.42f, 0.48f, 0.52f, 0.58f, 0.2f, 0.34f, STEEL);
            g.box(0.52f, 0.58f, 0.52f, 0.58f, 0.2f, 0.34f, STEEL);
            break;
        case UnitKind::Airplane:
            g.box(0.2f, 0.84f, 0.44f, 0.56f, 0.2f, 0.3f, OLIVE, g.p);
            g.box(0.7f, 0.86f, 0.45f, 0.55f, 0.22f, 0.29f, STEEL);
            // The wings mirror each other about y = 0.5 and end exactly at the fuselage sides,
            // 0.44 and 0.56.
            g.box(0.42f, 0.6f, 0.1f, 0.44f, 0.23f, 0.26f, g.d, g.p);
            g.box(0.42f, 0.6f, 0.56f, 0.9f, 0.23f, 0.26f, g.d, g.p);
            g.box(0.14f, 0.28f, 0.36f, 0.64f, 0.23f, 0.26f, OLIVE);
            g.box(0.16f, 0.26f, 0.47f, 0.53f, 0.26f, 0.36f, OLIVE);
            break;
        case UnitKind::Artillery:
            g.box(0.16f, 0.84f, 0.22f, 0.78f, 0, 0.06f, BLACK, DARK_GREY);
            g.box(0.2f, 0.8f, 0.26f, 0.74f, 0.04f, 0.13f, OLIVE);
            g.box(0.3f, 0.64f, 0.36f, 0.64f, 0.13f, 0.22f, g.d, g.p);
            g.box(0.6f, 1.04f, 0.47f, 0.53f, 0.17f, 0.22f, STEEL);
            g.box(1.0f, 1.08f, 0.45f, 0.55f, 0.16f, 0.23f, STEEL);
            break;
    }
}

// Heights are mostly fractions of B, the room below the cell's top edge, so a building fits
// pictures of different proportions. For a 2 by 2 footprint in a 128 by 128 picture, kx is 32 and
// origin_y 64, and budget(0.26, 0.05) gives (4.16 + 64) / 64 - 0.05 = 1.015. Where building_block
// is used, the first argument of budget is twice the inset: the x + y of the block's back corner,
// where the room is smallest.
void paint_building(Painter& g, BuildingKind kind, std::uint32_t seed) {
    Canvas& cv = g.cv;
    const Projection& pr = g.pr;
    switch (kind) {
        case BuildingKind::Base: {
            const float B = g.budget(0.28f, 0.05f);
            foot_props(cv, pr, seed, 3, 3);
            const float h = building_block(cv, pr, 3, 3, 0.14f, 0.58f * B, CONCRETE, g.p);
            cv.gable(pr, 0.14f, 2.86f, 0.14f, 2.86f, h, min1(h + 0.2f * B, B));
            // With h at 0.58 * B the tower ends at 0.86 * B. The second limit keeps 0.06 free for
            // the mast once B falls below about 0.43.
            const float T = min1(h + 0.28f * B, B - 0.06f);
            g.box(0.2f, 1.1f, 0.2f, 1.1f, 0, T, DARK_GREY, SLATE);
            cv.top_patch(pr, 0.2f, 1.1f, 0.75f, 1.1f, T, g.p);
            const float V = min1(T + 0.18f * B, B);
            g.box(0.575f, 0.665f, 0.575f, 0.665f, T, V, STEEL);
            // The ball is centred on the mast's end and can pass B by 0.055. It still fits: at x +
            // y = 1.24 the room is (1.24 - 0.28) * 0.25 = 0.24 greater than at the back corner.
            cv.sphere(pr, 0.62f, 0.62f, V, 0.055f, g.p);
            break;
        }
        case BuildingKind::Refinery: {
            const float B = g.budget(0.28f, 0.05f);
            foot_props(cv, pr, seed, 3, 2);
            // With a width of 1.74 and an inset of 0.14 the block ends at x = 1.6, just where the
            // tank of radius 0.6 around x = 2.2 begins.
            const float h = building_block(cv, pr, 1.74f, 2, 0.14f, 0.5f * B, CONCRETE, g.p);
            // The square around the tank starts at x + y = 1.6 + 0.4 = 2.0, so its limit is taken
            // at 1.9 and not at the block's back corner.
            const float S = min1(0.82f * B, (1.9f * pr.ky + pr.origin_y) / pr.kz - 0.05f);
            cv.cylinder(pr, 2.2f, 1.0f, 0.6f, 0, S, BLUE_GREY);
            g.box(1.65f, 2.75f, 0.45f, 1.55f, 0.5f * S, 0.58f * S, YELLOW);
            cv.dome(pr, 2.2f, 1.0f, 0.58f, S, 0.14f * B, STEEL);
            g.box(1.65f, 1.8f, 0.9f, 1.1f, 0.4f * h, 0.55f * h, STEEL);
            break;
        }
        case BuildingKind::Barracks: {
            const float B = g.budget(0.26f, 0.05f);
            foot_props(cv, pr, seed, 2, 2);
            const float h = building_block(cv, pr, 2, 2, 0.13f, 0.52f * B, CONCRETE, g.p);
            // The plane 1.87 is 2 - 0.13, the block's left wall, and must follow the inset. The
            // gate is wider than the door building_block has already drawn and goes over it.
            cv.left_patch(pr, 0.58f, 1.42f, 1.87f, 0.02f, 0.62f * h, BLACK, 1.0f);
            cv.left_patch(pr, 0.58f, 1.42f, 1.87f, 0.62f * h, 0.72f * h, YELLOW, 1.0f);
            cv.gable(pr, 0.13f, 1.87f, 0.13f, 1.87f, h, min1(h + 0.2f * B, B));
            g.box(0.4f, 0.7f, 0.5f, 0.8f, h, h + 0.1f * B, STEEL);
            const float V = min1(h + 0.24f * B, B);
            g.box(1.455f, 1.545f, 0.455f, 0.545f, h, V, STEEL);
            cv.sphere(pr, 1.5f, 0.5f, V, 0.055f, g.p);
            break;
        }
        case BuildingKind::PowerPlant: {
            const float B = g.budget(0.26f, 0.05f);
            foot_props(cv, pr, seed, 2, 2);
            (void)building_block(cv, pr, 2, 2, 0.13f, 0.34f * B, CONCRETE, g.p);
            cv.cylinder(pr, 1, 1, 0.66f, 0, 0.55f * B, DARK_GREY);
            // The chimney is measured from B, so the block's height is not needed. T leaves room
            // for the rim: B = 1.015 gives T = 0.954 and a rim ending at 1.014.
            const float T = min1(0.94f * B, B - 0.04f);
            cv.cylinder(pr, 1, 1, 0.5f, 0.55f * B, T, CONCRETE);
            cv.cylinder(pr, 1, 1, 0.54f, T, T + 0.06f, BLUE_GREY);
            break;
        }
        case BuildingKind::WarFactory: {
            const float B = g.budget(0.24f, 0.05f);
            foot_props(cv, pr, seed, 3, 3);
            const float h = building_block(cv, pr, 3, 3, 0.12f, 0.5f * B, BLUE_GREY, g.p);
            cv.left_patch(pr, 0.8f, 2.2f, 2.88f, 0.02f, 0.72f * h, STEEL, 0.86f);
            cv.left_patch(pr, 0.8f, 2.2f, 2.88f, 0.72f * h, 0.84f * h, YELLOW, 1.0f);
            g.box(0.5f, 2.5f, 1.2f, 1.8f, h, h + 0.14f * B, BLUE_GREY, SLATE);
            cv.cylinder(pr, 0.7f, 2.2f, 0.2f, h, h + 0.26f * B, STEEL);
            cv.cylinder(pr, 1.15f, 2.3f, 0.16f, h, h + 0.2f * B, BROWN);
            // G is the underside of the crane's beam; the post goes on to G + 0.14 and so stands
            // 0.06 above the beam's top.
            const float G = h + 0.22f * B;
            g.box(2.0f, 2.2f, 0.5f, 0.7f, h, G + 0.14f, STEEL);
            g.box(0.8f, 2.2f, 0.55f, 0.65f, G, G + 0.08f, YELLOW);
            break;
        }
        case BuildingKind::Radar: {
            const float B = g.budget(0.28f, 0.05f);
            foot_props(cv, pr, seed, 2, 2);
            const float h = building_block(cv, pr, 2, 2, 0.14f, 0.42f * B, BLUE_GREY, g.p);
            // The second limit matters only when B is below about 0.27; otherwise the mast ends at
            // 0.78 * B.
            const float M = min1(0.78f * B, B - 0.06f);
            g.box(0.88f, 1.12f, 0.88f, 1.12f, h, M, STEEL);
            cv.dome(pr, 1, 1, 0.72f, M, 0.16f * B, DARK_GREY);
            g.box(0.92f, 1.08f, 0.92f, 1.08f, M + 0.02f * B, M + 0.14f * B, g.d, g.p);
            const float V = min1(h + 0.5f * B, B);
            g.box(0.455f, 0.545f, 1.455f, 1.545f, h, V, STEEL);
            cv.sphere(pr, 0.5f, 1.5f, V, 0.055f, g.p);
            break;
        }
        case BuildingKind::TechCenter: {
            const float B = g.budget(0.6f, 0.05f);
            foot_props(cv, pr, seed, 2, 2);
            g.box(1, 1.84f, 1, 1.84f, 0, 0.3f * B, CONCRETE, SLATE);
            // A far edge of 1.44 with an inset of 0.3 puts the tower's walls at 0.3 and 1.14, so
            // the glass patch that follows lies on y = 1.14.
            const float h = building_block(cv, pr, 1.44f, 1.44f, 0.3f, 0.82f * B, CONCRETE, g.p);
            cv.left_patch(pr, 0.42f, 1.1f, 1.14f, 0.24f * h, 0.86f * h, TEAL, 0.86f);
            cv.dome(pr, 0.72f, 0.72f, 0.42f, h, 0.16f * B, CONCRETE);
            const float V = min1(h + 0.2f * B, B);
            g.box(0.675f, 0.765f, 0.675f, 0.765f, h + 0.1f * B, V, STEEL);
            cv.sphere(pr, 0.72f, 0.72f, V, 0.055f, g.p);
            break;
        }
        case BuildingKind::GunTurret: {
            const float B = g.budget(0.24f, 0.03f);
            const float m = 0.42f * B;
            g.box(0.14f, 0.86f, 0.14f, 0.86f, 0, m, CONCRETE, DARK_GREY);
            cv.top_patch(pr, 0.14f, 0.86f, 0.62f, 0.86f, m, g.p);
            const float T = min1(m + 0.36f * B, B);
            cv.cylinder(pr, 0.5f, 0.5f, 0.32f, m, T, STEEL);
            g.box(0.36f, 0.64f, 0.36f, 0.64f, T - 0.04f, T + 0.04f, g.d, g.p);
            // Centres the barrel on the drum between m and T, normally at (0.42 + 0.78) / 2 = 0.6
            // of B.
            const float c = (m + T) / 2.0f;
            g.box(0.6f, 1.08f, 0.46f, 0.58f, c - 0.03f, c + 0.03f, STEEL);
            break;
        }
        case BuildingKind::RocketTurret: {
            const float B = g.budget(0.24f, 0.03f);
            const float m = 0.4f * B;
            g.box(0.14f, 0.86f, 0.14f, 0.86f, 0, m, CONCRETE, DARK_GREY);
            cv.top_patch(pr, 0.14f, 0.86f, 0.62f, 0.86f, m, g.p);
            // The launcher keeps a distance from B because its tubes reach up to 0.1 * B above S:
            // at B = 1, S is 0.7 and the higher tube ends at 0.8.
            const float S = min1(m + 0.3f * B, B - 0.14f);
            g.box(0.3f, 0.7f, 0.3f, 0.72f, m, S, g.d, g.p);
            g.box(0.6f, 1.0f, 0.34f, 0.44f, S - 0.02f, S + 0.1f * B, STEEL);
            g.box(0.6f, 1.0f, 0.56f, 0.66f, S - 0.06f, S + 0.06f * B, STEEL);
            break;
        }
    }
}

}  // namespace

// fw and fh are far edges before the inset and need not be the whole footprint, but must exceed 2
// * c. The solid comes first, then the patches lying on its faces. The result can differ from
// wanted, so parts set on the roof must use the returned height.
float building_block(Canvas& cv, const Projection& pr, float fw, float fh, float c, float wanted,
                     const Rgb& wall, const Rgb& accent) {
    const float w = fw - 2 * c, e = fh - 2 * c;
    // The limit is the room above the back corner at x + y = 2 * c, less a margin of 0.05.
    float h = min1(wanted, (2 * c * pr.ky + pr.origin_y) / pr.kz - 0.05f);
    // The floor is applied after the limit and therefore wins over it in a very flat picture.
    h = max1(h, 0.2f);
    // A NaN in wanted passes both helpers and would otherwise reach every height below.
    if (std::isnan(h)) h = 0.2f;
    cv.cuboid(pr, c, fw - c, c, fh - c, 0, h, wall, SLATE);
    // The plinth is 0.12 of the wall, kept within 0.06 and 0.18: h = 1 gives 0.12, and h below 0.5
    // gives 0.06.
    const float p = std::min(std::max(0.12f * h, 0.06f), 0.18f);
    cv.left_patch(pr, c, fw - c, fh - c, 0, p, DARK_GREY, 0.688f);
    cv.right_patch(pr, fw - c, c, fh - c, 0, p, DARK_GREY, 0.48f);
    cv.top_patch(pr, c, fw - c, (fh - c) - std::min(0.4f * e, 0.32f), fh - c, h, accent);
    // Half the door's width: w = 1.74 gives 0.348, while w = 2.72 is held at 0.42.
    const float q = std::min(std::max(0.2f * w, 0.16f), 0.42f);
    const float r = fw / 2.0f;
    // The door stays at least 0.12 below the roof. Even at the smallest h of 0.2 it runs from 0.06
    // to 0.08 and does not turn over.
    cv.left_patch(pr, r - q, r + q, fh - c, p, std::min(0.4f * h + p, h - 0.12f), BLACK, 1.0f);
    const std::int32_t rows = clamp_i(to_i32(std::floor(h / 0.55f)), 1, 3);
    for (std::int32_t i = 0; i < rows; ++i) {
        const float z0 = p + 0.26f + 0.48f * static_cast<float>(i), z1 = z0 + 0.2f;
        // A row must end more than 0.08 below the roof. With h = 1.2, p is 0.144 and two rows end
        // at 0.604 and 1.084, both under 1.12. Blocks lower than about 0.61 get no windows.
        if (z1 >= h - 0.08f) break;
        // A window beside the door is 0.3 * w - 0.28 wide while q is 0.2 * w: just 0.08 at w =
        // 1.2, and nothing near 0.93. Narrower walls therefore get one strip across.
        if (w > 1.2f) {
            cv.left_patch(pr, c + 0.16f, r - q - 0.12f, fh - c, z0, z1, GLASS, 0.86f);
            cv.left_patch(pr, r + q + 0.12f, fw - c - 0.16f, fh - c, z0, z1, GLASS, 0.86f);
        } else {
            cv.left_patch(pr, c + 0.16f, fw - c - 0.16f, fh - c, z0, z1, GLASS, 0.86f);
        }
        cv.right_patch(pr, fw - c, c + 0.16f, c + 0.6f * e, z0, z1, GLASS, 0.6f);
    }
    return h;
}

void foot_props(Canvas& cv, const Projection& pr, std::uint32_t seed, float fw, float fh) {
    const std::uint32_t h0 = mix(HASH_START, seed);
    // Separate streams for x, y and the choice of barrel or crate keep the three from depending on
    // each other.
    const std::uint32_t ha = mix(h0, 81), hb = mix(h0, 82), hc = mix(h0, 83);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // A draw of 500 with fw = 3 gives 0.5 * 2.4 + 0.3 = 1.5. Centres keep 0.3 from the edges,
        // so the props stay inside; fw and fh must be at least 0.6 for that.
        const float x = static_cast<float>(fold(mix(ha, i)) % 1000) / 1000.0f * (fw - 0.6f) + 0.3f;
        const float y = static_cast<float>(fold(mix(hb, i)) % 1000) / 1000.0f * (fh - 0.6f) + 0.3f;
        if (fold(mix(hc, i)) % 2 == 0)
            cv.cylinder(pr, x, y, 0.12f, 0, 0.2f, BROWN);
        else
            cv.cuboid(pr, x - 0.1f, x + 0.1f, y - 0.1f, y + 0.1f, 0, 0.18f, OLIVE, DARK_GREY);
    }
}

// After both sizes are raised to at least 1, out must hold width * height * 4 bytes, so a 0 by 0
// request still needs 4.
void paint(const catalog::Catalog& rows, std::span<std::uint8_t> out, std::uint32_t width,
           std::uint32_t height, std::uint32_t colour, const Thing& thing, std::uint32_t direction) {
    // Checked first because the code below takes whatever is not a building for a unit, and
    // std::get<UnitKind> throws on a Kalmor.
    if (std::holds_alternative<Kalmor>(thing))
        engine_core::fault("internal error: entered unreachable code: Kalmor wird nur gebacken gezeichnet");
    width = std::max(width, 1u), height = std::max(height, 1u);
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    const auto* building = std::get_if<BuildingKind>(&thing);
    float fw = 1, fh = 1;
    if (building) {
        const auto& bp = rows.building(*building);
        fw = static_cast<float>(bp.width), fh = static_cast<float>(bp.height);
    }
    const float w = static_cast<float>(width), hgt = static_cast<float>(height);
    Projection pr;
    pr.kx = w / (fw + fh);
    pr.ky = pr.kx / 2.0f;
    pr.kz = 2.0f * pr.kx;
    // Centres the ground diamond, and the next line puts its near corner (fw, fh) on the bottom
    // edge. For 3 by 2 in 200 by 220, kx is 40, origin_x is 100 - 20 = 80 and origin_y is 220 -
    // 100 = 120.
    pr.origin_x = w / 2.0f - pr.kx * (fw - fh) / 2.0f;
    pr.origin_y = hgt - pr.kx * (fw + fh) / 2.0f;
    if (!building && direction != 0) {
        // Direction 2 is a quarter turn, with a sine of 1 and a cosine of about 0; the pivot (0.5,
        // 0.5) is the centre of a unit's footprint.
        const float angle = static_cast<float>(direction) * 6.2831855f * 0.125f;
        pr.rotation = Rotation{std::sin(angle), std::cos(angle), 0.5f, 0.5f};
    }
    // The offsets give a unit and a building with the same enum number different seeds. Size and
    // colour stay out, so props keep their places in every picture of a kind.
    const std::uint32_t seed = building ? 512u + static_cast<std::uint32_t>(*building)
                                        : 256u + static_cast<std::uint32_t>(std::get<UnitKind>(thing));
    Canvas cv(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), seed);
    const Rgb p{static_cast<std::int32_t>(colour & 255), static_cast<std::int32_t>((colour >> 8) & 255),
                static_cast<std::int32_t>((colour >> 16) & 255)};
    // The dark colour is 66 percent in whole numbers, rounded down: 255 becomes 168.
    Painter g{cv, pr, p, {p[0] * 66 / 100, p[1] * 66 / 100, p[2] * 66 / 100}};
    if (building)
        paint_building(g, *building, seed);
    else
        paint_unit(g, std::get<UnitKind>(thing));
    cv.to_rgba(out.first(std::size_t{width} * height * 4));
}

}  // namespace kalmor3d::look
