/*
 * Packs font sheets into one sealed container and unpacks them again. Writing lays the fields end
 * to end in a payload and seals it; reading unseals, compares the version, then walks the payload
 * through a cursor in the same field order. The first failure ends the read with an error, so the
 * caller gets the full list or none of it. Writer and reader mirror each other field by field, so
 * a layout change has to reach both, and the version number.
 */
#include "engine/assets/ui_px_font.hpp"

#include <fmt/format.h>

namespace engine_assets {

using engine_core::Result;

namespace {

// Reads the payload front to back; every read checks first that its bytes are there.
class Cursor {
public:
    Cursor(std::span<const std::uint8_t> bytes, std::string_view asset) : bytes_(bytes), asset_(asset) {}

    Result<std::span<const std::uint8_t>> take(std::uint64_t count) {
        // at_ never passes the size, so this subtraction cannot wrap; at_ + count could, for a
        // huge count.
        if (count > bytes_.size() - at_)
            return std::unexpected(corrupt(
                asset_,
                fmt::format("the container ends mid-record (wanted {} bytes at offset {})", count, at_)));
        auto out = bytes_.subspan(at_, static_cast<std::size_t>(count));
        at_ += static_cast<std::size_t>(count);
        return out;
    }
    Result<std::uint16_t> u16() { return get_u16(ENGINE_TRY(take(2)), 0); }
    Result<std::uint32_t> u32() { return get_u32(ENGINE_TRY(take(4)), 0); }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::string_view asset_;
    std::size_t at_ = 0;
};

}  // namespace

Bytes write_ui_px_font(std::span<const UiPxSheet> sheets) {
    Bytes payload;
    put_u16(payload, static_cast<std::uint16_t>(sheets.size()));
    for (const UiPxSheet& s : sheets) {
        put_u16(payload, static_cast<std::uint16_t>(s.px));
        put_u16(payload, static_cast<std::uint16_t>(s.cell_w));
        put_u16(payload, static_cast<std::uint16_t>(s.advances.size()));
        payload.insert(payload.end(), s.advances.begin(), s.advances.end());
        // No pixel length is stored: the reader derives it as width x height x 4, so the image
        // must hold exactly that many bytes.
        put_u32(payload, s.image.width);
        put_u32(payload, s.image.height);
        payload.insert(payload.end(), s.image.pixels.begin(), s.image.pixels.end());
    }
    return write_sealed(UPX0, UI_PX_FONT_VERSION, payload);
}

Result<std::vector<UiPxSheet>> read_ui_px_font(std::span<const std::uint8_t> data, std::string_view asset) {
    const Unsealed file = ENGINE_TRY(
        read_sealed(data, built_in_key(), UPX0, engine_core::ErrorCode::IMAGE_DECRYPT_FAILED, asset));
    if (file.version != UI_PX_FONT_VERSION)
        return std::unexpected(corrupt(asset, fmt::format("this file is per-size UI font format version {}, "
                                                          "this engine reads {}",
                                                          file.version, UI_PX_FONT_VERSION)));
    Cursor in(file.payload, asset);
    const std::uint16_t count = ENGINE_TRY(in.u16());
    std::vector<UiPxSheet> sheets;
    for (std::uint16_t i = 0; i < count; ++i) {
        UiPxSheet sheet;
        sheet.px = ENGINE_TRY(in.u16());
        sheet.cell_w = ENGINE_TRY(in.u16());
        const std::uint16_t advance_count = ENGINE_TRY(in.u16());
        const auto advances = ENGINE_TRY(in.take(advance_count));
        sheet.advances.assign(advances.begin(), advances.end());
        const std::uint32_t width = ENGINE_TRY(in.u32());
        const std::uint32_t height = ENGINE_TRY(in.u32());
        // Widened before multiplying: in 32 bits, 65536 x 65536 would come out as 0.
        const std::uint64_t area = std::uint64_t{width} * height;
        // The largest area let through gives 2^64 - 4 bytes below; an area of 2^62 would wrap to 0
        // bytes and pass as an empty image.
        if (area > (std::uint64_t{1} << 62) - 1)
            return std::unexpected(
                corrupt(asset, fmt::format("a {}x{} sheet overflows a usize", width, height)));
        // The length is checked here before the copy below allocates, so a false size costs no
        // memory.
        const auto pixels = ENGINE_TRY(in.take(area * 4));
        sheet.image = engine_core::Rgba8Image(width, height, Bytes(pixels.begin(), pixels.end()));
        // The division rounds down: a height of 64 gives 2, and one below 32 gives 0.
        sheet.cell_h = height / 32;
        sheets.push_back(std::move(sheet));
    }
    if (in.left() != 0)
        return std::unexpected(corrupt(asset, fmt::format("the container has {} trailing bytes", in.left())));
    return sheets;
}

}  // namespace engine_assets
