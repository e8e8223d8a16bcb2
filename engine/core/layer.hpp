#pragma once
// Terrain draw layers and where a layer stands in a view's ordered layer list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace engine_core {

// Kalmor is the harvestable resource drawn on the map.
enum class TerrainLayer : std::uint8_t { Ground, Cliffs, Kalmor, StartMarkers };

// Variant names in variant order: the record forms write and read exactly these.
inline constexpr std::array<std::string_view, 4> TERRAIN_LAYER_NAMES = {"Ground", "Cliffs", "Kalmor",
                                                                        "StartMarkers"};
// How messages for people name a layer.
inline constexpr std::array<std::string_view, 4> TERRAIN_LAYER_LABELS = {"ground", "cliffs", "kalmor",
                                                                         "start-markers"};

constexpr std::string_view name_of(TerrainLayer layer) {
    return TERRAIN_LAYER_NAMES[static_cast<std::size_t>(layer)];
}
constexpr std::string_view label_of(TerrainLayer layer) {
    return TERRAIN_LAYER_LABELS[static_cast<std::size_t>(layer)];
}

// Index of the first element equal to `layer`, or nothing when the list lacks it.
constexpr std::optional<std::size_t> layer_rank(std::span<const TerrainLayer> layers, TerrainLayer layer) {
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == layer) return i;
    return std::nullopt;
}

}  // namespace engine_core
