/*
 * Reads and writes player ids, ticks, grid kinds and terrain layers through the RON reader and
 * writer. Each reader returns the value or the reader's error, and the list readers run the
 * single-value reader on every element. Enum names become indexes through the two specs and are
 * then cast to the engine enums; the writers go back through name_of.
 */
#include "engine/scene/core_types_ron.hpp"

namespace engine_scene {

using platform_ron::EnumSpec;
using platform_ron::Reader;
using engine_core::Result;
using platform_ron::Writer;

namespace {

template <std::size_t N>
EnumSpec spec_of(std::string name, const std::array<std::string_view, N>& names) {
    EnumSpec spec{std::move(name), {}};
    // The order of the names must be kept, since a variant's index here is later cast to the enum.
    for (std::string_view n : names) spec.variants.emplace_back(n);
    return spec;
}

}  // namespace

const EnumSpec& grid_kind_spec() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const EnumSpec spec = spec_of("GridKind", engine_core::GRID_KIND_NAMES);
    return spec;
}

const EnumSpec& terrain_layer_spec() {
    static const EnumSpec spec = spec_of("TerrainLayer", engine_core::TERRAIN_LAYER_NAMES);
    return spec;
}

Result<engine_core::PlayerId, platform_ron::Error> read_player_id(Reader& r) {
    // The target type sets the range: 255 is read, 256 is an error and does not wrap to 0.
    return r.read_int<engine_core::PlayerId>();
}

Result<std::vector<engine_core::PlayerId>, platform_ron::Error> read_player_ids(Reader& r) {
    std::vector<engine_core::PlayerId> ids;
    // The first bad element ends the list: ENGINE_TRY leaves the lambda with its error, which is
    // passed on below, and the ids gathered so far are dropped.
    auto res = r.read_list([&](Reader& vr) -> Result<void, platform_ron::Error> {
        auto id = ENGINE_TRY(read_player_id(vr));
        ids.push_back(id);
        return {};
    });
    if (!res) return std::unexpected(std::move(res.error()));
    return ids;
}

Result<engine_core::Tick, platform_ron::Error> read_tick(Reader& r) {
    return r.read_int<engine_core::Tick>();
}

Result<engine_core::GridKind, platform_ron::Error> read_grid_kind(Reader& r) {
    auto i = ENGINE_TRY(r.read_unit_enum(grid_kind_spec()));
    // Correct only while the name array lists the enumerators in order of value, starting at 0.
    return static_cast<engine_core::GridKind>(i);
}

Result<engine_core::TerrainLayer, platform_ron::Error> read_terrain_layer(Reader& r) {
    auto i = ENGINE_TRY(r.read_unit_enum(terrain_layer_spec()));
    return static_cast<engine_core::TerrainLayer>(i);
}

Result<std::vector<engine_core::TerrainLayer>, platform_ron::Error> read_terrain_layers(Reader& r) {
    std::vector<engine_core::TerrainLayer> layers;
    auto res = r.read_list([&](Reader& vr) -> Result<void, platform_ron::Error> {
        auto l = ENGINE_TRY(read_terrain_layer(vr));
        layers.push_back(l);
        return {};
    });
    if (!res) return std::unexpected(std::move(res.error()));
    return layers;
}

void write_grid_kind(Writer& w, engine_core::GridKind kind) {
    w.unit_variant(engine_core::name_of(kind));
}

void write_terrain_layer(Writer& w, engine_core::TerrainLayer layer) {
    w.unit_variant(engine_core::name_of(layer));
}

void write_terrain_layers(Writer& w, const std::vector<engine_core::TerrainLayer>& layers) {
    w.begin_list();
    for (engine_core::TerrainLayer l : layers) write_terrain_layer(w, l);
    w.end_list();
}

}  // namespace engine_scene
