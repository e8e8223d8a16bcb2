/*
 * Builds small match worlds for tests: the constructor readies the component types, the catalog
 * and the navigation grid, and the other methods spawn or move entities in that world. Buildings
 * and units start as the same owned, placed entity and gain one component more, while explosions
 * and the field have no owner.
 */
#include "spiele/kalmor3d/test_support/match_world.hpp"

#include <string>
#include <utility>

#include "engine/core/fault.hpp"
#include "spiele/common/explosion.hpp"

namespace kalmor3d::fixtures {

std::shared_ptr<const catalog::Catalog> shipped_catalog_with(std::string_view from, std::string_view to) {
    std::string text(catalog::shipped_catalog_text());
    const std::size_t at = text.find(from);
    if (at == std::string::npos) engine_core::fault("the piece occurs in the shipped catalog");
    // Only the first occurrence is replaced, and the two pieces may differ in length; a piece that
    // occurs more than once needs enough surrounding text to pick out the right place.
    auto built = catalog::Catalog::from_text(text.replace(at, from.size(), to));
    if (!built) engine_core::fault("the changed catalog passes every check");
    return std::make_shared<const catalog::Catalog>(std::move(*built));
}

TestWorld::TestWorld(std::uint32_t width, std::uint32_t height, std::uint8_t cost,
                     std::shared_ptr<const catalog::Catalog> rows)
    : world(*engine_core::TickRate::new_(60), 7) {
    if (!parts::register_(world.ecs)) engine_core::fault("the match types register");
    catalog::hold(world, std::move(rows));
    world.set_nav(*engine_sim::NavGrid::filled(width, height, cost));
}

engine_ecs::EntityId TestWorld::put(std::uint8_t player, float x, float y,
                                    std::optional<parts::Health> health) {
    const auto id = world.ecs.spawn();
    (void)world.ecs.insert(id, parts::Owner{player});
    (void)world.ecs.insert(id, parts::Position{x, y});
    // With no health given, the entity has no Health component at all, which differs from having
    // one that holds zero.
    if (health) (void)world.ecs.insert(id, *health);
    return id;
}

engine_ecs::EntityId TestWorld::building(std::uint8_t player, parts::BuildingKind kind, float x, float y,
                                         std::optional<parts::Health> health) {
    const auto id = put(player, x, y, health);
    parts::Building b;
    b.kind = kind;
    (void)world.ecs.insert(id, b);
    return id;
}

engine_ecs::EntityId TestWorld::unit(std::uint8_t player, parts::UnitKind kind, float x, float y,
                                     std::optional<parts::Health> health) {
    const auto id = put(player, x, y, health);
    (void)world.ecs.insert(id, parts::Unit{kind});
    return id;
}

// The entity must already have a position, as those from `put` and `explosion` do; it is
// overwritten in place.
void TestWorld::move(engine_ecs::EntityId id, float x, float y) {
    *world.ecs.get_mut<parts::Position>(id) = {x, y};
}

engine_ecs::EntityId TestWorld::explosion(float x, float y, std::uint64_t started) {
    const auto id = world.ecs.spawn();
    (void)world.ecs.insert(id, parts::Position{x, y});
    (void)world.ecs.insert(id, common::explosion::Explosion{started});
    return id;
}

// A width of 3 with 6 amounts makes two rows. Each call spawns another entity, so a second field
// stands beside the first.
void TestWorld::field(std::uint32_t width, std::vector<std::uint8_t> amount) {
    const auto id = world.ecs.spawn();
    parts::Field f;
    f.width = width;
    f.amount = std::move(amount);
    (void)world.ecs.insert(id, f);
}

}  // namespace kalmor3d::fixtures
