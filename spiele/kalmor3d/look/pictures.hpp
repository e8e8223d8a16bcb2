#pragma once
// The procedural pictures of units and buildings: a fixed list of painter solids per kind, drawn
// over the thing's footprint so that its ground diamond fills the cell's width and sits on the
// cell's bottom edge.
#include <cstdint>
#include <span>
#include <variant>

#include "spiele/kalmor3d/look/painter.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::look {

using parts::BuildingKind;
using parts::UnitKind;

// A resource crystal cluster: it has only baked pictures.
struct Kalmor {
    std::uint8_t level = 0;
    std::uint32_t variant = 0;
    bool operator==(const Kalmor&) const = default;
};

using Thing = std::variant<UnitKind, BuildingKind, Kalmor>;

// Paints one picture into `out` (width x height x 4 bytes; a size of 0 counts as 1). `colour` is
// red | green << 8 | blue << 16; `direction` (eighths of a turn) turns units only.
// Buildings fill their footprint in the catalog.
void paint(const catalog::Catalog& rows, std::span<std::uint8_t> out, std::uint32_t width,
           std::uint32_t height, std::uint32_t colour, const Thing& thing, std::uint32_t direction);

// The walls, plinth, roof stripe, door and windows every building stands on; returns its height.
float building_block(Canvas& canvas, const Projection& pr, float fw, float fh, float inset, float wanted,
                     const Rgb& wall, const Rgb& accent);
// Two small barrels or crates scattered over the footprint before the building covers them.
void foot_props(Canvas& canvas, const Projection& pr, std::uint32_t seed, float fw, float fh);

}  // namespace kalmor3d::look
