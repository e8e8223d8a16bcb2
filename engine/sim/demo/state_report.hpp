#pragma once
// The state report: the JSON picture of a simulation world at one tick, with its clock, seed,
// random stream, the fingerprints that run records compare, the systems that step it, the
// component types it stores and one row per live entity with its skirmish components.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::demo {

struct EntityState {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    std::optional<std::array<float, 2>> position;
    std::optional<std::array<float, 2>> velocity;
    std::optional<std::array<float, 2>> destination;
    bool held = false;
    std::optional<std::array<std::int32_t, 2>> health;
    std::optional<std::uint8_t> team;
    std::optional<std::uint32_t> lifetime;
    std::optional<std::uint32_t> cooldown;
    std::optional<std::array<std::uint32_t, 2>> target;

    bool operator==(const EntityState&) const = default;
};

struct StateReport {
    std::uint64_t tick = 0;
    std::uint32_t tick_rate_hz = 0;
    std::string seed;
    std::string checksum;
    std::string entity_checksum;
    std::uint32_t entity_count = 0;
    std::uint64_t component_values = 0;
    std::uint32_t nan_fields = 0;
    std::string rng_state;
    std::string rng_increment;
    std::vector<std::string> schedule;
    std::vector<std::string> components;
    std::vector<EntityState> entities;

    bool operator==(const StateReport&) const = default;
};

// Reads the world only.
StateReport report(const World& world, const Schedule& schedule);

// What follows the last "::", as a view into `path`; the whole text when there is none.
std::string_view short_name(std::string_view path);

// Pretty JSON, two spaces per level, members in field order, no final line feed. Floats in
// their shortest round-trip form; NaN and infinities as null.
std::string to_json(const StateReport& report);

}  // namespace engine_sim::demo

// The module name under which callers know the report.
namespace engine_sim::state {
using demo::EntityState;
using demo::report;
using demo::short_name;
using demo::StateReport;
using demo::to_json;
}  // namespace engine_sim::state
