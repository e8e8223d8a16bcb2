#pragma once
// A match world for the 3D view's tests, of the size each test names.
#include <cstdint>

#include "spiele/kalmor3d/test_support/match_world.hpp"

namespace kalmor3d::scene3d {

struct SceneMatch : fixtures::TestWorld {
    SceneMatch(std::uint32_t width, std::uint32_t height) : TestWorld(width, height) {}
};

}  // namespace kalmor3d::scene3d
