#pragma once
// The host side of the callback table every plug-in call receives: the table, the texts behind
// its text slots, the world-access cell and the command queue, each at a stable address.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugin_api/plugin_api.h"

namespace engine_plugin_host {

inline constexpr const char* ENGINE_VERSION = "0.1.0";

// What a program that carries a game hands over to get the game form of the table.
struct GameHostInfo {
    std::string game_name;
    std::string settings_path;
};

// Unchanged for the host's lifetime: the text slots answer views of these.
struct HostContext {
    std::string engine_version;
    std::string exe_dir;
    std::string game_name;
    std::string game_version;
    std::string package_dir;
    std::string settings_path;
};

// Commands queued by game plug-ins, oldest first. The flag catches a queue used while it is
// being drained, which a single thread cannot do unless the bookkeeping is broken.
struct CommandSink {
    std::int64_t borrow = 0;  // 0 free, -1 borrowed for writing
    std::vector<std::vector<std::uint8_t>> commands;
};

struct HostTable {
    bool is_game = false;
    // The engine form leaves the game slots null: a plug-in of kind 0 must not read them.
    std::unique_ptr<EngineAbiHost> table;
    std::unique_ptr<HostContext> context;
    std::unique_ptr<void*> world_access;
    std::unique_ptr<CommandSink> command_sink;
};

// The game form when `game` is given. The game version comes from `start.skm` or `version.txt`
// in `exe_dir`.
HostTable build_host_table(std::string exe_dir, std::optional<GameHostInfo> game);

// "[plugin:<level>] <text>\n" on standard error.
void write_plugin_line(std::string_view level, std::string_view text);

// The text decoded as UTF-8 with each invalid sequence replaced by U+FFFD; null is the empty text.
std::string lossy_text(const std::uint8_t* data, std::uint64_t len);

}  // namespace engine_plugin_host
