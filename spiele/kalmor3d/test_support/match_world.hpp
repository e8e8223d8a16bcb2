#pragma once
// A hand-made match world for the game's tests: the match types registered on an open grid of
// one cost, holding the shipped catalog unless a test gives another, entities set down with exactly the
// components a test names and nothing the rules would add. The fixtures of the rules, the look, the 3D view
// and the game object build on it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::fixtures {

// The shipped catalog with one piece of its text replaced: a catalog of the test's own beside the
// shipped one. The piece must occur and the changed text must pass every check.
std::shared_ptr<const catalog::Catalog> shipped_catalog_with(std::string_view from, std::string_view to);

struct TestWorld {
    engine_sim::World world;

    TestWorld(std::uint32_t width, std::uint32_t height, std::uint8_t cost = 1,
              std::shared_ptr<const catalog::Catalog> rows = catalog::shipped());

    // An owner and a position, and the health when one is given.
    engine_ecs::EntityId put(std::uint8_t player, float x, float y,
                             std::optional<parts::Health> health = std::nullopt);
    engine_ecs::EntityId building(std::uint8_t player, parts::BuildingKind kind, float x, float y,
                                  std::optional<parts::Health> health = std::nullopt);
    engine_ecs::EntityId unit(std::uint8_t player, parts::UnitKind kind, float x, float y,
                              std::optional<parts::Health> health = std::nullopt);
    void move(engine_ecs::EntityId id, float x, float y);
    engine_ecs::EntityId explosion(float x, float y, std::uint64_t started);
    // The resource field: one amount per tile, rows of `width`.
    void field(std::uint32_t width, std::vector<std::uint8_t> amount);
};

}  // namespace kalmor3d::fixtures
