// Pictures of the options screen drawn offscreen through the window's overlay passes (boxes and
// bitmap text, then every sheet font), compared with the PNGs under testdata.
#include <gtest/gtest.h>

#include <array>

#include "engine/app/ui_shell.hpp"
#include "engine/render/bitmap_font.hpp"
#include "engine/render/font_sheets.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"
#include "spiele/kalmor3d/game/actions.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/options.hpp"

namespace kalmor3d::game {
namespace {

constexpr std::uint32_t WIDTH = 800;
constexpr std::uint32_t HEIGHT = 660;

class OptionsGolden : public engine_test_support::HeadlessTest {
protected:
    void expect_golden(const Kalmor& game, const std::string& name) {
        std::vector<engine_render::Overlay> items;
        draw_options(game, WIDTH, HEIGHT, items);
        ASSERT_FALSE(items.empty());

        // In the shell's order: bitmap, TTF, Sans, UiSans, Mono, Manrope.
        const std::array<engine_render::SpriteSheet, 6> sheets = {
            engine_render::font_sheet(),
            *engine_render::ttf_font_sheet(),
            *engine_render::sans_font_sheet(),
            *engine_render::plex_sans_font_sheet(),
            *engine_render::jetbrains_mono_font_sheet(),
            *engine_render::manrope_font_sheet(),
        };
        engine_gpu::RenderTarget target = engine_gpu::RenderTarget::new_(ctx(), WIDTH, HEIGHT);
        std::vector<engine_render::SpriteRenderer> fonts;
        for (const auto& sheet : sheets) fonts.push_back(*engine_render::SpriteRenderer::new_(ctx(), sheet, target));
        auto text_px = engine_render::OverlayTextPxRenderer::new_(ctx(), target);
        ASSERT_TRUE(text_px) << text_px.error().to_text();
        engine_app::draw_overlay_group(ctx(), target, {fonts, &*text_px, sheets}, items, WIDTH, HEIGHT,
                                       {10, 12, 14}, nullptr, true);
        auto rgba = target.read_rgba8(ctx());
        ASSERT_TRUE(rgba) << rgba.error().to_text();
        EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/game/testdata/" + name + ".png",
                                                        engine_core::Rgba8Image(WIDTH, HEIGHT, std::move(*rgba))));
    }
};

TEST_F(OptionsGolden, TheControlsPageWithARowWaitingForItsKey) {
    Kalmor game = Kalmor::new_();
    game.rebind_action = static_cast<std::uint8_t>(Action::Kind::BuildBarracks);
    game.hovered_action = 203;
    expect_golden(game, "options_controls");
}

TEST_F(OptionsGolden, TheAudioPageInGerman) {
    Kalmor game = Kalmor::new_();
    ASSERT_TRUE(game.set_language("de"));
    game.options_tab = 1;
    game.set_audio_prefs(80, 35, 90, 0);
    game.hovered_action = 184;
    expect_golden(game, "options_audio_de");
}

}  // namespace
}  // namespace kalmor3d::game
