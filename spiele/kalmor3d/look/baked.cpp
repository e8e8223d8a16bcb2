/*
 * Maps game things to numbered picture slots, and slots to file names and sheet cells. Slots 0 to
 * 31 hold buildings, 32 to 39 the two infantry kinds, 40 to 139 the turning units and 140 to 151
 * the crystals. baked_slot_if turns a thing into a slot and baked_file turns a slot into a name,
 * so both must follow the same layout. The loader walks through the slots in order and paints each
 * picture into the cell that baked_slot_if reports for it.
 */
#include "spiele/kalmor3d/look/baked.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "build_paths.hpp"
#include "engine/assets/image_bake.hpp"
#include "spiele/kalmor3d/look/content.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"

namespace kalmor3d::look {

namespace fs = std::filesystem;

namespace {

// Building slots by BuildingKind; WarFactory has none.
constexpr std::array<int, 9> BUILDING_BASE = {0, 8, 12, 4, -1, 16, 20, 24, 28};
// Indexed by slot / 4, not by BuildingKind: kind 1 has base 8 and so finds its name at index 2.
constexpr std::array<std::string_view, 8> BUILDING_NAMES = {
    "base", "power-plant", "refinery", "barracks", "radar", "tech-center", "gun-turret", "rocket-turret"};
// Indexed by (slot - 40) / 20, so the order must match the bases 40 to 120 in baked_slot_if.
constexpr std::array<std::string_view, 5> TURNING_NAMES = {"tank", "heavy-tank", "harvester", "scout", "mcv"};

// A set asset base wins without a check that the folder exists, while the program's folder counts
// only if it holds the sprites folder.
std::optional<fs::path> loose_sprites_folder() {
    if (const auto base = asset_base()) return *base / SPRITES_FOLDER;
    std::error_code ec;
    if (const auto exe = exe_folder(); exe && fs::is_directory(*exe / SPRITES_FOLDER, ec))
        return *exe / SPRITES_FOLDER;
#ifdef KALMOR3D_DEVELOPMENT_SPRITES
    return fs::path(KALMOR3D_DEVELOPMENT_SPRITES);
#else
    return std::nullopt;
#endif
}

// Direction buckets: the five pictured directions.
constexpr std::array<std::uint32_t, 5> BAKED_DIRECTIONS = {0, 1, 3, 4, 7};

// A direction outside the list gives 5, which would lead into the next unit's slots, so the
// argument must be one of the five.
std::uint32_t bucket_of(std::uint32_t direction) {
    return static_cast<std::uint32_t>(std::find(BAKED_DIRECTIONS.begin(), BAKED_DIRECTIONS.end(), direction) -
                                      BAKED_DIRECTIONS.begin());
}

}  // namespace

// Builds a new file system on each call and opens the pack again. Either source may be absent.
engine_pack::fs::PackFs sprite_fs() {
    engine_pack::fs::PackFs files;
    if (auto folder = loose_sprites_folder()) files.set_fallback(std::move(*folder));
    if (auto pack = open_pack_beside_exe(MODEL_PACK)) files.mount(std::move(*pack));
    return files;
}

bool baked_available() {
    // The static keeps the first answer, so an asset base set after the first call no longer
    // changes it.
    static const bool available = sprite_fs().exists(baked_file(0) + ".image");
    return available;
}

std::string baked_file(std::uint32_t slot) {
    // Each group of four frames starts at a multiple of 4, so the remainder is the frame. The
    // crystals do not use it.
    const std::uint32_t f = slot % 4;
    if (slot < 32) return fmt::format("{}-{}", BUILDING_NAMES[slot / 4], f);
    if (slot < 36) return fmt::format("rifleman-{}", f);
    if (slot < 40) return fmt::format("rocket-soldier-{}", f);
    if (slot < 140) {
        const std::uint32_t rel = slot - 40;
        // Slot 49 has rel 9 and frame 1: 9 / 20 picks "tank" and 9 / 4 picks bucket 2, direction
        // 3, giving "tank-1-d3".
        return fmt::format("{}-{}-d{}", TURNING_NAMES[rel / 20], f, BAKED_DIRECTIONS[(rel % 20) / 4]);
    }
    const std::uint32_t rel = slot - 140;
    return fmt::format("kalmor-field-l{}-v{}", rel / 3, rel % 3);
}

std::optional<BakedSlot> baked_slot_if(bool available, const Thing& thing, std::uint32_t frame,
                                       std::uint32_t heading) {
    if (!available) return std::nullopt;
    const std::uint32_t f = frame % 4;
    std::uint32_t slot = 0;
    bool mirrored = false;
    if (const auto* b = std::get_if<BuildingKind>(&thing)) {
        const int base = BUILDING_BASE[static_cast<std::size_t>(*b)];
        if (base < 0) return std::nullopt;
        slot = static_cast<std::uint32_t>(base) + f;
    } else if (const auto* u = std::get_if<UnitKind>(&thing)) {
        std::uint32_t base = 0;
        switch (*u) {
            case UnitKind::Rifleman:
                slot = 32 + f;
                break;
            case UnitKind::RocketSoldier:
                slot = 36 + f;
                break;
            case UnitKind::Tank:
                base = 40;
                break;
            case UnitKind::HeavyTank:
                base = 60;
                break;
            case UnitKind::Harvester:
                base = 80;
                break;
            case UnitKind::Scout:
                base = 100;
                break;
            case UnitKind::Mcv:
                base = 120;
                break;
            default:
                return std::nullopt;
        }
        // Infantry keep base 0 because their slot is already set; they ignore the heading and are
        // not mirrored.
        if (base != 0) {
            const auto [direction, mirror] = baked_direction(heading);
            slot = base + 4 * bucket_of(direction) + f;
            mirrored = mirror;
        }
    } else {
        const auto& k = std::get<Kalmor>(thing);
        // Three variants per level: level 3 with variant 5 gives 140 + 9 + 2 = 151, the last slot.
        // A higher level would leave the range.
        slot = 140 + 3u * k.level + k.variant % 3;
    }
    // Sheet numbers start at 1, one above the index in the vector of baked_sheets. Slot 49 becomes
    // sheet 3, cell 9.
    return BakedSlot{slot / BAKED_PER_SHEET + 1, static_cast<std::uint16_t>(slot % BAKED_PER_SHEET),
                     mirrored};
}

std::optional<BakedSlot> baked_slot(const Thing& thing, std::uint32_t frame, std::uint32_t heading) {
    return baked_slot_if(baked_available(), thing, frame, heading);
}

engine_core::Result<std::vector<engine_render::SpriteSheet>> baked_sheets_from(
    const engine_pack::fs::PackFs& files) {
    std::vector<engine_render::SpriteSheet> sheets;
    // The 5 by 4 grid must match BAKED_PER_SHEET. The 152 slots leave the last 8 of the 160 cells
    // unpainted.
    for (std::uint32_t i = 0; i < BAKED_SHEETS; ++i)
        sheets.push_back(
            ENGINE_TRY(engine_render::SpriteSheet::new_(BAKED_CELL_WIDTH, BAKED_CELL_HEIGHT, 5, 4)));
    for (std::uint32_t slot = 0; slot < BAKED_SLOTS; ++slot) {
        const std::string name = baked_file(slot) + ".image";
        auto bytes = files.read(name);
        if (!bytes) return std::unexpected(engine_core::EngineError(bytes.error()));
        const auto image = ENGINE_TRY(engine_assets::read_baked_image(*bytes, name));
        ENGINE_TRY(sheets[slot / BAKED_PER_SHEET].paint_cell_from_image(slot % BAKED_PER_SHEET, image));
    }
    return sheets;
}

engine_core::Result<std::vector<engine_render::SpriteSheet>> baked_sheets() {
    // Having no baked pictures is a success with an empty list, but once the first picture exists,
    // a gap further on is an error.
    if (!baked_available()) return std::vector<engine_render::SpriteSheet>{};
    return baked_sheets_from(sprite_fs());
}

}  // namespace kalmor3d::look
