#pragma once
// The tooling requests plug-ins send through the host: "bench_render" renders one built-in demo
// frame, "profile_scene" profiles one 3D frame of a scene of the carried game and "bench_adapter"
// names the graphics adapter. Replies are compact JSON with every object's keys in byte order;
// every failure is the error envelope {"error":...,"ok":false}.

#include <optional>
#include <string>
#include <string_view>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/plugin_api/plugin_api.h"

namespace engine_cli::cmd_tooling {

// {"error":E,"ok":false}, E being the error's JSON form.
std::string error_envelope(const engine_core::EngineError& error);

// The reply text; none for an operation that is none of the three. The game may be null.
std::optional<std::string> tooling_reply(engine_app::Game* game, std::string_view op, std::string_view args);

// The tooling slot of the host table: the game is the table's tooling context. The reply stays
// valid until the calling thread's next request; no exception or fault leaves it, and a fault on
// another thread meanwhile goes to that thread's hooks.
RawSlice tooling_entry(const EngineAbiHost* host, RawSlice op, RawSlice args) noexcept;

// Puts tooling_entry into the table with the game (which may be null) as its context.
void install_tooling(EngineAbiHost& table, engine_app::Game* game);

}  // namespace engine_cli::cmd_tooling
