/*
 * Turns each design into a source file on disk and then bakes that file, so the kept GLB or PNG is
 * what the baked content was made from. build_content walks the mapping in a fixed order and hands
 * each shape or picture to one Baker, which writes it, bakes it and notes the baked name. The
 * first step that fails ends the build with its error, and files written before it stay on disk.
 */
#include "spiele/kalmor3d/models/builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/core/atomic_write.hpp"
#include "spiele/kalmor3d/models/designs.hpp"
#include "spiele/kalmor3d/models/glb.hpp"

namespace kalmor3d::models {

namespace fs = std::filesystem;
using engine_core::ErrorCode;

namespace {

// Views the bytes as text without copying them; a failure comes back as IO_WRITE_FAILED with the
// path and the cause in its message.
engine_core::Result<void> write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    auto done = engine_core::write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!done)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot write {}: {}", path.string(), done.error().message()));
    return {};
}

struct Baker {
    // Both paths are references to build_content's arguments, so a Baker must not outlive that
    // call.
    const fs::path& source_dir;
    const fs::path& out_dir;
    std::vector<std::string> names;

    // finish(scale) divides the draw scale out: an edge of three tiles at scale 0.5 is stored as 6
    // units, and drawing brings it back to 3.
    engine_core::Result<void> model(const std::string& slug, const Shape& shape, float scale) {
        const std::string source = slug + ".glb";
        ENGINE_TRY(write(source_dir / source, write_glb(shape.finish(scale))));
        const engine_assets::BakedFile baked =
            ENGINE_TRY(engine_assets::bake_model(source_dir / source, source, out_dir));
        names.push_back(baked.entry.baked);
        return {};
    }

    engine_core::Result<void> image(const std::string& name, const engine_core::Rgba8Image& picture) {
        const std::string source = name + ".png";
        ENGINE_TRY(picture.save(source_dir / source));
        const engine_assets::BakedFile baked =
            ENGINE_TRY(engine_assets::bake_image(source_dir / source, source, out_dir));
        names.push_back(baked.entry.baked);
        return {};
    }
};

}  // namespace

engine_core::Result<std::vector<std::string>> build_content(const catalog::Catalog& rows,
                                                            const scene3d::ModelMap& map,
                                                            const fs::path& source_dir,
                                                            const fs::path& out_dir) {
    // The overloads with an error code do not throw, and a folder that exists already counts as
    // success.
    std::error_code ec;
    fs::create_directories(source_dir, ec);
    fs::create_directories(out_dir, ec);
    Baker b{source_dir, out_dir, {}};
    for (const scene3d::BuildingModel& row : map.buildings)
        ENGINE_TRY(b.model(row.slug, building_design(rows, row.kind), row.scale));
    for (const scene3d::UnitModel& row : map.units)
        ENGINE_TRY(b.model(row.slug, unit_design(row.kind), row.scale));
    for (std::uint32_t stage = 0; stage < 4; ++stage)
        ENGINE_TRY(b.model(fmt::format("kalmor-field-{}", stage), field_design(stage), FIELD_SCALE));
    for (const scene3d::FoliageModel& row : map.foliage)
        ENGINE_TRY(b.model(row.slug, foliage_design(row.handle_offset), 1.0f));
    std::vector<std::string> done;
    for (const scene3d::GroundTexture& row : map.ground_textures) {
        // Several rows may name the same slug; its pair is made for the first of them and skipped
        // for the rest.
        if (std::find(done.begin(), done.end(), row.slug) != done.end()) continue;
        done.push_back(row.slug);
        ENGINE_TRY(
            b.image(fmt::format("ground-{}-diff", row.slug), ground_diffuse(row.slug, GROUND_TEXTURE_SIZE)));
        ENGINE_TRY(
            b.image(fmt::format("ground-{}-nor", row.slug), ground_normal(row.slug, GROUND_TEXTURE_SIZE)));
    }
    return b.names;
}

}  // namespace kalmor3d::models
