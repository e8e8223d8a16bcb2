#pragma once
// What the local player (player 0) sees of the current map now and what it has ever seen, one
// byte per tile row after row, kept up to the world's tick once per tick. Presentation only: the
// fog, the minimap and the sprite filter read it; the simulation never does.

#include <cstdint>
#include <vector>

#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/game/presentation/effects_cache.hpp"

namespace kalmor3d::game {

class SightCache {
public:
    // A map of width x height tiles that nothing has seen yet.
    void start(std::uint32_t width, std::uint32_t height);
    // Brings both lists up to the world's tick unless they are there already; lists that do not
    // cover the map are left alone, and without a map nothing happens.
    void update(const engine_sim::World& world);

    // 0 x 0 before the first match.
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& visible() const { return visible_; }
    const std::vector<std::uint8_t>& explored() const { return explored_; }
    // The tick the lists were last brought to, NEVER since the map's start.
    std::uint64_t tick() const { return tick_; }
    // Whether both lists hold a byte for every tile of a map: only then do they hide and fog.
    bool covers_map() const;

    // These lists as if brought to `tick`, for a picture of a given sight; a later tick brings
    // them up to the world again.
    void assume(std::vector<std::uint8_t> visible, std::vector<std::uint8_t> explored,
                std::uint64_t tick = NEVER);

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> visible_;
    std::vector<std::uint8_t> explored_;
    std::uint64_t tick_ = NEVER;
};

}  // namespace kalmor3d::game
