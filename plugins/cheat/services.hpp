#pragma once
// The six cheat services. Each turns a short text of whole numbers into one game-verb command
// with a packed cell value, queues it as JSON through the game host and answers an `Outcome` in
// RON. Nothing is kept between calls: the texts, the switch and the arguments are read anew.
//
//     cheatbox::credits(host, bytes_of("5000 1"));  // verb 32, cell 1 << 24 | 5000

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/plugin_api/plugin.hpp"
#include "plugins/cheat/outcome.hpp"

namespace cheatbox {

using Bytes = std::vector<std::uint8_t>;
using Args = std::span<const std::uint8_t>;
using engine_plugin_api::GameHostHandle;

inline constexpr std::uint16_t VERB_CREDITS = 32, VERB_SPAWN_UNIT = 33, VERB_SPAWN_BUILDING = 34,
                               VERB_ZORVITE = 35, VERB_POWER = 36, VERB_INSTANT_BUILD = 37;

// Exactly `count` unsigned 32-bit numbers, split at commas and Unicode white space.
engine_core::Result<std::vector<std::uint32_t>, CheatError> parse_ints(Args bytes, std::size_t count);

struct ValueAndTarget {
    std::uint32_t value = 0;
    std::uint32_t target = 0;
};
// Two numbers: a value below 2^24 and a target player below 256, the value tested first.
engine_core::Result<ValueAndTarget, CheatError> parse_value_and_target(Args bytes);

// The compact JSON of the game-verb command with a cell target.
std::string game_verb_json(std::uint16_t verb, std::uint32_t cell);
// Whether the host took the command.
bool enqueue(const GameHostHandle& host, std::uint16_t verb, std::uint32_t cell);

Bytes spawn(const GameHostHandle& host, Args bytes, std::uint16_t verb);
Bytes targeted_switch(const GameHostHandle& host, Args bytes, std::uint16_t verb);

// The six handlers, in the order of the service table.
Bytes credits(GameHostHandle host, Args bytes);
Bytes spawn_unit(GameHostHandle host, Args bytes);
Bytes spawn_building(GameHostHandle host, Args bytes);
Bytes zorvite(GameHostHandle host, Args bytes);
Bytes power(GameHostHandle host, Args bytes);
Bytes instant_build(GameHostHandle host, Args bytes);

// The RON texts the registration hands the host.
extern const std::string_view SERVICES_MANIFEST;
extern const std::string_view CONFIG_SCHEMA;

}  // namespace cheatbox
