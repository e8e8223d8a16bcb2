/*
 * Turns a scene path and a list of mod roots into a loaded scene, and loads it again when a
 * watched file changes. load_scene_only reads the text, parses it and builds the asset roots; load
 * adds the terrain the view names, and SceneHandle::open puts a watcher over the result.
 * reload_if_changed runs load again and replaces the watcher and the scene together, so the stored
 * fingerprint goes with the scene being held.
 */
#include "engine/scene/handle.hpp"

#include <fmt/format.h>

#include "engine/assets/file_read.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"

namespace engine_scene {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
namespace fs = std::filesystem;

Result<std::string> read_scene_text(const fs::path& path) {
    auto bytes = engine_assets::read_whole_file(path, engine_assets::FileKind::Scene);
    if (!bytes)
        return engine_core::fail(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read scene {}: {}", path.string(), bytes.error().message()));
    // Checked before parsing, so a file with bad bytes fails as a read error that names the path,
    // not as a parse error.
    if (!engine_core::is_valid_utf8(*bytes))
        return engine_core::fail(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read scene {}: the file is not valid UTF-8", path.string()));
    return std::move(*bytes);
}

// A bare file name lives in the current directory.
fs::path base_root_of(const fs::path& path) {
    // "base/view.ron" gives "base"; "headless.ron" has an empty parent and gives ".".
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

std::vector<fs::path> LoadedScene::files() const {
    std::vector<fs::path> out{path};
    if (terrain_path) out.push_back(*terrain_path);
    return out;
}

std::vector<fs::path> LoadedScene::watched() const {
    std::vector<fs::path> out{path};
    // Candidates are listed whether or not a file exists there, so a map added later to a mod root
    // that had none still counts as a change.
    out.insert(out.end(), terrain_candidates.begin(), terrain_candidates.end());
    return out;
}

Result<SceneAndRoots> load_scene_only(const fs::path& path, std::span<const fs::path> mods) {
    auto text = ENGINE_TRY(read_scene_text(path));
    const std::string file = path.string();
    auto scene = ENGINE_TRY(Scene::parse(text, file));
    auto roots = ENGINE_TRY(engine_assets::AssetRoots::new_(base_root_of(path)));
    // Pushed in the given order: a later mod shadows an earlier one, every mod the base.
    for (const fs::path& mod : mods) ENGINE_TRY(roots.push_mod(mod));
    return SceneAndRoots{std::move(scene), std::move(roots)};
}

Result<LoadedScene> load(const fs::path& path, std::span<const fs::path> mods) {
    auto only = ENGINE_TRY(load_scene_only(path, mods));
    LoadedScene loaded{std::move(only.scene), path, {}, std::nullopt, std::nullopt};
    if (!loaded.scene.view) return loaded;

    // Refers into loaded.scene, so loaded must not be moved from while view is in use.
    const TerrainViewSpec& view = *loaded.scene.view;
    auto candidates = ENGINE_TRY(only.roots.candidates(view.terrain));
    auto resolved = ENGINE_TRY(only.roots.resolve(view.terrain));
    auto terrain = ENGINE_TRY(engine_assets::Terrain::load_text(resolved));
    // Takes the scene's path because the error belongs to the scene: a centre tile of (4,0) on a
    // 4x4 map is refused here.
    ENGINE_TRY(view.validate_against_terrain(terrain, path.string()));
    loaded.terrain_candidates = std::move(candidates);
    loaded.terrain = std::move(terrain);
    loaded.terrain_path = std::move(resolved);
    return loaded;
}

Result<SceneHandle> SceneHandle::open(const fs::path& path, std::vector<fs::path> mods) {
    auto loaded = ENGINE_TRY(load(path, mods));
    auto watcher = ENGINE_TRY(engine_assets::Watcher::new_(loaded.watched()));
    return SceneHandle(std::move(loaded), std::move(mods), std::move(watcher));
}

Result<std::vector<fs::path>> SceneHandle::reload_if_changed() {
    // Copied before changed() moves the watcher on; both failure paths below put it back.
    engine_assets::Fingerprint before = watcher_.last();
    auto changed = watcher_.changed();
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (changed->empty()) return changed;

    // A change that does not load leaves the old fingerprint, so the next call sees it again.
    auto next = load(loaded_.path, mods_);
    if (!next) {
        watcher_.restore(std::move(before));
        return std::unexpected(std::move(next.error()));
    }
    // The new scene may name another terrain, so the watched set is rebuilt. This happens before
    // either member is assigned, so a failure here leaves the old scene in place.
    auto watcher = engine_assets::Watcher::new_(next->watched());
    if (!watcher) {
        watcher_.restore(std::move(before));
        return std::unexpected(std::move(watcher.error()));
    }
    watcher_ = std::move(*watcher);
    loaded_ = std::move(*next);
    return changed;
}

Result<bool> SceneHandle::changed_since_hex(std::string_view text) const {
    auto value = engine_core::from_hex64(text);
    if (!value)
        return std::unexpected(
            EngineError(
                ErrorCode::SCENE_INVALID,
                fmt::format("{} is not a fingerprint: {}", engine_core::quoted(text), value.error().message))
                .with_hint(
                    "pass the fingerprint a previous engine check printed, 0x and sixteen hex digits"));
    // Compares numbers, not text, so the case of the hex digits makes no difference.
    return *value != watcher_.last().combined();
}

}  // namespace engine_scene
