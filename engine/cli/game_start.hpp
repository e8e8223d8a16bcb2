#pragma once
// The one entry of a game executable: `run_game` reads the player's settings file beside the
// executable (or starts from defaults with the game's own controls), builds the game with the
// stored bindings, hands it the stored preferences, runs the command line, asks the game for
// its preferences afterwards and writes the file back only when a field differs.
//
//     int main(int argc, char** argv) {
//         engine_cli::GameSetup<MyGame> setup{my_controls(), &build_game, &apply_settings, &gather_settings};
//         return engine_cli::run_game(std::move(setup), std::vector<std::string>(argv, argv + argc));
//     }

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/cli/entry.hpp"
#include "engine/input/action_map.hpp"
#include "engine/settings/file.hpp"

namespace engine_cli {

// A game's hooks take the record of the settings file; games name it engine_cli::Settings.
using engine_settings::Settings;

// The build may carry what the program read before the game existed (a catalog to preview);
// the others are plain functions. A game that keeps no preferences passes hooks that do nothing
// and empty controls.
template <class G>
struct GameSetup {
    engine_input::ActionMap default_controls;
    std::function<G(engine_input::ActionMap bindings)> build;
    void (*apply)(G& game, const Settings& settings);
    void (*gather)(const G& game, Settings& settings);
};

namespace detail {

struct StartSettings {
    std::optional<std::filesystem::path> path;
    std::optional<Settings> loaded;
    Settings start;
};

// Prints a failed load on standard error and gives nothing.
std::optional<StartSettings> load_start_settings(const engine_input::ActionMap& default_controls);
// Saves `gathered` when it differs from the start settings and a path is known; a failed save
// is printed and changes nothing else.
void save_if_changed(const StartSettings& start, const Settings& gathered);

}  // namespace detail

// `args` starts with the program name; the result is the process exit status.
template <class G>
int run_game(GameSetup<G> setup, std::vector<std::string> args) {
    static_assert(std::is_base_of_v<engine_app::Game, G>, "a game implements the engine's Game contract");
    auto start = detail::load_start_settings(setup.default_controls);
    if (!start) return 1;
    G game = setup.build(start->start.controls);
    setup.apply(game, start->start);
    const int status = run_with(&game, args);
    Settings gathered = start->loaded ? *start->loaded : Settings{};
    setup.gather(std::as_const(game), gathered);
    detail::save_if_changed(*start, gathered);
    return status;
}

}  // namespace engine_cli
