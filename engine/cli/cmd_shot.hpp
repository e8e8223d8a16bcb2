#pragma once
// `shot`: one frame drawn offscreen and written as a PNG. The command picks one render path of
// engine_offscreen (the carried game's title menu, a scene through the bloom and 2D light
// compositor, or the choice between demo, model and scene that `test` shares) and reports the
// written file.
//
//     auto shot = engine_offscreen::render_scene("scenes/hafen.ron", {}, std::nullopt, false, game, 120);
//     if (!shot) return std::unexpected(std::move(shot.error()));
//     ENGINE_TRY(cmd_shot::save_png(shot->image, "hafen.png"));

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_cli::cmd_shot {

using Path = std::filesystem::path;
using engine_core::Result;
using engine_core::Rgba8Image;

// The parsed `shot` options with the carried game (null in a build without one).
struct ShotArgs {
    std::optional<std::string> demo;
    std::optional<Path> glb;
    std::optional<Path> scene;
    std::vector<Path> mods;
    std::optional<Path> baked;
    std::string camera = "perspective";
    std::uint32_t width = 960;
    std::uint32_t height = 540;
    std::uint64_t frame = 0;
    std::uint32_t zoom = 1;
    bool bloom = false;
    bool light = false;
    float anim_time = 0.4f;
    bool ground = false;
    bool menu = false;
    Path out;
    engine_app::Game* game = nullptr;
    bool json = false;
};

// What the demo, model and scene paths read; `test` fills it with zoom 1.
struct RenderRequest {
    std::string camera = "perspective";
    std::vector<Path> mods;
    std::optional<std::string> demo;
    std::optional<Path> glb;
    std::optional<Path> scene;
    std::optional<Path> baked;
    engine_app::Game* game = nullptr;
    std::uint64_t frame = 0;
    std::uint32_t width = 960;
    std::uint32_t height = 540;
    float anim_time = 0.4f;
    std::uint32_t zoom = 1;
    bool ground = false;
};

// A picture with the name `test` files its reference under.
struct NamedImage {
    Rgba8Image image;
    std::string name;
};

// Writes the picture, then one report line on `out`: "written: {} ({}x{})" or, with `json`,
// {"file":…,"height":…,"status":"written","width":…}.
Result<void> run(const ShotArgs& args, std::ostream& out);

// The choice between a demo, a model and a scene.
Result<NamedImage> render_either(const RenderRequest& request);

// The PNG written whole: a reader sees the old file or the new one. A folder that does not
// exist is IO_WRITE_FAILED "cannot write {}: {}"; none is created.
Result<void> save_png(const Rgba8Image& image, const Path& path);

}  // namespace engine_cli::cmd_shot
