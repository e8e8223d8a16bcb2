/*
 * Checks Rgba8Image from PNG bytes to pixels and back, in memory and through files on disk.
 * Fixtures come from encode_png, which asks libspng for an exact format, or from PngLayout where
 * damage must sit at a chosen place in the chunks. Together the cases pin the order in which the
 * decoder reports problems: the size limit, then the pixel data, then the bit depth, then the
 * colour type. The file tests share a fixture with a temporary directory and also look at what a
 * failed save leaves behind.
 */
#include "engine/core/image.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/png.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_core {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoHint;
using engine_test_support::HasNoLine;
using engine_test_support::MessageThat;
using engine_test_support::TempDir;
using ::testing::AllOf;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// Encodes a PNG of any format with the library itself, so fixtures show their exact layout.
std::vector<std::uint8_t> encode_png(std::uint32_t w, std::uint32_t h, std::uint8_t depth,
                                     std::uint8_t colour, const std::vector<std::uint8_t>& raw) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = depth;
    ihdr.color_type = colour;
    spng_set_ihdr(ctx, &ihdr);
    // An indexed PNG must carry a palette. Entry 0 stays black from the zeroed struct and entry 1
    // is red, so raw data may use the indices 0 and 1 only.
    if (colour == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        plte.n_entries = 2;
        plte.entries[1] = {255, 0, 0, 0};
        spng_set_plte(ctx, &plte);
    }
    // SPNG_FMT_PNG takes the raw bytes in the file's own layout, so their count must fit the size
    // and format: 2x1 at 4 bits indexed is one byte, and 0x10 holds the indices 1 and 0. FINALIZE
    // also writes IEND. The check is an EXPECT because ASSERT macros cannot be used in a function
    // that returns a value.
    int rc = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(rc, 0) << spng_strerror(rc);
    size_t len = 0;
    int err = 0;
    // The buffer now belongs to the caller and came from malloc, so it is copied into the vector
    // and then released with free, not delete.
    auto* data = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
    std::vector<std::uint8_t> out(data, data + len);
    std::free(data);
    spng_ctx_free(ctx);
    return out;
}

// Gives each test its own directory and plain byte access to files, so that file contents can be
// set up and checked without going through Rgba8Image.
class ImageFile : public ::testing::Test {
protected:
    void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        // Replaces whatever the file held. The temporary stream closes at the end of this
        // statement, so the bytes are on disk for the next reader.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_text(const fs::path& p) {
        // Binary mode keeps CR LF pairs as they are, which the PNG signature check needs. A file
        // that cannot be opened reads as an empty string.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Must stand before dir, which is initialised from it: members are built in the order of their
    // declaration.
    TempDir temp{"engine_core_image"};
    fs::path dir = temp.path();
};

TEST(Rgba8Image, RgbGainsOpaqueAlphaAndRgbaIsKept) {
    auto rgb =
        Rgba8Image::from_png_bytes(encode_png(2, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR, {10, 20, 30, 40, 50, 60}));
    ASSERT_TRUE(rgb) << rgb.error().to_text();
    EXPECT_EQ(rgb->width, 2u);
    EXPECT_EQ(rgb->height, 1u);
    // Each RGB triple gains a 255, so 6 raw bytes become 8.
    EXPECT_EQ(rgb->pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));

    // The alpha values 0, 128, 255 and 7 must leave the colours alone: a pixel of 1, 2, 3 with
    // alpha 0 keeps its colour and is neither cleared nor premultiplied.
    const std::vector<std::uint8_t> rgba{1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255, 0, 0, 0, 7};
    auto img = Rgba8Image::from_png_bytes(encode_png(1, 4, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, rgba));
    ASSERT_TRUE(img) << img.error().to_text();
    EXPECT_EQ(img->width, 1u);
    EXPECT_EQ(img->height, 4u);
    EXPECT_EQ(img->pixels, rgba);
}

TEST(Rgba8Image, UnsupportedFormatsFailWithTheirNames) {
    struct Case {
        std::uint8_t depth;
        std::uint8_t colour;
        std::vector<std::uint8_t> raw;
        const char* message;
        const char* hint;
    };
    const char* depth_hint = "reference images must be 8 bits per channel";
    const char* colour_hint = "reference images must be RGB or RGBA";
    // Every image is 2x1, which fixes the raw lengths: RGBA at 16 bits needs 2 * 4 * 2 = 16 bytes,
    // greyscale at 16 bits needs 4, and the 4-bit and 1-bit rows fit into one byte.
    const Case cases[] = {
        {8, SPNG_COLOR_TYPE_INDEXED, {1, 0}, "unsupported colour type Indexed in png", colour_hint},
        {8, SPNG_COLOR_TYPE_GRAYSCALE, {9, 9}, "unsupported colour type Grayscale in png", colour_hint},
        {8,
         SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
         {9, 1, 9, 1},
         "unsupported colour type GrayscaleAlpha in png",
         colour_hint},
        {16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, std::vector<std::uint8_t>(16, 3),
         "unsupported bit depth Sixteen in png", depth_hint},
        // Bit depth is reported before the colour type.
        {16, SPNG_COLOR_TYPE_GRAYSCALE, std::vector<std::uint8_t>(4, 3),
         "unsupported bit depth Sixteen in png", depth_hint},
        {4, SPNG_COLOR_TYPE_INDEXED, {0x10}, "unsupported bit depth Four in png", depth_hint},
        {1, SPNG_COLOR_TYPE_GRAYSCALE, {0x80}, "unsupported bit depth One in png", depth_hint},
    };
    for (const Case& c : cases) {
        auto r = Rgba8Image::from_png_bytes(encode_png(2, 1, c.depth, c.colour, c.raw));
        ASSERT_THAT(r, AllOf(FailsWith(ErrorCode::IMAGE_DECODE_FAILED, c.message), HasHint(c.hint)))
            << c.message;
        // Bytes in memory have no path, so the error's place fields stay empty.
        EXPECT_THAT(r, AllOf(HasNoFile(), HasNoLine(), HasNoAsset()));
    }
}

TEST(Rgba8Image, DamagedInputFailsAtTheRightStep) {
    auto not_png = Rgba8Image::from_png_bytes(std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    EXPECT_THAT(not_png, AllOf(FailsWith(ErrorCode::IMAGE_DECODE_FAILED),
                               MessageThat(StartsWith("cannot decode png: ")), HasNoHint()));

    // A 16-bit file whose pixel data is cut off reports the pixels, not its bit depth.
    auto png = encode_png(4, 4, 16, SPNG_COLOR_TYPE_GRAYSCALE, std::vector<std::uint8_t>(32, 200));
    // IEND takes the last 12 bytes, so removing 20 also takes the CRC of the chunk before it and
    // four bytes of that chunk's data. The header stays whole, so the depth of 16 could be
    // reported but must not be.
    png.resize(png.size() - 20);
    auto cut = Rgba8Image::from_png_bytes(png);
    EXPECT_THAT(cut, MessageThat(StartsWith("cannot read pixels of png: ")));
}

TEST(Rgba8Image, DamagedPixelDataIsRefusedWhereverTheDamageLies) {
    using engine_test_support::PngLayout;
    const std::vector<std::uint8_t> rgb{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const auto png = [&] {
        PngLayout p = engine_test_support::rgb_png(2, 2, rgb);
        // The checksum alone in the last image chunk, as encoders that cut their chunks at a fixed
        // size often leave it: the decoder has all rows before it reaches that chunk.
        p.idat_splits = {p.stream.size() - 4};
        return p;
    };
    // The last image chunk's CRC, then IEND's (the last four bytes).
    const auto flip_from_end = [](std::vector<std::uint8_t> bytes, std::size_t back) {
        // Counts from 1, the last byte. 12 + 1 steps over the 12 bytes of IEND to the last CRC
        // byte of the chunk before it.
        bytes[bytes.size() - back] ^= 1;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    std::vector<Case> damaged;
    {
        PngLayout p = png();
        // Changes the third channel of the pixel at (1, 1). The stream is altered before file()
        // assembles the chunks, while the CRC cases alter the finished bytes.
        p.stream[p.pixel_offset(1, 1) + 2] ^= 1;
        damaged.push_back({"a pixel byte", p.file()});
        // Every case starts from a fresh layout, so that each file has one kind of damage only.
        p = png();
        // A zlib stream ends with its four-byte checksum, which here fills the last image chunk
        // alone.
        p.stream.back() ^= 1;
        damaged.push_back({"the zlib checksum", p.file()});
        damaged.push_back({"the last image chunk's CRC", flip_from_end(png().file(), 12 + 1)});
        damaged.push_back({"the CRC of IEND", flip_from_end(png().file(), 1)});
        p = png();
        p.iend = false;
        damaged.push_back({"no IEND", p.file()});
        // IEND is 12 bytes: a length, the type, the CRC.
        const std::pair<const char*, std::size_t> cuts[] = {{"a file cut inside IEND's type", 6},
                                                            {"a file cut before IEND's CRC", 4},
                                                            {"a file cut inside IEND's CRC", 1}};
        // Of IEND's 12 bytes, 6 missing leave the length and half the type, 4 missing leave the
        // whole type, and 1 missing leaves three bytes of the CRC.
        for (const auto& [name, missing] : cuts) {
            std::vector<std::uint8_t> cut = png().file();
            cut.resize(cut.size() - missing);
            damaged.push_back({name, cut});
        }
        p = png();
        // The split position was taken before the insertion, so the last chunk now holds the four
        // checksum bytes and then the three zeros.
        p.stream.insert(p.stream.end(), {0, 0, 0});
        damaged.push_back({"bytes after the zlib stream", p.file()});
        std::vector<std::uint8_t> three_rows = rgb;
        three_rows.insert(three_rows.end(), {1, 2, 3, 4, 5, 6});
        // The stream is built for three rows and the header then declares two. The split is
        // computed again because this stream is longer than the one png() cuts.
        p = engine_test_support::rgb_png(2, 3, three_rows);
        p.height = 2;
        p.idat_splits = {p.stream.size() - 4};
        damaged.push_back({"a row more than the image has", p.file()});
    }
    // The undamaged layout with the same split must decode, otherwise the failures below would
    // prove nothing about the damage.
    auto good = Rgba8Image::from_png_bytes(png().file());
    ASSERT_TRUE(good) << good.error().to_text();
    EXPECT_EQ(good->pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100,
                                                       110, 120, 255}));
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Rgba8Image::from_png_bytes(c.file),
                    AllOf(FailsWith(ErrorCode::IMAGE_DECODE_FAILED),
                          MessageThat(StartsWith("cannot read pixels of png: ")), HasNoHint()));
    }
}

TEST(Rgba8Image, AnAncillaryChunkWithAWrongCrcIsSkipped) {
    const std::vector<std::uint8_t> rgb{10, 20, 30, 40, 50, 60};
    std::vector<std::uint8_t> file = engine_test_support::rgb_png(2, 1, rgb).file();
    // A tEXt chunk after IHDR (8 + 25 bytes) whose CRC of zeros fits no content.
    const std::vector<std::uint8_t> text{0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0};
    // The lower-case first letter of tEXt marks the chunk as ancillary, so a decoder may drop it.
    // The same fault in an image chunk or in IEND refuses the file, as the test above shows.
    file.insert(file.begin() + 33, text.begin(), text.end());
    auto image = Rgba8Image::from_png_bytes(file);
    ASSERT_TRUE(image) << image.error().to_text();
    EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(Rgba8Image, HugeDeclaredSizeFailsWithoutAllocating) {
    // A valid 1x1 file whose header is rewritten to side x side pixels, with its CRC fixed.
    auto declaring = [](std::uint32_t side) {
        auto png = encode_png(1, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {1, 2, 3, 4});
        // Width lies at bytes 16 to 19 and height at 20 to 23, high byte first: 60000 is 0xea60
        // and becomes 0, 0, 0xea, 0x60.
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < 4; ++b) png[16 + i * 4 + b] = static_cast<std::uint8_t>(side >> (24 - 8 * b));
        std::uint32_t crc = 0xffffffffu;
        // A chunk's CRC covers its type and data but not its length: for IHDR that is 4 + 13
        // bytes, from 12 to 28, with the CRC itself at 29 to 32.
        for (int i = 12; i < 29; ++i) {
            crc ^= png[i];
            // One step per bit, lowest first: 0u - (crc & 1u) is all ones when the low bit is set
            // and zero otherwise, so the polynomial is mixed in only then.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xffffffffu;
        for (int b = 0; b < 4; ++b) png[29 + b] = static_cast<std::uint8_t>(crc >> (24 - 8 * b));
        return png;
    };
    const std::pair<std::uint32_t, const char*> cases[] = {
        // 14.4 GB of pixels: over the buffer cap.
        {60000,
         "cannot decode png: 60000x60000 pixels need 14400000000 bytes, more than the limit of 536870912"},
        // 256 MB, under the cap, but no 70-byte file can inflate to that much.
        {8000, "cannot read pixels of png: "},
    };
    for (const auto& [side, message] : cases) {
        auto r = Rgba8Image::from_png_bytes(declaring(side));
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::IMAGE_DECODE_FAILED), MessageThat(StartsWith(message))))
            << side;
    }
}

TEST_F(ImageFile, SaveThenLoadGivesBackTheSameImage) {
    const Rgba8Image cases[] = {
        Rgba8Image(1, 1, {0, 0, 0, 0}),
        Rgba8Image(
            3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 250, 251, 252, 253}),
        [] {
            std::vector<std::uint8_t> px(97 * 61 * 4);
            // The cast keeps the low eight bits: at i = 40 the sum is 280 + 3 = 283, stored as 27.
            // The varied bytes let a shifted or swapped row show up as a difference.
            for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
            return Rgba8Image(97, 61, std::move(px));
        }(),
    };
    for (const Rgba8Image& img : cases) {
        // All cases use one name, so the second and third save also overwrite an existing,
        // different image.
        const fs::path p = dir / "round.png";
        ASSERT_TRUE(Rgba8Image::save(img, p));
        auto back = Rgba8Image::load(p);
        ASSERT_TRUE(back) << back.error().to_text();
        EXPECT_EQ(*back, img);
    }
}

TEST_F(ImageFile, SavedFileHoldsOnlyHeaderDataAndEnd) {
    const fs::path p = dir / "chunks.png";
    ASSERT_TRUE(Rgba8Image(2, 2, std::vector<std::uint8_t>(16, 9)).save(p));
    const std::string bytes = read_text(p);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::vector<std::string> chunks;
    // Walks the chunks by their lengths. The condition makes sure that the length and type can be
    // read before they are.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        // Goes through uint8_t first because char may be signed, and a byte of 0x80 or more would
        // then spread its sign over the upper bits.
        const auto len = (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
                         (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
                         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
                         std::uint32_t(std::uint8_t(bytes[at + 3]));
        chunks.push_back(bytes.substr(at + 4, 4));
        if (chunks.size() == 1) {
            // Skips length, type, width and height, 16 bytes, to reach bit depth 8, colour type 6
            // (RGBA) and three zeros. The explicit length 5 keeps those zeros in the string.
            EXPECT_EQ(bytes.substr(at + 16, 5), std::string("\x08\x06\x00\x00\x00", 5));
        }
        // Adds length, type and CRC, 12 bytes, to the data: IHDR with its 13 bytes moves from 8 to
        // 33.
        at += 12 + len;
    }
    // Without at least three chunks the loop below could pass without seeing any image data.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");
}

TEST_F(ImageFile, LoadErrorsNameThePath) {
    // A file that cannot be opened gets a read error, while one that opens but does not decode
    // keeps the decoder's code.
    auto missing = Rgba8Image::load(dir / "nope.png");
    EXPECT_THAT(missing,
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED,
                                "cannot open " + (dir / "nope.png").string() + ": No such file or directory"),
                      HasNoHint()));

    // The decoder's code and message, the path in front of it; the decoder's hint is left to the
    // bytes' own readers.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        const char* message;
    };
    const Case cases[] = {
        {"deep.png", encode_png(1, 1, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, std::vector<std::uint8_t>(8, 1)),
         ": unsupported bit depth Sixteen in png"},
        {"grey.png", encode_png(1, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE, {9}),
         ": unsupported colour type Grayscale in png"},
        {"cut.png", {0x89, 'P', 'N', 'G'}, ": cannot decode png: "},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        write(p, c.png);
        auto r = Rgba8Image::load(p);
        // The path appears in the message text only. The error's own file field stays empty.
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::IMAGE_DECODE_FAILED),
                             MessageThat(StartsWith(p.string() + c.message)), HasNoHint(), HasNoFile(),
                             HasNoLine(), HasNoAsset()))
            << c.name;
    }
}

TEST_F(ImageFile, SaveIntoMissingFolderFailsWithHintAndCreatesNothing) {
    const fs::path p = dir / "missing" / "out.png";
    auto r = Rgba8Image(1, 1, {1, 2, 3, 4}).save(p);
    EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED),
                         MessageThat(StartsWith("cannot write " + p.string() + ": ")),
                         HasHint("does the target directory exist and is it writable?")));
    // Saving does not create missing parent folders.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(ImageFile, RefusedImageLeavesAnExistingFileUntouched) {
    // The fields can be set one by one, which gets around the constructor's check of the pixel
    // count. That is how save can meet an image such as short_buffer, with 15 bytes where 2x2
    // needs 16.
    Rgba8Image zero_width;
    zero_width.height = 3;
    Rgba8Image short_buffer;
    short_buffer.width = 2;
    short_buffer.height = 2;
    short_buffer.pixels.assign(15, 0);
    for (const Rgba8Image& img : {zero_width, Rgba8Image{}, short_buffer}) {
        const fs::path p = dir / "keep.png";
        // Written anew in each round, so every image meets the same old content.
        write(p, {'o', 'l', 'd'});
        auto r = img.save(p);
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED),
                             MessageThat(StartsWith("cannot encode " + p.string() + ": ")), HasNoHint()));
        EXPECT_EQ(read_text(p), "old");
        // The refusal must come before the file is opened, or an empty new.png would be left here.
        EXPECT_FALSE(img.save(dir / "new.png"));
        EXPECT_FALSE(fs::exists(dir / "new.png"));
    }
}

TEST_F(ImageFile, WriteErrorIsReported) {
    // On Linux this device can be opened, but every write to it fails for lack of space, so the
    // error arises after the opening.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto r = Rgba8Image(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 5)).save("/dev/full");
    EXPECT_THAT(r, FailsWith(ErrorCode::IO_WRITE_FAILED, "cannot encode /dev/full: No space left on device"));
}

TEST_F(ImageFile, AnAtomicSaveReplacesTheFileByRenameAndFailsLikeSave) {
    const fs::path p = dir / "whole.png";
    write(p, {'o', 'l', 'd'});
    const fs::path kept = dir / "old-link.png";
    // A second name for the same file: writing in place would change the content under both names,
    // while a rename gives only whole.png a new file.
    fs::create_hard_link(p, kept);
    const Rgba8Image img(3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(Rgba8Image::save_atomically(img, p));
    EXPECT_EQ(Rgba8Image::load(p), img);
    // A new file took the name: the old one is still whole under its other name.
    EXPECT_EQ(read_text(kept), "old");
    // Just whole.png and old-link.png remain, so no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);

    const fs::path missing = dir / "missing" / "out.png";
    EXPECT_THAT(Rgba8Image::save_atomically(img, missing),
                AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED,
                                "cannot write " + missing.string() + ": No such file or directory"),
                      HasHint("does the target directory exist and is it writable?")));
    EXPECT_THAT(Rgba8Image::save_atomically(Rgba8Image{}, p),
                AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED), MessageThat(StartsWith("cannot encode "))));
    // The refused image left the one saved earlier in place.
    EXPECT_EQ(Rgba8Image::load(p), img);
}

TEST(Rgba8ImageDeathTest, WrongPixelCountIsAFault) {
    // 2x2 needs 16 bytes. The stars are escaped because the expected text is a regular expression.
    EXPECT_DEATH(Rgba8Image(2, 2, std::vector<std::uint8_t>(15)),
                 "pixel buffer must hold exactly width \\* height \\* 4 bytes");
    // 2^31 * 2^31 * 4 is 2^64, which wraps to 0 in 64 bits and would then match the empty buffer.
    // The check must notice the overflow.
    EXPECT_DEATH(Rgba8Image(0x80000000u, 0x80000000u, {}), "pixel buffer must hold exactly");
}

}  // namespace
}  // namespace engine_core
