#pragma once
// How the game finds its content: an asset base that a host may set for the whole process, the
// packs beside the program opened with the game's content key, loose files under a content root,
// and the copies of the small data files the program carries. Nothing here is fatal: what cannot
// be read is absent (with one warning line when it exists but is damaged) and the feature that
// wanted it stays empty.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/image.hpp"
#include "engine/pack/fs.hpp"
#include "engine/pack/pack.hpp"

namespace kalmor3d::look {

inline constexpr std::string_view GAME_ID = "kalmor3d";
inline constexpr std::string_view CONTENT_PACK = "data/inhalt.sk2";
inline constexpr std::string_view MODEL_PACK = "data/modelle.sk2";
inline constexpr std::string_view UI_PACK = "data/ui.sk2";
inline constexpr std::string_view INPUT_FOLDER = "input";
inline constexpr std::string_view MODELS_FOLDER = "models-3d";

// The process-wide override of where content is found; none gives the program's own folders.
std::optional<std::filesystem::path> asset_base();
void set_asset_base(std::optional<std::filesystem::path> root);

// The folder of the running program, when the system tells it.
std::optional<std::filesystem::path> exe_folder();
// The game's source folder of a development build; none in release builds.
std::optional<std::filesystem::path> development_folder();

// Opens `name` (a relative path) in `folder` with the game's content key; absent on any failure.
std::optional<engine_pack::pack::Pack> open_pack_in(const std::filesystem::path& folder,
                                                    std::string_view name);
// As open_pack_in, in the asset base, else beside the program.
std::optional<engine_pack::pack::Pack> open_pack_beside_exe(std::string_view name);

// The override, else the program's folder when it holds "input", else the development folder.
std::optional<std::filesystem::path> choose_content_root(const std::optional<std::filesystem::path>& base,
                                                         const std::optional<std::filesystem::path>& exe,
                                                         const std::optional<std::filesystem::path>& dev);

// The data file's text from the content pack or a loose file under `root`, else `carried`.
std::string content_text_in(const std::optional<std::filesystem::path>& root,
                            std::optional<engine_pack::pack::Pack> pack, std::string_view name,
                            std::string_view carried);
std::string content_text(std::string_view name, std::string_view carried);

// The entry's bytes; absent without a word when no pack and no loose file holds it, absent with one
// line on standard error for any other failure.
std::optional<std::vector<std::uint8_t>> read_entry_loud(const engine_pack::fs::PackFs& fs,
                                                         std::string_view name);
std::optional<engine_core::Rgba8Image> read_image_via(const engine_pack::fs::PackFs& fs,
                                                      std::string_view name);
std::optional<engine_assets::ModelData> read_model_via(const engine_pack::fs::PackFs& fs,
                                                       std::string_view name);

}  // namespace kalmor3d::look
