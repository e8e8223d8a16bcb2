#pragma once
// Sprite atlases: many equally sized images (cells) packed row by row into one RGBA8 sheet with a
// fixed number of columns, so a folder of frames becomes one texture addressed by frame number.
// Cell k sits at ((k mod columns) * cell_width, (k div columns) * cell_height); the places after
// the last cell are transparent black. Messages are German, like the tools that show them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/assets/cipher.hpp"
#include "engine/assets/fingerprint.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_assets {

struct SpriteAtlas {
    engine_core::Rgba8Image image;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t count = 0;

    // INVALID_ARGUMENT, message only, for no cells, no columns, a cell without area, cells of
    // different sizes or a sheet too large to address.
    static engine_core::Result<SpriteAtlas> pack(std::span<const engine_core::Rgba8Image> cells,
                                                 std::uint32_t columns);
    // The sheet as a sealed baked image; the cell layout is not part of it.
    Bytes baked_bytes() const;
};

// Each path loaded as a PNG, in order; the first that does not load ends it with its error.
engine_core::Result<std::vector<engine_core::Rgba8Image>> load_cells(
    std::span<const std::filesystem::path> paths);
engine_core::Result<SpriteAtlas> pack_sources(std::span<const std::filesystem::path> paths,
                                              std::uint32_t columns);
engine_core::Result<Watcher> watch_images(std::span<const std::filesystem::path> paths);

// A packed atlas kept up to date with its source files.
class SpriteAtlasHandle {
public:
    static engine_core::Result<SpriteAtlasHandle> open(std::span<const std::filesystem::path> paths,
                                                       std::uint32_t columns);

    // The changed paths, after repacking; empty when nothing changed. A repack that fails leaves
    // the handle as it was and reports the same change again at the next call.
    engine_core::Result<std::vector<std::filesystem::path>> reload_if_changed();

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const SpriteAtlas& atlas() const { return atlas_; }
    std::uint32_t columns() const { return columns_; }

private:
    SpriteAtlasHandle(std::vector<std::filesystem::path> paths, SpriteAtlas atlas, Watcher watcher,
                      std::uint32_t columns)
        : paths_(std::move(paths)),
          atlas_(std::move(atlas)),
          watcher_(std::move(watcher)),
          columns_(columns) {}

    std::vector<std::filesystem::path> paths_;
    SpriteAtlas atlas_;
    Watcher watcher_;
    std::uint32_t columns_;
};

}  // namespace engine_assets
