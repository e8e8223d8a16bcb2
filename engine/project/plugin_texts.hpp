#pragma once
// The texts a game's package carries beside its program, made from its project: the plug-in list
// `plugins/plugins.ron` that the plug-in host checks every library against, and the quoting it
// uses. `launcher.ron` is `launcher_ron` (launcher_record.hpp).
//
//     plugins_ron(project.plugins, "0.4.0", "x86_64-unknown-linux-gnu")
//     // (plugins: [(id: "cheat", kind: 1, version: "0.4.0", build_compat_hash: 123...)])\n

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/project/project_file.hpp"

namespace engine_project {

// The text in double quotes, with backslashes doubled and quotes escaped; nothing else escaped.
std::string ron_string(std::string_view text);

// 64-bit FNV-1a of the text from the plug-in interface's own start value.
std::uint64_t build_compat_hash_for(std::string_view target);

// One entry per reference with an id, stably sorted by id; references without one are left out.
std::string plugins_ron(std::span<const PluginRef> plugins, std::string_view version,
                        std::string_view target);

}  // namespace engine_project
