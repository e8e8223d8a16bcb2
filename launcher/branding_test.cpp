/*
 * Checks colour parsing, the configured theme and the pixel conversion against values worked out
 * by hand. The theme test builds its expected result through the same `from_palette` call, so it
 * tests which colours are replaced and not how a theme is derived from them.
 */
#include "launcher/branding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/config.hpp"

namespace launcher::branding {
namespace {

TEST(ParseHexColor, SixHexDigitsWithOrWithoutOneNumberSign) {
    // The rejected texts fail in two ways. `#1A2B3` and `#1A2B3C4` have the wrong length, while
    // `+1A2B3` and `1G2B3C` have six bytes and fail on a digit. In UTF-8 `ä` takes two bytes, so
    // `ä1A2B` also passes the length check and fails on its first byte.
    const std::vector<std::pair<std::string, std::optional<Colour>>> cases = {
        {"#1A2B3C", Colour{26, 43, 60, 255}},
        {"1A2B3C", Colour{26, 43, 60, 255}},
        {"#1a2b3c", Colour{26, 43, 60, 255}},
        {"#000000", Colour{0, 0, 0, 255}},
        {"FfFfFf", Colour{255, 255, 255, 255}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"##1A2B3C", std::nullopt},
        {"#1A2B3", std::nullopt},
        {"#1A2B3C4", std::nullopt},
        {" #1A2B3C", std::nullopt},
        {"#1A2B3C ", std::nullopt},
        {"1A2B3 ", std::nullopt},
        {"+1A2B3", std::nullopt},
        {"1A2B-3", std::nullopt},
        {"1G2B3C", std::nullopt},
        {"1A2B3g", std::nullopt},
        {"#1A2Bä", std::nullopt},  // six bytes, one of them not ASCII
        {"ä1A2B", std::nullopt},
    };
    for (const auto& [text, colour] : cases) EXPECT_EQ(parse_hex_color(text), colour) << text;
}

TEST(ThemeFromConfig, ReplacesTheDarkThemesColoursThatReadAndUsesSans) {
    const engine_ui::Theme dark = engine_ui::Theme::dark();
    const engine_ui::Palette dark_palette{dark.bg,     dark.surface, dark.text,
                                          dark.accent, dark.muted,   dark.danger};

    engine_ui::Theme plain = engine_ui::Theme::from_palette(dark_palette);
    plain.font = engine_render::OverlayFont::Sans;
    // A default configuration must leave the dark colours as they are.
    EXPECT_EQ(theme_from_config(config::LauncherConfig{}), plain);

    config::LauncherConfig c;
    c.accent = "#102030";
    c.background_color = "405060";
    // Does not parse, so `expected.surface` is deliberately left at the dark value below.
    c.surface = "not a colour";
    c.text = "#A0B0C0";
    c.muted = "#0a0b0c";
    c.danger = "#FF0000";
    engine_ui::Palette expected = dark_palette;
    // Hex 10, 20, 30 are 16, 32, 48.
    expected.accent = {16, 32, 48, 255};
    expected.bg = {64, 80, 96, 255};
    expected.text = {160, 176, 192, 255};
    expected.muted = {10, 11, 12, 255};
    expected.danger = {255, 0, 0, 255};
    engine_ui::Theme branded = engine_ui::Theme::from_palette(expected);
    branded.font = engine_render::OverlayFont::Sans;
    EXPECT_EQ(theme_from_config(c), branded);
}

TEST(Rgba8Pixels, FourBytesAPixelLeftoversDroppedSizesPassedThrough) {
    const std::vector<std::uint8_t> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(rgba8_bytes_to_pixels(nine), (std::vector<Pixel>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_TRUE(rgba8_bytes_to_pixels(std::vector<std::uint8_t>{1, 2, 3}).empty());

    // Seven by three would be 21 pixels, yet nine bytes give two: the sizes are carried along, not
    // checked.
    const PixelImage logo = rgba8_bytes_to_logo(7, 3, nine);
    EXPECT_EQ(logo, (PixelImage{{{1, 2, 3, 4}, {5, 6, 7, 8}}, 7, 3}));
    EXPECT_EQ(rgba8_bytes_to_background(7, 3, nine), logo);
}

}  // namespace
}  // namespace launcher::branding
