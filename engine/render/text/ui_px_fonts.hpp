#pragma once
// Smooth UI text at run time: the five fonts with per-size sheets, the choice of baked size, the
// width measures and the layout of TextPx and TextBlockPx items into glyph quads. Text up to
// 24.5 px snaps to the nearest baked size; larger text scales the font's 2x sheet.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/ui_px_font.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/text/font_sheets.hpp"

namespace engine_render {

// One smooth glyph to draw; glyph 510 for a character without one.
struct TextPxQuad {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t glyph = 0;
    Rgba color{255, 255, 255, 255};
    bool operator==(const TextPxQuad&) const = default;
};

inline constexpr std::uint32_t UI_PX_BAKED_SIZES[] = {11, 12, 13, 14, 15, 16, 18, 20, 22, 24};

// The font's per-size sheets, null for a font without them. The first call per font decodes its
// embedded file (once, whichever threads ask) and keeps it for the process; a file that does not
// decode is a broken build and stops the program.
const std::vector<engine_assets::UiPxSheet>* sheets_for(OverlayFont font);
const std::vector<engine_assets::UiPxSheet>* ui_px_sheets(OverlayFont font);
const engine_assets::UiPxSheet* ui_px_sheet(OverlayFont font, std::uint32_t px);

// None above 24.5; the nearest baked size otherwise, the smaller on a tie; NaN and small sizes 11.
std::optional<std::uint32_t> nearest_ui_px_size(float px);
std::optional<std::pair<std::uint32_t, SansFont>> sized_ui_px_font(OverlayFont font, float px);
// The double-size font of UiSans, Mono and Manrope.
std::optional<SansFont> ui_px_font(OverlayFont font);

std::uint32_t text_width_px(OverlayFont font, std::string_view text, float px);
// Every character, the last one included, carries the tracking.
std::uint32_t text_width_px_tracked(OverlayFont font, std::string_view text, float px, float tracking);
std::uint32_t sans_text_width_px(std::string_view text, float px);
std::uint32_t manrope_text_width_px(std::string_view text, float px);

void push_sans_run_px(std::vector<TextPxQuad>& out, const SansFont& font, std::int32_t x, std::int32_t y,
                      float px, std::string_view text, Rgba color, float tracking);
// Wraps in the font's own pixels; lines are px apart.
void layout_text_block_px(std::vector<TextPxQuad>& out, const SansFont& font, std::int32_t x, std::int32_t y,
                          std::uint32_t width, float px, std::string_view text, Rgba color, float tracking);

// The font's TextPx items, then its TextBlockPx items, each at its own size.
void layout_overlay_text_px(std::span<const Overlay> items, OverlayFont font, const SansFont& metrics,
                            std::vector<TextPxQuad>& out);
// Only the items above every baked size.
void layout_overlay_text_px_large(std::span<const Overlay> items, OverlayFont font, const SansFont& metrics,
                                  std::vector<TextPxQuad>& out);
// Only the items whose nearest baked size is `size`, laid out one sheet cell high.
void layout_overlay_text_px_sized(std::span<const Overlay> items, OverlayFont font, std::uint32_t size,
                                  const SansFont& metrics, std::vector<TextPxQuad>& out);

}  // namespace engine_render
