#include "engine/plugin_host/host_table.hpp"

#include <cstdio>
#include <string_view>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "engine/plugin_api/plugin.hpp"

namespace engine_plugin_host {
namespace {

constexpr RawSlice EMPTY{nullptr, 0};

RawSlice view(const std::string& text) {
    return RawSlice{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const HostContext* context_of(const EngineAbiHost* host) {
    return host == nullptr ? nullptr : static_cast<const HostContext*>(host->context);
}

// The text slots answer the empty view without a table or context.
template <std::string HostContext::*Member>
RawSlice text_slot(const EngineAbiHost* host) {
    const HostContext* ctx = context_of(host);
    return ctx == nullptr ? EMPTY : view(ctx->*Member);
}

// Nothing may unwind out of a callback into plug-in code, so every callback is noexcept and
// answers its neutral value instead.
void host_log(const EngineAbiHost*, std::uint32_t level, const std::uint8_t* text,
              std::uint64_t len) noexcept {
    try {
        const char* name = level == 0 ? "info" : level == 1 ? "warn" : level == 2 ? "error" : "log";
        write_plugin_line(name, lossy_text(text, len));
    } catch (...) {
    }
}

// GPU profiling is not in this build yet: every probe fails, which the slot answers as empty.
RawSlice host_profile(const EngineAbiHost*, std::uint32_t, std::uint32_t, std::uint8_t) noexcept {
    return EMPTY;
}

RawSlice host_tooling_unavailable(const EngineAbiHost*, RawSlice, RawSlice) noexcept {
    return EMPTY;
}
RawSlice host_snapshot_unavailable(const EngineAbiHost*) noexcept {
    return EMPTY;
}
std::uint8_t host_restore_unavailable(const EngineAbiHost*, RawSlice) noexcept {
    return 0;
}

std::uint8_t host_enqueue_command(const EngineAbiHost* host, RawSlice bytes) noexcept {
    try {
        if (host == nullptr || host->command_sink == nullptr || bytes.data == nullptr || bytes.len == 0)
            return 0;
        auto* sink = static_cast<CommandSink*>(host->command_sink);
        if (sink->borrow != 0) return 0;
        sink->borrow = -1;
        sink->commands.emplace_back(bytes.data, bytes.data + bytes.len);
        sink->borrow = 0;
        return 1;
    } catch (...) {
        return 0;
    }
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view SPACE = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(SPACE);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> read_text_file(const std::string& path) {
    auto bytes = engine_core::read_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// The release manifest's game version wins; a missing or unreadable file says nothing.
std::string find_game_version(const std::string& exe_dir) {
    if (exe_dir.empty()) return {};
    if (auto skm = read_text_file(exe_dir + "/start.skm")) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(skm->data());
        if (auto boot = engine_pack::skm::read_skm({data, skm->size()})) {
            std::string version = trimmed(boot->manifest.game_version);
            if (!version.empty()) return version;
        }
    }
    if (auto text = read_text_file(exe_dir + "/version.txt"))
        if (engine_core::is_valid_utf8(*text)) return trimmed(*text);
    return {};
}

}  // namespace

void write_plugin_line(std::string_view level, std::string_view text) {
    std::string line = "[plugin:" + std::string(level) + "] " + std::string(text) + "\n";
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

std::string lossy_text(const std::uint8_t* data, std::uint64_t len) {
    // One rule on both sides of the boundary: the plug-in side's.
    return engine_plugin_api::lossy_text(data, len);
}

HostTable build_host_table(std::string exe_dir, std::optional<GameHostInfo> game) {
    HostTable result;
    result.is_game = game.has_value();
    result.context = std::make_unique<HostContext>();
    result.world_access = std::make_unique<void*>(nullptr);
    result.command_sink = std::make_unique<CommandSink>();
    HostContext& ctx = *result.context;
    ctx.engine_version = ENGINE_VERSION;
    ctx.exe_dir = std::move(exe_dir);

    result.table = std::make_unique<EngineAbiHost>();
    EngineAbiHost& t = *result.table;
    t.abi_version = ENGINE_PLUGIN_ABI_VERSION;
    t.build_compat_hash = ENGINE_BUILD_COMPAT_HASH;
    t.context = result.context.get();
    t.log = host_log;
    t.profile = host_profile;
    t.engine_version = text_slot<&HostContext::engine_version>;
    t.exe_dir = text_slot<&HostContext::exe_dir>;
    t.tooling_context = nullptr;
    t.tooling = host_tooling_unavailable;
    if (game) {
        ctx.game_name = std::move(game->game_name);
        ctx.settings_path = std::move(game->settings_path);
        ctx.package_dir = ctx.exe_dir;
        ctx.game_version = find_game_version(ctx.exe_dir);
        t.game_name = text_slot<&HostContext::game_name>;
        t.game_version = text_slot<&HostContext::game_version>;
        t.package_dir = text_slot<&HostContext::package_dir>;
        t.settings_path = text_slot<&HostContext::settings_path>;
        t.world_access = result.world_access.get();
        t.snapshot_world = host_snapshot_unavailable;
        t.restore_world = host_restore_unavailable;
        t.command_sink = result.command_sink.get();
        t.enqueue_command = host_enqueue_command;
    }
    return result;
}

}  // namespace engine_plugin_host
