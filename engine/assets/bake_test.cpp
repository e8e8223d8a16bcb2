#include "engine/assets/bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/fingerprint.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoHint;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using ::testing::AllOf;

BakeEntry entry(std::string source, BakedKind kind = BakedKind::Image) {
    return BakeEntry{source, baked_name(source, kind), kind, "0x00000000000000a1", "0xffffffffffffffff"};
}

const std::string WRITTEN =
    "BakeManifest(\r\n"
    "    format: 1,\r\n"
    "    entries: [\r\n"
    "        BakeEntry(\r\n"
    "            source: \"maps/duel.map\",\r\n"
    "            baked: \"maps/duel.terrain\",\r\n"
    "            kind: Terrain,\r\n"
    "            source_checksum: \"0x00000000000000a1\",\r\n"
    "            baked_checksum: \"0xffffffffffffffff\",\r\n"
    "        ),\r\n"
    "        BakeEntry(\r\n"
    "            source: \"ui/\\\"q\\\".wav\",\r\n"
    "            baked: \"ui/\\\"q\\\".sound\",\r\n"
    "            kind: Sound,\r\n"
    "            source_checksum: \"0x00000000000000a1\",\r\n"
    "            baked_checksum: \"0xffffffffffffffff\",\r\n"
    "        ),\r\n"
    "    ],\r\n"
    ")\n";

TEST(BakeManifest, NewSortsBySourceBytesAndKeepsEqualOnesInOrder) {
    BakeEntry second = entry("a.map", BakedKind::Terrain);
    second.baked_checksum = "0x0000000000000002";
    const BakeManifest m = BakeManifest::new_(
        {entry("b.png"), entry("a.map", BakedKind::Terrain), entry("B.wav", BakedKind::Sound), second});
    EXPECT_EQ(m.format, 1u);
    ASSERT_EQ(m.entries.size(), 4u);
    EXPECT_EQ(m.entries[0].source, "B.wav");
    EXPECT_EQ(m.entries[1], entry("a.map", BakedKind::Terrain));
    EXPECT_EQ(m.entries[2], second);
    EXPECT_EQ(m.entries[3].source, "b.png");
    // The first of equal sources is the one looked up.
    EXPECT_EQ(*m.entry_for("a.map"), m.entries[1]);
    EXPECT_EQ(m.entry_for("a.ma"), nullptr);
}

TEST(BakeManifest, WritesTheBakeCommandsTextAndReadsItBack) {
    TempDir dir("manifest");
    const BakeManifest m = BakeManifest::new_(
        {entry("ui/\"q\".wav", BakedKind::Sound), entry("maps/duel.map", BakedKind::Terrain)});
    EXPECT_EQ(m.to_text(), WRITTEN);
    ASSERT_TRUE(m.save(dir.path()).has_value());
    EXPECT_EQ(dir.read("manifest.ron"), WRITTEN);
    EXPECT_EQ(*BakeManifest::load(dir.path()), m);
    EXPECT_EQ(BakeManifest::new_({}).to_text(), "BakeManifest(\r\n    format: 1,\r\n    entries: [],\r\n)\n");
}

TEST(BakeManifest, ReadsHandWrittenForms) {
    const std::string plain =
        "(format: 1, entries: [(kind: Model, baked: \"u/t.model\", source: \"u/t.glb\", comment: \"hand "
        "made\",\n"
        "  source_checksum: \"0x1\", baked_checksum: \"0x2\")])";
    auto m = BakeManifest::parse(plain, "m.ron");
    ASSERT_TRUE(m.has_value()) << m.error().to_text();
    EXPECT_EQ(m->entries, (std::vector<BakeEntry>{{"u/t.glb", "u/t.model", BakedKind::Model, "0x1", "0x2"}}));
    std::string lf = WRITTEN;
    std::erase(lf, '\r');
    EXPECT_EQ(*BakeManifest::parse(lf, "m.ron"), *BakeManifest::parse(WRITTEN, "m.ron"));
    // Entries stay in the file's order.
    auto unsorted = BakeManifest::parse(
        "(format: 1, entries: [BakeEntry(source: \"b\", baked: \"b.image\", kind: Image, source_checksum: "
        "\"\", "
        "baked_checksum: \"\"), (source: \"a\", baked: \"a.image\", kind: Image, source_checksum: \"\", "
        "baked_checksum: \"\")])",
        "m.ron");
    ASSERT_TRUE(unsorted.has_value());
    EXPECT_EQ(unsorted->entries[0].source, "b");
}

TEST(BakeManifest, RefusesBrokenManifests) {
    const std::string prefix = "cannot read the bake manifest m.ron: ";
    struct Case {
        std::string text;
        std::string contains;
    };
    const Case cases[] = {
        {"(format: 1)", "entries"},
        {"(format: 1, format: 1, entries: [])", "format"},
        {"(format: 1, entries: [(source: \"a\", baked: \"a.x\", kind: Texture, source_checksum: \"\", "
         "baked_checksum: \"\")])",
         "expected one of `Terrain`, `Image`, `Sound`, or `Model`"},
        {"(format: 1, entries: [(source: \"a\", baked: \"a.x\", kind: 3, source_checksum: \"\", "
         "baked_checksum: \"\")])",
         "enum BakedKind"},
        {"(format: 1, entries: [5])", "struct `BakeEntry`"},
        {"(format: 1, entries: 5)", "Expected opening `[`"},
        {"7", "struct `BakeManifest`"},
        {"Other(format: 1, entries: [])", "BakeManifest"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(BakeManifest::parse(c.text, "m.ron"),
                    AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT), MessageContains(prefix + "1:"),
                          MessageContains(c.contains), HasNoHint()))
            << c.text;
    EXPECT_THAT(BakeManifest::parse("(format: 2, entries: [])", "m.ron"),
                AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT,
                                "the manifest m.ron states format 2, this engine reads 1"),
                      HasNoHint()));
}

TEST(BakeManifest, MissingOrUnreadableFilesAskForABake) {
    TempDir dir("manifest");
    const auto advice = HasHint("run engine bake to produce one");
    EXPECT_THAT(BakeManifest::load(dir.path()),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED, "cannot read the bake manifest " +
                                                               (dir / "manifest.ron").string() +
                                                               ": No such file or directory"),
                      advice));
    dir.write("manifest.ron", "(format: 1, entries: [\xff])");
    EXPECT_THAT(BakeManifest::load(dir.path()), AllOf(FailsWith(ErrorCode::IO_READ_FAILED), advice));
}

TEST(BakeManifest, NamesAndChecksums) {
    const std::tuple<std::string_view, BakedKind, std::string_view> names[] = {
        {"units/tank.glb", BakedKind::Model, "units/tank.model"},
        {"tank", BakedKind::Model, "tank.model"},
        {".png", BakedKind::Image, ".png.image"},
        {"ui/.png", BakedKind::Image, "ui/.png.image"},
        {"a.b/c", BakedKind::Terrain, "a.terrain"},
        {"maps/duel.map", BakedKind::Terrain, "maps/duel.terrain"},
        {"s/boom.wav", BakedKind::Sound, "s/boom.sound"},
    };
    for (const auto& [source, kind, baked] : names) EXPECT_EQ(baked_name(source, kind), baked) << source;
    EXPECT_EQ(baked_relative_name("maps/duel.map"), "maps/duel.terrain");

    TempDir dir("checksum");
    EXPECT_EQ(*file_checksum(dir.write("a.bin", std::string("\0ab", 3))),
              content_checksum(std::string("\0ab", 3)));
    EXPECT_THAT(file_checksum(dir / "none"),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED,
                                "cannot read " + (dir / "none").string() + ": No such file or directory"),
                      HasNoHint()));
}

}  // namespace
}  // namespace engine_assets
