#pragma once
// Opening scene files: the scene itself, its asset roots (the scene's own directory, then the
// mod roots), and, when it has a view, the terrain that view names. A SceneHandle keeps the
// loaded scene with a polling watcher over every file whose change could change the result and
// reloads on request; nothing runs in the background.
//
// Looking up what a scene simulates (the headless commands):
//
//     auto loaded = engine_scene::load(scene_path, mods);  // or SceneHandle::open(...)->loaded()
//     if (!loaded) return std::unexpected(std::move(loaded.error()));
//     auto sim = loaded->require_simulation();  // SCENE_INVALID naming the scene when it has none
//     if (!sim) return std::unexpected(std::move(sim.error()));
//     const engine_scene::SimulationSpec& spec = **sim;  // demo or game, seed, rate_hz

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/fingerprint.hpp"
#include "engine/assets/roots.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/error.hpp"
#include "engine/scene/format.hpp"

namespace engine_scene {

struct LoadedScene {
    Scene scene;
    // Exactly as the caller gave it.
    std::filesystem::path path;
    // The view's terrain joined onto every root in search order; empty without a view.
    std::vector<std::filesystem::path> terrain_candidates;
    // Present exactly when the scene has a view.
    std::optional<engine_assets::Terrain> terrain;
    std::optional<std::filesystem::path> terrain_path;

    // The inputs the scene was made from: `path`, then `terrain_path` when present.
    std::vector<std::filesystem::path> files() const;
    // What a change could come from: `path`, then every terrain candidate.
    std::vector<std::filesystem::path> watched() const;

    // The scene path as shown in messages.
    std::string file() const { return path.string(); }
    // The scene's simulation or view, with the scene file named in the error when it lacks one.
    engine_core::Result<const SimulationSpec*> require_simulation() const {
        return scene.require_simulation(file());
    }
    engine_core::Result<const TerrainViewSpec*> require_view() const { return scene.require_view(file()); }
};

struct SceneAndRoots {
    Scene scene;
    engine_assets::AssetRoots roots;
};

// Reads, parses and validates the scene and builds its roots; loads no terrain.
engine_core::Result<SceneAndRoots> load_scene_only(const std::filesystem::path& path,
                                                   std::span<const std::filesystem::path> mods);
// The same, then the view's terrain, checked against the view. The roots are not kept.
engine_core::Result<LoadedScene> load(const std::filesystem::path& path,
                                      std::span<const std::filesystem::path> mods);

class SceneHandle {
public:
    static engine_core::Result<SceneHandle> open(const std::filesystem::path& path,
                                                 std::vector<std::filesystem::path> mods);

    // The watched paths that changed since the last fingerprint; the scene is reloaded exactly
    // when the list is not empty. A change that does not load is an error, the handle keeps its
    // scene and fingerprint, and the next call reports the change again.
    engine_core::Result<std::vector<std::filesystem::path>> reload_if_changed();
    // Whether the current fingerprint differs from one printed earlier ("0x" and 16 hex
    // digits); nothing is re-read.
    engine_core::Result<bool> changed_since_hex(std::string_view text) const;

    const LoadedScene& loaded() const { return loaded_; }
    const std::vector<std::filesystem::path>& mods() const { return mods_; }
    const engine_assets::Watcher& watcher() const { return watcher_; }
    const engine_assets::Fingerprint& fingerprint() const { return watcher_.last(); }

private:
    SceneHandle(LoadedScene loaded, std::vector<std::filesystem::path> mods, engine_assets::Watcher watcher)
        : loaded_(std::move(loaded)), mods_(std::move(mods)), watcher_(std::move(watcher)) {}

    LoadedScene loaded_;
    std::vector<std::filesystem::path> mods_;
    engine_assets::Watcher watcher_;
};

}  // namespace engine_scene
