#pragma once
// Simulation step numbers and step frequencies.

#include <cstdint>

#include "engine/core/error.hpp"

namespace engine_core {

// Number of a simulation step; 0 is the untouched starting world.
using Tick = std::uint64_t;

// Steps per second, always within 1 to 1000. There is no default rate: the owner of a record or
// option that has one says so.
class TickRate {
public:
    static constexpr std::uint32_t MIN_HZ = 1;
    static constexpr std::uint32_t MAX_HZ = 1000;

    // INVALID_TICK_RATE outside 1..=1000.
    static Result<TickRate> new_(std::uint32_t hz);

    std::uint32_t hz() const { return hz_; }
    auto operator<=>(const TickRate&) const = default;

private:
    explicit TickRate(std::uint32_t hz) : hz_(hz) {}
    std::uint32_t hz_;
};

}  // namespace engine_core
