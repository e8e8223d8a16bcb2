#pragma once
// The bounded log through which systems tell the outside what happened. Owned by whoever runs
// the steps; step stamps it with the tick before the systems run. Past its capacity only the
// dropped counter grows, so a long run cannot exhaust memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/static_text.hpp"

namespace engine_sim {

struct Event {
    // A short word of the game's vocabulary ("ordered", "refused", "hit", ...).
    StaticText kind;
    std::uint64_t tick = 0;
    std::optional<PlayerId> player;
    std::optional<engine_ecs::EntityId> entity;
    std::optional<engine_ecs::EntityId> target;
    // Meaning depends on the kind: a cell index, an amount, damage; 0 when it has none.
    std::uint64_t value = 0;
};

inline constexpr std::uint64_t EVENT_LOG_CAPACITY = 100000;

struct EventLog {
    std::vector<Event> events;
    std::uint64_t capacity = EVENT_LOG_CAPACITY;
    std::uint64_t dropped = 0;
    std::uint64_t tick = 0;

    void push(StaticText kind, std::optional<PlayerId> player = std::nullopt,
              std::optional<engine_ecs::EntityId> entity = std::nullopt,
              std::optional<engine_ecs::EntityId> target = std::nullopt, std::uint64_t value = 0);

    // Kinds compare byte for byte; the *_for queries never match an event without a player.
    std::uint64_t count_of(std::string_view kind) const;
    std::uint64_t count_of_for(std::string_view kind, PlayerId player) const;
    // Valid until the log next changes.
    std::vector<std::reference_wrapper<const Event>> of_kind_for(std::string_view kind,
                                                                 PlayerId player) const;
};

}  // namespace engine_sim
