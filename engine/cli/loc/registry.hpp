#pragma once
// The area registry `bereiche.ron` of a localisation folder: which areas exist and which source
// folders each one's keys come from. Every field of a record must be given once; other fields
// are skipped.
//
//     RegistryFile(bereiche: [Area(name: "kalmor3d", src: ["spiele/kalmor3d/game"])])

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_cli::loc {

inline constexpr std::string_view REGISTRY_FILE = "bereiche.ron";

struct Area {
    std::string name;
    std::vector<std::string> src;  // relative to the folder that holds the localisation folder
    bool operator==(const Area&) const = default;
};

// The areas of a registry text sorted by name bytes (stably), or LOCALE_PARSE_FAILED: "cannot
// parse the area registry {path}: {reason}", or "... names '{name}' more than once".
engine_core::Result<std::vector<Area>> parse_registry(std::string_view text,
                                                      const std::filesystem::path& path);

// The registry of `loc_dir`; IO_READ_FAILED when it cannot be read as UTF-8 text.
engine_core::Result<std::vector<Area>> read_registry(const std::filesystem::path& loc_dir);

// Each `src` entry joined onto the parent of `loc_dir`; an absolute entry stays itself.
std::vector<std::filesystem::path> resolve_src(const std::filesystem::path& loc_dir, const Area& area);

}  // namespace engine_cli::loc
