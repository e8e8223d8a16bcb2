#pragma once
// A match world for the look's tests, 16 by 16 tiles unless a test asks for another size.
#include <cstdint>

#include "spiele/kalmor3d/test_support/match_world.hpp"

namespace kalmor3d::look {

struct LookMatch : fixtures::TestWorld {
    explicit LookMatch(std::uint32_t width = 16, std::uint32_t height = 16) : TestWorld(width, height) {}
};

}  // namespace kalmor3d::look
