// The library's one export: the registration of the game plug-in "update" with its subcommands
// `update` and `launch`.
#include "engine/plugin_api/plugin.hpp"
#include "plugins/update/commands.hpp"

#ifdef UPDATE_PLUGIN_TRUSTS_PACKAGE_KEY
#include "engine/core/file_read.hpp"
#endif

namespace {

using engine_plugin_api::GameHostHandle;
using engine_plugin_api::HostHandle;
using update_plugin::TrustedKey;

#ifdef UPDATE_PLUGIN_TRUSTS_PACKAGE_KEY
// The test build of this library only: it trusts the key that the test wrote beside the game
// program in its throwaway installation, so that releases signed with a key made at test time
// verify. Never installed.
constexpr std::string_view KEY_FILE = "test-release-key.txt";
// What this library reads to trust a release, so a release may not remove it.
const std::string TRUST_FILES[] = {std::string(KEY_FILE)};

TrustedKey trusted_key(HostHandle host) {
    const std::string path = GameHostHandle(host).package_dir() + "/" + std::string(KEY_FILE);
    auto text = engine_core::read_file(path);
    if (!text)
        return update_plugin::update_fail(engine_core::ErrorCode::INVALID_ARGUMENT, "no test key at " + path);
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return std::move(*text);
}
#else
TrustedKey trusted_key(HostHandle) {
    return update_plugin::built_in_release_key();
}
// The release key is built in: nothing is read to trust a release.
constexpr std::span<const std::string> TRUST_FILES;
#endif

std::int32_t update(HostHandle host, const std::vector<std::string>& args) {
    return update_plugin::update_subcommand(host, args, trusted_key(host), TRUST_FILES);
}

std::int32_t launch(HostHandle host, const std::vector<std::string>& args) {
    return update_plugin::launch_subcommand(host, args, trusted_key(host), TRUST_FILES);
}

class UpdatePlugin final : public engine_plugin_api::EnginePlugin {
public:
    std::int32_t on_load(HostHandle host) override {
        host.log(0, "update plugin loaded (game kind)");
        return 0;
    }
};

std::span<const CliSubcommandEntry> engine_plugin_cli() {
    static const CliSubcommandEntry table[] = {
        engine_plugin_api::subcommand<update>("update", update_plugin::UPDATE_ABOUT),
        engine_plugin_api::subcommand<launch>("launch", update_plugin::LAUNCH_ABOUT),
    };
    return table;
}

}  // namespace

ENGINE_PLUGIN_ENTRY(engine_plugin_api::Registration<UpdatePlugin>("update", "0.1.0", ENGINE_PLUGIN_KIND_GAME)
                        .cli(engine_plugin_cli()))
