#pragma once
// The tile grid shape of a terrain view.

#include <array>
#include <cstdint>
#include <string_view>

namespace engine_core {

enum class GridKind : std::uint8_t { Iso, Ortho, Hex };

// Variant names in variant order: the record forms write and read exactly these.
inline constexpr std::array<std::string_view, 3> GRID_KIND_NAMES = {"Iso", "Ortho", "Hex"};

constexpr std::string_view name_of(GridKind kind) {
    return GRID_KIND_NAMES[static_cast<std::size_t>(kind)];
}

}  // namespace engine_core
