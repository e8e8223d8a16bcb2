#pragma once
// The routines behind the verbs that steer units. They set `Order`, `AttackTarget` and `Stance`
// and answer with outcome words; walking, chasing and firing happen later in the tick.

#include <cstdint>
#include <optional>

#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/rules/reach.hpp"

namespace kalmor3d::rules {

using engine_sim::EventLog;

enum class Group : std::uint8_t { Harvesters, Others };

void order_one(World& world, PlayerId player, EntityId unit, std::uint32_t tile, EventLog& log);
void send_group(World& world, PlayerId player, std::uint32_t tile, Group group, EventLog& log);
void attack_target_at(World& world, PlayerId player, EntityId unit, std::uint32_t tile, EventLog& log);
void set_stance_of(World& world, PlayerId player, EntityId unit, std::uint32_t number, EventLog& log);

struct Reach {
    float distance = 0;
    bool in_reach = false;
    bool too_close = false;
};

// None when the target has no position or belongs to the shooter's player.
std::optional<Reach> focus_reach(const World& world, EntityId target, bool shooter_airborne, PlayerId player,
                                 Point shooter, const catalog::Weapon& weapon, const parts::Heights* heights);

}  // namespace kalmor3d::rules
