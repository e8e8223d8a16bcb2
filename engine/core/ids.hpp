#pragma once
// The player (side) index of a match: 0 for the first player, compared by value.

#include <cstdint>

namespace engine_core {

using PlayerId = std::uint8_t;

}  // namespace engine_core
