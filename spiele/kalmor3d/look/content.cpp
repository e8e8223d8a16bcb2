/*
 * Finds and reads game content from packs, loose files and carried copies, and turns failures into
 * an empty result or the carried text. A process-wide asset base behind a mutex steers the search;
 * without it the program's own folder is asked. Text requests combine a content root and a content
 * pack in one file system. The image and model readers pass through read_entry_loud first, which
 * settles whether a failed read is silent or warned about.
 */
#include "spiele/kalmor3d/look/content.hpp"

#include <cstdio>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "build_paths.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/assets/roots.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/keys.hpp"

namespace kalmor3d::look {

namespace fs = std::filesystem;

namespace {

// The mutex guards path, and both accessors take it for the whole read or write.
struct AssetBase {
    std::mutex mutex;
    std::optional<fs::path> path;
};

AssetBase& base_store() {
    // Created on first use, so it is ready even if another static object asks for it during
    // start-up.
    static AssetBase store;
    return store;
}

// Drops the error, so callers cannot tell an absent file from an unreadable one.
std::optional<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    auto bytes = engine_core::read_file(path);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The line must bring its own newline, since fputs adds none.
void warn(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::optional<fs::path> asset_base() {
    AssetBase& b = base_store();
    const std::lock_guard lock(b.mutex);
    // Returns a copy made under the lock, so a later set_asset_base does not affect the caller's
    // value.
    return b.path;
}

void set_asset_base(std::optional<fs::path> root) {
    AssetBase& b = base_store();
    const std::lock_guard lock(b.mutex);
    b.path = std::move(root);
}

std::optional<fs::path> exe_folder() {
    std::error_code ec;
    // This link exists on Linux; where it cannot be read, the error code leads to an empty result
    // instead of an exception.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

std::optional<fs::path> development_folder() {
#ifdef KALMOR3D_DEVELOPMENT_FOLDER
    return fs::path(KALMOR3D_DEVELOPMENT_FOLDER);
#else
    return std::nullopt;
#endif
}

std::optional<engine_pack::pack::Pack> open_pack_in(const fs::path& folder, std::string_view name) {
    // The names are the game's own, but they still stay inside the folder.
    if (!engine_assets::checked_relative(name)) return std::nullopt;
    auto bytes = read_file(folder / fs::path(std::string(name)));
    if (!bytes) return std::nullopt;
    // Opening cannot test the key, so a pack of another game is told apart by its game tag.
    const auto header = engine_pack::pack::read_header_and_directory(*bytes);
    // An unreadable header and a foreign game tag end the same way, before the key is used.
    if (!header || header->game_tag != engine_pack::pack::game_tag_for(GAME_ID)) return std::nullopt;
    auto pack = engine_pack::pack::Pack::open(*bytes, engine_pack::keys::game_key_for(GAME_ID));
    if (!pack) return std::nullopt;
    return std::move(*pack);
}

std::optional<engine_pack::pack::Pack> open_pack_beside_exe(std::string_view name) {
    std::optional<fs::path> folder = asset_base();
    // The program's folder is asked only when no base is set. A base that lacks the pack gives
    // nothing.
    if (!folder) folder = exe_folder();
    if (!folder) return std::nullopt;
    return open_pack_in(*folder, name);
}

std::optional<fs::path> choose_content_root(const std::optional<fs::path>& base,
                                            const std::optional<fs::path>& exe,
                                            const std::optional<fs::path>& dev) {
    // The override is taken unchecked, without needing an input folder as the program's folder
    // does.
    if (base) return base;
    std::error_code ec;
    // With the error code, a failed lookup counts as no folder and the development folder is used.
    if (exe && fs::is_directory(*exe / INPUT_FOLDER, ec)) return exe;
    return dev;
}

std::string content_text_in(const std::optional<fs::path>& root, std::optional<engine_pack::pack::Pack> pack,
                            std::string_view name, std::string_view carried) {
    engine_pack::fs::PackFs files;
    if (root) files.set_fallback(*root);
    if (pack) files.mount(std::move(*pack));
    auto bytes = files.read(name);
    if (!bytes) return std::string(carried);
    std::string text(bytes->begin(), bytes->end());
    // Invalid text from the pack goes straight to the carried copy; a loose file of the same name
    // is not tried.
    if (!engine_core::is_valid_utf8(text)) return std::string(carried);
    return text;
}

std::string content_text(std::string_view name, std::string_view carried) {
    // Root and pack are located separately, so a pack beside the program can be combined with
    // loose files from the development folder. Each call opens the pack again.
    return content_text_in(choose_content_root(asset_base(), exe_folder(), development_folder()),
                           open_pack_beside_exe(CONTENT_PACK), name, carried);
}

std::optional<std::vector<std::uint8_t>> read_entry_loud(const engine_pack::fs::PackFs& files,
                                                         std::string_view name) {
    auto bytes = files.read(name);
    if (bytes) return std::move(*bytes);
    // This code alone means absence and stays silent; any other, such as the one for a refused
    // "../" name, is reported.
    if (bytes.error().code == engine_core::ErrorCode::ENTITY_NOT_FOUND) return std::nullopt;
    warn(fmt::format("kalmor3d: Eintrag {} nicht lesbar ({}), die betroffene Sache bleibt leer\n", name,
                     bytes.error().message));
    return std::nullopt;
}

std::optional<engine_core::Rgba8Image> read_image_via(const engine_pack::fs::PackFs& files,
                                                      std::string_view name) {
    const auto bytes = read_entry_loud(files, name);
    // Nothing is printed here because read_entry_loud has already warned if there was cause, which
    // keeps it to one line per failure.
    if (!bytes) return std::nullopt;
    auto image = engine_assets::read_baked_image(*bytes, name);
    if (image) return std::move(*image);
    warn(fmt::format("kalmor3d: Bild {} nicht dekodierbar ({}), die betroffene Sache bleibt leer\n", name,
                     image.error().message));
    return std::nullopt;
}

std::optional<engine_assets::ModelData> read_model_via(const engine_pack::fs::PackFs& files,
                                                       std::string_view name) {
    const auto bytes = read_entry_loud(files, name);
    if (!bytes) return std::nullopt;
    auto model = engine_assets::read_baked_model(*bytes, name);
    if (model) return std::move(*model);
    warn(fmt::format("kalmor3d: Modell {} nicht dekodierbar ({}), faellt auf den Wuerfel zurueck\n", name,
                     model.error().message));
    // The cube named in the warning is not supplied here; the caller gets an empty result.
    return std::nullopt;
}

}  // namespace kalmor3d::look
