#pragma once
// The game's UI files: the UI pack beside the program over a loose folder "ui" (under the asset
// base, else beside the program, else the game's development folder).
#include <filesystem>
#include <optional>

#include "engine/pack/fs.hpp"

namespace kalmor3d::game {

// The loose folder the UI files fall back to, chosen in that order; none in a release build
// without either.
std::optional<std::filesystem::path> ui_folder(const std::optional<std::filesystem::path>& base,
                                               const std::optional<std::filesystem::path>& exe,
                                               const std::optional<std::filesystem::path>& dev);

// A fresh read-only file system over the UI files, built on every call.
engine_pack::fs::PackFs ui_fs();

}  // namespace kalmor3d::game
