/*
 * Binds each system's name to its function in one constant table and builds a fresh schedule from
 * it on request.
 */
#include "spiele/kalmor3d/rules/systems.hpp"

#include "spiele/common/explosion.hpp"
#include "spiele/common/schedule.hpp"
#include "spiele/kalmor3d/rules/combat.hpp"
#include "spiele/kalmor3d/rules/commands.hpp"
#include "spiele/kalmor3d/rules/harvest.hpp"
#include "spiele/kalmor3d/rules/movement.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::systems {
namespace {

// The order carries data within a tick: units move before they are pushed apart, cooldowns advance
// before firing, and shots are resolved before the dead are removed, so an entity killed by a shot
// is cleared in the same tick.
constexpr common::schedule::SystemEntry SYSTEMS[] = {
    {"apply_commands", rules::apply_commands},
    {"advance_production", rules::advance_production},
    {"harvest", rules::harvest},
    {"regrow", rules::regrow},
    {"unload", rules::unload},
    {"repair", rules::repair},
    {"seek_kalmor", rules::seek_kalmor},
    {"fly", rules::fly},
    {"move_units", rules::move_units},
    {"separate_units", rules::separate_units},
    {"advance_cooldowns", rules::advance_cooldowns},
    {"fire", rules::fire},
    {"resolve_shots", rules::resolve_shots},
    {"remove_dead", rules::remove_dead},
    {"expire_explosions", common::explosion::expire_explosions},
};

}  // namespace

engine_core::Result<engine_sim::Schedule> schedule() {
    return common::schedule::build_schedule(SYSTEMS);
}

}  // namespace kalmor3d::systems
