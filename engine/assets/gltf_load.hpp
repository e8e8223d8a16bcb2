#pragma once
// The GLB importer: one self-contained glTF 2.0 file (GLB, or a plain JSON glTF) into a
// ModelData. Every mesh primitive in its mesh's own space, every material and image, the first
// skin with its rest pose and every animation; the scene graph is not walked. Anything kept
// outside the file (a buffer or image named by a URI, data URIs included) is refused, and
// images must be PNG.
//
//     ModelData model = ENGINE_TRY(load_glb_path("models/tank.glb"));

#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"

namespace engine_assets {

// Every refusal is MODEL_INVALID with a message only (no file, line, asset or hint). Animation
// channels are checked so that sampling cannot index outside them: keyframe times finite and
// non-decreasing, and as many values as the times and the target ask for.
engine_core::Result<ModelData> load_glb(std::span<const std::uint8_t> bytes);

// Reads the whole file first (IO_READ_FAILED "cannot read {path}: {reason}"); a refusal of
// load_glb keeps its code with "{path}: " in front of its message.
engine_core::Result<ModelData> load_glb_path(const std::filesystem::path& path);

}  // namespace engine_assets
