#pragma once
// The effects of the current match between frames: the particle and decal fields, what their
// advance carries (the trails, the units and buildings already seen, the factory doors whose
// flashes the building glow also draws), the units' facings, the last tick that shook the camera
// and where the units stand for the sound. None of it is simulation state; a new match starts it
// afresh from the match seed.

#include <cstdint>
#include <vector>

#include "engine/render/2d/grid.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/look/effects.hpp"
#include "spiele/kalmor3d/look/sprites.hpp"

namespace kalmor3d::game {

inline constexpr std::uint64_t NEVER = UINT64_MAX;

struct SoundPosition {
    std::uint32_t entity = 0;
    float pan = 0;
    float gain = 0;
};

class EffectsCache {
public:
    // Empty fields with the random streams of the match seed, the effect clock at 0, no trail and
    // no shake yet.
    void start(std::uint64_t seed);
    // The units and buildings the match starts with, which bring no arrival effects; no door is open.
    void seen_at_start(std::vector<std::uint32_t> units, std::vector<std::uint32_t> buildings);

    // Steps the fields to the world's tick through the view; `cell` is the first effect cell.
    void advance(const engine_sim::World& world, const engine_render::IsoView& view, std::uint32_t cell);
    // Where every positioned entity stands in the view: its pan and its gain by the distance from
    // the view's centre.
    void place_sounds(const engine_sim::World& world, const engine_render::IsoView& view);
    // True once per tick: the first asking of a tick may shake the camera.
    bool first_look_at(std::uint64_t tick);

    const look::ParticleField& particles() const { return particles_; }
    const look::DecalField& decals() const { return decals_; }
    const std::vector<look::FactoryDoor>& doors() const { return doors_; }
    const std::vector<std::uint32_t>& seen_units() const { return seen_units_; }
    const std::vector<std::uint32_t>& seen_buildings() const { return seen_buildings_; }
    std::uint64_t clock() const { return clock_; }
    look::HeadingStore& facings() { return facings_; }
    const std::vector<SoundPosition>& sound_positions() const { return sound_positions_; }
    // For a test that starts from given positions.
    void set_sound_positions(std::vector<SoundPosition> positions) {
        sound_positions_ = std::move(positions);
    }

private:
    look::ParticleField particles_;
    look::DecalField decals_;
    std::uint64_t clock_ = 0;
    std::vector<look::TrailPosition> trails_;
    std::vector<std::uint32_t> seen_units_;
    std::vector<std::uint32_t> seen_buildings_;
    std::vector<look::FactoryDoor> doors_;
    look::HeadingStore facings_;
    std::uint64_t last_shake_tick_ = NEVER;
    std::vector<SoundPosition> sound_positions_;
};

}  // namespace kalmor3d::game
