/*
 * Picks the loose UI folder from up to three candidates, sets it as the fallback of a new file
 * system and mounts the UI pack on it if one opens.
 */
#include "spiele/kalmor3d/game/screens/ui_files.hpp"

#include <system_error>

#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::game {

std::optional<std::filesystem::path> ui_folder(const std::optional<std::filesystem::path>& base,
                                               const std::optional<std::filesystem::path>& exe,
                                               const std::optional<std::filesystem::path>& dev) {
    // Returned without a look at the disk, so a given base wins even when it has no "ui" folder.
    if (base) return *base / "ui";
    if (exe) {
        std::error_code ec;
        // The error_code overload does not throw; a failed query counts as no folder and the
        // search moves on.
        if (std::filesystem::is_directory(*exe / "ui", ec)) return *exe / "ui";
    }
    if (dev) return *dev / "ui";
    return std::nullopt;
}

engine_pack::fs::PackFs ui_fs() {
    engine_pack::fs::PackFs fs;
    if (const auto folder = ui_folder(look::asset_base(), look::exe_folder(), look::development_folder()))
        fs.set_fallback(*folder);
    if (auto pack = look::open_pack_beside_exe(look::UI_PACK)) fs.mount(std::move(*pack));
    return fs;
}

}  // namespace kalmor3d::game
