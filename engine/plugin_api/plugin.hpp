#pragma once
// The plug-in side of the C interface, for plug-ins written in C++: handles on the host table
// that copy whatever the host answers at once, the type a plug-in implements, and the glue that
// turns a plug-in's own functions into entry records. Every generated C wrapper catches what the
// plug-in's code throws and answers the neutral value (-1 for hooks and subcommands, an empty
// reply, report or event list), so no exception ever reaches the host.
//
//     class Hello final : public engine_plugin_api::EnginePlugin {
//     public:
//         std::int32_t on_load(engine_plugin_api::HostHandle host) override {
//             host.log(0, "hello is loaded");
//             return 0;
//         }
//     };
//     std::int32_t greet(engine_plugin_api::HostHandle host, const std::vector<std::string>& args);
//
//     const CliSubcommandEntry ENGINE_PLUGIN_CLI[] = {
//         engine_plugin_api::subcommand<greet>("greet", "Say hello")};
//
//     ENGINE_PLUGIN_ENTRY(engine_plugin_api::Registration<Hello>("hello", "0.1.0", ENGINE_PLUGIN_KIND_ENGINE)
//                             .cli(ENGINE_PLUGIN_CLI))
//
// Ids, names and texts handed to the glue must be static data (string literals): the host reads
// them after the entry has returned. The tables are static arrays for the same reason, named
// ENGINE_PLUGIN_CLI, ENGINE_PLUGIN_DIAGNOSTICS, ENGINE_PLUGIN_INPUTS, ENGINE_PLUGIN_GAME_FRAMES,
// ENGINE_PLUGIN_GAME_SERVICES and ENGINE_PLUGIN_ENGINE_SERVICES; the lifecycle table is made
// from the plug-in type (ENGINE_PLUGIN_LIFECYCLE below).

#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/plugin_api/plugin_api.h"

namespace engine_plugin_api {

// The bytes decoded as UTF-8 with each invalid sequence (its maximal invalid part) replaced by
// U+FFFD; a null pointer is the empty text.
std::string lossy_text(const std::uint8_t* data, std::uint64_t len);
inline std::string lossy_text(RawSlice text) {
    return lossy_text(text.data, text.len);
}

inline RawSlice slice_of(std::string_view text) noexcept {
    return RawSlice{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The table handed to a call. A handle without a table (or a table without the slot) answers
// the neutral value: nothing done, the empty text, none, false.
class HostHandle {
public:
    HostHandle() = default;
    explicit HostHandle(const EngineAbiHost* host) noexcept : host_(host) {}

    const EngineAbiHost* table() const noexcept { return host_; }

    // Level 0 info, 1 warn, 2 error; other values are a plain log line.
    void log(std::uint32_t level, std::string_view text) const;
    std::string engine_version() const;
    std::string exe_dir() const;
    // None when no tooling is installed or the operation gave no answer.
    std::optional<std::string> tooling(std::string_view op, std::string_view args) const;
    // The frame profile as one JSON object; none when profiling failed.
    std::optional<std::string> profile_json(std::uint32_t width, std::uint32_t height, bool timestamps) const;

protected:
    const EngineAbiHost* host_ = nullptr;
};

// The slots only the game form of the table has. Game services and game-frame hooks receive one;
// a game plug-in (kind 1) is only ever given the game form, so it may also make one from the
// handle its subcommands and hooks receive. An engine plug-in must not.
class GameHostHandle : public HostHandle {
public:
    GameHostHandle() = default;
    explicit GameHostHandle(const EngineAbiHost* host) noexcept : HostHandle(host) {}
    explicit GameHostHandle(HostHandle host) noexcept : HostHandle(host.table()) {}

    std::string game_name() const;
    std::string game_version() const;
    std::string package_dir() const;
    std::string settings_path() const;
    // A whole-world snapshot of the running game; none outside a call that lends world access.
    std::optional<std::vector<std::uint8_t>> snapshot_world() const;
    // Replaces the running game's world by the snapshot; false when that is not possible.
    bool restore_world(std::span<const std::uint8_t> snapshot) const;
    // Queues one simulation command, written as JSON, for the next step; false when not queued.
    bool enqueue_command(std::string_view command_json) const;
};

// What a plug-in type implements. The glue keeps one instance of it, made on the first hook
// call; the match hooks do nothing unless the plug-in overrides them.
class EnginePlugin {
public:
    virtual ~EnginePlugin() = default;
    virtual std::int32_t on_load(HostHandle host) = 0;
    virtual std::int32_t on_match_start(HostHandle) { return 0; }
    virtual std::int32_t on_match_end(HostHandle) { return 0; }
};

// What a service may answer: its reply bytes, or text.
template <class R>
concept ServiceReply = std::same_as<R, std::vector<std::uint8_t>> || std::same_as<R, std::string>;

namespace detail {

template <class P>
concept PluginType = std::derived_from<P, EnginePlugin> && std::default_initializable<P>;

template <PluginType P>
P& instance() {
    static P plugin;
    return plugin;
}

inline std::span<const std::uint8_t> bytes_of(RawSlice args) noexcept {
    if (args.data == nullptr) return {};
    return {args.data, static_cast<std::size_t>(args.len)};
}

template <PluginType P, std::int32_t (EnginePlugin::*Hook)(HostHandle)>
std::int32_t lifecycle_call(const EngineAbiHost* host) noexcept {
    try {
        return (instance<P>().*Hook)(HostHandle(host));
    } catch (...) {
        return -1;
    }
}

template <auto F>
std::int32_t cli_call(std::uint64_t argc, const RawSlice* argv, const EngineAbiHost* host) noexcept {
    try {
        std::vector<std::string> args;
        if (argv != nullptr)
            for (std::uint64_t i = 0; i < argc; ++i) args.push_back(lossy_text(argv[i]));
        return F(HostHandle(host), args);
    } catch (...) {
        return -1;
    }
}

// The reply stays in a buffer of this wrapper and thread until the next call replaces it; the
// host copies it before it calls again.
template <auto F, class Handle>
RawSlice service_call(const EngineAbiHost* host, RawSlice args) noexcept {
    thread_local std::vector<std::uint8_t> reply;
    try {
        const auto answer = F(Handle(host), bytes_of(args));
        reply.assign(answer.begin(), answer.end());
        return RawSlice{reply.data(), reply.size()};
    } catch (...) {
        return RawSlice{nullptr, 0};
    }
}

template <auto F>
RawSlice report_call(const EngineAbiHost* host) noexcept {
    thread_local std::string report;
    try {
        report = F(HostHandle(host));
        return slice_of(report);
    } catch (...) {
        return RawSlice{nullptr, 0};
    }
}

template <auto F>
GamepadInputSlice input_call(const EngineAbiHost* host) noexcept {
    thread_local std::vector<GamepadInputEvent> events;
    try {
        events = F(HostHandle(host));
        return GamepadInputSlice{events.data(), events.size()};
    } catch (...) {
        return GamepadInputSlice{nullptr, 0};
    }
}

template <auto F>
std::int32_t game_frame_call(const EngineAbiHost* host) noexcept {
    try {
        return F(GameHostHandle(host));
    } catch (...) {
        return -1;
    }
}

}  // namespace detail

// Entry records around the plug-in's own functions. The signatures they take:
//   subcommand      std::int32_t (HostHandle, const std::vector<std::string>& args), args[0] being the word
//   engine_service  ServiceReply (HostHandle, std::span<const std::uint8_t> args)
//   game_service    ServiceReply (GameHostHandle, std::span<const std::uint8_t> args)
//   diagnostic      std::string (HostHandle)
//   input_provider  std::vector<GamepadInputEvent> (HostHandle): this frame's events
//   game_frame_hook std::int32_t (GameHostHandle), 0 for success
template <auto F>
requires std::is_invocable_r_v < std::int32_t, decltype(F), HostHandle, const std::vector<std::string>
& > CliSubcommandEntry subcommand(std::string_view name, std::string_view about) noexcept {
    return CliSubcommandEntry{slice_of(name), slice_of(about), &detail::cli_call<F>};
}

template <auto F>
requires ServiceReply<std::invoke_result_t<decltype(F), HostHandle, std::span<const std::uint8_t>>>
    EngineServiceEntry engine_service(std::string_view id)
noexcept {
    return EngineServiceEntry{slice_of(id), &detail::service_call<F, HostHandle>};
}

template <auto F>
requires ServiceReply<std::invoke_result_t<decltype(F), GameHostHandle, std::span<const std::uint8_t>>>
    GameServiceEntry game_service(std::string_view id)
noexcept {
    return GameServiceEntry{slice_of(id), &detail::service_call<F, GameHostHandle>};
}

template <auto F>
requires std::is_invocable_r_v<std::string, decltype(F), HostHandle> DiagnosticEntry
diagnostic(std::string_view id)
noexcept {
    return DiagnosticEntry{slice_of(id), &detail::report_call<F>};
}

template <auto F>
requires std::is_invocable_r_v < std::vector<GamepadInputEvent>,
decltype(F), HostHandle > InputProviderEntry input_provider(std::string_view id) noexcept {
    return InputProviderEntry{slice_of(id), &detail::input_call<F>};
}

template <auto F>
requires std::is_invocable_r_v<std::int32_t, decltype(F), GameHostHandle> GameFrameHookEntry
game_frame_hook(std::string_view id)
noexcept {
    return GameFrameHookEntry{slice_of(id), &detail::game_frame_call<F>};
}

// The lifecycle table of a plug-in type: its load hook, then its two match hooks.
template <detail::PluginType P>
inline constexpr LifecycleHookEntry ENGINE_PLUGIN_LIFECYCLE[] = {
    {ENGINE_PLUGIN_ON_LOAD, {}, &detail::lifecycle_call<P, &EnginePlugin::on_load>},
    {ENGINE_PLUGIN_ON_MATCH_START, {}, &detail::lifecycle_call<P, &EnginePlugin::on_match_start>},
    {ENGINE_PLUGIN_ON_MATCH_END, {}, &detail::lifecycle_call<P, &EnginePlugin::on_match_end>},
};

// The registration record of plug-in type P: this build's interface version and compatibility
// hash, P's lifecycle table, and whatever tables and texts are added. Tables not added are empty.
template <detail::PluginType P>
class Registration {
public:
    Registration(std::string_view id, std::string_view version, std::uint8_t kind) noexcept {
        record_.abi_version = ENGINE_PLUGIN_ABI_VERSION;
        record_.build_compat_hash = ENGINE_BUILD_COMPAT_HASH;
        record_.id = slice_of(id);
        record_.version = slice_of(version);
        record_.kind = kind;
        record_.lifecycle = ENGINE_PLUGIN_LIFECYCLE<P>;
        record_.lifecycle_len = std::size(ENGINE_PLUGIN_LIFECYCLE<P>);
    }

    Registration& cli(std::span<const CliSubcommandEntry> table) noexcept {
        return set(record_.cli, record_.cli_len, table);
    }
    Registration& diagnostics(std::span<const DiagnosticEntry> table) noexcept {
        return set(record_.diagnostics, record_.diagnostics_len, table);
    }
    Registration& inputs(std::span<const InputProviderEntry> table) noexcept {
        return set(record_.inputs, record_.inputs_len, table);
    }
    Registration& game_frames(std::span<const GameFrameHookEntry> table) noexcept {
        return set(record_.game_frames, record_.game_frames_len, table);
    }
    Registration& game_services(std::span<const GameServiceEntry> table) noexcept {
        return set(record_.game_services, record_.game_services_len, table);
    }
    Registration& engine_services(std::span<const EngineServiceEntry> table) noexcept {
        return set(record_.engine_services, record_.engine_services_len, table);
    }
    // The RON texts describing the services and the settings.
    Registration& services_manifest(std::string_view ron) noexcept {
        record_.services_manifest = slice_of(ron);
        return *this;
    }
    Registration& config_schema(std::string_view ron) noexcept {
        record_.config_schema = slice_of(ron);
        return *this;
    }

    const EnginePluginRegistration& record() const noexcept { return record_; }

private:
    template <class Entry>
    Registration& set(const Entry*& data, std::uint64_t& len, std::span<const Entry> table) noexcept {
        data = table.data();
        len = table.size();
        return *this;
    }

    EnginePluginRegistration record_{};
};

}  // namespace engine_plugin_api

// Defines the library's exported entry, answering the registration the expression builds (at
// global scope, once per library). The record is built on the first call and kept.
#define ENGINE_PLUGIN_ENTRY(...)                                                                   \
    extern "C" [[gnu::visibility("default")]] const EnginePluginRegistration* engine_plugin_entry( \
        const EngineAbiHost*) {                                                                    \
        static const EnginePluginRegistration engine_plugin_registration = (__VA_ARGS__).record(); \
        return &engine_plugin_registration;                                                        \
    }
