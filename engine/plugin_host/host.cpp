#include "engine/plugin_host/host.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "engine/plugin_host/guard.hpp"

namespace engine_plugin_host {
namespace {

RawSlice byte_slice(std::span<const std::uint8_t> bytes) {
    return RawSlice{bytes.data(), bytes.size()};
}

std::vector<std::uint8_t> copy_reply(RawSlice reply) {
    if (reply.data == nullptr) return {};
    return std::vector<std::uint8_t>(reply.data, reply.data + reply.len);
}

void warn_nonzero(std::string_view what, std::string_view who, std::int32_t result) {
    write_plugin_line("warn",
                      std::string(what) + " '" + std::string(who) + "' returned " + std::to_string(result));
}

// The world-access cell holds the lent pointer only while `lend` lives.
class Lend {
public:
    Lend(void** cell, void* world) : cell_(cell) { *cell_ = world; }
    ~Lend() { *cell_ = nullptr; }
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    void** cell_;
};

[[noreturn]] void queue_fault() {
    std::fputs("the plug-in command queue was used while it was borrowed\n", stderr);
    std::abort();
}

}  // namespace

// The libraries are opened with RTLD_NODELETE (a plug-in may have started threads), so closing
// drops the handle but never unmaps code that may still run.
LibraryHandle::~LibraryHandle() {
    if (handle != nullptr) dlclose(handle);
}

PluginHost::PluginHost(HostTable table) : table_(std::move(table)) {}

PluginHost PluginHost::empty() {
    return PluginHost(build_host_table({}, std::nullopt));
}

PluginHost& PluginHost::operator=(PluginHost&& other) noexcept {
    if (this != &other) {
        release();
        table_ = std::move(other.table_);
        cli_subcommands_ = std::move(other.cli_subcommands_);
        diagnostics_ = std::move(other.diagnostics_);
        input_providers_ = std::move(other.input_providers_);
        game_frame_hooks_ = std::move(other.game_frame_hooks_);
        game_services_ = std::move(other.game_services_);
        engine_services_ = std::move(other.engine_services_);
        service_manifest_ = std::move(other.service_manifest_);
        config_schema_ = std::move(other.config_schema_);
        match_start_hooks_ = std::move(other.match_start_hooks_);
        match_end_hooks_ = std::move(other.match_end_hooks_);
        plugins_ = std::move(other.plugins_);
        libraries_ = std::move(other.libraries_);
    }
    return *this;
}

PluginHost::~PluginHost() {
    release();
}

// Libraries go first, in load order, then the table; no plug-in function is called.
void PluginHost::release() {
    plugins_.clear();
    for (auto& library : libraries_) library.reset();
    libraries_.clear();
}

std::vector<std::string_view> PluginHost::cli_subcommand_names() const {
    std::vector<std::string_view> names;
    for (const auto& s : cli_subcommands_) names.push_back(s.name);
    return names;
}

std::vector<std::string_view> PluginHost::game_service_names() const {
    std::vector<std::string_view> names;
    for (const auto& s : game_services_) names.push_back(s.id);
    return names;
}

std::vector<std::string_view> PluginHost::engine_service_names() const {
    std::vector<std::string_view> names;
    for (const auto& s : engine_services_) names.push_back(s.id);
    return names;
}

std::size_t PluginHost::pending_command_count() const {
    if (table_.command_sink->borrow < 0) queue_fault();
    return table_.command_sink->commands.size();
}

std::vector<std::pair<std::string, std::string>> PluginHost::collect_diagnostics() {
    std::vector<std::pair<std::string, std::string>> reports;
    for (const auto& d : diagnostics_) {
        const RawSlice report = call_plugin_named("diagnostic", d.id, RawSlice{nullptr, 0},
                                                  [&] { return d.call(table_.table.get()); });
        reports.emplace_back(d.id, lossy_text(report.data, report.len));
    }
    return reports;
}

std::optional<std::int32_t> PluginHost::run_cli_subcommand(std::string_view name,
                                                           const std::vector<std::string>& args) {
    for (const auto& s : cli_subcommands_) {
        if (s.name != name) continue;
        // One spare element keeps the array pointer non-null when there are no arguments.
        std::vector<RawSlice> argv(args.size() + 1);
        for (std::size_t i = 0; i < args.size(); ++i)
            argv[i] = RawSlice{reinterpret_cast<const std::uint8_t*>(args[i].data()), args[i].size()};
        return call_plugin_named("subcommand", s.name, std::int32_t{-1},
                                 [&] { return s.call(args.size(), argv.data(), table_.table.get()); });
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> PluginHost::dispatch(std::string_view action,
                                                              std::span<const std::uint8_t> args) {
    const RegisteredService* service = nullptr;
    std::string_view kind = "game service";
    for (const auto& s : game_services_)
        if (s.id == action) {
            service = &s;
            break;
        }
    if (service != nullptr && !has_game()) {
        write_plugin_line("warn", "action '" + std::string(action) +
                                      "' needs a game host, but this binary carries no game");
        return std::nullopt;
    }
    if (service == nullptr)
        for (const auto& s : engine_services_)
            if (s.id == action) {
                service = &s;
                kind = "engine service";
                break;
            }
    if (service == nullptr) {
        write_plugin_line(
            "warn", "no plugin freed an action named '" + std::string(action) + "'; the click does nothing");
        return std::nullopt;
    }
    const RawSlice reply = call_plugin_named(kind, service->id, RawSlice{nullptr, 0}, [&] {
        return service->call(table_.table.get(), byte_slice(args));
    });
    return copy_reply(reply);
}

std::optional<std::vector<std::uint8_t>> PluginHost::dispatch_with_world_access(
    std::string_view action, std::span<const std::uint8_t> args, void* world) {
    Lend lend(table_.world_access.get(), world);
    return dispatch(action, args);
}

std::vector<GamepadInput> PluginHost::poll_gamepad_input() {
    std::vector<GamepadInput> events;
    for (const auto& p : input_providers_) {
        const GamepadInputSlice slice =
            call_plugin_named("input provider", p.id, GamepadInputSlice{nullptr, 0},
                              [&] { return p.call(table_.table.get()); });
        if (slice.data == nullptr) continue;
        for (std::uint64_t i = 0; i < slice.len; ++i) {
            const GamepadInputEvent& e = slice.data[i];
            events.push_back({e.kind, e.index, e.pressed != 0, e.value});
        }
    }
    return events;
}

void PluginHost::run_game_frame_hooks(void* world) {
    if (!has_game() || game_frame_hooks_.empty()) return;
    Lend lend(table_.world_access.get(), world);
    for (const auto& h : game_frame_hooks_) {
        const std::int32_t result = call_plugin_named("game-frame hook", h.id, std::int32_t{-1},
                                                      [&] { return h.call(table_.table.get()); });
        if (result != 0) warn_nonzero("game-frame hook", h.id, result);
    }
}

void PluginHost::run_match_start() {
    for (const auto& h : match_start_hooks_) {
        const std::int32_t result = call_plugin_named("on_match_start of", h.plugin, std::int32_t{-1},
                                                      [&] { return h.call(table_.table.get()); });
        if (result != 0) warn_nonzero("on_match_start of", h.plugin, result);
    }
}

void PluginHost::run_match_end() {
    for (const auto& h : match_end_hooks_) {
        const std::int32_t result = call_plugin_named("on_match_end of", h.plugin, std::int32_t{-1},
                                                      [&] { return h.call(table_.table.get()); });
        if (result != 0) warn_nonzero("on_match_end of", h.plugin, result);
    }
}

std::vector<std::vector<std::uint8_t>> PluginHost::drain_pending_commands() {
    CommandSink& sink = *table_.command_sink;
    if (sink.borrow != 0) queue_fault();
    return std::exchange(sink.commands, {});
}

std::string PluginHost::debug_string() const {
    std::string out = "PluginHost { plugins: [";
    for (std::size_t i = 0; i < plugins_.size(); ++i) {
        const LoadedPlugin& p = plugins_[i];
        if (i > 0) out += ", ";
        out += "LoadedPlugin { id: \"" + p.id + "\", version: \"" + p.version +
               "\", kind: " + std::to_string(p.kind) +
               ", cli_subcommand_count: " + std::to_string(p.cli_subcommand_count) +
               ", lifecycle_hook_count: " + std::to_string(p.lifecycle_hook_count) +
               ", diagnostic_count: " + std::to_string(p.diagnostic_count) +
               ", input_provider_count: " + std::to_string(p.input_provider_count) +
               ", game_frame_hook_count: " + std::to_string(p.game_frame_hook_count) +
               ", game_service_count: " + std::to_string(p.game_service_count) +
               ", engine_service_count: " + std::to_string(p.engine_service_count) + " }";
    }
    out += "], library_count: " + std::to_string(libraries_.size()) +
           ", has_game: " + (has_game() ? "true" : "false") +
           ", cli_subcommands: " + std::to_string(cli_subcommands_.size()) +
           ", diagnostics: " + std::to_string(diagnostics_.size()) + " }";
    return out;
}

}  // namespace engine_plugin_host
