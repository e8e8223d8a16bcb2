#pragma once
// The model sources of the 3D view: the baked model of every building, unit, crystal stage and
// foliage species the model mapping names, and one texture set per ground kind, each under its
// model id, read through the model pack beside the program over the loose "models-3d" folder.
//
//     id 3 + ground index    the ground kind's texture set (a model without primitives)
//     id 100 + building kind, 200 + unit kind, 300 + crystal stage, 400 + foliage offset
//
// What is missing is left out silently; what is damaged is left out with one line on standard
// error (the content lookup's readers).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/pack/fs.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "spiele/kalmor3d/scene3d/data_files.hpp"

namespace kalmor3d::scene3d {

inline constexpr std::uint32_t GROUND_TEXTURE_BASE = 3;
inline constexpr std::uint32_t BUILDING_MODEL_BASE = 100;
inline constexpr std::uint32_t UNIT_MODEL_BASE = 200;
inline constexpr std::uint32_t FIELD_MODEL_BASE = 300;
inline constexpr std::uint32_t FIELD_STAGES = 4;

using ModelSourceList = std::vector<std::pair<std::uint32_t, engine_render::ModelSource>>;

// The override joined with "models-3d" (whether or not it exists); else the program's folder's
// "models-3d" when that exists; else the development folder's.
std::optional<std::filesystem::path> choose_models_root(const std::optional<std::filesystem::path>& base,
                                                        const std::optional<std::filesystem::path>& exe,
                                                        const std::optional<std::filesystem::path>& dev);

// The list read through `files` for `map`, in the order buildings, units, crystal stages,
// foliage, ground texture sets. `material` is asked only when a texture set is complete.
ModelSourceList model_sources_from(const engine_pack::fs::PackFs& files, const ModelMap& map,
                                   const std::function<const GroundMaterial&()>& material);

// The game's list: the process-wide mapping and ground material, the loose root chosen from the
// asset base, the program's folder and the development folder, and the model pack.
ModelSourceList model_sources();

}  // namespace kalmor3d::scene3d
