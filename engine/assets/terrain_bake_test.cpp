/*
 * Checks that a terrain survives the trip into baked bytes and back, and that altered bytes are
 * refused with an exact message. The in-memory tests bake the map from small, change a few bytes,
 * and use resealed to restore a matching checksum so that the reader reaches the later check under
 * test. The fixture tests work on disk instead: SetUp writes a text map, bakes it and saves a
 * manifest, and the tests then load or look up through that state. The literal byte offsets depend
 * on the map that small builds, so changing that map means working them out again.
 */
#include "engine/assets/terrain_bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "engine/core/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoHint;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using ::testing::AllOf;

const std::string REBAKE_HINT = "run engine bake again; a baked file is never edited by hand";

// 3 x 3 (an odd tile count, so each nibble grid ends in a padding nibble), two players.
Terrain small(bool elevation, bool tiers) {
    // The empty braces are the ground list, which must be filled with nine entries before
    // from_parts runs, because a list that does not match width times height is refused.
    TerrainParts p{3, 3, 2, 1500, {}, {0, 12, 3, 0, 7, 0, 1, 0, 12}, {0, 8}, {4, 6}};
    p.ground = {Ground::Earth, Ground::Sand, Ground::Rubble, Ground::Cliff, Ground::Water,
                Ground::Tree,  Ground::Road, Ground::Earth,  Ground::Sand};
    auto t = Terrain::from_parts(std::move(p));
    // The layer calls work on a moved-from terrain and hand back a new result, so t is assigned
    // again. The values 0, 128 and 255 cover both ends of the byte range and its upper half.
    if (elevation) t = std::move(*t).with_elevation(std::vector<std::uint8_t>{0, 9, 255, 3, 4, 5, 6, 7, 128});
    if (tiers) {
        std::vector<Tier> tv(9);
        // Levels climb from 0 to 240 in steps of 30 while ramps cycle through 0 to 4, so tile 8
        // gets level 240 and ramp 3.
        for (std::uint8_t i = 0; i < 9; ++i)
            tv[i] = Tier{static_cast<std::uint8_t>(i * 30), static_cast<std::uint8_t>(i % 5)};
        t = std::move(*t).with_tiers(std::move(tv));
    }
    return std::move(*t);
}

// Dereferences the result without a check, so it takes only maps within the 16-bit player limit.
Bytes bake(const Terrain& t) {
    return *write_baked_terrain(t);
}

// Puts a fresh trailing checksum on edited bytes, so the reader gets past the checksum check.
Bytes resealed(Bytes b) {
    // The old checksum must be cut off before the new one is computed, because the hash covers
    // just the bytes ahead of it. The input needs at least 8 bytes, or the unsigned subtraction
    // wraps.
    b.resize(b.size() - 8);
    put_u64(b, bytes_checksum(b));
    return b;
}

// The span borrows the string's storage, so a temporary string may be passed only if the span is
// used up within the same expression.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Pins the byte layout, not just the round trip. After the magic come 16-bit version, width,
// height, player count and layer flags, then the 64-bit start value 77 at byte 14 and two 32-bit
// counts of one at 22 and 26. Byte 30 is the ground grid (kind 6) and byte 31 the kalmor grid (9),
// each with a zero padding nibble.
TEST(BakedTerrain, OneTileMapIsFortyEightBytes) {
    TerrainParts p{1, 1, 1, 77, {Ground::Road}, {9}, {0}, {0}};
    const Terrain t = *Terrain::from_parts(std::move(p));
    const Bytes b = bake(t);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 32),
              (Bytes{'K', 'L', 'M', 'R', 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 77, 0,
                     0,   0,   0,   0,   0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 6,  9}));
    // The header's 30 bytes, one byte for each nibble grid and four for each of the two tile
    // indices make 40, which is where the checksum starts.
    EXPECT_EQ(get_u64(b, 40), bytes_checksum(std::span(b).first(40)));
    EXPECT_EQ(*read_baked_terrain(b, "a"), t);
}

TEST(BakedTerrain, RoundTripsWithAndWithoutLayers) {
    for (const auto& [elevation, tiers] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        const Terrain t = small(elevation, tiers);
        const Bytes b = bake(t);
        // Nine nibbles need five bytes per grid, and two starts plus two blossoms are four 32-bit
        // indices. That gives 64 bytes without layers, 73 with heights, 82 with tiers and 91 with
        // both.
        EXPECT_EQ(b.size(), 38 + 2 * 5 + 4 * 4 + (elevation ? 9 : 0) + (tiers ? 18 : 0));
        auto back = read_baked_terrain(b, "maps/a.terrain");
        ASSERT_TRUE(back.has_value()) << back.error().to_text();
        EXPECT_EQ(*back, t);
        // The model checksum leaves out heights and tiers, so this comparison alone would not
        // notice a lost layer.
        EXPECT_EQ(back->checksum(), t.checksum());
    }
}

TEST(BakedTerrain, DamagedFilesAreRefusedNamingTheDefect) {
    const Bytes base =
        bake(small(false, false));  // header 30, ground 30..34, kalmor 35..39, starts 40, blossoms 48
    const Bytes with_tiers = bake(small(false, true));  // tiers from 56, two bytes per tile
    using Edit = std::function<Bytes()>;
    // Takes the bytes by value, so the shared base stays intact from case to case.
    const auto edit = [](Bytes b, std::size_t at, std::uint8_t value) {
        b[at] = value;
        return resealed(std::move(b));
    };
    struct Case {
        std::string name;
        Edit bytes;
        std::string message;
    };
    // In a nibble grid, byte n holds tile 2n in its low half and tile 2n + 1 in its high half.
    // Byte 31 is therefore tiles 2 and 3 of the ground grid, and byte 37 tiles 4 and 5 of the
    // kalmor grid. Tile 8 fills the low half of the last byte, which leaves the high halves of
    // bytes 34 and 39 as padding. The 37 zero bytes lack the magic too, so that case also shows
    // that length is checked first.
    const Case cases[] = {
        {"short", [&] { return Bytes(37, 0); }, "a baked terrain is at least 38 bytes, this one is 37"},
        {"magic",
         [&] {
             return resealed([&] {
                 Bytes b = base;
                 std::fill_n(b.begin(), 4, 0);
                 return b;
             }());
         },
         "the first four bytes are [0, 0, 0, 0], not [75, 76, 77, 82]"},
        {"version", [&] { return edit(base, 4, 2); },
         "this file is baked format version 2, this engine reads 1"},
        {"undefined flag", [&] { return edit(base, 12, 4); },
         "the layer flags are 4, which sets a bit this format does not define"},
        {"flags 3 without tiers", [&] { return edit(bake(small(true, false)), 12, 3); },
         "a 3x3 map with 2 starts, 2 blossoms, 9 elevation bytes and 18 tier bytes is 91 bytes, this file is "
         "73"},
        {"extra byte",
         [&] {
             Bytes b = base;
             // The inserted byte shifts both index lists, yet the total length is what gets
             // reported, so no index is judged before the size fits.
             b.insert(b.begin() + 40, 0);
             return resealed(b);
         },
         "a 3x3 map with 2 starts, 2 blossoms, 0 elevation bytes and 0 tier bytes is 64 bytes, this file is "
         "65"},
        {"ground padding", [&] { return edit(base, 34, static_cast<std::uint8_t>(base[34] | 0x30)); },
         "the ground grid's padding nibble is 3 instead of zero"},
        {"kalmor padding", [&] { return edit(base, 39, static_cast<std::uint8_t>(base[39] | 0x10)); },
         "the kalmor grid's padding nibble is 1 instead of zero"},
        {"ground kind", [&] { return edit(base, 31, static_cast<std::uint8_t>((base[31] & 0xf0) | 7)); },
         "tile 2 holds ground kind 7, which does not exist"},
        {"kalmor amount", [&] { return edit(base, 37, static_cast<std::uint8_t>((base[37] & 0x0f) | 0xd0)); },
         "tile 5 holds kalmor 13, above the maximum 12"},
        {"ramp",
         [&] {
             Bytes b = with_tiers;
             // Tiers start at 56 with level then ramp, so tile 5 has its level at 66 and its ramp
             // at 67.
             b[56 + 10] = 200;
             b[56 + 11] = 5;
             return resealed(b);
         },
         "tile 5 holds ramp 5, which is not 0 to 4"},
    };
    for (const Case& c : cases) {
        const Bytes file = c.bytes();
        EXPECT_THAT(read_baked_terrain(file, "maps/a.terrain"),
                    AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT, c.message), HasAsset("maps/a.terrain"),
                          HasHint(REBAKE_HINT)))
            << c.name;
        // Past the length and magic checks, a file damaged as well is reported as damaged first.
        if (c.name == "short" || c.name == "magic") continue;
        Bytes damaged = file;
        // Nine from the end is the last byte before the checksum, so the content changes while the
        // stated checksum stays as it was.
        damaged[damaged.size() - 9] ^= 1;
        EXPECT_THAT(
            read_baked_terrain(damaged, "maps/a.terrain"),
            AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT), MessageContains("the file states checksum")))
            << c.name;
    }

    Bytes unsealed = base;
    // Byte 35 holds the kalmor of tiles 0 and 1. The flip turns tile 0 from 0 into 1, which is a
    // valid amount, so only the checksum can give the change away.
    unsealed[35] ^= 1;
    EXPECT_THAT(
        read_baked_terrain(unsealed, "a"),
        HasMessage(
            "the file states checksum " + engine_core::to_hex64(get_u64(base, base.size() - 8)).substr(2) +
            " but its bytes give " +
            engine_core::to_hex64(bytes_checksum(std::span(unsealed).first(unsealed.size() - 8))).substr(2)));

    // Level takes any byte; ramp 4 is the last valid one.
    Bytes level = with_tiers;
    level[56 + 10] = 200;
    level[56 + 11] = 4;
    auto read = read_baked_terrain(resealed(level), "a");
    ASSERT_TRUE(read.has_value()) << read.error().to_text();
    EXPECT_EQ((*read->tiers())[5], (Tier{200, 4}));
}

TEST(BakedTerrain, TheModelsRefusalBecomesCorrupt) {
    Bytes b = bake(small(false, false));
    // Starts are four bytes each from byte 40, so 44 is the low byte of the second one, and
    // changing it from 8 to 0 rewrites the whole index.
    b[44] = 0;  // the second start names tile 0 like the first
    auto read = read_baked_terrain(resealed(b), "maps/a.terrain");
    // Builds the same repeated start directly, so the expected message comes from the model and
    // this test need not change when its wording does. The remaining parts are valid, otherwise
    // another refusal could come first.
    auto model = Terrain::from_parts(
        TerrainParts{3, 3, 2, 0, std::vector<Ground>(9), std::vector<std::uint8_t>(9), {0, 0}, {1}});
    ASSERT_FALSE(model.has_value());
    EXPECT_THAT(read, AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT, model.error().message),
                            HasAsset("maps/a.terrain"), HasHint(REBAKE_HINT)));
}

TEST(BakedTerrain, UnpackChecksLength) {
    EXPECT_THAT(
        unpack_nibbles(Bytes{1, 2}, 5, "a", "ground"),
        AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT, "the ground grid holds 2 bytes, but 5 values need 3"),
              HasAsset("a")));
    EXPECT_EQ(*unpack_nibbles(pack_nibbles(Bytes{1, 15, 0, 7, 9}), 5, "a", "kalmor"),
              (Bytes{1, 15, 0, 7, 9}));
    // The first value of a pair goes into the low half, so 1 and 15 become 0xf1, and the unpaired
    // 3 leaves a zero high half.
    EXPECT_EQ(pack_nibbles(Bytes{1, 15, 3}), (Bytes{0xf1, 0x03}));
}

TEST(BakedTerrain, MoreThan65535PlayersAreRefused) {
    // 256 times 256 is 65536 tiles, exactly one more than a 16-bit count can hold.
    constexpr std::uint32_t side = 256;
    TerrainParts p{
        side, side, side * side, 0, std::vector<Ground>(side * side), std::vector<std::uint8_t>(side * side),
        {},   {0}};
    // Each tile becomes a start. The model accepts that, so the refusal below belongs to the baked
    // format and not to the terrain.
    for (std::uint32_t i = 0; i < side * side; ++i) p.starts.push_back(i);
    const Terrain t = *Terrain::from_parts(std::move(p));
    EXPECT_THAT(write_baked_terrain(t),
                FailsWith(ErrorCode::INVALID_ARGUMENT,
                          "a baked terrain carries at most 65535 players, this map has 65536"));

    // The text form carries the same map without trouble, so baking gets past parsing and fails in
    // the writer. The writer's message is kept behind a prefix naming the source file, and the
    // code becomes BAKE_REFUSED.
    TempDir src("klmr-src"), out("klmr-out");
    const fs::path map = src.write("crowd.map", t.to_text());
    EXPECT_THAT(
        bake_terrain(map, "crowd.map", out.path()),
        AllOf(FailsWith(ErrorCode::BAKE_REFUSED, "refusing to bake " + map.string() +
                                                     ": a baked terrain carries at most 65535 players, this "
                                                     "map has 65536"),
              HasAsset("crowd.map")));
    EXPECT_FALSE(fs::exists(out / "crowd.terrain"));
}

// GoogleTest builds a new fixture for each test and runs SetUp again, so a test may overwrite the
// source, the baked file or the manifest without disturbing the next one.
class TerrainBake : public ::testing::Test {
protected:
    // Bakes `maps/duel.map` and writes the manifest, as the bake command does.
    void SetUp() override {
        source_ = src_.write("maps/duel.map", small(true, true).to_text());
        auto baked = bake_terrain(source_, "maps/duel.map", out_.path());
        ASSERT_TRUE(baked.has_value()) << baked.error().to_text();
        baked_ = *baked;
        // Loading starts from the manifest, so the entry returned by bake_terrain has to be saved
        // before a test can look the map up.
        ASSERT_TRUE(BakeManifest::new_({baked_.entry}).save(out_.path()).has_value());
    }
    TempDir src_{"klmr-src"};
    TempDir out_{"klmr-out"};
    fs::path source_;
    BakedFile baked_;
};

TEST_F(TerrainBake, BakesTheTextMapWithItsEntry) {
    EXPECT_EQ(baked_.path, out_ / "maps/duel.terrain");
    const BakeEntry& e = baked_.entry;
    // Both checksums are computed again from the files on disk, which ties the entry to the source
    // text and to the baked bytes.
    EXPECT_EQ(e, (BakeEntry{"maps/duel.map", "maps/duel.terrain", BakedKind::Terrain,
                            engine_core::to_hex64(*file_checksum(source_)),
                            engine_core::to_hex64(*file_checksum(baked_.path))}));
    EXPECT_EQ(*read_baked_terrain(as_bytes(out_.read("maps/duel.terrain")), "a"), small(true, true));
}

TEST_F(TerrainBake, BrokenOrMissingSourcesAreRefused) {
    const fs::path broken = src_.write("maps/broken.map", "# operation-kalmor kartenformat v2\n");
    EXPECT_THAT(bake_terrain(broken, "maps/broken.map", out_.path()),
                AllOf(FailsWith(ErrorCode::BAKE_REFUSED),
                      MessageContains("refusing to bake " + broken.string() + ": the first line is"),
                      HasAsset("maps/broken.map"),
                      HasHint("a broken source is refused rather than baked into something unusable")));
    // A source that cannot be read keeps its read error and is not turned into BAKE_REFUSED, which
    // is left for content that was read and rejected.
    EXPECT_THAT(bake_terrain(src_ / "none.map", "none.map", out_.path()),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED), HasNoAsset()));
    // The source file itself exists and parses, so the refusal can only come from the manifest
    // name, whose output would land beside the bake directory.
    EXPECT_THAT(bake_terrain(source_, "../duel.map", out_.path()),
                FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT));
    EXPECT_FALSE(fs::exists(out_ / "maps/broken.terrain"));
    EXPECT_FALSE(fs::exists(out_.path().parent_path() / "duel.terrain"));
}

TEST_F(TerrainBake, LoadsThroughTheManifestAndNoticesAChangedSource) {
    auto loaded = load_baked_from_manifest(out_.path(), "maps/duel.map", source_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_text();
    EXPECT_EQ(*loaded, small(true, true));

    // The replacement is a valid map as well, so only its checksum tells the loader that the bake
    // is out of date.
    src_.write("maps/duel.map", small(false, false).to_text());
    const std::string now = engine_core::to_hex64(*file_checksum(source_));
    EXPECT_THAT(
        load_baked_from_manifest(out_.path(), "maps/duel.map", source_),
        AllOf(FailsWith(ErrorCode::BAKED_ASSET_STALE, "maps/duel.map was baked from checksum " +
                                                          baked_.entry.source_checksum +
                                                          " but its source now reads " + now),
              HasAsset("maps/duel.map"), HasHint("run engine bake again, or render without --baked")));
    // Without the source the old bake stands.
    EXPECT_EQ(*load_baked_from_manifest(out_.path(), "maps/duel.map", std::nullopt), small(true, true));
}

TEST_F(TerrainBake, LookupFailures) {
    EXPECT_THAT(load_baked_from_manifest(out_.path(), "maps/\"x\".map", std::nullopt),
                AllOf(FailsWith(ErrorCode::ASSET_MISSING, "the bake manifest in " + out_.path().string() +
                                                              " holds no entry for \"maps/\\\"x\\\".map\""),
                      HasAsset("maps/\"x\".map"), HasHint("bake the directory the scene's assets live in")));
    // The source directory has no manifest, which is a read failure and differs from a manifest
    // without the entry.
    EXPECT_THAT(load_baked_from_manifest(src_.path(), "maps/duel.map", std::nullopt),
                FailsWith(ErrorCode::IO_READ_FAILED));
    EXPECT_THAT(load_baked_from_manifest(out_.path(), "maps/duel.map", src_ / "gone.map"),
                FailsWith(ErrorCode::IO_READ_FAILED));

    // The manifest still lists the file, so the lookup succeeds and the failure comes from opening
    // it.
    fs::remove(baked_.path);
    EXPECT_THAT(
        load_baked_from_manifest(out_.path(), "maps/duel.map", std::nullopt),
        AllOf(FailsWith(ErrorCode::IO_READ_FAILED,
                        "cannot read baked terrain " + baked_.path.string() + ": No such file or directory"),
              HasNoHint(), HasNoAsset()));

    // A manifest may not send the reader outside the bake directory.
    BakeEntry outside = baked_.entry;
    outside.baked = "../klmr-elsewhere.terrain";
    ASSERT_TRUE(BakeManifest::new_({outside}).save(out_.path()).has_value());
    EXPECT_THAT(load_baked_from_manifest(out_.path(), "maps/duel.map", std::nullopt),
                FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT));

    // A baked file of another kind fails on its magic.
    BakeEntry image = baked_.entry;
    image.baked = "maps/duel.image";
    // The text must be at least 38 bytes long, or the length check would answer before the magic
    // does. The space after \x04 also ends that hex escape.
    out_.write("maps/duel.image", "\x01\x02\x03\x04 sealed bytes of an image and its checksum");
    ASSERT_TRUE(BakeManifest::new_({image}).save(out_.path()).has_value());
    EXPECT_THAT(load_baked_from_manifest(out_.path(), "maps/duel.map", std::nullopt),
                AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT,
                                "the first four bytes are [1, 2, 3, 4], not [75, 76, 77, 82]"),
                      HasAsset((out_ / "maps/duel.image").string())));
}

}  // namespace
}  // namespace engine_assets
