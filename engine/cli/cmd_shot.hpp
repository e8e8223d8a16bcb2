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
#include "engine/cli/render_fields.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_cli {

// `shot` draws at an integer zoom, through the effect compositor, or the carried game's menu.
struct Shot : RenderFields {
    std::uint32_t zoom = 1;
    bool bloom = false;
    bool light = false;
    bool menu = false;
    Path out;
    bool operator==(const Shot&) const = default;
};

fields::Sub<Shot> definition(Of<Shot>);
Result<Outcome> run(const Shot& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_shot {

using Path = std::filesystem::path;
using engine_core::Result;
using engine_core::Rgba8Image;

// A picture with the name `test` files its reference under.
struct NamedImage {
    Rgba8Image image;
    std::string name;
};

// Writes the picture, then one report line on `out`: "written: {} ({}x{})" or, with `json`,
// {"file":…,"height":…,"status":"written","width":…}. `game` is the carried game (null in a build
// without one).
Result<void> run(const Shot& shot, engine_app::Game* game, bool json, std::ostream& out);

// The choice between a demo, a model and a scene; a sprite view scene is drawn at `zoom` (`test`
// draws at 1).
Result<NamedImage> render_either(const RenderFields& fields, engine_app::Game* game, std::uint32_t zoom);

// The PNG written whole: a reader sees the old file or the new one. A folder that does not
// exist is IO_WRITE_FAILED "cannot write {}: {}"; none is created.
Result<void> save_png(const Rgba8Image& image, const Path& path);

}  // namespace engine_cli::cmd_shot
