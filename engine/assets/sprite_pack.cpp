/*
 * Copies equally sized images into one RGBA8 sheet and keeps that sheet in step with the files it
 * came from. Paths are loaded in order, and that order decides each cell's number and place. The
 * handle keeps the paths and column count so that it can repeat the same packing whenever its
 * watcher reports a change. A new sheet replaces the old one only once it has been packed
 * completely.
 */
#include "engine/assets/sprite_pack.hpp"

#include <fmt/format.h>

#include <cstring>
#include <limits>

#include "engine/assets/image_bake.hpp"

namespace engine_assets {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_core::Rgba8Image;

// The checks run from cheap to derived, and all of them come before the sheet is allocated. Each
// cell's pixels must hold width * height * 4 bytes, since the copy reads that many.
Result<SpriteAtlas> SpriteAtlas::pack(std::span<const Rgba8Image> cells, std::uint32_t columns) {
    if (cells.empty())
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 "ein Sprite-Atlas braucht mindestens ein Einzelbild");
    if (columns == 0)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 "ein Sprite-Atlas braucht mindestens eine Spalte");
    // The first cell sets the size. Testing its area is enough, as the loop below holds the others
    // to the same size.
    const std::uint32_t w = cells[0].width;
    const std::uint32_t h = cells[0].height;
    if (w == 0 || h == 0)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("ein Einzelbild von {}x{} hat keine Fläche", w, h));
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].width != w || cells[i].height != h)
            return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                     fmt::format("Einzelbild {} ist {}x{}, aber die erste Kachel gibt die "
                                                 "Zellgröße {}x{} vor; alle Kacheln "
                                                 "müssen gleich groß sein",
                                                 i, cells[i].width, cells[i].height, w, h));
    const auto count = static_cast<std::uint32_t>(cells.size());
    // Rounds up without adding to count first, which could wrap for a huge column number. Five
    // cells in two columns give 2 + 1 = 3 rows.
    const std::uint32_t rows = count / columns + (count % columns != 0 ? 1 : 0);
    constexpr std::uint64_t U32 = std::numeric_limits<std::uint32_t>::max();
    // Widened before multiplying: 4294967295 columns of 2 pixels would wrap to 4294967294 in 32
    // bits and pass the check.
    const std::uint64_t sheet_w = std::uint64_t{columns} * w;
    if (sheet_w > U32)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("{} Spalten zu je {} Pixeln überlaufen ein u32", columns, w));
    const std::uint64_t sheet_h = std::uint64_t{rows} * h;
    if (sheet_h > U32)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("{} Zeilen zu je {} Pixeln überlaufen ein u32", rows, h));
    // Below 2^62 pixels, the factor of 4 bytes per pixel still fits in 64 bits.
    if (sheet_w * sheet_h >= (std::uint64_t{1} << 62))
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("ein {}x{}-Blatt überläuft eine std::size_t", sheet_w, sheet_h));

    // The zero fill is what makes the places after the last cell transparent black; the loop below
    // never writes them.
    std::vector<std::uint8_t> sheet(sheet_w * sheet_h * 4, 0);
    const std::size_t row_bytes = std::size_t{w} * 4;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t c = k % columns;
        const std::uint32_t r = k / columns;
        // Copied row by row because a cell's rows lie a full sheet width apart. With 16x16 cells
        // in two columns, cell 3 has c = 1 and r = 1, so its first row starts at pixel 16 * 32 +
        // 16 = 528, byte 2112.
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(sheet.data() + ((std::size_t{r} * h + y) * sheet_w + std::size_t{c} * w) * 4,
                        cells[k].pixels.data() + y * row_bytes, row_bytes);
    }
    return SpriteAtlas{Rgba8Image(static_cast<std::uint32_t>(sheet_w), static_cast<std::uint32_t>(sheet_h),
                                  std::move(sheet)),
                       w,
                       h,
                       columns,
                       rows,
                       count};
}

Bytes SpriteAtlas::baked_bytes() const {
    return write_baked_image(image);
}

Result<std::vector<Rgba8Image>> load_cells(std::span<const fs::path> paths) {
    std::vector<Rgba8Image> cells;
    cells.reserve(paths.size());
    for (const fs::path& p : paths) cells.push_back(ENGINE_TRY(Rgba8Image::load(p)));
    return cells;
}

Result<SpriteAtlas> pack_sources(std::span<const fs::path> paths, std::uint32_t columns) {
    const std::vector<Rgba8Image> cells = ENGINE_TRY(load_cells(paths));
    return SpriteAtlas::pack(cells, columns);
}

Result<Watcher> watch_images(std::span<const fs::path> paths) {
    return Watcher::new_(std::vector<fs::path>(paths.begin(), paths.end()));
}

// The atlas is packed first, so sources that do not load or fit together fail here before a
// watcher is made.
Result<SpriteAtlasHandle> SpriteAtlasHandle::open(std::span<const fs::path> paths, std::uint32_t columns) {
    SpriteAtlas atlas = ENGINE_TRY(pack_sources(paths, columns));
    Watcher watcher = ENGINE_TRY(watch_images(paths));
    return SpriteAtlasHandle(std::vector<fs::path>(paths.begin(), paths.end()), std::move(atlas),
                             std::move(watcher), columns);
}

Result<std::vector<fs::path>> SpriteAtlasHandle::reload_if_changed() {
    // Taken before changed(), which moves the watcher on to the new state; afterwards the old one
    // could no longer be put back.
    Fingerprint before = watcher_.last();
    std::vector<fs::path> changed = ENGINE_TRY(watcher_.changed());
    if (changed.empty()) return changed;
    // Loads all paths again, not just the changed ones.
    auto atlas = pack_sources(paths_, columns_);
    if (!atlas) {
        // Without this the next call would find nothing changed and the stale atlas would go
        // unreported.
        watcher_.restore(std::move(before));
        return std::unexpected(std::move(atlas.error()));
    }
    // References from atlas() now show the new sheet, but pointers into the old pixels must not be
    // kept across this call.
    atlas_ = std::move(*atlas);
    return changed;
}

}  // namespace engine_assets
