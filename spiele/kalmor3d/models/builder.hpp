#pragma once
// The game's 3D content made at build time: a GLB source for every model the model mapping
// names (buildings, units, the foliage species) and for the four crystal stages, and a PNG pair
// for every ground texture set, each baked into `out_dir` as the 3D view reads them
// ("base.model", "kalmor-field-2.model", "ground-rock-diff.image", ...). The sources are kept
// in `source_dir`.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/scene3d/data_files.hpp"

namespace kalmor3d::models {

// Pixels along each edge of a ground texture.
inline constexpr std::uint32_t GROUND_TEXTURE_SIZE = 128;

// The baked names written, in order; buildings fill their footprint in the catalog.
engine_core::Result<std::vector<std::string>> build_content(const catalog::Catalog& rows,
                                                            const scene3d::ModelMap& map,
                                                            const std::filesystem::path& source_dir,
                                                            const std::filesystem::path& out_dir);

}  // namespace kalmor3d::models
