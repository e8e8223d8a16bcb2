#pragma once
// Ticks per second of a simulation, always within 1 to 1000; made only through new_.

#include <cstdint>

#include "engine/core/error.hpp"

namespace engine_sim {

class TickRate {
public:
    static constexpr std::uint32_t MAX_HZ = 1000;

    static engine_core::Result<TickRate> new_(std::uint32_t hz);

    std::uint32_t hz() const { return hz_; }
    bool operator==(const TickRate&) const = default;

private:
    explicit TickRate(std::uint32_t hz) : hz_(hz) {}
    std::uint32_t hz_;
};

}  // namespace engine_sim
