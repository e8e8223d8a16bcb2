// The game's program: the installation held for the run, then the catalog forms, then the
// engine's command line with the game.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/entry_guard.hpp"
#include "spiele/kalmor3d/game/program/entry.hpp"
#include "update_core/road.hpp"

namespace {

// Every start of the program, from a shell, a desktop entry, `launch` or the launcher, passes
// here before anything reads the installation beside it: a swap a killed update left is finished
// first, or the start refused with the words `launch` uses, and the installation stays held for
// the run, so that no update swaps files under the game. `update` and `launch` hold it whole
// themselves. False when the start is refused.
bool hold_installation(const std::vector<std::string>& args, std::optional<update_core::GameHold>& hold) {
    const std::string_view word = kalmor3d::game::form_word(args);
    if (word == "update" || word == "launch") return true;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !program.has_parent_path()) return true;
    auto held = update_core::hold_for_game(program.parent_path());
    if (!held) {
        std::fprintf(stderr, "%s: %s\n", std::string(engine_core::as_str(held.error().code)).c_str(),
                     held.error().message.c_str());
        return false;
    }
    if (held->finished()) std::fprintf(stderr, "kalmor: %s\n", held->finished()->text().c_str());
    hold.emplace(std::move(*held));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return engine_core::run_entry([&] {
        std::vector<std::string> args(argv, argv + argc);
        std::optional<update_core::GameHold> held;
        if (!hold_installation(args, held)) return 1;
        return kalmor3d::game::kalmor_main(std::move(args), std::cin, std::cout, std::cerr);
    });
}
