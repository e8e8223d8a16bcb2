/*
 * Reads the area registry and turns its source entries into usable paths. read_registry loads the
 * file and checks its encoding, then hands the text to parse_registry, which reads it through two
 * static record descriptions, sorts the areas and refuses repeated names. resolve_src is a
 * separate step, run per area, that works on the spelling of the paths and does not look at the
 * disk.
 */
#include "engine/cli/loc/registry.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;

struct RegistryFile {
    std::vector<Area> bereiche;
};

const Record<Area>& area_record() {
    // Built on the first call and shared from then on; registry_record() calls this function while
    // building its own record, so neither depends on the order of static initialisation.
    static const Record<Area> record{"Area",
                                     {
                                         required("name", &Area::name),
                                         required("src", &Area::src),
                                     }};
    return record;
}

const Record<RegistryFile>& registry_record() {
    static const Record<RegistryFile> record{
        "RegistryFile",
        {
            required("bereiche", &RegistryFile::bereiche, platform_ron::list_of(area_record())),
        }};
    return record;
}

}  // namespace

engine_core::Result<std::vector<Area>> parse_registry(std::string_view text,
                                                      const std::filesystem::path& path) {
    auto file =
        platform_ron::read_document<RegistryFile>(text, [](Reader& r) { return registry_record().read(r); });
    if (!file)
        return engine_core::fail(
            ErrorCode::LOCALE_PARSE_FAILED,
            fmt::format("cannot parse the area registry {}: {}", path.string(), file.error().to_string()));
    std::vector<Area> areas = std::move(file->bereiche);
    // Sorting puts equal names side by side, the only place adjacent_find looks: a, c, a becomes
    // a, a, c and is refused.
    std::stable_sort(areas.begin(), areas.end(),
                     [](const Area& a, const Area& b) { return a.name < b.name; });
    const auto twice = std::adjacent_find(areas.begin(), areas.end(),
                                          [](const Area& a, const Area& b) { return a.name == b.name; });
    if (twice != areas.end())
        return engine_core::fail(ErrorCode::LOCALE_PARSE_FAILED,
                                 fmt::format("the area registry names '{}' more than once", twice->name));
    return areas;
}

engine_core::Result<std::vector<Area>> read_registry(const std::filesystem::path& loc_dir) {
    const std::filesystem::path path = loc_dir / REGISTRY_FILE;
    auto text = engine_core::read_file(path);
    if (!text)
        return engine_core::fail(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read the area registry {}: {}", path.string(), text.error().message()));
    // Checked before parsing, so a bad byte is reported as a read failure, not as a syntax error.
    if (!engine_core::is_valid_utf8(*text))
        return engine_core::fail(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read the area registry {}: stream did not contain valid UTF-8",
                        path.string()));
    return parse_registry(*text, path);
}

std::vector<std::filesystem::path> resolve_src(const std::filesystem::path& loc_dir, const Area& area) {
    // A trailing separator names the same folder; a bare root has no parent to join onto.
    std::filesystem::path folder = loc_dir;
    while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
    // For project/loc/ the loop leaves project/loc and the base is project, so src/ui becomes
    // project/src/ui. A lone name such as loc has an empty parent, which leaves the entry relative
    // to the working directory.
    const std::filesystem::path base =
        folder.has_relative_path() ? folder.parent_path() : std::filesystem::path();
    std::vector<std::filesystem::path> out;
    for (const std::string& s : area.src) out.push_back(base / s);
    return out;
}

}  // namespace engine_cli::loc
