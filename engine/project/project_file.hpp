#pragma once
// `project.ron`: one game project's launcher block, the plug-ins its package ships, the pack
// archives built from its asset folders and the compile-time environment of its build.
//
//     auto project = Project::load("spiele/kalmor3d/project.ron");
//     if (!project) ... project.error().to_text() is "cannot parse project file <path>: 3:5: ..."
//
// The reader takes implicit Some, the record names Project, PluginRef, AssetPack and
// LauncherConfig (or none), fields in any order, skips unknown fields with their values, and
// refuses a field given twice, a missing required field and anything but comments after the
// record. Nothing here writes the file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/project/launcher_record.hpp"

namespace engine_project {

struct PluginRef {
    std::optional<std::string> use;    // a shared plug-in's id
    std::optional<std::string> crate;  // folder of a game-own plug-in, such as "plugins/cheat"
    std::uint8_t kind = 0;             // 0 engine plug-in, 1 game plug-in
    std::vector<std::string> features;
    std::optional<std::string> config;

    // `use` as it is; else the part of `crate` after its last "/" (none when that is empty).
    std::optional<std::string_view> id() const;
    bool operator==(const PluginRef&) const = default;
};

enum class AssetMode : std::uint8_t { entries, whole };

struct AssetPack {
    std::string pack;
    std::string from;
    AssetMode mode = AssetMode::entries;
    std::optional<std::uint32_t> min_entries;
    bool operator==(const AssetPack&) const = default;
};

// The load error: `Read` carries the system's error, `Parse` the reader's positioned message.
struct ProjectError {
    enum class Kind : std::uint8_t { Read, Parse };
    Kind kind = Kind::Parse;
    std::string path;     // as shown; empty from `load_from_str`
    std::string message;  // the system's error text, or "line:column: description"

    // "cannot read project file {}: {}" or "cannot parse project file {}: {}".
    std::string to_text() const;
};

struct Project {
    LauncherConfig launcher;
    std::vector<PluginRef> plugins;
    std::vector<AssetPack> assets;
    std::map<std::string, std::string> build_env;  // byte order of the keys

    static engine_core::Result<Project, ProjectError> load(const std::filesystem::path& path);
    static engine_core::Result<Project, ProjectError> load_from_str(std::string_view text);
    bool operator==(const Project&) const = default;
};

// "entries" or "whole".
std::string_view asset_mode_name(AssetMode mode);

}  // namespace engine_project
