/*
 * Turns configuration texts into colours and a theme, and raw image bytes into pixels. The theme
 * starts from the dark palette, and a text that does not parse leaves its entry untouched. The two
 * image functions share one conversion and pass the sizes through.
 */
#include "launcher/branding.hpp"

#include "launcher/config.hpp"

namespace launcher::branding {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

void replace_if_colour(Colour& slot, std::string_view text) {
    if (auto c = parse_hex_color(text)) slot = *c;
}

}  // namespace

// For `#1A2B3C` the pairs give 1*16+10 = 26, 2*16+11 = 43 and 3*16+12 = 60.
std::optional<Colour> parse_hex_color(std::string_view text) {
    // Removes a single sign; `##1A2B3C` keeps seven characters and fails the length check.
    if (text.starts_with('#')) text.remove_prefix(1);
    // Only ASCII hex digits pass below, so six bytes are six characters.
    if (text.size() != 6) return std::nullopt;
    Colour out{0, 0, 0, 255};
    for (std::size_t i = 0; i < 3; ++i) {
        auto hi = hex_digit(text[2 * i]);
        auto lo = hex_digit(text[2 * i + 1]);
        if (!hi || !lo) return std::nullopt;
        // The largest pair, FF, gives 15*16+15 = 255, so the cast loses nothing. Alpha keeps its
        // 255.
        out[i] = static_cast<std::uint8_t>(*hi * 16 + *lo);
    }
    return out;
}

engine_ui::Theme theme_from_config(const config::LauncherConfig& config) {
    const engine_ui::Theme dark = engine_ui::Theme::dark();
    // Filled by position, so the order must match the members of `Palette`.
    engine_ui::Palette palette{dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger};
    replace_if_colour(palette.accent, config.accent);
    replace_if_colour(palette.bg, config.background_color);
    replace_if_colour(palette.surface, config.surface);
    replace_if_colour(palette.text, config.text);
    replace_if_colour(palette.muted, config.muted);
    replace_if_colour(palette.danger, config.danger);
    engine_ui::Theme theme = engine_ui::Theme::from_palette(palette);
    // Set on the finished theme, because the palette carries colours only.
    theme.font = engine_render::OverlayFont::Sans;
    return theme;
}

std::vector<Pixel> rgba8_bytes_to_pixels(std::span<const std::uint8_t> bytes) {
    // The division rounds down: nine bytes make two pixels, and the loop never reads past byte 7.
    std::vector<Pixel> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
    return out;
}

PixelImage rgba8_bytes_to_logo(std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> bytes) {
    return {rgba8_bytes_to_pixels(bytes), width, height};
}

PixelImage rgba8_bytes_to_background(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> bytes) {
    return rgba8_bytes_to_logo(width, height, bytes);
}

}  // namespace launcher::branding
