#pragma once
// What the viewing player sees of the map right now and has seen at some time: a borrowed view
// of the game's two sight grids (one byte per tile, 1 = yes, anything else = no). It owns
// nothing and must not outlive the grids; a tile off the grid is neither visible nor explored.

#include <cstdint>
#include <span>

namespace kalmor3d::scene3d {

struct FieldOfView {
    std::span<const std::uint8_t> visible;
    std::span<const std::uint8_t> explored;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool visible_at(std::int32_t x, std::int32_t z) const { return yes(visible, x, z); }
    bool explored_at(std::int32_t x, std::int32_t z) const { return yes(explored, x, z); }

private:
    bool yes(std::span<const std::uint8_t> grid, std::int32_t x, std::int32_t z) const {
        if (x < 0 || z < 0 || static_cast<std::uint32_t>(x) >= width ||
            static_cast<std::uint32_t>(z) >= height)
            return false;
        const std::size_t i = static_cast<std::size_t>(z) * width + static_cast<std::size_t>(x);
        return i < grid.size() && grid[i] == 1;
    }
};

}  // namespace kalmor3d::scene3d
