/*
 * Answers from disk at each call: the file is read, checked as UTF-8 and parsed as RON, with
 * nothing cached, so an edit counts from the next call on.
 */
#include "plugins/cheat/config.hpp"

#include <filesystem>
#include <string>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace cheatbox {
namespace {

const platform_ron::Record<CheatConfig>& config_record() {
    static const platform_ron::Record<CheatConfig> record{
        "CheatConfig", {platform_ron::field("enabled", &CheatConfig::enabled)}};
    return record;
}

}  // namespace

bool cheats_enabled(const engine_plugin_api::GameHostHandle& host) {
    const std::string dir = host.package_dir();
    // Joined to an empty path, the file name would be looked up in the process's working
    // directory.
    if (dir.empty()) return true;
    const auto text = engine_core::read_file(std::filesystem::path(dir) / CONFIG_FILE);
    if (!text || !engine_core::is_valid_utf8(*text)) return true;
    const auto config = platform_ron::read_document<CheatConfig>(
        *text, [](platform_ron::Reader& r) { return config_record().read(r); });
    return !config || config->enabled;
}

}  // namespace cheatbox
