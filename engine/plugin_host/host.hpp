#pragma once
// The plug-in host: the loaded libraries, the host's copies of every registered entry, and the
// only way the rest of the program calls into plug-ins. Every such call keeps the thread's
// floating-point mode (guard.hpp): a change is put back and named. Single-threaded; world access
// is lent to plug-ins for the length of one call.
//
//     auto host = ENGINE_TRY(PluginHost::discover_in(dir, true));
//     if (auto code = host.run_cli_subcommand("update", {"update"})) ...

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/plugin_api/plugin_api.h"
#include "engine/plugin_host/host_table.hpp"
#include "engine/plugin_host/service_manifest.hpp"

namespace engine_plugin_host {

struct LoadedPlugin {
    std::string id;
    std::string version;
    std::uint8_t kind = 0;
    std::size_t cli_subcommand_count = 0;
    std::size_t lifecycle_hook_count = 0;
    std::size_t diagnostic_count = 0;
    std::size_t input_provider_count = 0;
    std::size_t game_frame_hook_count = 0;
    std::size_t game_service_count = 0;
    std::size_t engine_service_count = 0;
};

struct RegisteredSubcommand {
    std::string plugin;
    std::string name;
    std::string about;
    EngineCliCall call = nullptr;
};
struct RegisteredDiagnostic {
    std::string id;
    EngineReportCall call = nullptr;
};
struct RegisteredInputProvider {
    std::string plugin;
    std::string id;
    EngineInputCall call = nullptr;
};
struct RegisteredGameFrameHook {
    std::string plugin;
    std::string id;
    EngineHookCall call = nullptr;
};
struct RegisteredService {
    std::string plugin;
    std::string id;  // the action id
    EngineServiceCall call = nullptr;
};
using RegisteredGameService = RegisteredService;
using RegisteredEngineService = RegisteredService;

struct RegisteredHook {
    std::string plugin;
    EngineHookCall call = nullptr;
};

struct GamepadInput {
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
    bool pressed = false;
    float value = 0.0f;
};

// An open library; closing it on release.
struct LibraryHandle {
    void* handle = nullptr;
    explicit LibraryHandle(void* h) : handle(h) {}
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    ~LibraryHandle();
};

class PluginHost {
public:
    static PluginHost empty();

    // Beside the running executable.
    static engine_core::Result<PluginHost> discover(bool enabled);
    static engine_core::Result<PluginHost> discover_with_game(bool enabled, GameHostInfo game);
    static engine_core::Result<PluginHost> discover_in(const std::filesystem::path& dir, bool enabled);
    static engine_core::Result<PluginHost> discover_in_with_game(const std::filesystem::path& dir,
                                                                 bool enabled, GameHostInfo game);

    PluginHost(PluginHost&&) noexcept = default;
    PluginHost& operator=(PluginHost&&) noexcept;
    ~PluginHost();

    bool has_game() const { return table_.is_game; }
    // The table every plug-in call receives; the command line installs its callbacks here.
    EngineAbiHost& table() { return *table_.table; }
    const HostContext& context() const { return *table_.context; }
    void* world_access() const { return *table_.world_access; }

    const std::vector<LoadedPlugin>& plugins() const { return plugins_; }
    std::size_t library_count() const { return libraries_.size(); }
    const std::vector<ServiceManifestEntry>& service_manifest() const { return service_manifest_; }
    const std::vector<ConfigFieldEntry>& config_schema() const { return config_schema_; }

    std::vector<std::string_view> cli_subcommand_names() const;
    std::vector<std::string_view> game_service_names() const;
    std::vector<std::string_view> engine_service_names() const;
    std::size_t pending_command_count() const;
    std::vector<std::pair<std::string, std::string>> collect_diagnostics();

    // Nothing when no plug-in registered the name.
    std::optional<std::int32_t> run_cli_subcommand(std::string_view name,
                                                   const std::vector<std::string>& args);
    std::optional<std::vector<std::uint8_t>> dispatch(std::string_view action,
                                                      std::span<const std::uint8_t> args);
    std::optional<std::vector<std::uint8_t>> dispatch_with_world_access(std::string_view action,
                                                                        std::span<const std::uint8_t> args,
                                                                        void* world);
    std::vector<GamepadInput> poll_gamepad_input();
    void run_game_frame_hooks(void* world);
    void run_match_start();
    void run_match_end();
    std::vector<std::vector<std::uint8_t>> drain_pending_commands();

    // "PluginHost { plugins: [...], library_count: N, has_game: B, cli_subcommands: N, diagnostics: N }".
    std::string debug_string() const;

private:
    explicit PluginHost(HostTable table);
    void release();

    friend class Discovery;

    // Members are released in reverse order; `release` unloads the libraries first.
    HostTable table_;
    std::vector<RegisteredSubcommand> cli_subcommands_;
    std::vector<RegisteredDiagnostic> diagnostics_;
    std::vector<RegisteredInputProvider> input_providers_;
    std::vector<RegisteredGameFrameHook> game_frame_hooks_;
    std::vector<RegisteredGameService> game_services_;
    std::vector<RegisteredEngineService> engine_services_;
    std::vector<ServiceManifestEntry> service_manifest_;
    std::vector<ConfigFieldEntry> config_schema_;
    std::vector<RegisteredHook> match_start_hooks_;
    std::vector<RegisteredHook> match_end_hooks_;
    std::vector<LoadedPlugin> plugins_;
    std::vector<std::unique_ptr<LibraryHandle>> libraries_;
};

}  // namespace engine_plugin_host
