/*
 * Starts a fresh launcher through process::spawn_detached and hashes an executable's bytes for
 * comparison; try_restart takes the starter as an interface and turns its error code into a
 * LauncherError naming the executable.
 */
#include "launcher/restart.hpp"

#include "engine/core/checksum.hpp"
#include "engine/core/file_read.hpp"
#include "launcher/process.hpp"

namespace launcher::restart {

std::expected<void, std::error_code> RealStarter::start(const std::filesystem::path& exe,
                                                        const std::filesystem::path& cwd) const {
    // The braces fill SpawnSpec in member order (program, args, cwd, extra_env), so reordering its
    // fields changes this call; keep_fd stays -1.
    return process::spawn_detached({exe, {RESTART_ARG}, cwd, {{RESTARTED_ENV, "1"}}});
}

std::optional<std::uint64_t> self_hash(const std::filesystem::path& path) {
    auto bytes = engine_core::read_file(path);
    // An empty result compares unequal to every hash, but equal to another empty one.
    if (!bytes) return std::nullopt;
    engine_core::ChecksumHasher hasher;
    hasher.write_bytes(std::string_view(*bytes));
    return hasher.finish();
}

std::expected<void, clients::LauncherError> try_restart(const ProcessStarter& starter,
                                                        const std::filesystem::path& exe,
                                                        const std::filesystem::path& cwd) {
    auto started = starter.start(exe, cwd);
    if (started) return {};
    return std::unexpected(clients::LauncherError{"der Launcher ließ sich nicht neu starten (" +
                                                  exe.string() + "): " + started.error().message()});
}

}  // namespace launcher::restart
