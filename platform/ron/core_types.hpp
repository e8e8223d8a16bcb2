#pragma once
// RON forms of the core's shared value types, for the records of other subsystems that hold
// them: a player id and a tick are bare integers, grid kinds and terrain layers bare variant
// names (case-sensitive), lists of them bracketed lists laid out by the record's writer.

#include <vector>

#include "engine/core/grid.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/time.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace platform_ron {

const EnumSpec& grid_kind_spec();
const EnumSpec& terrain_layer_spec();

RonResult<engine_core::PlayerId> read_player_id(Reader& r);
RonResult<std::vector<engine_core::PlayerId>> read_player_ids(Reader& r);
RonResult<engine_core::Tick> read_tick(Reader& r);
RonResult<engine_core::GridKind> read_grid_kind(Reader& r);
RonResult<engine_core::TerrainLayer> read_terrain_layer(Reader& r);
RonResult<std::vector<engine_core::TerrainLayer>> read_terrain_layers(Reader& r);

void write_grid_kind(Writer& w, engine_core::GridKind kind);
void write_terrain_layer(Writer& w, engine_core::TerrainLayer layer);
void write_terrain_layers(Writer& w, const std::vector<engine_core::TerrainLayer>& layers);

}  // namespace platform_ron
