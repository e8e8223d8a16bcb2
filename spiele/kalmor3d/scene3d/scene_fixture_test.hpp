#pragma once
// A match world for the 3D view's tests: the match types registered on an open grid, entities
// set down with exactly the components a test names.
#include <cstdint>
#include <vector>

#include "engine/core/fault.hpp"
#include "engine/sim/world.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::scene3d {

struct SceneMatch {
    engine_sim::World world;

    explicit SceneMatch(std::uint32_t width, std::uint32_t height)
        : world(*engine_core::TickRate::new_(60), 7) {
        if (!parts::register_(world.ecs)) engine_core::fault("the match types register");
        world.set_nav(*engine_sim::NavGrid::filled(width, height, 1));
    }

    engine_ecs::EntityId put(std::uint8_t player, float x, float y) {
        const auto id = world.ecs.spawn();
        (void)world.ecs.insert(id, parts::Owner{player});
        (void)world.ecs.insert(id, parts::Position{x, y});
        return id;
    }
    engine_ecs::EntityId building(std::uint8_t player, parts::BuildingKind kind, float x, float y) {
        const auto id = put(player, x, y);
        parts::Building b;
        b.kind = kind;
        (void)world.ecs.insert(id, b);
        return id;
    }
    engine_ecs::EntityId unit(std::uint8_t player, parts::UnitKind kind, float x, float y) {
        const auto id = put(player, x, y);
        (void)world.ecs.insert(id, parts::Unit{kind});
        return id;
    }
    engine_ecs::EntityId explosion(float x, float y, std::uint64_t started) {
        const auto id = world.ecs.spawn();
        (void)world.ecs.insert(id, parts::Position{x, y});
        (void)world.ecs.insert(id, common::explosion::Explosion{started});
        return id;
    }
    void field(std::uint32_t width, std::vector<std::uint8_t> amount) {
        const auto id = world.ecs.spawn();
        parts::Field f;
        f.width = width;
        f.amount = std::move(amount);
        (void)world.ecs.insert(id, f);
    }
};

}  // namespace kalmor3d::scene3d
