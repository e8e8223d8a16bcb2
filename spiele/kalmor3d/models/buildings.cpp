/*
 * Builds the shape of a building from boxes, cylinders, domes and gables laid out on its
 * footprint. building_design reads the footprint from the catalog, wraps an empty Shape in a Site
 * and lets the kind choose one design function, which adds its parts through that Site. Most
 * designs start with the shared pad and block and then add what tells the kind apart; the tech
 * center and the turrets lay out their own walls. Positions inside a design are fixed numbers in
 * tiles, so they fit the footprint the catalog gives today and do not follow a change there.
 */
#include "spiele/kalmor3d/models/designs.hpp"

#include <algorithm>

#include "spiele/kalmor3d/models/palette.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::models {

namespace {

using parts::BuildingKind;

// A building of fw x fd tiles, centred on the origin; coordinates as in the 2D pictures: x
// across the footprint's width from 0 to fw, y from the back (0) to the front (fd), z up.
struct Site {
    // A reference, so the const Site passed around still adds parts to the one Shape that
    // building_design returns.
    Shape& s;
    float fw, fd;

    // Swaps the axes as well as centring: height becomes the model's y and the front its +z. On a
    // 3 x 3 footprint the back left corner (0, 0, 0) goes to (-1.5, 0, -1.5), and (3, 3, 1) to
    // (1.5, 1, 1.5).
    Vec3 at(float x, float y, float z) const { return {x - fw / 2.0f, z, y - fd / 2.0f}; }
    void box(std::size_t m, float x0, float x1, float y0, float y1, float z0, float z1) const {
        s.box(m, at(x0, y0, z0), at(x1, y1, z1));
    }
    // A negative top_r, the default, means straight sides; zero is a real value and gives a point.
    void tower(std::size_t m, float x, float y, float r, float z0, float z1, float top_r = -1) const {
        s.cylinder(m, at(x, y, z0), at(x, y, z1), r, top_r < 0 ? r : top_r, 20);
    }
    void dome(std::size_t m, float x, float y, float r, float z, float h) const {
        s.dome(m, at(x, y, z), r, h, 20);
    }
    // A dome that starts 0.2 r below z and is 1.2 r high, so its top is at z + r. Set at a mast's
    // top it swallows the mast's end: z = 1.62 with r = 0.07 spans 1.606 to 1.69.
    void ball(std::size_t m, float x, float y, float z, float r) const {
        s.dome(m, at(x, y, z - r * 0.2f), r, r * 1.2f, 10);
    }
};

// The foundation pad, the walls with plinth, door, window rows and the accent band along the
// front roof edge, as the 2D view's building block. Gives the wall height.
float block(const Site& b, float x0, float x1, float y0, float y1, float h, const Colour& wall) {
    Shape& s = b.s;
    const std::size_t w = s.material(wall, MATTE), dark = s.material(DARK_GREY, MATTE),
                      glass = s.material(rgb(120, 150, 160), LIT_GLASS), black = s.material(BLACK, MATTE),
                      accent = s.material(ACCENT, PAINT), roof = s.material(ROOF, MATTE);
    b.box(w, x0, x1, y0, y1, 0.0f, h);
    // The roof slab lies 0.02 inside the walls and the plinth stands 0.02 outside them, so a
    // caller has to keep the walls at least that far from the footprint's edge.
    b.box(roof, x0 + 0.02f, x1 - 0.02f, y0 + 0.02f, y1 - 0.02f, h, h + 0.03f);
    b.box(dark, x0 - 0.02f, x1 + 0.02f, y0 - 0.02f, y1 + 0.02f, 0.0f, 0.08f);
    // Overlaps the wall's top edge and ends at h + 0.04, above the roof slab's h + 0.03, so the
    // two top faces do not flicker against each other.
    b.box(accent, x0 - 0.01f, x1 + 0.01f, y1 - 0.12f, y1 + 0.01f, h - 0.08f, h + 0.04f);
    // q is half the door's width, a fifth of the wall held between 0.16 and 0.42: a wall 2.72 wide
    // would give 0.544 and gets 0.42, one of 1.46 keeps 0.292.
    const float width = x1 - x0, mid = (x0 + x1) / 2.0f, q = std::min(std::max(0.2f * width, 0.16f), 0.42f);
    // The second limit keeps the door under the accent band on low walls: for h = 0.36 the first
    // gives 0.242, the second 0.22, and the band starts at 0.28.
    b.box(black, mid - q, mid + q, y1 - 0.02f, y1 + 0.02f, 0.08f, std::min(0.45f * h + 0.08f, h - 0.14f));
    // A row is added only while its top stays 0.12 below the wall's. h = 0.72 gets the row at 0.3
    // alone, h = 0.36 gets none, and a second row needs h above 0.9.
    for (float z = 0.3f; z + 0.14f < h - 0.12f; z += 0.34f) {
        // Wide walls get a window on either side of the door, 0.1 clear of it; in the base the
        // left one runs from 0.28 to 0.98.
        if (width > 1.2f) {
            b.box(glass, x0 + 0.14f, mid - q - 0.1f, y1 - 0.01f, y1 + 0.02f, z, z + 0.14f);
            b.box(glass, mid + q + 0.1f, x1 - 0.14f, y1 - 0.01f, y1 + 0.02f, z, z + 0.14f);
        } else {
            b.box(glass, x0 + 0.14f, x1 - 0.14f, y1 - 0.01f, y1 + 0.02f, z, z + 0.14f);
        }
        b.box(glass, x1 - 0.01f, x1 + 0.02f, y0 + 0.16f, y0 + 0.6f * (y1 - y0), z, z + 0.14f);
    }
    return h;
}

// The concrete pad under the whole footprint, so the model's footprint is the building's.
void pad(const Site& b) {
    // This box sets the model's outer size, which the tests compare with the catalog. A part that
    // reaches past 0..fw or 0..fd, or below zero, would break that match.
    b.box(b.s.material(rgb(112, 109, 100), MATTE), 0.0f, b.fw, 0.0f, b.fd, 0.0f, 0.03f);
}

void base(const Site& b) {
    Shape& s = b.s;
    pad(b);
    const float h = block(b, 0.14f, 2.86f, 0.14f, 2.86f, 0.72f, WALL);
    s.gable(s.material(ROOF_SLOPE, MATTE), b.at(0.14f, 0.14f, h), b.at(2.86f, 2.86f, h), h + 0.32f);
    // The corner tower ends at 1.18, above the gable's ridge at 0.72 + 0.32 = 1.04, so it shows
    // through the roof. Its top is split at y = 0.75 between accent and roof colour.
    b.box(s.material(BLUE_GREY, MATTE), 0.2f, 1.1f, 0.2f, 1.1f, 0.0f, 1.18f);
    b.box(s.material(ACCENT, PAINT), 0.2f, 1.1f, 0.75f, 1.1f, 1.18f, 1.22f);
    b.box(s.material(ROOF, MATTE), 0.2f, 1.1f, 0.2f, 0.75f, 1.18f, 1.21f);
    b.box(s.material(STEEL, METAL), 0.6f, 0.68f, 0.6f, 0.68f, 1.2f, 1.62f);
    b.ball(s.material(ACCENT, PAINT), 0.64f, 0.64f, 1.62f, 0.07f);
}

void refinery(const Site& b) {
    Shape& s = b.s;
    pad(b);
    const float h = block(b, 0.14f, 1.6f, 0.14f, 1.86f, 0.62f, WALL);
    // With radius 0.6 around x = 2.2 the tank just touches the block's wall at 1.6; the yellow
    // band's extra 0.02 lifts it off the tank's surface.
    b.tower(s.material(WALL_BLUE, PAINT), 2.2f, 1.0f, 0.6f, 0.0f, 1.1f);
    b.tower(s.material(YELLOW, PAINT), 2.2f, 1.0f, 0.62f, 0.55f, 0.66f);
    b.dome(s.material(STEEL, METAL), 2.2f, 1.0f, 0.58f, 1.1f, 0.22f);
    b.box(s.material(STEEL, METAL), 1.6f, 1.75f, 0.9f, 1.1f, 0.25f * h, 0.45f * h);
    b.box(s.material(KALMOR_DEEP, {0.0f, 0.4f, 0.5f}), 2.75f, 2.9f, 0.85f, 1.15f, 0.0f, 0.18f);
}

void barracks(const Site& b) {
    Shape& s = b.s;
    pad(b);
    const float h = block(b, 0.13f, 1.87f, 0.13f, 1.87f, 0.62f, WALL);
    s.gable(s.material(ROOF_SLOPE, MATTE), b.at(0.13f, 0.13f, h), b.at(1.87f, 1.87f, h), h + 0.3f);
    b.box(s.material(YELLOW, PAINT), 0.58f, 1.42f, 1.86f, 1.9f, 0.62f * h, 0.72f * h);
    b.box(s.material(STEEL, METAL), 0.4f, 0.7f, 0.4f, 0.7f, h, h + 0.36f);
    b.box(s.material(STEEL, METAL), 1.46f, 1.54f, 0.46f, 0.54f, h, h + 0.62f);
    b.ball(s.material(ACCENT, PAINT), 1.5f, 0.5f, h + 0.62f, 0.07f);
}

void power_plant(const Site& b) {
    Shape& s = b.s;
    pad(b);
    block(b, 0.13f, 1.87f, 0.13f, 1.87f, 0.36f, WALL);
    // The sections stack: each starts at the height where the one below ends, the first at 0.36,
    // the block's wall height. That number is repeated here, so a change of the block's height has
    // to be made in these lines too.
    b.tower(s.material(DARK_GREY, MATTE), 1.0f, 0.95f, 0.66f, 0.36f, 0.8f, 0.56f);
    b.tower(s.material(WALL, MATTE), 1.0f, 0.95f, 0.56f, 0.8f, 1.35f, 0.5f);
    b.tower(s.material(BLUE_GREY, PAINT), 1.0f, 0.95f, 0.54f, 1.35f, 1.42f);
    // A black disc 0.01 thick on the rim, narrower than it, reads as the open mouth without any
    // hollow geometry.
    b.tower(s.material(BLACK, MATTE), 1.0f, 0.95f, 0.44f, 1.42f, 1.43f);
    b.box(s.material(ACCENT, PAINT), 0.2f, 0.5f, 1.5f, 1.8f, 0.36f, 0.44f);
}

void war_factory(const Site& b) {
    Shape& s = b.s;
    pad(b);
    const float h = block(b, 0.12f, 2.88f, 0.12f, 2.88f, 0.8f, WALL_BLUE);
    // The gate reaches y = 2.92, past the door that block puts on the front at 2.90, and so covers
    // it: the door spans x 1.08 to 1.92, the gate 0.8 to 2.2.
    b.box(s.material(STEEL, METAL), 0.8f, 2.2f, 2.87f, 2.92f, 0.02f, 0.72f * h);
    b.box(s.material(YELLOW, PAINT), 0.8f, 2.2f, 2.87f, 2.93f, 0.72f * h, 0.84f * h);
    b.box(s.material(WALL_BLUE, PAINT), 0.5f, 2.5f, 1.2f, 1.8f, h, h + 0.22f);
    b.tower(s.material(STEEL, METAL), 0.7f, 0.6f, 0.2f, h, h + 0.6f);
    b.tower(s.material(BROWN, MATTE), 1.15f, 0.5f, 0.16f, h, h + 0.45f);
    b.box(s.material(STEEL, METAL), 2.0f, 2.2f, 0.5f, 0.7f, h, h + 0.55f);
    b.box(s.material(YELLOW, PAINT), 0.8f, 2.2f, 0.55f, 0.65f, h + 0.45f, h + 0.55f);
}

void radar(const Site& b) {
    Shape& s = b.s;
    pad(b);
    const float h = block(b, 0.14f, 1.86f, 0.14f, 1.86f, 0.5f, WALL_BLUE);
    b.box(s.material(STEEL, METAL), 0.9f, 1.1f, 0.9f, 1.1f, h, 1.12f);
    // The dish faces forward and up.
    const Vec3 centre = b.at(1.0f, 1.0f, 1.2f);
    // Given in model axes, y up and z to the front, not through at(). Its length is 1 (0.36 +
    // 0.64), so the factors below are true distances: the dish is 0.1 thick and the rod 0.45 long.
    const Vec3 face{0.0f, 0.6f, 0.8f};
    s.cylinder(s.material(rgb(170, 176, 180), PAINT),
               {centre[0] - face[0] * 0.05f, centre[1] - face[1] * 0.05f, centre[2] - face[2] * 0.05f},
               {centre[0] + face[0] * 0.05f, centre[1] + face[1] * 0.05f, centre[2] + face[2] * 0.05f}, 0.7f,
               0.66f, 24);
    s.cylinder(s.material(STEEL, METAL), centre,
               {centre[0] + face[0] * 0.45f, centre[1] + face[1] * 0.45f, centre[2] + face[2] * 0.45f}, 0.04f,
               0.02f, 8);
    b.box(s.material(ACCENT, PAINT), 0.92f, 1.08f, 0.92f, 1.08f, 1.05f, 1.12f);
    b.box(s.material(STEEL, METAL), 0.46f, 0.54f, 1.46f, 1.54f, h, h + 0.75f);
    b.ball(s.material(ACCENT, PAINT), 0.5f, 1.5f, h + 0.75f, 0.07f);
}

void tech_center(const Site& b) {
    Shape& s = b.s;
    pad(b);
    b.box(s.material(WALL, MATTE), 0.1f, 1.9f, 0.1f, 1.9f, 0.0f, 0.3f);
    b.box(s.material(ROOF, MATTE), 0.12f, 1.88f, 0.12f, 1.88f, 0.3f, 0.32f);
    // Measured from the ground, not from the podium: the tower stands on 0.3 and is 0.95 high.
    const float h = 1.25f;
    b.box(s.material(WALL, MATTE), 0.3f, 1.2f, 0.3f, 1.2f, 0.3f, h);
    b.box(s.material(TEAL, SHINY_GLASS), 0.38f, 1.12f, 1.19f, 1.23f, 0.45f, h - 0.12f);
    b.box(s.material(TEAL, SHINY_GLASS), 1.19f, 1.23f, 0.38f, 1.12f, 0.45f, h - 0.12f);
    b.box(s.material(ACCENT, PAINT), 0.28f, 1.22f, 1.1f, 1.23f, h - 0.06f, h + 0.02f);
    b.dome(s.material(WALL, MATTE), 0.75f, 0.75f, 0.42f, h, 0.3f);
    b.box(s.material(STEEL, METAL), 0.71f, 0.79f, 0.71f, 0.79f, h + 0.25f, h + 0.6f);
    b.ball(s.material(ACCENT, PAINT), 0.75f, 0.75f, h + 0.6f, 0.07f);
    b.box(s.material(GLASS, SHINY_GLASS), 1.35f, 1.8f, 1.88f, 1.91f, 0.1f, 0.22f);
}

void gun_turret(const Site& b) {
    Shape& s = b.s;
    const float m = 0.3f, top = 0.62f;
    b.box(s.material(CONCRETE, MATTE), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.05f);
    b.box(s.material(CONCRETE, MATTE), 0.14f, 0.86f, 0.14f, 0.86f, 0.0f, m);
    b.box(s.material(DARK_GREY, MATTE), 0.15f, 0.85f, 0.15f, 0.62f, m, m + 0.02f);
    b.box(s.material(ACCENT, PAINT), 0.15f, 0.85f, 0.62f, 0.85f, m, m + 0.02f);
    b.tower(s.material(STEEL, METAL), 0.5f, 0.5f, 0.3f, m, top, 0.26f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.36f, 0.64f, 0.36f, 0.64f, top - 0.02f, top + 0.05f);
    // Works out to (0.3 + 0.62) / 2 + 0.04 = 0.5. The barrel starts at y = 0.62, inside the
    // turret, and ends at 1.0, the tile's front edge, so a longer one would enlarge the footprint.
    const float c = (m + top) / 2.0f + 0.04f;
    s.cylinder(s.material(STEEL, METAL), b.at(0.5f, 0.62f, c), b.at(0.5f, 1.0f, c), 0.05f, 0.045f, 10);
}

void rocket_turret(const Site& b) {
    Shape& s = b.s;
    const float m = 0.28f, top = 0.56f;
    b.box(s.material(CONCRETE, MATTE), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.05f);
    b.box(s.material(CONCRETE, MATTE), 0.14f, 0.86f, 0.14f, 0.86f, 0.0f, m);
    b.box(s.material(ACCENT, PAINT), 0.15f, 0.85f, 0.62f, 0.85f, m, m + 0.02f);
    b.box(s.material(ACCENT_DARK, PAINT), 0.3f, 0.7f, 0.28f, 0.7f, m, top);
    b.box(s.material(ACCENT, PAINT), 0.3f, 0.7f, 0.28f, 0.7f, top, top + 0.02f);
    const std::size_t pod = s.material(STEEL, METAL);
    for (float x : {0.28f, 0.72f}) {
        s.box_turned(pod, b.at(x, 0.62f, top + 0.04f), {0.14f, 0.14f, 0.5f}, 0.0f);
        s.cylinder(s.material(rgb(200, 60, 50), PAINT), b.at(x, 0.86f, top + 0.04f),
                   b.at(x, 0.92f, top + 0.04f), 0.05f, 0.0f, 8);
    }
}

}  // namespace

Shape building_design(const catalog::Catalog& rows, BuildingKind kind) {
    const catalog::Blueprint& print = rows.building(kind);
    const float fw = static_cast<float>(print.width), fd = static_cast<float>(print.height);
    Shape s;
    const Site b{s, fw, fd};
    // There is no default case: a kind without a case here would come back as an empty shape.
    switch (kind) {
        case BuildingKind::Base:
            base(b);
            break;
        case BuildingKind::Refinery:
            refinery(b);
            break;
        case BuildingKind::Barracks:
            barracks(b);
            break;
        case BuildingKind::PowerPlant:
            power_plant(b);
            break;
        case BuildingKind::WarFactory:
            war_factory(b);
            break;
        case BuildingKind::Radar:
            radar(b);
            break;
        case BuildingKind::TechCenter:
            tech_center(b);
            break;
        case BuildingKind::GunTurret:
            gun_turret(b);
            break;
        case BuildingKind::RocketTurret:
            rocket_turret(b);
            break;
    }
    return s;
}

}  // namespace kalmor3d::models
