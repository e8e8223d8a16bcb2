#pragma once
// Baked images: an RGBA8 image sealed under "IMG0", version 1, the fast-loading form of a PNG.
// The payload is the width and height (32 bits each) and the pixels, nothing else.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets/bake.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_assets {

inline constexpr std::uint16_t BAKED_IMAGE_VERSION = 1;

Bytes write_baked_image(const engine_core::Rgba8Image& image);

// A wrong magic is IMAGE_DECRYPT_FAILED, every other defect BAKED_ASSET_CORRUPT naming `asset`.
// No pixel memory is taken before the body's length matches its header.
engine_core::Result<engine_core::Rgba8Image> read_baked_image(std::span<const std::uint8_t> data,
                                                              std::string_view asset);
engine_core::Result<engine_core::Rgba8Image> read_baked_image_with_key(std::span<const std::uint8_t> data,
                                                                       SealKey key, std::string_view asset);
// The whole file through read_baked_image, named by its path; an unreadable file is
// IO_READ_FAILED "cannot read baked image {path}: {reason}".
engine_core::Result<engine_core::Rgba8Image> load_baked_image(const std::filesystem::path& path);

// sprites/tank.png gives sprites/tank.image.
std::string baked_image_relative_name(std::string_view source);

// Bakes the PNG at `source_path`, known to the manifest as `source`, into `out_dir`. A PNG that
// does not load fails with the loader's error and writes nothing.
engine_core::Result<BakedFile> bake_image(const std::filesystem::path& source_path, std::string_view source,
                                          const std::filesystem::path& out_dir);

}  // namespace engine_assets
