#pragma once
// The font files the program carries: thirteen sealed baked files, baked from the packaged fonts
// at build time and linked in as constant bytes. Every reader decodes afresh and gives the caller
// its own value; errors name the file.

#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/ui_px_font.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_render {

// The embedded bytes of one of the thirteen files by its name ("manrope-px.uifont"), empty for
// any other name.
std::span<const std::uint8_t> embedded_font_file(std::string_view name);

using SheetImage = engine_core::Result<engine_core::Rgba8Image>;
using PxSheets = engine_core::Result<std::vector<engine_assets::UiPxSheet>>;

SheetImage ttf_font_sheet_image();
SheetImage jetbrains_mono_font_sheet_image();
SheetImage sans_font_sheet_image();
SheetImage manrope_font_sheet_image();
SheetImage plex_sans_font_sheet_image();
SheetImage manrope_2x_font_sheet_image();
SheetImage plex_sans_2x_font_sheet_image();
SheetImage jetbrains_mono_2x_font_sheet_image();

PxSheets manrope_px_sheets();
PxSheets manrope_bold_px_sheets();
PxSheets manrope_regular_px_sheets();
PxSheets plex_sans_px_sheets();
PxSheets jetbrains_mono_px_sheets();

}  // namespace engine_render
