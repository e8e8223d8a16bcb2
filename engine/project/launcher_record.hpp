#pragma once
// The launcher record: the required `launcher` block of `project.ron`, written out as
// `launcher.ron` and read back by the launcher. One field table reads it wherever it is nested
// and writes its compact text; the JSON form is the editor's view of it.
//
//     std::string text = ENGINE_TRY(launcher_ron(config));   // (title:"Kalmor",game_exe:"kalmor",...)
//     platform_json::TextValue view = launcher_json(config); // members sorted by name
//
// Records are plain values: `==` compares every text and component, a copy is deep.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/json/value.hpp"
#include "platform/ron/fields.hpp"

namespace engine_project {

enum class ComponentKind : std::uint8_t { Engine, Toolchain, Launcher, GameSource, Game };

struct ComponentVersion {
    struct Fixed {
        std::string version;
        bool operator==(const Fixed&) const = default;
    };
    struct Engine {
        bool operator==(const Engine&) const = default;
    };
    struct Game {
        bool operator==(const Game&) const = default;
    };
    struct Launcher {
        bool operator==(const Launcher&) const = default;
    };
    std::variant<Fixed, Engine, Game, Launcher> source;

    // The version shown for the component: the fixed text, the engine version, or the
    // installed (release) version for the game and the launcher.
    std::string resolve(std::string_view installed, std::string_view engine) const;

    bool operator==(const ComponentVersion&) const = default;
};

struct ComponentConfig {
    std::string id;  // matched against the running update's byte progress
    std::string label;
    std::string sublabel;
    std::string mono;
    ComponentKind kind = ComponentKind::Engine;
    ComponentVersion version;
    bool dev = false;
    // Relative path patterns of the installed files that belong to the component.
    std::vector<std::string> files;

    // Whether the installed file (relative to the package folder) belongs to the component: a
    // pattern names a file or a whole folder ("data" and "data/" take "data/a.png", not
    // "database"); byte for byte, first match wins, an empty pattern matches nothing.
    bool owns(std::string_view path) const;

    bool operator==(const ComponentConfig&) const = default;
};

struct LauncherConfig {
    std::string title;
    std::string game_exe;
    std::string update_source;
    std::string news_url;
    std::string feedback_url;
    std::string logo;
    std::string background;
    // Colours as "#RRGGBB", taken as they stand; empty or unreadable ones keep the theme's.
    std::string accent;
    std::string background_color;
    std::string surface;
    std::string text;
    std::string muted;
    std::string danger;
    // Empty: the launcher's built-in list.
    std::vector<ComponentConfig> components;
    bool operator==(const LauncherConfig&) const = default;
};

// The field table, for records that nest the launcher block.
const platform_ron::Record<LauncherConfig>& launcher_record();

// The compact text: every field in declaration order, no record names, no blanks, no line end.
engine_core::Result<std::string, platform_ron::Error> launcher_ron(const LauncherConfig& config);

// Reads a compact (or any) launcher text on its own.
engine_core::Result<LauncherConfig, platform_ron::Error> launcher_from_ron(std::string_view text);

// The JSON view, its members sorted by name at every depth: the thirteen texts, and "components"
// with "kind" as the variant name and "version" as "Engine", "Game", "Launcher" or {"Fixed": text}.
platform_json::TextValue launcher_json(const LauncherConfig& config);

}  // namespace engine_project
