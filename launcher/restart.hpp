#pragma once
// The self-restart after an update replaced the launcher's own executable: its fingerprint at
// start against the one after the run, and the start of a fresh launcher that knows it is one.
//
//     const auto at_start = self_hash(own_exe);
//     ... update ...
//     if (self_hash(own_exe) != at_start) try_restart(RealStarter{}, own_exe, own_exe.parent_path());

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "launcher/clients.hpp"

namespace launcher::restart {

// The environment variable and the argument a restarted launcher is started with.
inline constexpr const char* RESTARTED_ENV = "LAUNCHER_RESTARTED";
inline constexpr const char* RESTART_ARG = "--nach-update-neustart";

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    virtual std::expected<void, std::error_code> start(const std::filesystem::path& exe,
                                                       const std::filesystem::path& cwd) const = 0;
};

// A new launcher process with LAUNCHER_RESTARTED=1 and the one argument "--nach-update-neustart";
// not waited for.
class RealStarter final : public ProcessStarter {
public:
    std::expected<void, std::error_code> start(const std::filesystem::path& exe,
                                               const std::filesystem::path& cwd) const override;
};

// The file's checksum, to notice that it changed (not a security check); nothing when it cannot
// be read.
std::optional<std::uint64_t> self_hash(const std::filesystem::path& path);

// "der Launcher ließ sich nicht neu starten ({exe}): {error}" when the start fails.
std::expected<void, clients::LauncherError> try_restart(const ProcessStarter& starter,
                                                        const std::filesystem::path& exe,
                                                        const std::filesystem::path& cwd);

// The facts the update thread decides a restart on.
struct RestartFacts {
    std::optional<std::uint64_t> start_hash;
    std::optional<std::filesystem::path> own_exe;
    bool restarted = false;  // this launcher is itself a restart and never restarts again
};

}  // namespace launcher::restart
