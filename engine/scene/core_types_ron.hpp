#pragma once
// RON forms of the core's shared value types, for the scene records that hold them (the RON
// library knows no engine type): a player id and a tick are bare integers, grid kinds and
// terrain layers bare variant names (case-sensitive), lists of them bracketed lists laid out by
// the record's writer.

#include <vector>

#include "engine/core/grid.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/time.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace engine_scene {

const platform_ron::EnumSpec& grid_kind_spec();
const platform_ron::EnumSpec& terrain_layer_spec();

engine_core::Result<engine_core::PlayerId, platform_ron::Error> read_player_id(platform_ron::Reader& r);
engine_core::Result<std::vector<engine_core::PlayerId>, platform_ron::Error> read_player_ids(platform_ron::Reader& r);
engine_core::Result<engine_core::Tick, platform_ron::Error> read_tick(platform_ron::Reader& r);
engine_core::Result<engine_core::GridKind, platform_ron::Error> read_grid_kind(platform_ron::Reader& r);
engine_core::Result<engine_core::TerrainLayer, platform_ron::Error> read_terrain_layer(platform_ron::Reader& r);
engine_core::Result<std::vector<engine_core::TerrainLayer>, platform_ron::Error> read_terrain_layers(platform_ron::Reader& r);

void write_grid_kind(platform_ron::Writer& w, engine_core::GridKind kind);
void write_terrain_layer(platform_ron::Writer& w, engine_core::TerrainLayer layer);
void write_terrain_layers(platform_ron::Writer& w, const std::vector<engine_core::TerrainLayer>& layers);

}  // namespace engine_scene
