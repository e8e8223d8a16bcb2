/*
 * Builds the game's units from boxes, cylinders and domes. unit_design wraps an empty Shape in a
 * Body and hands it to the builder for the kind, which adds its parts to that Shape. Vehicles and
 * aircraft are laid out on a unit tile through Body, which converts to model axes and stretches
 * heights; the ground vehicles share tracks and wheels. The soldier works in model space directly
 * and is the one unit with joints and a clip.
 */
#include <cmath>

#include "spiele/kalmor3d/models/designs.hpp"
#include "spiele/kalmor3d/models/palette.hpp"

namespace kalmor3d::models {

namespace {

using parts::UnitKind;

// Heights of the 2D pictures are drawn a little taller in 3D, where the eye sees them from the side.
constexpr float TALL = 1.3f;

// A unit on one tile, in the 2D pictures' coordinates: x from the back (0) to the front (1),
// y across from 0 to 1, z up; the model faces +z.
struct Body {
    // A reference, so the Shape must outlive the Body, and builders fill the caller's object.
    Shape& s;
    // Reorders the axes and centres the tile: (1, 0.5, 0.1), the middle of the front edge, becomes
    // (0, 0.13, 0.5). Only heights are stretched; radii and lengths given straight to the Shape
    // are not.
    Vec3 at(float x, float y, float z) const { return {y - 0.5f, z * TALL, x - 0.5f}; }
    // Each model coordinate rises with its argument, so passing the smaller bound first keeps the
    // order that Shape::box needs for outward faces.
    void box(std::size_t m, float x0, float x1, float y0, float y1, float z0, float z1) const {
        s.box(m, at(x0, y0, z0), at(x1, y1, z1));
    }
    // A barrel from x0 to x1 along the facing at (y, z).
    void barrel(std::size_t m, float x0, float x1, float y, float z, float r) const {
        // The muzzle has 85% of the given radius. x1 may pass 1: the heavy tank's barrels end a
        // tenth of a tile beyond the front.
        s.cylinder(m, at(x0, y, z), at(x1, y, z), r, r * 0.85f, 10);
    }
};

void tracks(const Body& b, float x0, float x1, float y0, float y1, float w) {
    const std::size_t black = b.s.material(BLACK, MATTE), grey = b.s.material(DARK_GREY, MATTE);
    // Both strips are measured inward from the outer edges: y0 = 0.16, y1 = 0.84 and w = 0.16 give
    // 0.16 to 0.32 and 0.68 to 0.84.
    for (const auto& [a, c] : {std::pair{y0, y0 + w}, std::pair{y1 - w, y1}}) {
        b.box(black, x0, x1, a, c, 0.0f, 0.055f);
        b.box(grey, x0 + 0.02f, x1 - 0.02f, a + 0.01f, c - 0.01f, 0.055f, 0.065f);
    }
}

void wheels(const Body& b, float x0, float x1, float y0, float y1, int count) {
    const std::size_t black = b.s.material(BLACK, MATTE);
    for (int i = 0; i < count; ++i) {
        // count must be at least 2, as this divides by count - 1. Three wheels from 0.24 to 0.76
        // stand at 0.24, 0.5 and 0.76.
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(count - 1);
        for (float y : {y0, y1}) {
            const float side = y < 0.5f ? -0.04f : 0.04f;
            // The axle height is stretched to 0.045 * 1.3 = 0.0585 but the radius is not, so 0.058
            // just about touches the ground. A change to TALL would lift or sink the wheels.
            b.s.cylinder(black, b.at(x, y - side, 0.045f), b.at(x, y + side, 0.045f), 0.058f, 0.058f, 12);
        }
    }
}

void tank(const Body& b, bool heavy) {
    Shape& s = b.s;
    const float a = heavy ? 0.1f : 0.14f, e = heavy ? 0.9f : 0.86f;
    tracks(b, a, e, heavy ? 0.12f : 0.16f, heavy ? 0.88f : 0.84f, 0.16f);
    b.box(s.material(OLIVE, PAINT), a + 0.04f, e - 0.04f, 0.26f, 0.74f, 0.036f, heavy ? 0.17f : 0.15f);
    // Begins at 0.065, the top of the tracks, and so lies over them like a deck.
    b.box(s.material(OLIVE, PAINT), a + 0.06f, e - 0.02f, 0.14f, 0.86f, 0.065f, 0.11f);
    // Floor and roof of the turret. The floor equals the hull's top in both variants, so the two
    // must change together or a gap opens.
    const float t = heavy ? 0.17f : 0.15f, u = heavy ? 0.29f : 0.26f;
    b.box(s.material(OLIVE, PAINT), heavy ? 0.3f : 0.34f, heavy ? 0.7f : 0.66f, 0.32f, 0.68f, t, u);
    b.box(s.material(ACCENT, PAINT), heavy ? 0.32f : 0.36f, heavy ? 0.6f : 0.56f, 0.36f, 0.64f, u,
          u + 0.012f);
    // Half way up the turret: 0.205, or 0.23 when heavy. The barrels start at x = 0.62, inside a
    // turret that ends at 0.66 or 0.7, so they join it without a gap.
    const float gz = (t + u) / 2.0f;
    const std::size_t steel = s.material(STEEL, METAL);
    if (heavy) {
        b.barrel(steel, 0.62f, 1.1f, 0.44f, gz, 0.028f);
        b.barrel(steel, 0.62f, 1.1f, 0.56f, gz, 0.028f);
    } else {
        b.barrel(steel, 0.62f, 1.02f, 0.5f, gz, 0.032f);
    }
}

void harvester(const Body& b) {
    Shape& s = b.s;
    tracks(b, 0.14f, 0.86f, 0.16f, 0.84f, 0.15f);
    b.box(s.material(OLIVE, PAINT), 0.18f, 0.82f, 0.2f, 0.8f, 0.05f, 0.13f);
    // The boxes stack: this one starts at 0.13 where the hull ends, and the accent plate starts at
    // its top, 0.27.
    b.box(s.material(BROWN, MATTE), 0.18f, 0.6f, 0.24f, 0.76f, 0.13f, 0.27f);
    b.box(s.material(ACCENT, PAINT), 0.2f, 0.58f, 0.26f, 0.74f, 0.27f, 0.285f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.62f, 0.8f, 0.3f, 0.7f, 0.13f, 0.24f);
    // Starts on the front face of the box behind it, at x = 0.8, and stands out by 0.01 so the
    // pane is visible.
    b.box(s.material(GLASS, SHINY_GLASS), 0.8f, 0.81f, 0.34f, 0.66f, 0.16f, 0.22f);
    b.box(s.material(STEEL, METAL), 0.84f, 0.98f, 0.22f, 0.78f, 0.0f, 0.07f);
}

void scout(const Body& b) {
    Shape& s = b.s;
    wheels(b, 0.3f, 0.7f, 0.28f, 0.72f, 2);
    b.box(s.material(OLIVE, PAINT), 0.22f, 0.78f, 0.32f, 0.68f, 0.05f, 0.13f);
    b.box(s.material(ACCENT, PAINT), 0.4f, 0.62f, 0.36f, 0.64f, 0.13f, 0.19f);
    b.box(s.material(GLASS, SHINY_GLASS), 0.62f, 0.63f, 0.38f, 0.62f, 0.13f, 0.18f);
    // Starts inside the small steel block added next, which joins it to the accent box below.
    b.barrel(s.material(STEEL, METAL), 0.48f, 0.9f, 0.5f, 0.21f, 0.02f);
    b.box(s.material(STEEL, METAL), 0.45f, 0.52f, 0.46f, 0.54f, 0.19f, 0.22f);
}

void mcv(const Body& b) {
    Shape& s = b.s;
    tracks(b, 0.1f, 0.9f, 0.12f, 0.88f, 0.15f);
    b.box(s.material(CONCRETE, MATTE), 0.14f, 0.86f, 0.16f, 0.84f, 0.05f, 0.17f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.3f, 0.7f, 0.28f, 0.72f, 0.17f, 0.26f);
    b.box(s.material(ACCENT, PAINT), 0.32f, 0.68f, 0.3f, 0.7f, 0.26f, 0.275f);
    // Reaches 0.01 past the concrete body's front at 0.86, so only a thin pane shows and the rest
    // is hidden inside.
    b.box(s.material(GLASS, SHINY_GLASS), 0.78f, 0.87f, 0.3f, 0.7f, 0.1f, 0.16f);
    // upright takes a plain height, so TALL is applied by hand: 0.2 * 1.3 = 0.26.
    b.s.upright(s.material(STEEL, METAL), b.at(0.22f, 0.3f, 0.17f), 0.02f, 0.2f * TALL, 8);
}

void light_tank(const Body& b) {
    Shape& s = b.s;
    tracks(b, 0.22f, 0.78f, 0.24f, 0.76f, 0.12f);
    b.box(s.material(OLIVE, PAINT), 0.26f, 0.74f, 0.3f, 0.7f, 0.04f, 0.13f);
    b.box(s.material(OLIVE, PAINT), 0.4f, 0.64f, 0.38f, 0.62f, 0.13f, 0.19f);
    b.box(s.material(ACCENT, PAINT), 0.42f, 0.58f, 0.4f, 0.6f, 0.19f, 0.2f);
    // Height 0.16 is the middle of the turret, which spans 0.13 to 0.19.
    b.barrel(s.material(STEEL, METAL), 0.6f, 0.94f, 0.5f, 0.16f, 0.022f);
}

void rocket_tank(const Body& b) {
    Shape& s = b.s;
    tracks(b, 0.18f, 0.82f, 0.2f, 0.8f, 0.13f);
    b.box(s.material(OLIVE, PAINT), 0.22f, 0.78f, 0.26f, 0.74f, 0.05f, 0.15f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.3f, 0.7f, 0.32f, 0.68f, 0.15f, 0.25f);
    b.box(s.material(ACCENT, PAINT), 0.3f, 0.7f, 0.32f, 0.68f, 0.25f, 0.26f);
    const std::size_t steel = s.material(STEEL, METAL), tip = s.material(rgb(200, 60, 50), PAINT);
    for (float y : {0.42f, 0.58f}) {
        // The steel boxes start inside the block and rise to 0.27, just above the accent plate at
        // 0.26, so they also show from above.
        b.box(steel, 0.5f, 0.92f, y - 0.05f, y + 0.05f, 0.2f, 0.27f);
        b.s.cylinder(tip, b.at(0.92f, y, 0.235f), b.at(0.98f, y, 0.235f), 0.03f, 0.0f, 8);
    }
}

void flak_tank(const Body& b) {
    Shape& s = b.s;
    tracks(b, 0.2f, 0.8f, 0.22f, 0.78f, 0.12f);
    b.box(s.material(OLIVE, PAINT), 0.24f, 0.76f, 0.28f, 0.72f, 0.04f, 0.14f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.36f, 0.64f, 0.36f, 0.64f, 0.14f, 0.2f);
    b.box(s.material(ACCENT, PAINT), 0.38f, 0.62f, 0.38f, 0.62f, 0.2f, 0.21f);
    const std::size_t steel = s.material(STEEL, METAL);
    // Body::barrel keeps one height, so these slanted barrels go straight to the Shape. They rise
    // 0.19 * 1.3 = 0.247 over 0.32 of a tile, about 38 degrees.
    for (float y : {0.44f, 0.56f})
        s.cylinder(steel, b.at(0.46f, y, 0.21f), b.at(0.78f, y, 0.4f), 0.018f, 0.016f, 8);
}

void artillery(const Body& b) {
    Shape& s = b.s;
    wheels(b, 0.24f, 0.76f, 0.22f, 0.78f, 3);
    b.box(s.material(OLIVE, PAINT), 0.16f, 0.84f, 0.26f, 0.74f, 0.05f, 0.13f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.26f, 0.6f, 0.34f, 0.66f, 0.13f, 0.22f);
    b.box(s.material(ACCENT, PAINT), 0.28f, 0.5f, 0.36f, 0.64f, 0.22f, 0.23f);
    const std::size_t steel = s.material(STEEL, METAL);
    s.cylinder(steel, b.at(0.5f, 0.5f, 0.19f), b.at(1.06f, 0.5f, 0.3f), 0.034f, 0.03f, 10);
    // A thicker ring on the same slope: the barrel passes height 0.288 at x = 1.0, where the ring
    // starts at 0.29. If the barrel's ends move, the ring must follow.
    s.cylinder(steel, b.at(1.0f, 0.5f, 0.29f), b.at(1.08f, 0.5f, 0.305f), 0.045f, 0.045f, 10);
}

void gunship(const Body& b) {
    Shape& s = b.s;
    const std::size_t body = s.material(OLIVE, PAINT), steel = s.material(STEEL, METAL);
    b.box(body, 0.3f, 0.72f, 0.38f, 0.62f, 0.1f, 0.26f);
    b.box(s.material(GLASS, SHINY_GLASS), 0.72f, 0.82f, 0.42f, 0.58f, 0.12f, 0.24f);
    b.box(body, 0.04f, 0.32f, 0.46f, 0.54f, 0.18f, 0.24f);
    b.box(body, 0.02f, 0.08f, 0.48f, 0.52f, 0.2f, 0.36f);
    b.box(s.material(ACCENT, PAINT), 0.36f, 0.66f, 0.24f, 0.38f, 0.16f, 0.19f);
    b.box(s.material(ACCENT, PAINT), 0.36f, 0.66f, 0.62f, 0.76f, 0.16f, 0.19f);
    b.box(steel, 0.44f, 0.62f, 0.26f, 0.32f, 0.12f, 0.16f);
    b.box(steel, 0.44f, 0.62f, 0.68f, 0.74f, 0.12f, 0.16f);
    b.box(steel, 0.5f, 0.54f, 0.48f, 0.52f, 0.26f, 0.31f);
    const Vec3 hub = b.at(0.52f, 0.5f, 0.31f);
    // Two thin boxes centred on the hub, a quarter turn apart, make four rotor blades. They need
    // box_turned because Body::box cannot turn, and their sizes are in model axes: x, height, z.
    s.box_turned(steel, hub, {0.05f, 0.012f, 0.95f}, 0.4f);
    s.box_turned(steel, hub, {0.05f, 0.012f, 0.95f}, 0.4f + 1.5707964f);
    b.box(steel, 0.34f, 0.36f, 0.4f, 0.42f, 0.0f, 0.1f);
    b.box(steel, 0.34f, 0.36f, 0.58f, 0.6f, 0.0f, 0.1f);
    // These runners start at height 0 and carry the model; the struts above reach the cabin floor
    // at 0.1.
    b.box(steel, 0.28f, 0.7f, 0.38f, 0.42f, 0.0f, 0.02f);
    b.box(steel, 0.28f, 0.7f, 0.58f, 0.62f, 0.0f, 0.02f);
}

void airplane(const Body& b) {
    Shape& s = b.s;
    const std::size_t body = s.material(OLIVE, PAINT), accent = s.material(ACCENT, PAINT);
    s.cylinder(body, b.at(0.1f, 0.5f, 0.2f), b.at(0.78f, 0.5f, 0.2f), 0.065f, 0.06f, 14);
    // Starts where the body ends and with the same radius, 0.06, so there is no step before the
    // point.
    s.cylinder(s.material(STEEL, METAL), b.at(0.78f, 0.5f, 0.2f), b.at(0.92f, 0.5f, 0.2f), 0.06f, 0.0f, 14);
    b.box(s.material(GLASS, SHINY_GLASS), 0.56f, 0.7f, 0.46f, 0.54f, 0.24f, 0.29f);
    b.box(accent, 0.4f, 0.58f, 0.06f, 0.94f, 0.19f, 0.21f);
    b.box(body, 0.08f, 0.2f, 0.3f, 0.7f, 0.2f, 0.215f);
    b.box(accent, 0.06f, 0.18f, 0.49f, 0.51f, 0.2f, 0.36f);
    b.box(s.material(DARK_GREY, MATTE), 0.44f, 0.5f, 0.47f, 0.53f, 0.0f, 0.14f);
}

// A small figure on six joints (hips, chest, the legs and the arms) with a walking clip.
void soldier(const Body& b, bool rockets) {
    Shape& s = b.s;
    const std::size_t trousers = s.material(DARK_GREY, MATTE), coat = s.material(ACCENT, PAINT),
                      skin = s.material(SKIN, MATTE), helmet = s.material(OLIVE, PAINT),
                      steel = s.material(STEEL, METAL), boots = s.material(BLACK, MATTE);
    // Heights in model space, which TALL does not stretch.
    const float hip = 0.2f, shoulder = 0.36f;
    // Hips come before chest and chest before arms, as joint() accepts only parents that exist.
    // Each head is a pivot: a leg turns about its top at y = 0.2, and the arms follow the chest.
    const std::size_t hips = s.joint({0, hip, 0}, std::nullopt);
    const std::size_t chest = s.joint({0, hip + 0.05f, 0}, hips);
    const std::size_t left_leg = s.joint({-0.045f, hip, 0}, hips);
    const std::size_t right_leg = s.joint({0.045f, hip, 0}, hips);
    const std::size_t left_arm = s.joint({-0.085f, shoulder, 0}, chest);
    const std::size_t right_arm = s.joint({0.085f, shoulder, 0}, chest);

    // A binding lasts until the next bind, so parts must be added after the bind for their joint.
    s.bind(hips);
    s.box(trousers, {-0.08f, hip - 0.03f, -0.045f}, {0.08f, hip + 0.04f, 0.045f});
    for (const auto& [joint, x] : {std::pair{left_leg, -0.045f}, std::pair{right_leg, 0.045f}}) {
        s.bind(joint);
        s.box(trousers, {x - 0.032f, 0.03f, -0.035f}, {x + 0.032f, hip, 0.035f});
        s.box(boots, {x - 0.035f, 0.0f, -0.04f}, {x + 0.035f, 0.035f, 0.055f});
    }
    s.bind(chest);
    s.box(coat, {-0.075f, hip + 0.04f, -0.05f}, {0.075f, shoulder + 0.02f, 0.05f});
    s.box(helmet, {-0.06f, hip + 0.1f, -0.065f}, {0.06f, shoulder - 0.01f, -0.045f});
    s.dome(skin, {0, shoulder + 0.02f, 0}, 0.045f, 0.075f, 10);
    // Wider than the head, 0.052 against 0.045, and higher, 0.47 against 0.455, so the head does
    // not poke through.
    s.dome(helmet, {0, shoulder + 0.07f, 0}, 0.052f, 0.04f, 10);
    for (const auto& [joint, x] : {std::pair{left_arm, -0.095f}, std::pair{right_arm, 0.095f}}) {
        s.bind(joint);
        s.box(coat, {x - 0.022f, shoulder - 0.13f, -0.025f}, {x + 0.022f, shoulder + 0.015f, 0.025f});
        s.box(skin, {x - 0.02f, shoulder - 0.15f, -0.02f}, {x + 0.02f, shoulder - 0.13f, 0.02f});
    }
    // The weapon moves with the right arm. The loop already ends on this joint, but binding again
    // keeps the weapon independent of the loop's order.
    s.bind(right_arm);
    if (rockets) {
        s.cylinder(helmet, {0.1f, shoulder + 0.03f, -0.16f}, {0.1f, shoulder + 0.03f, 0.16f}, 0.03f, 0.03f,
                   10);
        s.cylinder(steel, {0.1f, shoulder + 0.03f, 0.16f}, {0.1f, shoulder + 0.03f, 0.19f}, 0.034f, 0.034f,
                   10);
    } else {
        s.box(steel, {0.07f, shoulder - 0.1f, -0.04f}, {0.09f, shoulder - 0.07f, 0.2f});
        s.box(s.material(BROWN, MATTE), {0.068f, shoulder - 0.13f, -0.06f}, {0.092f, shoulder - 0.08f, 0.0f});
    }
    (void)b;

    // One stride: the legs swing against each other, the arms against the legs.
    const auto about_x = [](float a) { return Vec4{std::sin(a / 2.0f), 0.0f, 0.0f, std::cos(a / 2.0f)}; };
    // In radians, so about 26 degrees each way. Starting and ending at 0 lets the clip repeat
    // without a jump. It needs one entry per time given below, or clip() faults.
    const std::vector<float> swing = {0.0f, 0.45f, 0.0f, -0.45f, 0.0f};
    const auto track = [&](std::size_t joint, float k) {
        Shape::Track t{joint, {}};
        for (float a : swing) t.rotations.push_back(about_x(a * k));
        return t;
    };
    // A negative factor reverses the swing, so each arm moves against the leg on its side. The
    // right arm, which holds the weapon, swings half as far: 0.45 * 0.3 = 0.135 radians against
    // 0.27. The hips have no track and keep their rest pose.
    s.clip("walk", {0.0f, 0.2f, 0.4f, 0.6f, 0.8f},
           {track(left_leg, 1.0f), track(right_leg, -1.0f), track(left_arm, -0.6f), track(right_arm, 0.3f),
            track(chest, 0.05f)});
}

}  // namespace

// A kind that matches no case adds nothing, and the Shape is returned empty.
Shape unit_design(UnitKind kind) {
    Shape s;
    const Body b{s};
    switch (kind) {
        case UnitKind::Rifleman:
            soldier(b, false);
            break;
        case UnitKind::RocketSoldier:
            soldier(b, true);
            break;
        case UnitKind::Tank:
            tank(b, false);
            break;
        case UnitKind::HeavyTank:
            tank(b, true);
            break;
        case UnitKind::Harvester:
            harvester(b);
            break;
        case UnitKind::Scout:
            scout(b);
            break;
        case UnitKind::Mcv:
            mcv(b);
            break;
        case UnitKind::Gunship:
            gunship(b);
            break;
        case UnitKind::LightTank:
            light_tank(b);
            break;
        case UnitKind::RocketTank:
            rocket_tank(b);
            break;
        case UnitKind::FlakTank:
            flak_tank(b);
            break;
        case UnitKind::Airplane:
            airplane(b);
            break;
        case UnitKind::Artillery:
            artillery(b);
            break;
    }
    return s;
}

}  // namespace kalmor3d::models
