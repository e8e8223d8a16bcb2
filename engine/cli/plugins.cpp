#include "engine/cli/plugins.hpp"

namespace engine_cli {
namespace {

class EmptyHost final : public PluginHost {
public:
    std::vector<std::string_view> cli_subcommand_names() const override { return {}; }
    std::optional<std::int32_t> run_cli_subcommand(std::string_view,
                                                   const std::vector<std::string>&) override {
        return std::nullopt;
    }
    void run_match_start() override {}
    void run_match_end() override {}
    const std::vector<ServiceManifestEntry>& services() const override { return services_; }
    const std::vector<ConfigFieldEntry>& config_fields() const override { return fields_; }

private:
    std::vector<ServiceManifestEntry> services_;
    std::vector<ConfigFieldEntry> fields_;
};

}  // namespace

std::unique_ptr<PluginHost> empty_plugin_host() {
    return std::make_unique<EmptyHost>();
}

// Until the plug-in host exists there is nothing to load: the `plugins` folder beside the
// executable is not read at all, so no foreign library can run.
engine_core::Result<std::unique_ptr<PluginHost>> discover_plugins(bool, const GameHostInfo*) {
    return empty_plugin_host();
}

}  // namespace engine_cli
