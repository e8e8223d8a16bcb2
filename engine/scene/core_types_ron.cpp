#include "engine/scene/core_types_ron.hpp"

namespace engine_scene {

using platform_ron::EnumSpec;
using platform_ron::Reader;
using platform_ron::RonResult;
using platform_ron::Writer;

namespace {

template <std::size_t N>
EnumSpec spec_of(std::string name, const std::array<std::string_view, N>& names) {
    EnumSpec spec{std::move(name), {}};
    for (std::string_view n : names) spec.variants.emplace_back(n);
    return spec;
}

}  // namespace

const EnumSpec& grid_kind_spec() {
    static const EnumSpec spec = spec_of("GridKind", engine_core::GRID_KIND_NAMES);
    return spec;
}

const EnumSpec& terrain_layer_spec() {
    static const EnumSpec spec = spec_of("TerrainLayer", engine_core::TERRAIN_LAYER_NAMES);
    return spec;
}

RonResult<engine_core::PlayerId> read_player_id(Reader& r) {
    return r.read_int<engine_core::PlayerId>();
}

RonResult<std::vector<engine_core::PlayerId>> read_player_ids(Reader& r) {
    std::vector<engine_core::PlayerId> ids;
    auto res = r.read_list([&](Reader& vr) -> RonResult<void> {
        auto id = read_player_id(vr);
        if (!id) return std::unexpected(std::move(id.error()));
        ids.push_back(*id);
        return {};
    });
    if (!res) return std::unexpected(std::move(res.error()));
    return ids;
}

RonResult<engine_core::Tick> read_tick(Reader& r) {
    return r.read_int<engine_core::Tick>();
}

RonResult<engine_core::GridKind> read_grid_kind(Reader& r) {
    auto i = r.read_unit_enum(grid_kind_spec());
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<engine_core::GridKind>(*i);
}

RonResult<engine_core::TerrainLayer> read_terrain_layer(Reader& r) {
    auto i = r.read_unit_enum(terrain_layer_spec());
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<engine_core::TerrainLayer>(*i);
}

RonResult<std::vector<engine_core::TerrainLayer>> read_terrain_layers(Reader& r) {
    std::vector<engine_core::TerrainLayer> layers;
    auto res = r.read_list([&](Reader& vr) -> RonResult<void> {
        auto l = read_terrain_layer(vr);
        if (!l) return std::unexpected(std::move(l.error()));
        layers.push_back(*l);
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
