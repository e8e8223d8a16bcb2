#pragma once
// Weapon reach over uneven ground, the nearest-enemy rule and the bucket grid that speeds that
// rule up when many entities stand on the map. Pure functions of their inputs.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::rules {

// Height units an aircraft flies above the ground of its cell.
inline constexpr std::int32_t ELEVATION = 48;

struct Candidate {
    engine_ecs::EntityId entity;
    std::uint8_t player = 0;
    Point at;
    // Set by the firing system for aircraft; `choose_target` counts nobody as elevated.
    bool elevated = false;
};

std::optional<float> effective_range(const catalog::Weapon& weapon, const parts::Heights* heights,
                                     Point shooter, bool shooter_elevated, Point target,
                                     bool target_elevated);

// The nearest enemy within reach; equal distances fall to the smaller entity id.
std::optional<engine_ecs::EntityId> choose_target(Point shooter, std::uint8_t player,
                                                  const catalog::Weapon& weapon, engine_ecs::EntityId self,
                                                  std::span<const Candidate> candidates,
                                                  const parts::Heights* heights);

// Buckets of 4 x 4 tiles over the candidates' bounding box. A bucket also lists its candidates
// by owner, so that a search for enemies passes over the shooter's own side without looking.
class CombatGrid {
public:
    explicit CombatGrid(std::span<const Candidate> candidates);
    // The same answer as the plain rule over the whole list, with the shooter's elevation given.
    std::optional<engine_ecs::EntityId> nearest(Point shooter, bool shooter_elevated, std::uint8_t player,
                                                const catalog::Weapon& weapon, engine_ecs::EntityId self,
                                                const parts::Heights* heights) const;

private:
    std::span<const Candidate> candidates_;
    float min_x_ = 0;
    float min_y_ = 0;
    std::int32_t columns_ = 1;
    std::int32_t rows_ = 1;
    // The owners of one bucket: `second` is where the second owner's run begins in by_owner_
    // (the bucket's end for one owner); a bucket of three or more owners is `mixed`.
    struct Owners {
        std::uint32_t second = 0;
        std::uint8_t first_player = 0;
        std::uint8_t second_player = 0;
        bool mixed = false;
    };

    std::vector<std::uint32_t> starts_;
    // Per bucket, the candidates in list order.
    std::vector<std::uint32_t> entries_;
    // Per bucket of at most two owners, the same candidates: the first owner's, then the
    // second's, each in list order.
    std::vector<std::uint32_t> by_owner_;
    std::vector<Owners> owners_;
};

// The plain scan with elevation: what the firing system uses below 128 candidates.
std::optional<engine_ecs::EntityId> nearest_enemy(Point shooter, bool shooter_elevated, std::uint8_t player,
                                                  const catalog::Weapon& weapon, engine_ecs::EntityId self,
                                                  std::span<const Candidate> candidates,
                                                  const parts::Heights* heights);

}  // namespace kalmor3d::rules
