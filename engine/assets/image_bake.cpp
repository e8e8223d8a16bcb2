/*
 * Converts RGBA8 images to and from a sealed byte form and bakes PNG files into it. Writing puts
 * an 8-byte size header before the pixels and seals the two together. Reading opens the seal,
 * checks version and lengths, and takes the pixels only once the sizes agree. Baking checks the
 * manifest name, loads the PNG, writes the sealed file and then describes it in a manifest entry.
 */
#include "engine/assets/image_bake.hpp"

#include <array>

#include <fmt/format.h>

#include "engine/assets/roots.hpp"
#include "engine/core/file_read.hpp"

namespace engine_assets {

using engine_core::Result;
using engine_core::Rgba8Image;

namespace {

// Width and height, four bytes each.
constexpr std::size_t HEADER = 8;

}  // namespace

Bytes write_baked_image(const Rgba8Image& image) {
    Bytes payload;
    payload.reserve(HEADER + image.pixels.size());
    put_u32(payload, image.width);
    put_u32(payload, image.height);
    payload.insert(payload.end(), image.pixels.begin(), image.pixels.end());
    return write_sealed(IMG0, BAKED_IMAGE_VERSION, payload);
}

Result<Rgba8Image> read_baked_image(std::span<const std::uint8_t> data, std::string_view asset) {
    return read_baked_image_with_key(data, built_in_key(), asset);
}

Result<Rgba8Image> read_baked_image_with_key(std::span<const std::uint8_t> data, SealKey key,
                                             std::string_view asset) {
    // Opening settles the key and the magic; version and size are judged afterwards, through
    // `refuse`.
    SealedReader file =
        ENGINE_TRY(SealedReader::open(data, key, IMG0, engine_core::ErrorCode::IMAGE_DECRYPT_FAILED, asset));
    // A damaged file is reported as damaged before anything its body says.
    const auto refuse = [&](std::string message) -> Result<Rgba8Image> {
        // If the finishing check fails, its error is returned and the message passed in is
        // dropped.
        ENGINE_TRY(file.finish());
        return std::unexpected(corrupt(asset, std::move(message)));
    };
    if (file.version() != BAKED_IMAGE_VERSION)
        return refuse(fmt::format("this file is baked image format version {}, this engine reads {}",
                                  file.version(), BAKED_IMAGE_VERSION));
    const std::size_t body = file.remaining();
    // Must come before the header is read, since a shorter body cannot fill `head`.
    if (body < HEADER)
        return refuse(fmt::format("a baked image body is at least {} bytes, this one is {}", HEADER, body));
    std::array<std::uint8_t, HEADER> head{};
    file.read(head);
    const std::uint32_t width = get_u32(head, 0);
    const std::uint32_t height = get_u32(head, 4);
    // Widened before multiplying, as two 32-bit sides can need 64 bits. The limit below keeps four
    // bytes per pixel within 64 bits.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > (std::uint64_t{1} << 62) - 1)
        return refuse(fmt::format("a {}x{} image overflows a std::size_t", width, height));
    const std::uint64_t expected = pixels * 4 + HEADER;
    // The match must be exact: a 3x3 image needs 9 * 4 + 8 = 44 bytes, and both 43 and 45 are
    // refused.
    if (body != expected)
        return refuse(fmt::format("a {}x{} image body is {} bytes, this file's body is {}", width, height,
                                  expected, body));
    // The pixel block is deciphered straight into the image's own storage.
    Bytes block;
    file.read_onto(block, file.remaining());
    // The pixels are already in memory here, but no image is handed out until this check passes.
    ENGINE_TRY(file.finish());
    return Rgba8Image(width, height, std::move(block));
}

Result<Rgba8Image> load_baked_image(const std::filesystem::path& path) {
    const auto bytes = engine_core::read_file(path);
    if (!bytes)
        return engine_core::fail(
            engine_core::ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read baked image {}: {}", path.string(), bytes.error().message()));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    return read_baked_image(std::span<const std::uint8_t>(data, bytes->size()), path.string());
}

std::string baked_image_relative_name(std::string_view source) {
    return baked_name(source, BakedKind::Image);
}

Result<BakedFile> bake_image(const std::filesystem::path& source_path, std::string_view source,
                             const std::filesystem::path& out_dir) {
    // Runs before the source is opened, so an escaping name fails whatever the PNG holds.
    ENGINE_TRY(checked_relative(source));
    const Rgba8Image image = ENGINE_TRY(Rgba8Image::load(source_path));
    std::string baked = baked_image_relative_name(source);
    const Bytes bytes = write_baked_image(image);
    std::filesystem::path path = ENGINE_TRY(write_baked_file(out_dir, baked, bytes));
    // `baked` is moved away here, so the write that needs the name has to come first.
    BakeEntry entry =
        ENGINE_TRY(entry_after_bake(source_path, source, std::move(baked), BakedKind::Image, bytes));
    return BakedFile{std::move(entry), std::move(path)};
}

}  // namespace engine_assets
