#pragma once
// Pre-rendered pictures of the buildings, the turning units and the resource crystals, loaded
// from the model pack or a loose "kalmor-sprites" folder into eight extra sheets; they replace the
// painted pictures wherever they exist.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/fs.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "spiele/kalmor3d/look/pictures.hpp"

namespace kalmor3d::look {

inline constexpr std::uint32_t BAKED_SLOTS = 152;
inline constexpr std::uint32_t BAKED_PER_SHEET = 20;
inline constexpr std::uint32_t BAKED_SHEETS = 8;
inline constexpr std::uint32_t BAKED_CELL_WIDTH = 384;
inline constexpr std::uint32_t BAKED_CELL_HEIGHT = 432;
inline constexpr std::string_view SPRITES_FOLDER = "kalmor-sprites";

// The pack file system of the baked pictures and the props: the model pack over the loose folder.
engine_pack::fs::PackFs sprite_fs();

// Decided once per process: whether the Base's first picture exists.
bool baked_available();
// The entry name of a slot, without ".image".
std::string baked_file(std::uint32_t slot);

struct BakedSlot {
    std::uint32_t sheet = 0;
    std::uint16_t cell = 0;
    bool mirrored = false;
    bool operator==(const BakedSlot&) const = default;
};

// The slot of a thing for a frame (the player) and heading, given whether baked pictures exist.
std::optional<BakedSlot> baked_slot_if(bool available, const Thing& thing, std::uint32_t frame,
                                       std::uint32_t heading);
std::optional<BakedSlot> baked_slot(const Thing& thing, std::uint32_t frame, std::uint32_t heading);

// The eight sheets from `files`; the first picture that is missing, broken or of another size fails.
engine_core::Result<std::vector<engine_render::SpriteSheet>> baked_sheets_from(
    const engine_pack::fs::PackFs& files);
// Empty without baked pictures.
engine_core::Result<std::vector<engine_render::SpriteSheet>> baked_sheets();

}  // namespace kalmor3d::look
