#pragma once
// The launcher's look from its configuration: colour texts into colours, the widget theme, and
// loaded RGBA8 image bytes into the pixel lists the UI's image widget takes. Nothing here fails:
// a colour text that does not read is skipped and the caller keeps its own colour.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ui/theme.hpp"
#include "engine/ui/widget.hpp"

namespace engine_project {
struct LauncherConfig;
}
namespace launcher::config {
using engine_project::LauncherConfig;
}

namespace launcher::branding {

using engine_ui::Colour;
using engine_ui::Pixel;

// Pixels row by row with the width and height they came with (not checked against each other).
struct PixelImage {
    std::vector<Pixel> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelImage&) const = default;
};

// "#RRGGBB" or "RRGGBB" (either case) as an opaque colour; nothing for any other text, blanks
// included.
std::optional<Colour> parse_hex_color(std::string_view text);

// The dark theme's six colours, each replaced by the configuration's colour that reads, made
// into a whole theme by `Theme::from_palette`, with the font `Sans`.
engine_ui::Theme theme_from_config(const config::LauncherConfig& config);

// Four bytes per pixel, in order; one to three bytes left at the end are dropped.
std::vector<Pixel> rgba8_bytes_to_pixels(std::span<const std::uint8_t> bytes);
PixelImage rgba8_bytes_to_logo(std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> bytes);
PixelImage rgba8_bytes_to_background(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> bytes);

}  // namespace launcher::branding
