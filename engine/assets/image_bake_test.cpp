/*
 * Exercises the baked image format through real files in temporary directories and through
 * hand-built payloads. The round trip compares pixels, bytes, manifest entry and checksums. The
 * reader cases forge sealed bodies with wrong sizes or versions, then damage them to check which
 * error wins. The rest covers output names, refused sources that must leave no file behind, and
 * baking over an existing result.
 */
#include "engine/assets/image_bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/core/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::Rgba8Image;
using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using engine_test_support::HasHint;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using ::testing::AllOf;

// The bytes follow from the index alone, so two calls with the same size agree and neighbouring
// bytes differ. Index 20 gives 260 + 2 = 262, stored as 6.
Rgba8Image gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
    return Rgba8Image(w, h, std::move(px));
}

// Paths come back relative to `dir` and subdirectories are searched, so a stray file at any depth
// shows up in a comparison.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir));
    return out;
}

TEST(BakedImage, PngBakesToAnImageEqualPixelForPixel) {
    TempDir src("img-src"), out("img-out");
    const fs::path png = src / "sprites/tank.png";
    fs::create_directories(png.parent_path());
    ASSERT_TRUE(gradient(5, 3).save(png).has_value());

    auto baked = bake_image(png, "sprites/tank.png", out.path());
    ASSERT_TRUE(baked.has_value()) << baked.error().to_text();
    EXPECT_EQ(baked->path, out / "sprites/tank.image");
    // Nothing but the baked file may be left in the output directory, so a leftover temporary file
    // would fail here.
    EXPECT_EQ(files_in(out.path()), std::vector<fs::path>{"sprites/tank.image"});

    const std::string bytes = out.read("sprites/tank.image");
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    auto image = read_baked_image(data, "sprites/tank.image");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, *Rgba8Image::load(png));
    // Writing the decoded image again must give the same bytes, which needs sealing to be
    // deterministic.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), write_baked_image(*image));

    const BakeEntry& e = baked->entry;
    EXPECT_EQ(e.source, "sprites/tank.png");
    EXPECT_EQ(e.baked, "sprites/tank.image");
    EXPECT_EQ(e.kind, BakedKind::Image);
    // The entry holds checksums as hexadecimal text, so the file's number is converted before
    // comparing.
    EXPECT_EQ(e.source_checksum, engine_core::to_hex64(*file_checksum(png)));
    EXPECT_EQ(e.baked_checksum, engine_core::to_hex64(*file_checksum(baked->path)));
}

TEST(BakedImage, ReaderChecksTheBody) {
    // The pixel byte count is given apart from the width and height, which lets a case state a
    // size its body does not have.
    const auto payload = [](std::uint32_t w, std::uint32_t h, std::size_t pixel_bytes) {
        Bytes p;
        put_u32(p, w);
        put_u32(p, h);
        p.resize(p.size() + pixel_bytes, 0x5a);
        return p;
    };
    struct Case {
        Bytes file;
        std::optional<std::string> message;  // none: it reads
    };
    // The zero-width image is valid: 0 * 9 pixels need only the header. The largest sides give
    // about 2^64 pixels, over the limit of 2^62 - 1. Sides of 0x7fffffff give 2^62 - 2^32 + 1
    // pixels, just under it, so that case gets past the overflow check and fails on length.
    const Case cases[] = {
        {write_sealed(IMG0, 1, payload(0, 9, 0)), std::nullopt},
        {write_sealed(IMG0, 1, payload(2, 1, 8)), std::nullopt},
        {write_sealed(IMG0, 1, payload(3, 3, 35)), "a 3x3 image body is 44 bytes, this file's body is 43"},
        {write_sealed(IMG0, 1, payload(3, 3, 37)), "a 3x3 image body is 44 bytes, this file's body is 45"},
        {write_sealed(IMG0, 2, payload(1, 1, 4)),
         "this file is baked image format version 2, this engine reads 1"},
        {write_sealed(IMG0, 1, Bytes(7, 0)), "a baked image body is at least 8 bytes, this one is 7"},
        {write_sealed(IMG0, 1, payload(0xffffffffu, 0xffffffffu, 0)),
         "a 4294967295x4294967295 image overflows a std::size_t"},
        // Big but representable: refused by length, with nothing allocated for it.
        {write_sealed(IMG0, 1, payload(0x7fffffffu, 0x7fffffffu, 4)),
         "a 2147483647x2147483647 image body is 18446744056529682444 bytes, this file's body is 12"},
    };
    for (const Case& c : cases) {
        auto image = read_baked_image(c.file, "a.image");
        if (!c.message) {
            ASSERT_TRUE(image.has_value()) << image.error().to_text();
            // Holds for the empty image too, where both sides are 0.
            EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
            continue;
        }
        EXPECT_THAT(image, AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT, *c.message), HasAsset("a.image"),
                                 HasHint("run engine bake again; a baked file is never edited by hand")));
        // Damaged as well, the file is reported as damaged before anything its body says.
        Bytes damaged = c.file;
        // Flips one bit nine bytes from the end. The same file must now fail on its checksum
        // instead of with the case's own message, even where the version or header would have been
        // refused first.
        damaged[damaged.size() - 9] ^= 1;
        EXPECT_THAT(read_baked_image(damaged, "a.image"), AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT),
                                                                MessageContains("the file states checksum")))
            << *c.message;
    }
    // A file sealed as another kind, or opened with a key that differs by one, fails at opening
    // and so carries the decrypt code instead of the corrupt one.
    EXPECT_THAT(read_baked_image(write_sealed(SND0, 1, payload(1, 1, 4)), "a.image"),
                FailsWith(ErrorCode::IMAGE_DECRYPT_FAILED));
    const SealKey k = built_in_key();
    EXPECT_THAT(
        read_baked_image_with_key(write_baked_image(gradient(1, 1)), {k.first + 1, k.second}, "a.image"),
        FailsWith(ErrorCode::IMAGE_DECRYPT_FAILED));
}

TEST(BakedImage, RelativeNames) {
    // Only the last extension is replaced, so `a.tar.png` keeps `.tar`. A file name that is
    // nothing but a dot and letters counts as having no extension and gets one appended.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"sprites/tank.png", "sprites/tank.image"},
        {"tank", "tank.image"},
        {".png", ".png.image"},
        {"ui/.png", "ui/.png.image"},
        {"a.b/c", "a.image"},
        {"a.tar.png", "a.tar.image"},
    };
    for (const auto& [source, baked] : cases) EXPECT_EQ(baked_image_relative_name(source), baked) << source;
}

TEST(BakedImage, RefusedSourcesWriteNothing) {
    TempDir src("img-src"), out("img-out");
    const fs::path text = src.write("broken.png", "not a png");
    EXPECT_THAT(bake_image(text, "broken.png", out.path()), FailsWith(ErrorCode::IMAGE_DECODE_FAILED));
    EXPECT_THAT(bake_image(src / "missing.png", "missing.png", out.path()),
                FailsWith(ErrorCode::IO_READ_FAILED));

    const fs::path png = src / "ok.png";
    ASSERT_TRUE(gradient(1, 1).save(png).has_value());
    // The PNG is valid and was saved above, so the manifest name alone causes each refusal.
    for (std::string_view name : {"../ok.png", "/tmp/ok.png", "a/../../ok.png", ""})
        EXPECT_THAT(bake_image(png, name, out.path()), FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT)) << name;
    EXPECT_TRUE(files_in(out.path()).empty());
    // `../ok.png` would land beside the output directory, where listing that directory would not
    // find it.
    EXPECT_FALSE(fs::exists(out.path().parent_path() / "ok.image"));
}

TEST(BakedImage, BakingAgainReplacesTheFile) {
    TempDir src("img-src"), out("img-out");
    const fs::path png = src / "a.png";
    ASSERT_TRUE(gradient(2, 2).save(png).has_value());
    ASSERT_TRUE(bake_image(png, "a.png", out.path()).has_value());
    // 2x2 and 4x1 hold the same 16 pixel bytes in length, so the width is what tells the new file
    // from the old one.
    ASSERT_TRUE(gradient(4, 1).save(png).has_value());
    auto again = bake_image(png, "a.png", out.path());
    ASSERT_TRUE(again.has_value());
    const std::string bytes = out.read("a.image");
    auto image =
        read_baked_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "a");
    EXPECT_EQ(image->width, 4u);
    // The temporary file of the atomic write is gone.
    EXPECT_EQ(files_in(out.path()), std::vector<fs::path>{"a.image"});
}

}  // namespace
}  // namespace engine_assets
