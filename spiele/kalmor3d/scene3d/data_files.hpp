#pragma once
// The game's three data files of the 3D view: the model mapping ("models/mapping.ron"), the
// wasteland biome ("biome/wasteland.ron") and the ground material ("material/ground.ron"). Each
// is carried in the program and may be replaced by the content pack or a loose file; each is
// read once per process on first use and kept until the process ends.
//
// A replacement that does not read is reported on standard error with its line ("kalmor3d:
// models/mapping.ron ist kein gueltiges ModelMap-RON (...), die eingebaute Fassung gilt") and the
// carried copy is used instead, so a damaged or hostile file cannot stop the game; only a carried
// copy that does not read stops the program ("models/mapping.ron ist kein gueltiges ModelMap-RON:
// ...").
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/error.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "platform/ron/error.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::scene3d {

using parts::BuildingKind;
using parts::UnitKind;

// Foliage models are registered under this id plus their species' handle offset.
inline constexpr std::uint32_t FOLIAGE_HANDLE_BASE = 400;

inline constexpr std::string_view MODEL_MAP_FILE = "models/mapping.ron";
inline constexpr std::string_view BIOME_FILE = "biome/wasteland.ron";
inline constexpr std::string_view GROUND_MATERIAL_FILE = "material/ground.ron";

struct BuildingModel {
    BuildingKind kind = BuildingKind::Base;
    std::string slug;  // the baked model is slug + ".model"
    float scale = 1.0f;
    bool operator==(const BuildingModel&) const = default;
};

struct UnitModel {
    UnitKind kind = UnitKind::Rifleman;
    std::string slug;
    float scale = 1.0f;
    bool operator==(const UnitModel&) const = default;
};

struct GroundTexture {
    engine_assets::Ground ground = engine_assets::Ground::Earth;
    std::string slug;  // "ground-" + slug + "-diff.image" and "-nor.image"
    bool operator==(const GroundTexture&) const = default;
};

struct FoliageModel {
    std::uint32_t handle_offset = 0;
    std::string slug;
    bool operator==(const FoliageModel&) const = default;
};

struct ModelMap {
    std::vector<BuildingModel> buildings;
    std::vector<UnitModel> units;
    std::vector<GroundTexture> ground_textures;
    std::vector<FoliageModel> foliage;
    bool operator==(const ModelMap&) const = default;
};

struct FoliageSpecies {
    std::uint32_t handle_offset = 0;
    std::uint32_t weight = 0;
    float min_scale = 0.0f;
    float max_scale = 0.0f;
    float sway = 0.0f;
    bool operator==(const FoliageSpecies&) const = default;
};

struct Biome {
    std::vector<FoliageSpecies> species;
    std::vector<engine_assets::Ground> ground_kinds;
    std::uint32_t density_permille = 0;
    engine_render::WindState wind;
    bool operator==(const Biome&) const = default;
};

// Written as the record "BodenMaterial".
struct GroundMaterial {
    std::array<float, 4> base_color_factor{1.0f, 1.0f, 1.0f, 1.0f};
    float metallic_factor = 0.0f;
    float roughness_factor = 1.0f;
    std::array<float, 3> emissive_factor{0.0f, 0.0f, 0.0f};
    float normal_scale = 1.0f;
    bool operator==(const GroundMaterial&) const = default;
};

// The readers of one text each: every field required, in any order, unknown fields skipped.
engine_core::Result<ModelMap, platform_ron::Error> parse_model_map(std::string_view text);
engine_core::Result<Biome, platform_ron::Error> parse_biome(std::string_view text);
engine_core::Result<GroundMaterial, platform_ron::Error> parse_ground_material(std::string_view text);

// The copies the program carries.
std::string_view builtin_model_map_text();
std::string_view builtin_biome_text();
std::string_view builtin_ground_material_text();

// The value of `text`, else (with one line on standard error naming `file` and the problem)
// the value of `carried`; a carried copy that does not read stops the program.
ModelMap model_map_from(std::string_view text, std::string_view carried = builtin_model_map_text());
Biome biome_from(std::string_view text, std::string_view carried = builtin_biome_text());
GroundMaterial ground_material_from(std::string_view text,
                                    std::string_view carried = builtin_ground_material_text());

// The process-wide values, loaded through the content lookup on the first call.
const ModelMap& model_map();
const Biome& wasteland();
const GroundMaterial& ground_material();

// The first row of the kind, or null: such a kind is drawn with the fallback model.
const BuildingModel* building_model(const ModelMap& map, BuildingKind kind);
const UnitModel* unit_model(const ModelMap& map, UnitKind kind);

}  // namespace kalmor3d::scene3d
