#pragma once
// Small routines that many of the rules share: points on the map and the distance between them,
// an entity's owner, a component added to an entity being made, the count of things produced.

#include <cmath>
#include <optional>
#include <utility>

#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

struct Point {
    float x = 0;
    float y = 0;
};

// The Euclidean length in 32-bit floats, as the square root of the sum of squares: the square
// root is exactly rounded by every C library, where `hypot` may round differently from one
// library or version to the next and so part a replay or save shared between two machines.
// Built with -ffp-contract=off, the products and the sum are never fused.
inline float length(float dx, float dy) {
    return std::sqrt(dx * dx + dy * dy);
}

inline float distance(Point a, Point b) {
    return length(a.x - b.x, a.y - b.y);
}

inline std::optional<PlayerId> owner_of(const World& world, EntityId id) {
    const auto* o = world.ecs.get<parts::Owner>(id);
    if (o == nullptr) return std::nullopt;
    return o->player;
}

// Whether the store takes every one of the types: a command that removes one entity to make
// another asks first, so that a refusal leaves the old one standing.
template <class... Ts>
bool registered(const World& world) {
    return (world.ecs.mask_of<Ts>().has_value() && ...);
}

// False when the store refuses the component; the caller then drops the half-made entity.
template <class T>
bool attach(World& world, EntityId id, T value) {
    return world.ecs.insert(id, std::move(value)).has_value();
}

// One more building or unit finished for the player's statistics.
inline void count_produced(World& world, PlayerId player) {
    if (const auto t = treasury_of(world, player))
        if (auto* tr = world.ecs.get_mut<parts::Treasury>(t->first))
            tr->produced = add_credits(tr->produced, 1);
}

}  // namespace kalmor3d::rules
