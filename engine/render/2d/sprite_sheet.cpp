/*
 * Builds and edits a picture of equal RGBA8 cells, held as one row-major byte vector for the whole
 * sheet, and reads pixels and texture coordinates back out of it. Cells are numbered from the top
 * left, row by row, so each access splits an index into a column and a row. Painting and appending
 * return errors and check their input before they change the sheet, while the two lookups treat a
 * bad index as a fault. The byte limit keeps pixel sides and cell counts of sheets made here
 * within 32 bits.
 */
#include "engine/render/2d/sprite_sheet.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "engine/core/fault.hpp"
#include "engine/core/image.hpp"

namespace engine_render {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::fail;

namespace {

void check_cell(const SpriteSheet& s, std::uint32_t cell) {
    if (cell >= s.cell_count())
        engine_core::fault(
            fmt::format("cell {} is out of range for a sheet of {} cells", cell, s.cell_count()));
}

// Both factors come in by value, so a caller may pass the same variable as factor and result, as
// the running product in new_ does.
bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    return __builtin_mul_overflow(a, b, &out);
}

}  // namespace

engine_core::Result<SpriteSheet> SpriteSheet::new_(std::uint32_t cell_width, std::uint32_t cell_height,
                                                   std::uint32_t columns, std::uint32_t rows) {
    // A zero factor must be caught first: it would make the product 0, which passes the byte
    // limit.
    if (cell_width == 0 || cell_height == 0 || columns == 0 || rows == 0)
        return fail(
            ErrorCode::INVALID_DIMENSIONS,
            fmt::format(
                "a sprite sheet needs at least one cell of at least one pixel, got {}x{} cells of {}x{}",
                columns, rows, cell_width, cell_height));
    // Starts at the 4 bytes of one pixel and multiplies in one factor at a time, stopping at the
    // first product that leaves 64 bits.
    std::uint64_t bytes = 4;
    const bool overflow = mul_overflows(bytes, cell_width, bytes) ||
                          mul_overflows(bytes, cell_height, bytes) || mul_overflows(bytes, columns, bytes) ||
                          mul_overflows(bytes, rows, bytes);
    // The limit itself is allowed: one cell of 8192x8192 takes 4 * 67108864 = 268435456 bytes and
    // passes.
    if (overflow || bytes > MAX_SHEET_BYTES)
        return fail(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("a sheet of {}x{} cells of {}x{} is larger than the {} byte limit",
                                    columns, rows, cell_width, cell_height, MAX_SHEET_BYTES))
                .with_hint("this is a limit, not an arithmetic overflow: such a sheet would fit the "
                           "platform's size type but not a real machine's memory"));
    SpriteSheet s;
    s.pixels.assign(static_cast<std::size_t>(bytes), 0);
    s.cell_width = cell_width;
    s.cell_height = cell_height;
    s.columns = columns;
    s.rows = rows;
    return s;
}

engine_core::Result<SpriteSheet> SpriteSheet::from_full_image(std::uint32_t cell_width,
                                                              std::uint32_t cell_height,
                                                              std::uint32_t columns, std::uint32_t rows,
                                                              const engine_core::Rgba8Image& image) {
    auto sheet = new_(cell_width, cell_height, columns, rows);
    if (!sheet) return sheet;
    // These 32-bit products cannot wrap, because new_ has already held the whole sheet to 67108864
    // pixels.
    if (image.width != columns * cell_width || image.height != rows * cell_height)
        return fail(ErrorCode::INVALID_ARGUMENT,
                    fmt::format("an image of {}x{} does not fill a sheet of {}x{} cells of {}x{}",
                                image.width, image.height, columns, rows, cell_width, cell_height));
    // The image's stated size and its byte count are separate facts; the copy below relies on the
    // second.
    if (image.pixels.size() != sheet->pixels.size())
        return fail(ErrorCode::INVALID_ARGUMENT,
                    fmt::format("an image of {} bytes does not fill a sheet of {} bytes", image.pixels.size(),
                                sheet->pixels.size()));
    std::copy(image.pixels.begin(), image.pixels.end(), sheet->pixels.begin());
    return sheet;
}

// Copies the cell one pixel row at a time, since its rows are contiguous in the input but lie a
// full sheet row apart in the sheet.
engine_core::Result<void> SpriteSheet::paint_cell(std::uint32_t cell, std::span<const std::uint8_t> rgba) {
    const std::size_t cell_bytes = std::size_t{cell_width} * cell_height * 4;
    if (cell >= cell_count() || rgba.size() != cell_bytes)
        return fail(ErrorCode::INVALID_ARGUMENT, fmt::format("cell {} of {} takes exactly {} bytes, got {}",
                                                             cell, cell_count(), cell_bytes, rgba.size()));
    const std::size_t col = cell % columns, row = cell / columns;
    const std::size_t row_bytes = std::size_t{cell_width} * 4;
    const std::size_t sheet_row_pixels = std::size_t{columns} * cell_width;
    for (std::size_t r = 0; r < cell_height; ++r) {
        // With 2x2 cells in 3 columns, cell 4 is column 1, row 1: its first row starts at 4 * (6 *
        // 2 + 2) = byte 56, the next 24 bytes later at 80.
        const std::size_t dst =
            4 * (sheet_row_pixels * (std::size_t{cell_height} * row + r) + cell_width * col);
        std::memcpy(pixels.data() + dst, rgba.data() + r * row_bytes, row_bytes);
    }
    return {};
}

engine_core::Result<void> SpriteSheet::paint_cell_from_image(std::uint32_t cell,
                                                             const engine_core::Rgba8Image& image) {
    // The byte count alone would let a 4x1 image into a 2x2 cell, so both sides are compared here.
    if (image.width != cell_width || image.height != cell_height)
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("an image of {}x{} does not fill a cell of {}x{}", image.width,
                                    image.height, cell_width, cell_height))
                .with_hint("bake the source at the sheet's cell size, or choose a matching cell size"));
    return paint_cell(cell, image.pixels);
}

// Equal columns and cell sizes give both sheets the same pixel row length, so the new bytes can
// simply follow the old ones and existing cell numbers stay valid.
engine_core::Result<std::uint32_t> SpriteSheet::append(const SpriteSheet& other) {
    if (other.cell_width != cell_width || other.cell_height != cell_height || other.columns != columns)
        return fail(
            ErrorCode::INVALID_ARGUMENT,
            fmt::format("a sheet of {}x{} cells of {}x{} cannot be appended to one of {} columns of {}x{}",
                        other.columns, other.rows, other.cell_width, other.cell_height, columns, cell_width,
                        cell_height));
    if (std::uint64_t{pixels.size()} + other.pixels.size() > MAX_SHEET_BYTES)
        return fail(ErrorCode::INVALID_DIMENSIONS,
                    fmt::format("appending {} bytes to {} would pass the {} byte limit", other.pixels.size(),
                                pixels.size(), MAX_SHEET_BYTES));
    // Taken before the row count grows: a sheet of 3 columns and 5 rows returns 15.
    const std::uint32_t first = columns * rows;
    // Both sizes are read before the resize, which would change the second one when a sheet is
    // appended to itself.
    const std::size_t own = pixels.size(), added = other.pixels.size();
    rows += other.rows;
    // `other` may be this very sheet, and a vector may not insert a range of itself: grow first,
    // then copy. Either way the first `added` bytes of other.pixels are the bytes to append.
    pixels.resize(own + added);
    std::copy_n(other.pixels.begin(), added, pixels.begin() + static_cast<std::ptrdiff_t>(own));
    return first;
}

std::array<std::uint8_t, 4> SpriteSheet::cell_pixel_rgba(std::uint32_t cell, std::uint32_t x,
                                                         std::uint32_t y) const {
    check_cell(*this, cell);
    if (x >= cell_width || y >= cell_height)
        engine_core::fault(
            fmt::format("pixel ({}, {}) is outside a {}x{} cell", x, y, cell_width, cell_height));
    const std::size_t col = cell % columns, row = cell / columns;
    // Whole pixel rows above the pixel times the sheet width, plus the pixels to its left, times 4
    // bytes.
    const std::size_t at = 4 * ((y + std::size_t{cell_height} * row) * (std::size_t{columns} * cell_width) +
                                (x + std::size_t{cell_width} * col));
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// Cell 7 in a 4x2 sheet of 8x8 cells is column 3, row 1, giving 24/32, 8/16, 32/32 and 16/16, that
// is (0.75, 0.5, 1, 1).
std::array<float, 4> SpriteSheet::cell_uv(std::uint32_t cell) const {
    check_cell(*this, cell);
    const float col = static_cast<float>(cell % columns), row = static_cast<float>(cell / columns);
    const float cw = static_cast<float>(cell_width), ch = static_cast<float>(cell_height);
    const float width = static_cast<float>(columns * cell_width),
                height = static_cast<float>(rows * cell_height);
    return {col * cw / width, row * ch / height, (col + 1.0f) * cw / width, (row + 1.0f) * ch / height};
}

}  // namespace engine_render
