#pragma once
// A match world for the look's tests: the match types registered, entities set down with exactly
// the components a test names.
#include <cstdint>
#include <optional>

#include "engine/core/fault.hpp"
#include "engine/sim/world.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::look {

struct LookMatch {
    engine_sim::World world;

    explicit LookMatch(std::uint32_t width = 16, std::uint32_t height = 16)
        : world(*engine_core::TickRate::new_(60), 7) {
        if (!parts::register_(world.ecs)) engine_core::fault("the match types register");
        world.set_nav(*engine_sim::NavGrid::filled(width, height, 1));
    }

    engine_ecs::EntityId put(std::uint8_t player, float x, float y, std::optional<parts::Health> health) {
        const auto id = world.ecs.spawn();
        (void)world.ecs.insert(id, parts::Owner{player});
        (void)world.ecs.insert(id, parts::Position{x, y});
        if (health) (void)world.ecs.insert(id, *health);
        return id;
    }
    engine_ecs::EntityId building(std::uint8_t player, parts::BuildingKind kind, float x, float y,
                                  std::optional<parts::Health> health = std::nullopt) {
        const auto id = put(player, x, y, health);
        parts::Building b;
        b.kind = kind;
        (void)world.ecs.insert(id, b);
        return id;
    }
    engine_ecs::EntityId unit(std::uint8_t player, parts::UnitKind kind, float x, float y,
                              std::optional<parts::Health> health = std::nullopt) {
        const auto id = put(player, x, y, health);
        (void)world.ecs.insert(id, parts::Unit{kind});
        return id;
    }
    void move(engine_ecs::EntityId id, float x, float y) { *world.ecs.get_mut<parts::Position>(id) = {x, y}; }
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

}  // namespace kalmor3d::look
