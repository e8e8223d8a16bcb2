#pragma once
// Headless pictures of the launcher without a window: the home tab of a built-in sample, or a
// sheet of its pixel fonts at the UI sizes, drawn offscreen and saved as PNG.
//
//     launcher --shot home.png [--width 1100] [--height 680] [--updating]
//     launcher --fractional-shot fonts.png

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "launcher/talvex.hpp"

namespace launcher::shot {

// The sample's home tab in the default palette at width x height. Nothing is written unless the
// picture was read back; the error is the engine error's text.
engine_core::Result<void> render_home_to_png(const talvex::TalvexConfig& view, const std::string& path,
                                             std::uint32_t width, std::uint32_t height);

// Any overlay list of rectangles and text over a cleared target of width x height.
engine_core::Result<void> render_overlays_to_png(std::span<const engine_render::Overlay> items,
                                                 std::uint32_t width, std::uint32_t height,
                                                 talvex::Rgba clear, const std::string& path);

// The font sheet, 920 x 520.
engine_core::Result<void> render_fractional_text_to_png(const std::string& path);
std::vector<engine_render::Overlay> fractional_text_sheet();

// The unsigned value after the first `name`, or the default (also for a missing, non-numeric or
// too large value). A leading "+" is allowed.
std::uint32_t option_value(std::span<const std::string> args, std::string_view name, std::uint32_t fallback);

}  // namespace launcher::shot

namespace launcher {

// With "--shot" or "--fractional-shot" on the command line (program name first): makes the
// picture, reports it and gives the status the process ends with. Nothing otherwise.
std::optional<int> run_shot_if_requested(std::span<const std::string> args);

}  // namespace launcher
