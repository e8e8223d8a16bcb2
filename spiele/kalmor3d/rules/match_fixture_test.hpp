/*
 * Builds on TestWorld and adds a log for the events a test wants to inspect. Tests call add_player
 * before they ask for that player's treasury or queue, then set down buildings and units, run a
 * rule with `log` and compare `words` or `last`. Set-up that fails ends in a fault, so a test does
 * not go on with a missing entity.
 */
#pragma once
// A small match world for the rules' tests: an open map of one cost, players with treasuries and
// queues, and buildings and units set down without charge or events.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fault.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/test_support/match_world.hpp"

namespace kalmor3d::rules {

struct Match : fixtures::TestWorld {
    engine_sim::EventLog log;

    explicit Match(std::uint32_t width = 32, std::uint32_t height = 32, std::uint8_t cost = 2,
                   std::shared_ptr<const catalog::Catalog> rows = catalog::shipped())
        : TestWorld(width, height, cost, std::move(rows)) {}

    std::uint32_t tile(std::uint32_t x, std::uint32_t y) const { return world.nav().index(x, y); }
    void set_cost(std::uint32_t x, std::uint32_t y, std::uint8_t cost) { world.set_nav_cost(x, y, cost); }

    // The treasury and the queue sit on the same entity, which is how `queue` finds its way from
    // the player to the queue.
    EntityId add_player(PlayerId player, std::uint32_t credits) {
        const EntityId id = world.ecs.spawn();
        (void)world.ecs.insert(id, parts::Treasury{player, credits, 0, 0});
        (void)world.ecs.insert(id, parts::ProductionQueue{});
        return id;
    }
    // Returns a copy as of now. The player must have been added, since the optional is
    // dereferenced unchecked.
    parts::Treasury treasury(PlayerId player) const { return treasury_of(world, player)->second; }
    parts::ProductionQueue& queue(PlayerId player) {
        return *world.ecs.get_mut<parts::ProductionQueue>(treasury_of(world, player)->first);
    }

    EntityId add_building(PlayerId player, BuildingKind kind, std::uint32_t x, std::uint32_t y) {
        // Events of the set-up go to a log that is thrown away, so `log` holds only what the test
        // itself provokes. add_unit does the same.
        engine_sim::EventLog scratch;
        const auto id = place_finished_building_anywhere(world, player, kind, tile(x, y), scratch);
        if (!id) engine_core::fault("the fixture's building stands");
        return *id;
    }
    EntityId add_unit(PlayerId player, UnitKind kind, float x, float y) {
        engine_sim::EventLog scratch;
        const auto id = spawn_finished_unit(world, player, kind, x, y, scratch);
        if (!id) engine_core::fault("the fixture's unit stands");
        return *id;
    }

    // The event kinds in the order they were logged, for comparing a whole run at once.
    std::vector<std::string> words() const {
        std::vector<std::string> out;
        for (const auto& e : log.events) out.emplace_back(e.kind.view());
        return out;
    }
    // Needs at least one logged event; `back` on an empty list is undefined.
    const engine_sim::Event& last() const { return log.events.back(); }
};

}  // namespace kalmor3d::rules
