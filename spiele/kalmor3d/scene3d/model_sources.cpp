/*
 * Turns the rows of a model map into a flat list of id and model pairs, reading each row's content
 * by a file name built from its slug. Rows are visited group by group, so list order follows map
 * order and not id order. A ground row becomes a model that carries two images and one material
 * but no geometry. The last function gathers the process-wide inputs and hands them to the reading
 * function, which takes them as parameters and so can also run on other folders and maps.
 */
#include "spiele/kalmor3d/scene3d/model_sources.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::scene3d {

namespace fs = std::filesystem;

namespace {

struct TextureSet {
    std::string slug;
    // Stays empty when either image could not be read; the entry itself is still kept as a record
    // of the attempt.
    std::optional<std::pair<engine_core::Rgba8Image, engine_core::Rgba8Image>> images;
};

// A model that cannot be read adds nothing, so a position in the list does not tell the row it
// came from; the id does.
void add_model(ModelSourceList& out, const engine_pack::fs::PackFs& files, std::uint32_t id,
               const std::string& name) {
    if (auto model = look::read_model_via(files, name))
        out.emplace_back(id, engine_render::ModelSource{std::move(*model)});
}

}  // namespace

std::optional<fs::path> choose_models_root(const std::optional<fs::path>& base,
                                           const std::optional<fs::path>& exe,
                                           const std::optional<fs::path>& dev) {
    if (base) return *base / look::MODELS_FOLDER;
    // With an error code the check does not throw: a folder that cannot be examined counts as
    // absent and the choice moves on to `dev`.
    std::error_code ec;
    if (exe && fs::is_directory(*exe / look::MODELS_FOLDER, ec)) return *exe / look::MODELS_FOLDER;
    if (dev) return *dev / look::MODELS_FOLDER;
    return std::nullopt;
}

ModelSourceList model_sources_from(const engine_pack::fs::PackFs& files, const ModelMap& map,
                                   const std::function<const GroundMaterial&()>& material) {
    ModelSourceList out;
    // The id is the group's base plus the kind's number: a kind numbered 5 gets 100 + 5 = 105. Two
    // rows of one kind both stay in the list, in row order.
    for (const BuildingModel& row : map.buildings)
        add_model(out, files, BUILDING_MODEL_BASE + static_cast<std::uint32_t>(row.kind),
                  row.slug + ".model");
    for (const UnitModel& row : map.units)
        add_model(out, files, UNIT_MODEL_BASE + static_cast<std::uint32_t>(row.kind), row.slug + ".model");
    for (std::uint32_t stage = 0; stage < FIELD_STAGES; ++stage)
        add_model(out, files, FIELD_MODEL_BASE + stage, fmt::format("kalmor-field-{}.model", stage));
    for (const FoliageModel& row : map.foliage)
        // The offset is any u32; the id wraps as the renderer's unsigned ids do.
        add_model(out, files, FOLIAGE_HANDLE_BASE + row.handle_offset, row.slug + ".model");

    // Rows sharing a slug read its images once and each get their own copies.
    std::vector<TextureSet> sets;
    for (const GroundTexture& row : map.ground_textures) {
        auto it =
            std::find_if(sets.begin(), sets.end(), [&](const TextureSet& s) { return s.slug == row.slug; });
        if (it == sets.end()) {
            // Both images are read before either result is tested, so a damaged pair is reported
            // for both files.
            auto diffuse = look::read_image_via(files, fmt::format("ground-{}-diff.image", row.slug));
            auto normal = look::read_image_via(files, fmt::format("ground-{}-nor.image", row.slug));
            TextureSet set{row.slug, std::nullopt};
            if (diffuse && normal) set.images = std::pair{std::move(*diffuse), std::move(*normal)};
            // A failed set is stored too; otherwise the next row with this slug would read and
            // report the same files again. The insertion may move the vector's elements, so `it`
            // is taken anew from its result.
            it = sets.insert(sets.end(), std::move(set));
        }
        if (!it->images) continue;
        const GroundMaterial& preset = material();
        engine_assets::MaterialData m;
        m.base_color_factor = preset.base_color_factor;
        m.metallic_factor = preset.metallic_factor;
        m.roughness_factor = preset.roughness_factor;
        m.emissive_factor = preset.emissive_factor;
        m.normal_scale = preset.normal_scale;
        // The texture numbers are positions in `model.images`, filled below with diffuse at 0 and
        // normal at 1; the two orders must change together.
        m.base_color_texture = 0;
        m.normal_texture = 1;
        engine_assets::ModelData model;
        model.images = {it->images->first, it->images->second};
        model.materials = {m};
        out.emplace_back(GROUND_TEXTURE_BASE + static_cast<std::uint32_t>(row.ground),
                         engine_render::ModelSource{std::move(model)});
    }
    return out;
}

ModelSourceList model_sources() {
    const ModelMap& map = model_map();
    engine_pack::fs::PackFs files;
    if (auto root = choose_models_root(look::asset_base(), look::exe_folder(), look::development_folder()))
        files.set_fallback(*root);
    if (auto pack = look::open_pack_beside_exe(look::MODEL_PACK)) files.mount(std::move(*pack));
    // The lambda puts off the call to ground_material() until a complete texture set needs it. Its
    // spelled-out reference return type matters: a deduced one would return a temporary copy, and
    // the reference passed on would dangle.
    return model_sources_from(files, map, []() -> const GroundMaterial& { return ground_material(); });
}

}  // namespace kalmor3d::scene3d
