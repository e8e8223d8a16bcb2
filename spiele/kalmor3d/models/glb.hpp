#pragma once
// Writes a model as one self-contained GLB file (glTF 2.0, binary): the primitives with their
// positions, normals, indices and joint bindings, the materials' factors, the skin as a chain of
// joint nodes with its inverse binds, and the clips. Models with images are not written: the
// game's own models are coloured by their materials alone.
#include <cstdint>
#include <vector>

#include "engine/assets/model_data.hpp"

namespace kalmor3d::models {

std::vector<std::uint8_t> write_glb(const engine_assets::ModelData& model);

}  // namespace kalmor3d::models
