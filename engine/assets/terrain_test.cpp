/*
 * Checks the terrain model in memory: which parts it accepts, how its layers attach, how the flood
 * fill spreads and what its checksum covers. Most tests start from the valid map that plain
 * returns and change one aspect, so a refusal or a new checksum can be traced to that change. The
 * refusal messages are compared whole, and several cases hold two defects at once to fix which
 * check answers first. Maps that must be valid go through make, which reports a refusal as a test
 * failure.
 */
#include "engine/assets/terrain.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_assets {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoLine;
using ::testing::AllOf;

using engine_core::ErrorCode;

// A w x h map of earth without resource, one player on tile 0, one blossom on tile 0.
TerrainParts plain(std::uint32_t w, std::uint32_t h) {
    // One operand is widened first so that the product is computed as std::size_t.
    const std::size_t tiles = std::size_t{w} * h;
    return TerrainParts{
        w, h, 1, 0, std::vector<Ground>(tiles, Ground::Earth), std::vector<std::uint8_t>(tiles, 0), {0}, {0}};
}

Terrain make(TerrainParts parts) {
    auto t = Terrain::from_parts(std::move(parts));
    if (!t) ADD_FAILURE() << t.error().to_text();
    return std::move(*t);
}

// A map drawn as rows of ground digits.
Terrain drawn(std::vector<std::string> rows, std::vector<std::uint32_t> starts) {
    // The width comes from the first row, so the list must not be empty and the rows must be
    // equally long, or the tile count will not match. Each start counts as one player.
    TerrainParts p =
        plain(static_cast<std::uint32_t>(rows[0].size()), static_cast<std::uint32_t>(rows.size()));
    p.ground.clear();
    for (const std::string& row : rows)
        for (char c : row) p.ground.push_back(static_cast<Ground>(c - '0'));
    p.players = static_cast<std::uint32_t>(starts.size());
    p.starts = std::move(starts);
    return make(std::move(p));
}

TEST(TerrainModel, ConstructorRefusesBrokenPartsWithMessageAndHint) {
    // The edits are plain function pointers, which works because the lambdas capture nothing.
    struct Case {
        const char* name;
        void (*edit)(TerrainParts&);
        std::string message;
        std::string hint;  // empty: none
    };
    // Each edit is applied to a fresh 4x3 map, so valid tiles are 0 to 11. The two edge cases swap
    // in a 1x1 map and change one dimension, which also breaks the tile count; the message still
    // speaks of the edges because that range is checked first.
    const std::vector<Case> cases = {
        {"width 0", [](TerrainParts& p) { p = plain(1, 1), p.width = 0; },
         "a map is 0x1 tiles, outside the accepted 1..=1024 on each edge",
         "the game itself generates edges of 48 to 192"},
        {"height 1025", [](TerrainParts& p) { p = plain(1, 1), p.height = 1025; },
         "a map is 1x1025 tiles, outside the accepted 1..=1024 on each edge",
         "the game itself generates edges of 48 to 192"},
        {"amounts short though ground matches", [](TerrainParts& p) { p.kalmor.pop_back(); },
         "a 4x3 map holds 12 tiles, but 12 ground and 11 kalmor values were given", ""},
        {"ground short though amounts match", [](TerrainParts& p) { p.ground.pop_back(); },
         "a 4x3 map holds 12 tiles, but 11 ground and 12 kalmor values were given", ""},
        {"no players and no starts", [](TerrainParts& p) { p.players = 0, p.starts.clear(); },
         "the map says 0 players but names 0 start positions",
         "one start position per player, and at least one player"},
        {"two players three starts",
         [](TerrainParts& p) {
             p.players = 2, p.starts = {1, 2, 3};
         },
         "the map says 2 players but names 3 start positions",
         "one start position per player, and at least one player"},
        {"amount 13", [](TerrainParts& p) { p.kalmor[7] = 13; },
         "a kalmor amount of 13 is above the maximum of 12", ""},
        {"repeated start",
         [](TerrainParts& p) {
             p.players = 2, p.starts = {5, 5};
         },
         "tile 5 is named twice as a start position", ""},
        {"the earliest repeat in list order is named",
         [](TerrainParts& p) {
             // Going through the list, 7 is the first value met again, at index 3, one place
             // before the second 3. The smaller tile number does not win.
             p.players = 5, p.starts = {7, 3, 9, 7, 3};
         },
         "tile 7 is named twice as a start position", ""},
        {"a repeat of a later tile first",
         [](TerrainParts& p) {
             // The 2 repeats at index 2 and the 8 only at index 3, so 2 is named although 8 stands
             // first in the list.
             p.players = 4, p.starts = {8, 2, 2, 8};
         },
         "tile 2 is named twice as a start position", ""},
        {"start equal to the tile count",
         [](TerrainParts& p) {
             p.players = 2, p.starts = {3, 12};
         },
         "a start position names tile 12, but the map holds only 12 tiles", ""},
        {"range is checked before repetition",
         [](TerrainParts& p) {
             // Tile 1 is already repeated when 40 is reached, so this fails if bounds and
             // repetition are ever checked in one pass.
             p.players = 3, p.starts = {1, 1, 40};
         },
         "a start position names tile 40, but the map holds only 12 tiles", ""},
        {"blossoms repeated",
         [](TerrainParts& p) {
             p.blossoms = {4, 4};
         },
         "the kalmor blossom list is not strictly ascending: 4 then 4",
         "a canonical order means one map has exactly one text form"},
        {"blossoms descending",
         [](TerrainParts& p) {
             p.blossoms = {7, 2};
         },
         "the kalmor blossom list is not strictly ascending: 7 then 2",
         "a canonical order means one map has exactly one text form"},
        {"blossom bound comes before order",
         [](TerrainParts& p) {
             p.blossoms = {7, 99};
         },
         "a kalmor blossom names tile 99, but the map holds only 12 tiles", ""},
        {"no blossoms", [](TerrainParts& p) { p.blossoms.clear(); }, "a map names no kalmor blossoms at all",
         "blossoms are the growth centres; a map without any has no economy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainParts p = plain(4, 3);
        c.edit(p);
        auto t = Terrain::from_parts(std::move(p));
        ASSERT_THAT(t, FailsWith(ErrorCode::MAP_PARSE_FAILED, c.message));
        // A missing hint is read as the empty string, which is how the table marks a case without
        // one.
        EXPECT_EQ(t.error().hint.value_or(""), c.hint);
        // The model knows no source file; the text parser adds file and line when it passes such
        // an error on.
        EXPECT_THAT(t, AllOf(HasNoFile(), HasNoLine()));
    }
}

TEST(TerrainModel, EdgeAndBoundaryMapsAreValid) {
    EXPECT_TRUE(Terrain::from_parts(plain(1, 1)).has_value());
    EXPECT_TRUE(Terrain::from_parts(plain(1024, 1024)).has_value());
    TerrainParts p = plain(4, 3);
    // Uses the last tile for the highest amount and for a blossom, so an upper bound that is off
    // by one would show here.
    p.kalmor[11] = 12;
    p.players = 2;
    p.starts = {9, 3};  // starts need no order
    p.blossoms = {0, 5, 11};
    EXPECT_TRUE(Terrain::from_parts(std::move(p)).has_value());
}

TEST(TerrainModel, LayersMustCoverEveryTile) {
    Terrain t = make(plain(4, 3));
    auto short_elev = std::move(t).with_elevation(std::vector<std::uint8_t>(11, 1));
    EXPECT_THAT(short_elev,
                AllOf(HasMessage("the elevation layer holds 11 values, but a 4x3 map has 12 tiles"),
                      HasHint("the height grid carries exactly one byte per tile")));

    // The same tier on each tile means that a 0 from the lookups below can only be the answer for
    // a position off the map. Unchecked, x = 4 in row 0 would read index 4, the first tile of row
    // 1, and return 7.
    auto tiered = make(plain(4, 3)).with_tiers(std::vector<Tier>(12, Tier{7, RAMP_EAST}));
    ASSERT_TRUE(tiered.has_value());
    EXPECT_EQ(tiered->level_at(3, 2), 7);
    EXPECT_EQ(tiered->ramp_at(3, 2), RAMP_EAST);
    EXPECT_EQ(tiered->level_at(4, 0), 0);  // x == width
    EXPECT_EQ(tiered->ramp_at(0, 3), 0);   // y == height
    // Passing no value removes the layer, after which levels read as 0 again.
    auto cleared = std::move(*tiered).with_tiers(std::nullopt);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_FALSE(cleared->tiers().has_value());
    EXPECT_EQ(cleared->level_at(0, 0), 0);

    auto short_tiers = std::move(*cleared).with_tiers(std::vector<Tier>(11));
    EXPECT_THAT(short_tiers, AllOf(HasMessage("the tier layer holds 11 values, but a 4x3 map has 12 tiles"),
                                   HasHint("the tier grid carries exactly one tier per tile")));
}

TEST(TerrainModel, ReachabilityFollowsPassableEdgeNeighbours) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::uint32_t> starts;
        std::uint32_t reachable;
        bool mutual;
    };
    // Tile indices are x + y * width, and the expected count is taken from the first start. In the
    // road and rubble map, tile 11 is earth but shut in by trees at 7 and 10, so five of the six
    // passable tiles count. The corridor has three full rows of four and two single gaps, which
    // makes 14.
    const std::vector<Case> cases = {
        {"open field", {"000", "000"}, {0, 5}, 6, true},
        {"first start on water", {"400", "000"}, {0, 5}, 0, false},
        {"cliff column splits the map", {"030", "030", "030"}, {0, 2}, 3, false},
        {"diagonal gap does not connect", {"05", "50"}, {0, 3}, 1, false},
        {"road and rubble pass, trees block", {"6255", "1005", "5550"}, {0, 6}, 5, true},
        {"winding corridor", {"0000", "3330", "0000", "0333", "0000"}, {0, 19}, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain t = drawn(c.rows, c.starts);
        EXPECT_EQ(t.reachable_tiles(), c.reachable);
        EXPECT_EQ(t.starts_are_mutually_reachable(), c.mutual);
    }
    Terrain t = drawn({"000", "000"}, {0});
    // Six tiles end at index 5, so 6 must give an empty mask instead of reading past the grid.
    EXPECT_EQ(t.flood_from(6), std::vector<std::uint8_t>(6, 0));  // start beyond the map
}

TEST(TerrainModel, FloodFillCoversTheLargestMapWithoutRecursion) {
    // A serpentine over 1024 x 1024: every other row is a wall with one gap at alternating ends,
    // the worst case for a recursive fill's depth.
    TerrainParts p = plain(1024, 1024);
    std::uint32_t open = 0;
    for (std::uint32_t y = 0; y < 1024; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            // Rows 1, 5, 9 and so on open only at x = 1023, rows 3, 7, 11 and so on only at x = 0.
            // That leaves 512 full rows and 512 single gaps, 524800 open tiles in one long path.
            const bool wall = y % 2 == 1 && x != (y % 4 == 1 ? 1023u : 0u);
            p.ground[x + y * 1024] = wall ? Ground::Cliff : Ground::Earth;
            open += !wall;
        }
    p.players = 2;
    // The second start is x = 0 in row 1023, the gap of the last wall row and so the far end of
    // the path.
    p.starts = {0, 1023 * 1024};
    Terrain t = make(std::move(p));
    EXPECT_EQ(t.reachable_tiles(), open);
    EXPECT_TRUE(t.starts_are_mutually_reachable());
}

TEST(TerrainModel, TotalsCountAmounts) {
    TerrainParts p = plain(3, 2);
    // The amounts add up to 12 + 3 + 1 = 16 on three tiles; tiles with 0 are not counted.
    p.kalmor = {0, 12, 3, 0, 0, 1};
    Terrain t = make(std::move(p));
    EXPECT_EQ(t.kalmor_total(), 16u);
    EXPECT_EQ(t.kalmor_tile_count(), 3u);
}

TEST(TerrainModel, ChecksumCoversTheModelButNotHeightsOrTiers) {
    TerrainParts base = plain(3, 2);
    base.players = 2;
    base.starts = {0, 5};
    const Terrain reference = make(base);

    // A hand-mixed fingerprint of the 1x1 map pins the order and tags of every write.
    engine_core::ChecksumHasher h;
    // Width, height and player count go in as 32-bit values and the start value as 64-bit. Each of
    // the four lists follows with a 64-bit length ahead of its elements, bytes for ground and
    // kalmor, 32-bit indices for starts and blossoms. Changing any of this changes the checksums
    // of existing maps.
    h.write_u32(1), h.write_u32(1), h.write_u32(1), h.write_u64(0);
    h.write_u64(1), h.write_u8(0), h.write_u64(1), h.write_u8(0);
    h.write_u64(1), h.write_u32(0), h.write_u64(1), h.write_u32(0);
    EXPECT_EQ(make(plain(1, 1)).checksum().value, h.finish());

    auto heights = make(base).with_elevation(std::vector<std::uint8_t>{0, 9, 0, 0, 0, 0});
    ASSERT_TRUE(heights.has_value());
    EXPECT_EQ(heights->checksum(), reference.checksum());
    // Differs from the map above in a single height, 10 instead of 9, and must still have the same
    // checksum.
    auto raised = make(base).with_elevation(std::vector<std::uint8_t>{0, 10, 0, 0, 0, 0});
    EXPECT_EQ(raised->checksum(), heights->checksum());
    auto tiered = std::move(*raised).with_tiers(std::vector<Tier>(6, Tier{3, RAMP_SOUTH}));
    EXPECT_EQ(tiered->checksum(), reference.checksum());

    struct Change {
        const char* name;
        void (*edit)(TerrainParts&);
    };
    // The shape case turns 3x2 into 2x3, which keeps six tiles and identical lists, so only the
    // dimensions can change the result.
    const std::vector<Change> changes = {
        {"one ground digit", [](TerrainParts& p) { p.ground[4] = Ground::Sand; }},
        {"one amount", [](TerrainParts& p) { p.kalmor[2] = 1; }},
        {"start order",
         [](TerrainParts& p) {
             p.starts = {5, 0};
         }},
        {"start value", [](TerrainParts& p) { p.start_value = 1; }},
        {"blossoms",
         [](TerrainParts& p) {
             p.blossoms = {0, 1};
         }},
        {"shape", [](TerrainParts& p) { p.width = 2, p.height = 3; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TerrainParts p = base;
        c.edit(p);
        EXPECT_NE(make(std::move(p)).checksum(), reference.checksum());
    }
}

TEST(TerrainModel, GroundNamesAreTheSevenVariants) {
    for (std::uint8_t d = 0; d < GROUND_KINDS; ++d) {
        // Digits below GROUND_KINDS must convert, because the result is dereferenced unchecked.
        const Ground g = *ground_from_digit(d);
        EXPECT_EQ(ground_from_name(ground_name(g)), g);
    }
    EXPECT_EQ(ground_name(Ground::Rubble), "Rubble");
    EXPECT_FALSE(ground_from_digit(7).has_value());
    // Names match by exact case, so the lowercase form is unknown.
    EXPECT_FALSE(ground_from_name("earth").has_value());
    EXPECT_FALSE(is_passable(Ground::Tree));
    EXPECT_TRUE(is_passable(Ground::Road));
}

}  // namespace
}  // namespace engine_assets
