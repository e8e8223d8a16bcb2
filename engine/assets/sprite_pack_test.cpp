/*
 * Checks the packed sheet pixel by pixel, the refusals by their exact German text, and the reload
 * cycle on real PNG files. The test cells encode their own number and coordinates as colours, so a
 * misplaced row or a swapped cell shows up as a wrong value. The reload test is one sequence in
 * which each step builds on the files and handle state left by the step before.
 */
#include "engine/assets/sprite_pack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/image_bake.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::Rgba8Image;
using engine_test_support::FailsWith;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoHint;
using engine_test_support::TempDir;
using ::testing::AllOf;

// Every pixel of cell `k` is (k + 1, x, y, 255), so each sheet pixel tells where it came from.
Rgba8Image cell(std::uint32_t w, std::uint32_t h, std::uint8_t k) {
    // Numbering from 1 keeps the red channel of cell 0 apart from the empty places, which are all
    // zero. A width or height of 0 leaves the pixels empty, which the refusal test uses.
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            px.insert(px.end(), {static_cast<std::uint8_t>(k + 1), static_cast<std::uint8_t>(x),
                                 static_cast<std::uint8_t>(y), 255});
    return Rgba8Image(w, h, std::move(px));
}

std::array<std::uint8_t, 4> at(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t o = image.offset(x, y);
    return {image.pixels[o], image.pixels[o + 1], image.pixels[o + 2], image.pixels[o + 3]};
}

TEST(SpriteAtlas, LaysCellsOutRowByRow) {
    std::vector<Rgba8Image> cells;
    // Five cells in two columns leave the sixth place empty, so the fill after the last cell is
    // tested too.
    for (std::uint8_t k = 0; k < 5; ++k) cells.push_back(cell(16, 16, k));
    auto atlas = SpriteAtlas::pack(cells, 2);
    ASSERT_TRUE(atlas.has_value());
    EXPECT_EQ(atlas->image.width, 32u);
    EXPECT_EQ(atlas->image.height, 48u);
    EXPECT_EQ((std::array{atlas->cell_width, atlas->cell_height, atlas->columns, atlas->rows, atlas->count}),
              (std::array<std::uint32_t, 5>{16, 16, 2, 3, 5}));
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            // Reverses the layout: sheet pixel (20, 18) lies in column 1, row 1, so k = 1 * 2 + 1
            // = 3 and the colour must be (4, 4, 2, 255).
            const std::uint32_t k = (y / 16) * 2 + x / 16;
            const auto expected = k < 5 ? std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(k + 1),
                                                                      static_cast<std::uint8_t>(x % 16),
                                                                      static_cast<std::uint8_t>(y % 16), 255}
                                        : std::array<std::uint8_t, 4>{0, 0, 0, 0};
            // ASSERT ends the test at the first wrong pixel; a layout error would otherwise print
            // up to 1536 failures.
            ASSERT_EQ(at(atlas->image, x, y), expected) << x << "," << y;
        }

    // The sheet keeps its full column count even when one cell cannot fill a row: 4 * 3 = 12
    // pixels wide.
    auto one = SpriteAtlas::pack(std::vector{cell(3, 2, 0)}, 4);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->image.width, 12u);
    EXPECT_EQ(one->image.height, 2u);
    EXPECT_EQ(one->rows, 1u);
    // The first pixel of the empty second place.
    EXPECT_EQ(at(one->image, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    auto back = read_baked_image(atlas->baked_bytes(), "atlas.image");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, atlas->image);
}

TEST(SpriteAtlas, RefusesWhatCannotBePacked) {
    struct Case {
        std::vector<Rgba8Image> cells;
        std::uint32_t columns;
        std::string message;
    };
    // Two cases also fix the order of the checks. The 0x8 cell is followed by one of another size,
    // yet the missing area is reported. The last needs 2 * 4294967295 = 8589934590 pixels of width
    // and must be refused before memory is requested.
    const Case cases[] = {
        {{}, 1, "ein Sprite-Atlas braucht mindestens ein Einzelbild"},
        {{cell(2, 2, 0)}, 0, "ein Sprite-Atlas braucht mindestens eine Spalte"},
        {{cell(0, 8, 0), cell(5, 5, 1)}, 1, "ein Einzelbild von 0x8 hat keine Fläche"},
        {{cell(16, 16, 0), cell(16, 15, 1)},
         2,
         "Einzelbild 1 ist 16x15, aber die erste Kachel gibt die Zellgröße 16x16 vor; alle Kacheln müssen "
         "gleich "
         "groß sein"},
        {{cell(2, 1, 0)}, 4294967295u, "4294967295 Spalten zu je 2 Pixeln überlaufen ein u32"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(SpriteAtlas::pack(c.cells, c.columns),
                    AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, c.message), HasNoHint(), HasNoAsset()))
            << c.message;
}

TEST(SpriteAtlas, PacksSourceFilesAndFollowsTheirChanges) {
    TempDir dir("atlas");
    std::vector<fs::path> paths;
    for (std::uint8_t k = 0; k < 3; ++k) {
        paths.push_back(dir / ("f" + std::to_string(k) + ".png"));
        ASSERT_TRUE(cell(4, 4, k).save(paths.back()).has_value());
    }
    // The first path loads, so the error has to come from the second and no partial atlas is
    // returned.
    EXPECT_THAT(pack_sources(std::vector{paths[0], dir / "none.png"}, 2),
                FailsWith(ErrorCode::IO_READ_FAILED));

    auto handle = SpriteAtlasHandle::open(paths, 2);
    ASSERT_TRUE(handle.has_value()) << handle.error().to_text();
    EXPECT_EQ(handle->atlas().image, pack_sources(paths, 2)->image);
    // Opening already counts as having seen the files, so the first poll reports nothing.
    EXPECT_TRUE(handle->reload_if_changed()->empty());

    ASSERT_TRUE(cell(4, 4, 9).save(paths[1]).has_value());
    // Only the rewritten path is named, although the whole sheet is packed again.
    EXPECT_EQ(*handle->reload_if_changed(), std::vector{paths[1]});
    // Cell 1 sits in column 1, row 0 and so starts at x = 4. Its red value is 9 + 1 = 10, exact
    // because PNG is lossless.
    EXPECT_EQ(at(handle->atlas().image, 4, 0)[0], 10);

    // A source of another size: the old atlas stays and the change is reported again.
    ASSERT_TRUE(cell(4, 3, 5).save(paths[2]).has_value());
    // A copy, since atlas() returns a reference to the handle's own sheet and comparing that with
    // itself would prove nothing.
    const Rgba8Image before = handle->atlas().image;
    // The second attempt shows that the failed reload did not use up the change.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THAT(handle->reload_if_changed(),
                    FailsWith(ErrorCode::INVALID_ARGUMENT,
                              "Einzelbild 2 ist 4x3, aber die erste Kachel gibt die "
                              "Zellgröße 4x4 vor; alle Kacheln müssen gleich groß sein"));
    EXPECT_EQ(handle->atlas().image, before);
    // Back to the right size, but with other content than at the last successful pack, so the path
    // is still reported as changed.
    ASSERT_TRUE(cell(4, 4, 5).save(paths[2]).has_value());
    EXPECT_EQ(*handle->reload_if_changed(), std::vector{paths[2]});
    // Cell 2 starts the second row at (0, 4), with red 5 + 1 = 6.
    EXPECT_EQ(at(handle->atlas().image, 0, 4)[0], 6);
}

}  // namespace
}  // namespace engine_assets
