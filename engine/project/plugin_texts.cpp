/*
 * Builds the plug-in list of a package: the ids are collected, sorted and written one entry each,
 * with the same version and target hash in every entry.
 */
#include "engine/project/plugin_texts.hpp"

#include <algorithm>
#include <vector>

#include "engine/plugin_api/plugin_api.h"

namespace engine_project {

std::string ron_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::uint64_t build_compat_hash_for(std::string_view target) {
    // The leading `::` picks the plug-in interface's global function; without it, lookup would
    // stop at this namespace's one-argument function.
    return ::build_compat_hash_for(reinterpret_cast<const std::uint8_t*>(target.data()), target.size());
}

std::string plugins_ron(std::span<const PluginRef> plugins, std::string_view version,
                        std::string_view target) {
    const std::uint64_t hash = build_compat_hash_for(target);
    // The ids are views into the strings of `plugins`, not copies.
    std::vector<std::pair<std::string_view, std::uint8_t>> entries;
    for (const PluginRef& p : plugins)
        if (auto id = p.id()) entries.emplace_back(*id, p.kind);
    // Equal ids stay in project order and are all written: `cheat` of kind 1 listed before `cheat`
    // of kind 0 remains first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "(plugins: [";
    const std::string quoted_version = ron_string(version);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ", ";
        out += "(id: " + ron_string(entries[i].first) + ", kind: " + std::to_string(entries[i].second) +
               ", version: " + quoted_version + ", build_compat_hash: " + std::to_string(hash) + ")";
    }
    out += "])\n";
    return out;
}

}  // namespace engine_project
