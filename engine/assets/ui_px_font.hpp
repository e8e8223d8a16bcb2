#pragma once
// The per-size UI font file: one font pre-rasterised at several pixel sizes, sealed under
// "UPX0", version 1. Payload (little-endian, no padding): a u16 sheet count, then per sheet its
// px, cell width and advance count (u16 each), the advance bytes, the image width and height
// (u32 each) and the RGBA8 pixels. The cell height is not stored: every sheet has 32 rows.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/cipher.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_assets {

inline constexpr std::uint16_t UI_PX_FONT_VERSION = 1;

// One baked size of one font: 16 columns by 32 rows of cells, glyph cell i at column i mod 16,
// row i div 16.
struct UiPxSheet {
    engine_core::Rgba8Image image;
    std::vector<std::uint8_t> advances;
    std::uint32_t px = 0;
    std::uint32_t cell_w = 0;
    std::uint32_t cell_h = 0;

    bool operator==(const UiPxSheet&) const = default;
};

// The caller keeps the count, px, cell width and advance count at or below 65535.
Bytes write_ui_px_font(std::span<const UiPxSheet> sheets);

// Every count and size is checked against the bytes that remain before anything is taken; the
// advance count is left to the consumers. Errors name `asset`.
engine_core::Result<std::vector<UiPxSheet>> read_ui_px_font(std::span<const std::uint8_t> data,
                                                            std::string_view asset);

}  // namespace engine_assets
