/*
 * Uploads the builtins, the terrain and the imported models, and maps a frame's instance lists
 * onto them. The terrain comes from one of three builders, chosen by the grids that are present
 * and by whether a ground kind has a material. The resolve functions look ids up through
 * drawables() and store the addresses of what it returns, so nothing may be added to a registry
 * while their results are in use.
 */
#include "engine/render/3d/drawable_registry.hpp"

#include <algorithm>

#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/terrain3d.hpp"

namespace engine_render {
namespace {

using engine_assets::MaterialData;

MaterialData plain(std::array<float, 4> rgba) {
    MaterialData m;
    m.base_color_factor = rgba;
    m.metallic_factor = 0.0f;
    m.roughness_factor = 0.6f;
    return m;
}

// A ground kind's table slot is its id minus 3: id 4 fills slot 1 and id 9 fills slot 6.
constexpr std::uint32_t FIRST_KIND_ID = 3;
constexpr std::uint32_t LAST_KIND_ID = 9;
// A slot, not an id: the source under id 6 supplies this material.
constexpr std::size_t CLIFF_SLOT = 3;

bool kind_id(std::uint32_t id) {
    return id >= FIRST_KIND_ID && id <= LAST_KIND_ID;
}

// Keeps the order of the primitives. ENGINE_TRY leaves at the first failure, which drops the
// drawables built so far and hands the caller only the error.
engine_core::Result<std::vector<ShadowDrawModel>> drawables_of(const engine_gpu::GpuContext& ctx,
                                                               const ShadowedModelRenderer& renderer,
                                                               const engine_assets::ModelData& data) {
    std::vector<ShadowDrawModel> out;
    for (std::size_t i = 0; i < data.primitives.size(); ++i) {
        auto [model, material] = ENGINE_TRY(primitive_model_and_material(data, i));
        out.push_back(ENGINE_TRY(renderer.build_drawable(ctx, std::move(model), material, data.images)));
    }
    return out;
}

// Groups in first-appearance order of their id; `Item` is what each member contributes.
template <class Item, class Source, class Make>
std::vector<std::pair<std::uint32_t, std::vector<Item>>> grouped(const std::vector<Source>& list, Make make) {
    std::vector<std::pair<std::uint32_t, std::vector<Item>>> groups;
    for (const Source& s : list) {
        // A linear search, so the cost grows with the list length times the number of distinct
        // ids. Ids 12, 40, 12 give a group of two for 12, then a group of one for 40.
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == s.model; });
        // Inserting may move the groups in memory, so the iterator is replaced by the one insert
        // returns.
        if (it == groups.end()) it = groups.insert(groups.end(), {s.model, {}});
        it->second.push_back(make(s));
    }
    return groups;
}

}  // namespace

Model ground_quad_model() {
    Model m;
    const engine_core::Vec3 up{0, 1, 0};
    m.vertices = {{{-8, 0, -8}, up, {0, 0}, {0, 0, -1, 1}},
                  {{-8, 0, 8}, up, {0, 1}, {0, 0, -1, 1}},
                  {{8, 0, 8}, up, {1, 1}, {0, 0, -1, 1}},
                  {{8, 0, -8}, up, {1, 0}, {0, 0, -1, 1}}};
    // The first triangle's edges (0, 0, 16) and (16, 0, 16) have a cross product along +y, so the
    // winding agrees with the normals.
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

engine_core::Result<std::array<ShadowDrawModel, 2>> build_builtins(const engine_gpu::GpuContext& ctx,
                                                                   const ShadowedModelRenderer& renderer) {
    ShadowDrawModel ground =
        ENGINE_TRY(renderer.build_drawable(ctx, ground_quad_model(), plain({0.58f, 0.58f, 0.6f, 1.0f}), {}));
    ShadowDrawModel cube =
        ENGINE_TRY(renderer.build_drawable(ctx, Model::cube(), plain({0.66f, 0.6f, 0.52f, 1.0f}), {}));
    // drawables() finds ids 0 and 1 by their position in this array, so the order must not change.
    return std::array<ShadowDrawModel, 2>{std::move(ground), std::move(cube)};
}

engine_core::Result<DrawableRegistry> DrawableRegistry::builtin(const engine_gpu::GpuContext& ctx,
                                                                const ShadowedModelRenderer& renderer) {
    DrawableRegistry r;
    r.builtins = ENGINE_TRY(build_builtins(ctx, renderer));
    return r;
}

engine_core::Result<DrawableRegistry> DrawableRegistry::with_sources(
    const engine_gpu::GpuContext& ctx, const ShadowedModelRenderer& renderer, const TerrainSource& t,
    std::span<const ModelSourceEntry> sources) {
    DrawableRegistry r = ENGINE_TRY(builtin(ctx, renderer));
    // Seven slots, one for each id from 3 to 9; an empty slot means the kind has no material. The
    // filled slots point into sources, so the table is of use only during this call.
    std::vector<std::optional<GroundKindMaterial>> table(LAST_KIND_ID - FIRST_KIND_ID + 1);
    std::vector<const ModelSourceEntry*> models;
    for (const ModelSourceEntry& s : sources) {
        if (!kind_id(s.first)) {
            models.push_back(&s);
            continue;
        }
        const engine_assets::ModelData& data = s.second.model;
        // A later source for the same kind replaces the earlier one, while among models the first
        // one answers. A source without materials leaves the slot as it was.
        if (!data.materials.empty())
            table[s.first - FIRST_KIND_ID] = GroundKindMaterial{&data.materials[0], data.images};
    }

    if (t.kinds) {
        // Stays empty on the smooth single-mesh path, which uploads its drawable itself; the other
        // two paths leave their primitives here for the shared upload below.
        std::optional<engine_assets::ModelData> data;
        // Levels take precedence: with them the terraced builder runs even if no kind has a
        // material, and the heights are not read.
        if (t.levels) {
            // Null when slot 3 is empty, so the builder has to cope without a cliff material.
            const GroundKindMaterial* cliff = table[CLIFF_SLOT] ? &*table[CLIFF_SLOT] : nullptr;
            data = build_terrain_tier_model_data(*t.kinds, *t.levels, t.ramps, t.width, t.depth,
                                                 t.base_height, t.level_step, table, cliff);
        } else if (std::none_of(table.begin(), table.end(),
                                [](const auto& slot) { return slot.has_value(); })) {
            Model mesh = build_terrain_mesh(t.heights, t.width, t.depth, t.height_scale);
            r.terrain.push_back(
                ENGINE_TRY(renderer.build_drawable(ctx, std::move(mesh), default_terrain_material(), {})));
        } else {
            data = build_terrain_model_data(*t.kinds, t.heights, t.width, t.depth, t.height_scale, table);
        }
        if (data) r.terrain = ENGINE_TRY(drawables_of(ctx, renderer, *data));
    }

    for (const ModelSourceEntry* s : models)
        r.models.emplace_back(s->first, ENGINE_TRY(drawables_of(ctx, renderer, s->second.model)));
    return r;
}

std::span<const ShadowDrawModel> DrawableRegistry::drawables(std::uint32_t id) const {
    // The fixed ids are answered before the models are searched, so a source under 0, 1 or 2 is
    // uploaded but does not replace them.
    if (id == 0) return std::span(builtins).subspan(0, 1);
    if (id == 1) return std::span(builtins).subspan(1, 1);
    if (id == 2) return terrain;
    if (kind_id(id)) return {};
    for (const auto& [model_id, list] : models)
        if (model_id == id) return list;
    return {};
}

std::vector<SceneObject> resolve_instances(const Scene3dFrame& frame, const DrawableRegistry& registry) {
    std::vector<SceneObject> out;
    for (const ModelInstance& i : frame.instances) {
        const auto list = registry.drawables(i.model);
        if (list.empty()) continue;
        const Mat4 m = i.model_matrix();
        // The matrix is computed once per instance and shared by its drawables. d has to be a
        // reference, because the address must be that of the registry's element.
        for (const ShadowDrawModel& d : list) out.push_back({m, &d});
    }
    return out;
}

std::vector<InstancedGroup> resolve_instanced(const Scene3dFrame& frame, const DrawableRegistry& registry) {
    std::vector<InstancedGroup> out;
    // An id with two drawables yields two groups with the same matrix list; an id without
    // drawables yields none.
    for (auto& [id, matrices] :
         grouped<Mat4>(frame.instanced, [](const ModelInstance& i) { return i.model_matrix(); }))
        for (const ShadowDrawModel& d : registry.drawables(id)) out.push_back({matrices, &d});
    return out;
}

std::vector<FoliagePair> resolve_foliage(const Scene3dFrame& frame, const DrawableRegistry& registry) {
    std::vector<FoliagePair> out;
    const auto groups = grouped<FoliageInstanceRaw>(frame.foliage, [](const FoliageInstance& f) {
        // The closing zero is the eighth float, after three for the position and four parameters.
        return FoliageInstanceRaw{f.position, f.yaw, f.scale, f.sway, f.phase, 0.0f};
    });
    for (const auto& [id, raws] : groups)
        for (const ShadowDrawModel& d : registry.drawables(id)) out.emplace_back(&d, raws);
    return out;
}

}  // namespace engine_render
