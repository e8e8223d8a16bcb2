/*
 * Brackets a game's run with its settings file: what is loaded before the game is built later
 * decides whether anything is written back.
 */
#include "engine/cli/game_start.hpp"

#include <system_error>

#include "engine/cli/dispatch.hpp"

namespace engine_cli::detail {

std::optional<StartSettings> load_start_settings(const engine_input::ActionMap& default_controls) {
    StartSettings s;
    s.path = engine_settings::settings_path_beside_executable();
    std::error_code ec;
    // Any failure to see the entry counts as no file.
    if (s.path && std::filesystem::exists(*s.path, ec) && !ec) {
        auto loaded = Settings::load(*s.path);
        if (!loaded) {
            (void)write_stderr(loaded.error().to_text() + "\n");
            // Makes run_game return 1 before the game is built, so an unreadable file is never
            // overwritten.
            return std::nullopt;
        }
        s.loaded = std::move(*loaded);
    }
    if (s.loaded) {
        s.start = *s.loaded;
    } else {
        s.start.controls = default_controls;
    }
    return s;
}

void save_if_changed(const StartSettings& start, const Settings& gathered) {
    // Without a file, `start` holds defaults, and gathered settings equal to them create none.
    if (gathered == start.start || !start.path) return;
    if (auto r = gathered.save(*start.path); !r) (void)write_stderr(r.error().to_text() + "\n");
}

}  // namespace engine_cli::detail
