#pragma once
// A package folder as a game ships it, with the built cheat plug-in in its plugins/ folder, and
// the game host the program makes from it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_paths.hpp"
#include "engine/plugin_api/plugin_api.h"
#include "engine/plugin_host/host.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace cheatbox {

class CheatPackage {
public:
    // `config`: the text of cheat.config.ron, none for a package without one.
    explicit CheatPackage(std::optional<std::string_view> config = std::nullopt) {
        std::filesystem::create_directories(dir_ / "plugins");
        std::filesystem::copy_file(CHEAT_PLUGIN, dir_ / "plugins" / "engine_plugin_cheat.so");
        dir_.write("plugins/plugins.ron",
                   "(plugins: [(id: \"cheat\", kind: 1, version: \"0.1.0\", "
                   "build_compat_hash: " +
                       std::to_string(ENGINE_BUILD_COMPAT_HASH) + ")])\n");
        if (config) dir_.write("cheat.config.ron", *config);
    }

    const engine_test_support::TempDir& dir() const { return dir_; }

    engine_plugin_host::PluginHost host() const {
        auto host = engine_plugin_host::PluginHost::discover_in_with_game(dir_.path(), true,
                                                                          {"Operation Kalmor 3D", ""});
        if (!host) throw std::runtime_error(host.error().to_text());
        return std::move(*host);
    }

private:
    // In the build folder: the system's temporary folder may not map libraries.
    engine_test_support::TempDir dir_{"cheat-package", ENGINE_BINARY_DIR};
};

inline std::vector<std::uint8_t> bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace cheatbox
