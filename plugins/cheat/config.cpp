#include "plugins/cheat/config.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace cheatbox {
namespace {

const platform_ron::Record<CheatConfig> CONFIG{"CheatConfig",
                                               {platform_ron::field("enabled", &CheatConfig::enabled)}};

std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

bool cheats_enabled(const engine_plugin_api::GameHostHandle& host) {
    const std::string dir = host.package_dir();
    if (dir.empty()) return true;
    const auto text = read_whole(std::filesystem::path(dir) / CONFIG_FILE);
    if (!text || !engine_core::is_valid_utf8(*text)) return true;
    const auto config = platform_ron::read_document<CheatConfig>(
        *text, [](platform_ron::Reader& r) { return CONFIG.read(r); });
    return !config || config->enabled;
}

}  // namespace cheatbox
