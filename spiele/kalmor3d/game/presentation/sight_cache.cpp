/*
 * Holds two byte lists over a map's tiles and refreshes them from the world. A match begins with
 * start, which sizes and clears them; update then does its work once per tick, and assume replaces
 * the contents for a fixed picture.
 */
#include "spiele/kalmor3d/game/presentation/sight_cache.hpp"

#include "spiele/kalmor3d/look/fog.hpp"

namespace kalmor3d::game {

void SightCache::start(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
    visible_ = std::vector<std::uint8_t>(std::size_t{width} * height, 0);
    explored_ = std::vector<std::uint8_t>(std::size_t{width} * height, 0);
    tick_ = NEVER;
}

void SightCache::update(const engine_sim::World& world) {
    if (width_ == 0 || height_ == 0) return;
    if (world.tick == tick_) return;
    // assume accepts lists of any length, so the sizes are checked before look::update_sight gets
    // them.
    if (visible_.size() == std::size_t{width_} * height_ && explored_.size() == visible_.size())
        look::update_sight(world, width_, height_, visible_, explored_);
    tick_ = world.tick;
}

bool SightCache::covers_map() const {
    const std::size_t tiles = std::size_t{width_} * height_;
    // Without a map, empty lists would match 0 tiles, hence the test against 0.
    return tiles != 0 && visible_.size() == tiles && explored_.size() == tiles;
}

void SightCache::assume(std::vector<std::uint8_t> visible, std::vector<std::uint8_t> explored,
                        std::uint64_t tick) {
    visible_ = std::move(visible);
    explored_ = std::move(explored);
    tick_ = tick;
}

}  // namespace kalmor3d::game
