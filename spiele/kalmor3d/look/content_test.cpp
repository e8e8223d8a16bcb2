/*
 * Exercises the content lookup and the picture loaders against temporary folders filled with small
 * packs, pictures and damaged files. The helpers build bytes in memory and write them to disk, and
 * the tests then read them back through the look functions. Most expectations pin down which
 * source wins or how a failure appears: as the carried text, an empty result, a warning line or an
 * error code. Several tests change their folder between checks, so the order of those steps
 * matters.
 */
#include "spiele/kalmor3d/look/content.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/image_bake.hpp"
#include "engine/pack/keys.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/look/props.hpp"
#include "spiele/kalmor3d/test_support/asset_base_guard.hpp"

namespace kalmor3d::look {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_pack::pack::Bytes;
using engine_test_support::FailsWith;
using engine_test_support::TempDir;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Creates the parent folders first because an ofstream does not. The stream closes with the
// statement, so the file is complete on return.
void write_bytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes pack_of(std::string_view game, std::vector<engine_pack::pack::PlainEntry> entries) {
    return engine_pack::pack::write_pack(game, entries);
}

Bytes baked_picture(std::uint32_t w, std::uint32_t h, std::uint8_t shade) {
    // The shade fills all four channels, alpha included, so a nonzero shade can be told from an
    // unpainted pixel. The size is computed in size_t to avoid 32-bit overflow; 2 by 3 gives 24
    // bytes.
    return engine_assets::write_baked_image(
        engine_core::Rgba8Image(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, shade)));
}

TEST(Content, DataFileTextPrefersThePackThenTheLooseFileThenTheCarriedCopy) {
    TempDir root;
    root.write("models/mapping.ron", "loose");
    root.write("biome/wasteland.ron", "loose biome");
    // Builds a new pack per call because content_text_in takes its pack by value and consumes it.
    const auto pack = [] {
        return engine_pack::pack::Pack::open(pack_of(GAME_ID, {{"models/mapping.ron", bytes_of("packed")},
                                                               {"biome/wasteland.ron", Bytes{0xff, 0xfe}}}),
                                             engine_pack::keys::game_key_for(GAME_ID));
    };
    // Stops the test if the pack does not open, since the next lines dereference the result.
    ASSERT_TRUE(pack());
    EXPECT_EQ(content_text_in(root.path(), *pack(), "models/mapping.ron", "carried"), "packed");
    // Bytes that are no UTF-8 give the carried copy, not the loose file of the same name.
    EXPECT_EQ(content_text_in(root.path(), *pack(), "biome/wasteland.ron", "carried"), "carried");
    EXPECT_EQ(content_text_in(root.path(), std::nullopt, "models/mapping.ron", "carried"), "loose");
    // Neither the folder nor a pack has this name, so the carried text is the last resort.
    EXPECT_EQ(content_text_in(root.path(), std::nullopt, "material/ground.ron", "carried"), "carried");
    EXPECT_EQ(content_text_in(std::nullopt, std::nullopt, "models/mapping.ron", "carried"), "carried");
    // A name that climbs out of the root also ends at the carried text.
    EXPECT_EQ(content_text_in(root.path(), std::nullopt, "../outside.ron", "carried"), "carried");
}

TEST(Content, PacksOpenOnlyWithTheGamesKeyAndInsideTheFolder) {
    TempDir dir;
    write_bytes(dir / "data/inhalt.sk2", pack_of(GAME_ID, {{"a", bytes_of("x")}}));
    // A well-formed pack under another game's tag, so it must be turned down by the tag and not by
    // damage.
    write_bytes(dir / "data/fremd.sk2", pack_of("another-game", {{"a", bytes_of("x")}}));
    write_bytes(dir / "data/kaputt.sk2", bytes_of("not a pack"));
    EXPECT_TRUE(open_pack_in(dir.path(), "data/inhalt.sk2"));
    EXPECT_FALSE(open_pack_in(dir.path(), "data/fremd.sk2"));
    EXPECT_FALSE(open_pack_in(dir.path(), "data/kaputt.sk2"));
    EXPECT_FALSE(open_pack_in(dir.path(), "data/fehlt.sk2"));
    // From this folder the path would lead to the same pack that opened above, so the refusal
    // comes from the name check, not from a lookup that finds nothing.
    EXPECT_FALSE(open_pack_in(dir / "data", "../data/inhalt.sk2"));
}

TEST(Content, ContentRootIsTheOverrideElseAProgramFolderWithInputElseTheDevelopmentFolder) {
    TempDir with_input, without;
    fs::create_directories(with_input / "input");
    // These folders need not exist, since choose_content_root returns the override and the
    // development folder without looking at the disk.
    const fs::path base = "/base", dev = "/dev-folder";
    EXPECT_EQ(choose_content_root(base, with_input.path(), dev), base);
    EXPECT_EQ(choose_content_root(std::nullopt, with_input.path(), dev), with_input.path());
    // This program folder exists but has no "input" inside, which is enough to pass it over.
    EXPECT_EQ(choose_content_root(std::nullopt, without.path(), dev), dev);
    EXPECT_EQ(choose_content_root(std::nullopt, std::nullopt, dev), dev);
    EXPECT_EQ(choose_content_root(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

TEST(Content, TheOverrideServesPacksAndLooseFilesWithoutAnInputFolder) {
    // The asset base belongs to the whole process, so the guard is taken before the test changes
    // it.
    const fixtures::AssetBaseGuard kept;
    TempDir base;
    base.write("input/standard.ron", "loose bindings");
    // Leaves the base without an "input" folder. A program folder in that state would be skipped,
    // but an override must still serve its files.
    fs::remove_all(base / "input");
    base.write("models/mapping.ron", "loose mapping");
    write_bytes(base / "data/inhalt.sk2",
                pack_of(GAME_ID, {{"biome/wasteland.ron", bytes_of("packed biome")}}));
    set_asset_base(base.path());
    EXPECT_EQ(asset_base(), base.path());
    EXPECT_TRUE(open_pack_beside_exe(CONTENT_PACK));
    // The base holds no model pack, and with an override set the program's own folder is not
    // searched.
    EXPECT_FALSE(open_pack_beside_exe(MODEL_PACK));
    EXPECT_EQ(content_text("models/mapping.ron", "carried"), "loose mapping");
    EXPECT_EQ(content_text("biome/wasteland.ron", "carried"), "packed biome");
    EXPECT_EQ(content_text("material/ground.ron", "carried"), "carried");
}

TEST(Content, EntryReadersWarnOnceForDamageAndStaySilentForAbsence) {
    TempDir dir;
    write_bytes(dir / "ok.image", baked_picture(2, 3, 9));
    dir.write("broken.image", "not an image");
    dir.write("broken.model", "not a model");
    const engine_pack::fs::PackFs files(dir.path());

    testing::internal::CaptureStderr();
    // Both calls share one capture, so the empty string below proves that neither wrote anything.
    EXPECT_EQ(read_entry_loud(files, "missing.image"), std::nullopt);
    EXPECT_EQ(read_image_via(files, "missing.image"), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Width and height differ so that swapping them would show.
    const auto ok = read_image_via(files, "ok.image");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width, 2u);
    EXPECT_EQ(ok->height, 3u);

    // Reading the captured text ended the first capture, so a new one starts here. The order of
    // the next three calls fixes the order of the expected lines.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_image_via(files, "broken.image"), std::nullopt);
    EXPECT_EQ(read_model_via(files, "broken.model"), std::nullopt);
    EXPECT_EQ(read_entry_loud(files, "../escape"), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    // The pattern must match the whole output, so a second warning for the same entry would fail
    // the test.
    EXPECT_THAT(
        err, testing::MatchesRegex("kalmor3d: Bild broken.image nicht dekodierbar \\(.+\\), die betroffene "
                                   "Sache bleibt leer\n"
                                   "kalmor3d: Modell broken.model nicht dekodierbar \\(.+\\), faellt auf den "
                                   "Wuerfel zurueck\n"
                                   "kalmor3d: Eintrag ../escape nicht lesbar \\(.+\\), die betroffene Sache "
                                   "bleibt leer\n"));
}

TEST(BakedSheets, TheFirstMissingOrMisfitPictureEndsTheLoad) {
    TempDir dir;
    write_bytes(dir / "base-0.image", baked_picture(BAKED_CELL_WIDTH, BAKED_CELL_HEIGHT, 40));
    const engine_pack::fs::PackFs files(dir.path());
    // The first picture alone satisfies the check that baked_available makes, although the load
    // below still fails at slot 1.
    EXPECT_TRUE(files.exists(baked_file(0) + ".image"));
    EXPECT_THAT(baked_sheets_from(files), FailsWith(ErrorCode::ENTITY_NOT_FOUND));

    // This picture decodes but does not fit the cell, so the error comes from painting. The same
    // file system sees the new file because loose files are read at the time of the call.
    write_bytes(dir / "base-1.image", baked_picture(10, 10, 40));
    EXPECT_THAT(baked_sheets_from(files), FailsWith(ErrorCode::INVALID_ARGUMENT));
    dir.write("base-1.image", "garbage");
    // Undecodable bytes must fail too; the exact code is left open.
    EXPECT_FALSE(baked_sheets_from(files));
}

TEST(Props, PropSheetLoadsEveryPictureInNameOrder) {
    TempDir dir;
    for (std::size_t i = 0; i < PROP_NAMES.size(); ++i)
        write_bytes(dir / ("prop-" + std::string(PROP_NAMES[i]) + ".image"),
                    baked_picture(PROP_CELL_WIDTH, PROP_CELL_HEIGHT, static_cast<std::uint8_t>(i + 1)));
    const engine_pack::fs::PackFs files(dir.path());
    auto sheet = prop_sheet_from(files);
    ASSERT_TRUE(sheet) << sheet.error().to_text();
    EXPECT_EQ(sheet->cell_count(), 56u);
    // Each shade is the picture's index plus one, so cell 0 reads 1 and cell 51 reads 52, which
    // shows the order was kept.
    EXPECT_EQ(sheet->cell_pixel_rgba(0, 0, 0)[0], 1);
    EXPECT_EQ(sheet->cell_pixel_rgba(51, 251, 287)[0], 52);
    // Cell 52 lies past the last picture and stays transparent; a painted cell would have an alpha
    // of at least 1.
    EXPECT_EQ(sheet->cell_pixel_rgba(52, 0, 0)[3], 0);

    // One absent picture fails the whole sheet instead of leaving a hole in it.
    fs::remove(dir / "prop-wreck.image");
    EXPECT_THAT(prop_sheet_from(files), FailsWith(ErrorCode::ENTITY_NOT_FOUND));
}

}  // namespace
}  // namespace kalmor3d::look
