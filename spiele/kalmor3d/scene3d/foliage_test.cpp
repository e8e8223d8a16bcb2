/*
 * Runs FoliageField from the outside: small maps are turned into terrain, a field is made from
 * that, and `instances` is asked for the plants over a SceneMatch world whose buildings and
 * resource amounts decide which tiles are blocked. Most tests swap the shipped biome for a dense
 * one, so the plant count follows exactly from the free tiles. The results are mapped back to
 * tiles with half_extent and round_tile, the same coordinates the scene uses. The cache test
 * depends on its order of calls, because each call may replace the one placement a field
 * remembers.
 */
#include "spiele/kalmor3d/scene3d/foliage.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/scene3d/heights.hpp"
#include "spiele/kalmor3d/scene3d/scene_fixture_test.hpp"

namespace kalmor3d::scene3d {
namespace {

using engine_assets::Ground;
using engine_assets::Terrain;
using engine_assets::Tier;
using engine_render::FoliageInstance;

// A map that Terrain refuses ends in a fault, not in a returned error, so callers use the result
// unchecked. Without `tiers` the terrain has none at all, which is a different case from tiers
// that are all zero: only the latter sets has_tiers.
Terrain map_of(std::uint32_t w, std::uint32_t h, std::vector<Ground> ground,
               std::optional<std::vector<Tier>> tiers = std::nullopt) {
    engine_assets::TerrainParts parts;
    parts.width = w;
    parts.height = h;
    parts.players = 1;
    parts.ground = std::move(ground);
    parts.kalmor.assign(parts.ground.size(), 0);
    parts.starts = {0};
    parts.blossoms = {0};
    auto t = Terrain::from_parts(std::move(parts));
    if (!t) engine_core::fault("the test map builds");
    if (!tiers) return std::move(*t);
    auto tiered = std::move(*t).with_tiers(std::move(tiers));
    if (!tiered) engine_core::fault("the test map's tiers fit");
    return std::move(*tiered);
}

// Every attempt places: two plants on every free Earth tile.
Biome dense() {
    Biome b;
    // In order: the model offset (the placement test expects 400 plus it), the weight, the
    // smallest and largest scale, and the sway. The middle species has weight 0, so model 402
    // turning up means that the weighted choice is wrong.
    b.species = {{0, 1, 0.5f, 0.5f, 1.0f}, {2, 0, 0.3f, 0.3f, 0.0f}, {5, 3, 0.2f, 0.4f, 0.25f}};
    b.ground_kinds = {Ground::Earth};
    b.density_permille = 1000;
    b.wind.strength = 0.5f;
    return b;
}

// The plants standing on tile (x, z) of a w x h map.
std::size_t plants_on(const std::vector<FoliageInstance>& list, std::uint32_t w, std::uint32_t h,
                      std::int32_t x, std::int32_t z) {
    // Adding half_extent undoes the centring, and rounding then finds the tile, because a plant
    // strays at most 0.34 from its centre, less than half a tile. On 8 columns, tile 4 has its
    // centre at 0.5; a plant at 0.84 gives 4.34 and still counts for tile 4.
    std::size_t n = 0;
    for (const auto& f : list)
        if (round_tile(f.position[0] + half_extent(w)) == x &&
            round_tile(f.position[2] + half_extent(h)) == z)
            ++n;
    return n;
}

TEST(FoliageField, GrowsOnlyWhereTheBiomeListsTheGround) {
    const Terrain rock = map_of(2, 2, {Ground::Rubble, Ground::Cliff, Ground::Water, Ground::Road});
    EXPECT_FALSE(FoliageField::from_map(rock));
    // The same four kinds as in the map above, given as raw ground bytes.
    EXPECT_EQ(biome_for_map(std::vector<std::uint8_t>{2, 3, 4, 6}), nullptr);

    const Terrain one_sand = map_of(2, 2, {Ground::Rubble, Ground::Sand, Ground::Water, Ground::Road});
    const auto field = FoliageField::from_map(one_sand);
    ASSERT_TRUE(field);
    // Compares addresses: the field points to the shared biome and holds no copy of it.
    EXPECT_EQ(field->biome, &wasteland());
    EXPECT_EQ(field->ground, (std::vector<std::uint8_t>{2, 1, 4, 6}));
    EXPECT_EQ(field->ramps, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_FALSE(field->has_tiers);
    EXPECT_FALSE(field->cache);
    EXPECT_EQ(biome_for_map(field->ground), &wasteland());

    // The species stay in place, so it is the empty list of ground kinds alone that refuses the
    // Earth map.
    Biome nowhere = dense();
    nowhere.ground_kinds.clear();
    EXPECT_FALSE(FoliageField::from_map(map_of(1, 1, {Ground::Earth}), nowhere));
}

TEST(FoliageField, LeavesRampsFootprintsAndResourceTilesBare) {
    // 8 x 4 Earth with one Sand tile at (7, 3); a ramp at (6, 0); a power plant's footprint from
    // (0, 0); crystals of 1 and 12 units at (4, 3) and (5, 3), none at (6, 3), 13 at (3, 3).
    std::vector<Ground> ground(32, Ground::Earth);
    ground[31] = Ground::Sand;
    std::vector<Tier> tiers(32, Tier{0, 0});
    tiers[6].ramp = engine_assets::RAMP_EAST;
    const Terrain terrain = map_of(8, 4, ground, tiers);
    // A named local because the field keeps only a pointer to it; the biome has to outlive the
    // field. The ground and ramp bytes are the field's own vectors.
    const Biome biome = dense();
    const auto field = FoliageField::from_map(terrain, biome);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->has_tiers);

    SceneMatch m(8, 4);
    m.building(0, parts::BuildingKind::PowerPlant, 0.0f, 0.0f);
    std::vector<std::uint8_t> amount(32, 0);
    amount[3 * 8 + 3] = 13;
    amount[3 * 8 + 4] = 1;
    amount[3 * 8 + 5] = 12;
    m.field(8, amount);
    const auto list = field->instances(m.world, {});

    const auto& bp = catalog::shipped()->building(parts::BuildingKind::PowerPlant);
    for (std::uint32_t z = 0; z < 4; ++z)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool under_plant = x < bp.width && z < bp.height;
            // Amounts 1 and 12 block their tile, while 0 and 13 leave it free, so (3, 3) and (6,
            // 3) are expected to carry two plants like open ground.
            const bool bare = under_plant || (x == 6 && z == 0) || (z == 3 && (x == 4 || x == 5 || x == 7));
            EXPECT_EQ(plants_on(list, 8, 4, static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)),
                      bare ? 0u : 2u)
                << x << ", " << z;
        }
    // The 4 are the ramp, the two crystal tiles and the Sand tile, none of which may lie under the
    // footprint for this sum to hold. The total also catches plants that round to no tile of the
    // map, which the loop above can't see.
    EXPECT_EQ(list.size(), 2u * (32 - bp.width * bp.height - 4));
}

TEST(FoliageField, PlacesEachPlantNearItsTileWithinItsSpeciesRanges) {
    const Biome biome = dense();
    const auto field = FoliageField::from_map(map_of(12, 10, std::vector<Ground>(120, Ground::Earth)), biome);
    ASSERT_TRUE(field);
    SceneMatch m(12, 10);
    const auto list = field->instances(m.world, {});
    // Must stop the test on failure: the index arithmetic below is valid only with exactly two
    // plants on each of the 120 tiles.
    ASSERT_EQ(list.size(), 240u);
    std::size_t grass = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& f = list[i];
        // Tile order, two attempts per tile.
        const auto tile = static_cast<std::uint32_t>(i / 2);
        // Entry 27 belongs to tile 13, which is column 1 of row 1, so its centre is at 1 - 5.5 =
        // -4.5 and 1 - 4.5 = -3.5.
        const float x = static_cast<float>(tile % 12) - 5.5f, z = static_cast<float>(tile / 12) - 4.5f;
        EXPECT_LE(std::abs(f.position[0] - x), 0.34f + 1e-5f) << i;
        EXPECT_LE(std::abs(f.position[2] - z), 0.34f + 1e-5f) << i;
        EXPECT_EQ(f.position[1], 0.0f);
        EXPECT_GE(f.yaw, 0.0f);
        EXPECT_LE(f.yaw, 6.2831855f);
        EXPECT_GE(f.phase, 0.0f);
        EXPECT_LE(f.phase, 6.2831855f);
        // The species of weight 0 is never chosen.
        ASSERT_TRUE(f.model == 400 || f.model == 405) << f.model;
        if (f.model == 400) {
            ++grass;
            EXPECT_EQ(f.scale, 0.5f);
            EXPECT_EQ(f.sway, 1.0f);
        } else {
            EXPECT_GE(f.scale, 0.2f);
            EXPECT_LE(f.scale, 0.4f);
            EXPECT_EQ(f.sway, 0.25f);
        }
    }
    // Weights 1 : 3.
    EXPECT_GT(grass, 30u);
    // One in four of 240 plants is 60 expected; the bounds leave half of that on either side.
    EXPECT_LT(grass, 90u);
    // The attempts of one tile draw differently.
    EXPECT_NE(list[0].position, list[1].position);
}

TEST(FoliageField, TheShippedDensityPlacesAboutThreeInTenAttempts) {
    // No biome is passed, so this measures the shipped one. 1600 tiles with two attempts each make
    // 3200, and the count has to lie between 800 and 1120.
    const auto field = FoliageField::from_map(map_of(40, 40, std::vector<Ground>(1600, Ground::Sand)));
    ASSERT_TRUE(field);
    SceneMatch m(40, 40);
    const auto list = field->instances(m.world, {});
    EXPECT_GT(list.size(), 3200u * 25 / 100);
    EXPECT_LT(list.size(), 3200u * 35 / 100);
    for (const auto& f : list) EXPECT_TRUE(f.model >= 400 && f.model <= 402) << f.model;
}

TEST(FoliageField, StandsOnRampHeightsOnTieredMapsAndOnTheBlendedSurfaceElsewhere) {
    // Two tiles: 64 beside 200. Ramp heights never read the neighbour; the surface blends toward it.
    const std::vector<std::uint8_t> heights = {64, 200};
    // Cliff is not in the dense biome's list, so both plants stand on tile 0 and the higher tile
    // matters only through blending.
    const std::vector<Ground> ground = {Ground::Earth, Ground::Cliff};
    const Biome biome = dense();
    SceneMatch m(2, 1);
    // Default tiers carry no ramp, yet their presence alone switches the field to ramp heights.
    const auto tiered = FoliageField::from_map(map_of(2, 1, ground, std::vector<Tier>(2)), biome);
    const auto flat = FoliageField::from_map(map_of(2, 1, ground), biome);
    ASSERT_TRUE(tiered && flat);
    const auto on_tiers = tiered->instances(m.world, heights);
    const auto on_slope = flat->instances(m.world, heights);
    ASSERT_EQ(on_tiers.size(), 2u);
    ASSERT_EQ(on_slope.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(on_tiers[i].position[1], 64 * HEIGHT_STEP);
        // Two columns have a half extent of 0.5. At px = 0.25 the surface is 64 * 0.75 + 200 *
        // 0.25 = 98 bytes, or 7.84 units. The z passed below can be 0 whatever the plant's own z
        // is, since a single row clamps each z to 0.
        const float px = on_slope[i].position[0] + 0.5f;
        EXPECT_FLOAT_EQ(on_slope[i].position[1], surface_height(heights, 2, 1, px, 0.0f));
    }
    // Heights that do not cover the map leave the plants at 0 (a new field: the placement is
    // cached by blocked tiles only, the heights being fixed for a match).
    const auto fresh = FoliageField::from_map(map_of(2, 1, ground), biome);
    EXPECT_EQ(fresh->instances(m.world, std::vector<std::uint8_t>{64})[0].position[1], 0.0f);
}

TEST(FoliageField, PlacesOnceUntilTheBlockedTilesChange) {
    const Biome biome = dense();
    auto field = FoliageField::from_map(map_of(10, 10, std::vector<Ground>(100, Ground::Earth)), biome);
    ASSERT_TRUE(field);
    SceneMatch m(10, 10);
    std::vector<std::uint8_t> amount(100, 0);
    amount[55] = 4;
    m.field(10, amount);

    // The list is returned by value, so `first` stays whole when the cached one is cut short
    // below.
    const auto first = field->instances(m.world, {});
    ASSERT_TRUE(field->cache);
    EXPECT_EQ(field->cache->first, first);
    EXPECT_EQ(field->instances(m.world, {}), first);
    // Proof that the second call came from the cache: a marked cached list comes back as it is.
    field->cache->first.resize(3);
    EXPECT_EQ(field->instances(m.world, {}).size(), 3u);

    // A new building re-places the whole map.
    const auto base = m.building(1, parts::BuildingKind::Base, 1.0f, 1.0f);
    // The changed key also discards the shortened list, so this placement is complete again.
    const auto with_base = field->instances(m.world, {});
    EXPECT_LT(with_base.size(), first.size());
    EXPECT_EQ(plants_on(with_base, 10, 10, 1, 1), 0u);
    const std::uint64_t base_key = field->cache->second;

    // An emptied resource tile grows again.
    EXPECT_EQ(plants_on(with_base, 10, 10, 5, 5), 0u);
    auto& cells = m.world.ecs.get_mut<parts::Field>(*rules::field_entity(m.world))->amount;
    // Changes one cell in place, without adding or removing an entity; the field has to notice it
    // from the amounts themselves.
    cells[55] = 0;
    const auto emptied = field->instances(m.world, {});
    EXPECT_NE(field->cache->second, base_key);
    EXPECT_EQ(plants_on(emptied, 10, 10, 5, 5), 2u);

    // The first blocked set again: the first list again.
    m.world.ecs.get_mut<parts::Field>(*rules::field_entity(m.world))->amount[55] = 4;
    (void)m.world.ecs.despawn(base);
    // The cache still holds the placement with tile 55 emptied, so this list is computed anew. It
    // equals the first only because placement depends on nothing but the map, the biome and the
    // blocked tiles.
    EXPECT_EQ(field->instances(m.world, {}), first);
}

TEST(FoliageField, PlacesNothingWithoutSpeciesWeightOrDensity) {
    const Terrain earth = map_of(4, 4, std::vector<Ground>(16, Ground::Earth));
    SceneMatch m(4, 4);
    Biome no_species = dense();
    no_species.species.clear();
    Biome no_weight = dense();
    for (auto& s : no_weight.species) s.weight = 0;
    Biome no_density = dense();
    no_density.density_permille = 0;
    // Both biomes still list Earth, so a field exists; it returns an empty list and leaves the
    // cache unset.
    for (const Biome* b : {&no_species, &no_weight}) {
        const auto field = FoliageField::from_map(earth, *b);
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->instances(m.world, {}).empty());
        EXPECT_FALSE(field->cache);
    }
    // With density 0 only the empty result is checked, not whether it was cached.
    const auto sparse = FoliageField::from_map(earth, no_density);
    EXPECT_TRUE(sparse->instances(m.world, {}).empty());
}

TEST(BlockedKey, OfAnEmptyGridIsTheFoldedOffset) {
    EXPECT_EQ(blocked_key({}), 0xaf63bd4c8601b7dfull);
    // `a` and `b` have the same number of set tiles and differ only in the index. `c` sets index
    // 0, which must not look like a grid with nothing set.
    const std::vector<std::uint8_t> a = {0, 1, 0, 0}, b = {0, 0, 1, 0}, c = {1, 0, 0, 0};
    EXPECT_NE(blocked_key(a), blocked_key(b));
    EXPECT_NE(blocked_key(c), blocked_key(std::vector<std::uint8_t>(4, 0)));
}

}  // namespace
}  // namespace kalmor3d::scene3d
