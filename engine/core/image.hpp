#pragma once
// The engine's one in-memory picture: 8-bit RGBA pixels, read from and written to PNG files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_core {

// Decoding refuses a PNG whose decoded pixel data would need more bytes than this, so a file
// declaring huge dimensions cannot make one huge allocation.
inline constexpr std::size_t PNG_PIXEL_LIMIT = std::size_t{1} << 29;

struct Rgba8Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Rows top to bottom, pixels left to right, bytes red, green, blue, alpha.
    std::vector<std::uint8_t> pixels;

    Rgba8Image() = default;
    // Takes the pixels over; a length other than width * height * 4 is a fault.
    Rgba8Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels);

    static Result<Rgba8Image> from_png_bytes(std::span<const std::uint8_t> bytes);
    static Result<Rgba8Image> load(const std::filesystem::path& path);
    // Writes an 8-bit RGBA PNG in place (no temporary file). An image that cannot be encoded
    // is refused before the target is opened, so an existing file is left untouched.
    static Result<void> save(const Rgba8Image& image, const std::filesystem::path& path);
    Result<void> save(const std::filesystem::path& path) const { return save(*this, path); }
    // The same PNG written as an output the user named (`write_output_path`): whole, through a
    // temporary file beside the target and a rename, so a reader sees the old file or the new
    // one; a link or special file at the path is refused with its path; parents are not created.
    static Result<void> save_atomically(const Rgba8Image& image, const std::filesystem::path& path);

    // Byte offset of pixel (x, y).
    std::size_t offset(std::uint32_t x, std::uint32_t y) const { return (std::size_t{y} * width + x) * 4; }

    bool operator==(const Rgba8Image&) const = default;
};

}  // namespace engine_core
