/*
 * Builds the drawable frame for one moment of a match. scene_3d and the shorter scene_3d_sighted
 * both end in the overload that takes a model mapping; it sets up a MapGround, puts the terrain
 * first and lets the add functions append to the same frame. World positions are in tiles, the
 * world's y becoming the scene's z; MapGround::point shifts them so that the map's centre is the
 * origin, and tile_under goes back. The view is applied while instances are added, but to
 * billboards and foliage once their lists are complete.
 */
#include "spiele/kalmor3d/scene3d/scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/look/sprites.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/scene3d/data_files.hpp"
#include "spiele/kalmor3d/scene3d/foliage.hpp"
#include "spiele/kalmor3d/scene3d/heights.hpp"

namespace kalmor3d::scene3d {

namespace {

using engine_ecs::EntityId;
using engine_render::Billboard;
using engine_render::Float3;
using engine_render::ModelInstance;
using engine_render::Scene3dFrame;

constexpr float SCENE_TAU = 6.2831855f;
constexpr std::uint32_t TERRAIN_MODEL = 2;
constexpr std::uint32_t CUBE_MODEL = 1;
// A model number is the start of a range plus the enum value, so reordering a kind enum changes
// which model is asked for. Building kinds must stay below 100 to keep out of the unit range.
constexpr std::uint32_t BUILDING_MODELS = 100;
constexpr std::uint32_t UNIT_MODELS = 200;
constexpr std::uint32_t FIELD_MODELS = 300;
constexpr float CRYSTAL_SCALE = 0.22f;
constexpr float AIR_FLOAT = 3.84f;
constexpr float TARGET_LIFT = 0.8f;
constexpr float SHOT_LIFT = 0.35f;
constexpr float PROJECTILE_SIZE = 0.28f;
// A shot with more steps to go than this is still the muzzle flash.
constexpr std::uint32_t FLASH_STEPS = 5;
constexpr float EXPLOSION_STEPS = 15.0f;

struct ShotLook {
    // Factor of p * (1 - p) in add_shots, so the highest point above the path is a quarter of it:
    // 0.45 for 1.8.
    float arc;
    float projectile_green, projectile_blue;
    float flash_green, flash_blue, flash_size;
};
// By warhead: Gun, Cannon, Rocket, Explosive, Flame.
constexpr std::array<ShotLook, parts::WARHEAD_COUNT> SHOT_LOOKS = {{
    {1.8f, 0.96f, 0.82f, 0.95f, 0.78f, 0.52f},
    {2.8f, 0.92f, 0.74f, 0.90f, 0.70f, 0.68f},
    {4.0f, 0.86f, 0.58f, 0.86f, 0.58f, 0.85f},
    {4.0f, 0.86f, 0.58f, 0.86f, 0.58f, 0.85f},
    {4.0f, 0.86f, 0.58f, 0.86f, 0.58f, 0.85f},
}};

// The map's size and the ground under it, as the whole scene uses them.
struct MapGround {
    std::span<const std::uint8_t> heights;  // empty unless they cover the grid
    std::span<const std::uint8_t> given;    // as the caller gave them
    std::uint32_t w = 0, h = 0;
    float cx = 0.0f, cz = 0.0f;

    float at(float x, float z) const { return surface_height(heights, w, h, x, z); }
    Float3 point(float x, float y, float z) const { return {x - cx, y, z - cz}; }
};

ModelInstance instance(std::uint32_t model, Float3 position, float yaw, float scale) {
    ModelInstance m;
    m.model = model;
    m.position = position;
    m.yaw = yaw;
    m.scale = scale;
    return m;
}

Billboard billboard(Float3 centre, float size, std::array<float, 4> colour, std::uint8_t kind) {
    Billboard b;
    b.centre = centre;
    b.size = size;
    b.color = colour;
    b.kind = kind;
    return b;
}

void add_buildings(const engine_sim::World& world, const MapGround& g, const std::optional<FieldOfView>& view,
                   const ModelMap& map, Scene3dFrame& frame) {
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto& bp = catalog::of(world).building(building.kind);
        // Tile numbers in 64 bits let the loops run past the map or the int32 range; the checks
        // inside them drop such tiles before narrowing or indexing.
        const std::int64_t c0 = trunc_tile(pos->x), r0 = trunc_tile(pos->y);
        const std::int64_t fw = bp.width, fd = bp.height;
        bool explored = false;
        // Stays empty when no footprint tile lies on the map or there are no heights, and the
        // building then stands at 0.
        std::optional<std::uint8_t> top;
        for (std::int64_t r = r0; r < r0 + fd; ++r)
            for (std::int64_t c = c0; c < c0 + fw; ++c) {
                if (view && c >= INT32_MIN && c <= INT32_MAX && r >= INT32_MIN && r <= INT32_MAX)
                    explored = explored ||
                               view->explored_at(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
                if (!g.heights.empty() && c >= 0 && r >= 0 && c < g.w && r < g.h) {
                    const std::uint8_t b = g.heights[static_cast<std::size_t>(r * g.w + c)];
                    top = top ? std::max(*top, b) : b;
                }
            }
        const auto* owner = world.ecs.get<parts::Owner>(id);
        if (view && !explored && owner && owner->player != 0) continue;
        const float y = top ? static_cast<float>(*top) * HEIGHT_STEP : 0.0f;
        // Tile centres are whole numbers, so a footprint of 3 from x = 2 covers 2, 3 and 4 and has
        // its centre at 2 + (3 - 1) / 2 = 3.
        const Float3 at = g.point(pos->x + (static_cast<float>(fw) - 1.0f) / 2.0f, y,
                                  pos->y + (static_cast<float>(fd) - 1.0f) / 2.0f);
        const BuildingModel* row = building_model(map, building.kind);
        frame.instances.push_back(
            row ? instance(BUILDING_MODELS + static_cast<std::uint32_t>(building.kind), at, 0.0f, row->scale)
                : instance(CUBE_MODEL, at, 0.0f, 1.0f));
    }
}

void add_units(const engine_sim::World& world, const MapGround& g, const FoliageField* foliage,
               const std::optional<FieldOfView>& view, const ModelMap& map, Scene3dFrame& frame) {
    std::vector<rules::Candidate> candidates;
    for (const auto& [id, owner, pos] : world.ecs.collect2<parts::Owner, parts::Position>())
        candidates.push_back({id, owner.player, {pos.x, pos.y}, false});
    for (const auto& [id, unit, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        const auto* owner = world.ecs.get<parts::Owner>(id);
        const std::uint8_t player = owner ? owner->player : 0;
        if (view && player != 0 && !view->visible_at(round_tile(pos.x), round_tile(pos.y))) continue;
        float altitude = 0.0f;
        // The Flight part wins over the category: altitude 10 gives 0.8, while an Air unit without
        // the part floats at AIR_FLOAT.
        if (const auto* flight = world.ecs.get<parts::Flight>(id))
            altitude = static_cast<float>(flight->altitude) * HEIGHT_STEP;
        else if (catalog::of(world).unit(unit.kind).category == catalog::Category::Air)
            altitude = AIR_FLOAT;
        // Without a foliage field the nav grid's heights are blended. With one, the field's own
        // width and height apply to the heights as given, and on tiers the unit follows the ramps
        // instead of the blend.
        float ground = 0.0f;
        if (!foliage)
            ground = g.at(pos.x, pos.y);
        else if (foliage->has_tiers)
            ground = ramp_height(g.given, foliage->width, foliage->height, foliage->ramps, pos.x, pos.y);
        else
            ground = surface_height(g.given, foliage->width, foliage->height, pos.x, pos.y);
        float yaw = 0.0f;
        // The pair is the offset to aim at along map x and y; yaw 0 faces +y, and (5, 5) gives
        // atan2(5, 5), about 0.785. Without an offset the yaw stays 0.
        if (const auto d = look::unit_aim_delta(world, id, player, unit.kind, pos.x, pos.y, candidates))
            yaw = std::atan2(d->first, d->second);
        const Float3 at = g.point(pos.x, ground + altitude, pos.y);
        const UnitModel* row = unit_model(map, unit.kind);
        frame.instances.push_back(
            row ? instance(UNIT_MODELS + static_cast<std::uint32_t>(unit.kind), at, yaw, row->scale)
                : instance(CUBE_MODEL, at, yaw, 1.0f));
    }
}

void add_crystals(const engine_sim::World& world, const MapGround& g, const std::optional<FieldOfView>& view,
                  Scene3dFrame& frame) {
    const auto id = rules::field_entity(world);
    if (!id) return;
    const auto* field = world.ecs.get<parts::Field>(*id);
    // A width of 0 would divide by zero in the index arithmetic below.
    if (!field || field->width == 0) return;
    for (std::size_t i = 0; i < field->amount.size(); ++i) {
        const std::uint8_t a = field->amount[i];
        if (a < 1 || a > 12) continue;
        const auto x = static_cast<std::uint32_t>(i % field->width),
                   z = static_cast<std::uint32_t>(i / field->width);
        if (view && !view->explored_at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z))) continue;
        // Scrambles the tile index into a fixed yaw, so a crystal does not turn between frames.
        // For index 1, s is 0x9e3779b1 and the masked value 0x45df = 17887, which is 17887 / 65536
        // of a full turn, about 1.715.
        const std::uint32_t s = static_cast<std::uint32_t>(i) * 0x9e3779b1u;
        const float yaw = SCENE_TAU * static_cast<float>((s ^ (s >> 15)) & 0xffffu) / 65536.0f;
        const auto fx = static_cast<float>(x), fz = static_cast<float>(z);
        // Three amounts share a model: 1 to 3 give 300, 4 to 6 give 301, 7 to 9 give 302 and 10 to
        // 12 give 303. The range check above keeps the number within these four.
        frame.instanced.push_back(
            instance(FIELD_MODELS + (a - 1u) / 3u, g.point(fx, g.at(fx, fz), fz), yaw, CRYSTAL_SCALE));
    }
}

// Takes player 0's first base in the order the ECS returns them. The height is the blended ground
// at the footprint's centre, not the highest tile that add_buildings uses.
Float3 camera_target(const engine_sim::World& world, const MapGround& g) {
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        if (building.kind != parts::BuildingKind::Base) continue;
        const auto* owner = world.ecs.get<parts::Owner>(id);
        if (!owner || owner->player != 0) continue;
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) break;
        const auto& bp = catalog::of(world).building(parts::BuildingKind::Base);
        const float x = pos->x + (static_cast<float>(bp.width) - 1.0f) / 2.0f;
        const float z = pos->y + (static_cast<float>(bp.height) - 1.0f) / 2.0f;
        return g.point(x, g.at(x, z) + TARGET_LIFT, z);
    }
    // The map centre is the scene origin, so x and z are 0 while the height is still looked up at
    // (cx, cz).
    return {0.0f, g.at(g.cx, g.cz) + TARGET_LIFT, 0.0f};
}

// The remaining steps count down: above FLASH_STEPS the shot is a flash at the shooter, after that
// a projectile. Both ends are read from the current world, so the path follows units that move.
void add_shots(const engine_sim::World& world, const MapGround& g, float seconds, Scene3dFrame& frame) {
    for (const auto& [id, shot] : world.ecs.collect1<parts::Shot>()) {
        const auto* from = world.ecs.get<parts::Position>(shot.shooter);
        if (!from) continue;
        const ShotLook& look = SHOT_LOOKS[static_cast<std::size_t>(shot.warhead)];
        if (shot.remaining > FLASH_STEPS) {
            // Swings between 0.82 and 1.0, the entity index shifting the phase so that shots do
            // not pulse in step. It scales the size and is also the alpha.
            const float flicker =
                0.91f + 0.09f * std::cos(static_cast<float>(id.index) * 1.7f + seconds * 30.0f);
            frame.billboards.push_back(
                billboard(g.point(from->x, g.at(from->x, from->y) + SHOT_LIFT, from->y),
                          look.flash_size * flicker, {1.0f, look.flash_green, look.flash_blue, flicker}, 0));
            continue;
        }
        const auto* to = world.ecs.get<parts::Position>(shot.target);
        if (!to) continue;
        // Progress along the path: 5 steps left gives 1/6, 3 gives 0.5 and 0 gives 1. The divisor
        // is FLASH_STEPS + 1, so the two must change together.
        const float p = 1.0f - static_cast<float>(shot.remaining) / 6.0f;
        const float x = from->x + (to->x - from->x) * p, z = from->y + (to->y - from->y) * p;
        // The arc term is 0 at both ends and largest halfway, where an arc of 2.8 adds 0.7.
        const float y = g.at(x, z) + SHOT_LIFT + look.arc * p * (1.0f - p);
        frame.billboards.push_back(billboard(g.point(x, y, z), PROJECTILE_SIZE,
                                             {1.0f, look.projectile_green, look.projectile_blue, 1.0f}, 1));
    }
}

// Draws four puffs per explosion that grow and fade with t, three of them also rising. An
// explosion entity whose clip is over adds nothing.
void add_explosions(const engine_sim::World& world, const MapGround& g, Scene3dFrame& frame) {
    for (const auto& [id, explosion] : world.ecs.collect1<common::explosion::Explosion>()) {
        if (!common::explosion::explosion_cell(explosion.started, world.tick)) continue;
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        // Ticks are unsigned, so a start after the current tick would wrap to a huge age; it
        // counts as age 0 instead.
        const std::uint64_t age = world.tick > explosion.started ? world.tick - explosion.started : 0;
        const float t = std::min(static_cast<float>(age) / EXPLOSION_STEPS, 1.0f);
        const float ground = g.at(pos->x, pos->y);
        const auto at = [&](float y) { return g.point(pos->x, y, pos->y); };
        const float rise = ground + 0.5f + 0.6f * t;
        frame.billboards.push_back(
            billboard(at(rise), 1.4f + 2.0f * t, {1.0f, 0.78f, 0.42f, std::pow(1.0f - t, 1.1f)}, 0));
        frame.billboards.push_back(
            billboard(at(rise), 0.8f + t, {1.0f, 0.95f, 0.75f, std::pow(1.0f - t, 0.8f)}, 0));
        frame.billboards.push_back(billboard(at(ground + 0.7f + 1.4f * t), 1.2f + 1.8f * t,
                                             {0.72f, 0.72f, 0.74f, (1.0f - t) * 0.6f}, 2));
        frame.billboards.push_back(
            billboard(at(ground + 0.3f), 1.5f + 1.2f * t, {0.74f, 0.67f, 0.51f, (1.0f - t) * 0.5f}, 3));
    }
}

// The tile under a scene point, back in map coordinates.
std::pair<std::int32_t, std::int32_t> tile_under(const MapGround& g, const Float3& p) {
    return {round_tile(p[0] + g.cx), round_tile(p[2] + g.cz)};
}

}  // namespace

Scene3dFrame scene_3d_sighted(const engine_sim::World& world, std::span<const std::uint8_t> heights,
                              const FoliageField* foliage, float seconds,
                              const std::optional<FieldOfView>& view) {
    return scene_3d_sighted(world, heights, foliage, seconds, view, model_map());
}

Scene3dFrame scene_3d_sighted(const engine_sim::World& world, std::span<const std::uint8_t> heights,
                              const FoliageField* foliage, float seconds,
                              const std::optional<FieldOfView>& view, const ModelMap& map) {
    MapGround g;
    g.given = heights;
    g.w = world.nav().width();
    g.h = world.nav().height();
    // One factor is widened first so that the product is formed in size_t. A span too short for
    // the grid leaves g.heights empty, and g.at then gives 0.
    if (heights.size() >= std::size_t{g.w} * g.h) g.heights = heights;
    g.cx = half_extent(g.w);
    g.cz = half_extent(g.h);

    Scene3dFrame frame;
    frame.instances.push_back(instance(TERRAIN_MODEL, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f));
    add_buildings(world, g, view, map, frame);
    add_units(world, g, foliage, view, map, frame);
    add_crystals(world, g, view, frame);
    frame.camera.target = camera_target(world, g);
    add_shots(world, g, seconds, frame);
    add_explosions(world, g, frame);
    // Judged by the billboard's own place, so a projectile vanishes over a tile out of sight even
    // if its shooter is in view.
    if (view)
        std::erase_if(frame.billboards, [&](const Billboard& b) {
            const auto [x, z] = tile_under(g, b.centre);
            return !view->visible_at(x, z);
        });
    if (foliage) {
        // The frame holds its own list, so erasing from it below leaves the field's cached one
        // whole.
        frame.foliage = foliage->instances(world, heights);
        if (foliage->biome) frame.wind = foliage->biome->wind;
        if (view)
            std::erase_if(frame.foliage, [&](const engine_render::FoliageInstance& f) {
                const auto [x, z] = tile_under(g, f.position);
                return !view->explored_at(x, z);
            });
    }
    frame.camera.yaw = CAMERA_YAW;
    frame.camera.pitch = CAMERA_PITCH;
    frame.camera.distance = CAMERA_DISTANCE;
    frame.camera.fov_y = CAMERA_FOV_Y;
    frame.camera.near = 0.1f;
    frame.camera.far = 100.0f;
    frame.time = seconds;
    return frame;
}

Scene3dFrame scene_3d(const engine_sim::World& world, std::span<const std::uint8_t> heights,
                      const FoliageField* foliage, float seconds) {
    return scene_3d_sighted(world, heights, foliage, seconds, std::nullopt);
}

}  // namespace kalmor3d::scene3d
