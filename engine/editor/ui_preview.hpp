#pragma once
// UI and theme previews: a UI document (node-tree RON) drawn with the built-in dark theme or a
// theme form, in this process, on the headless GPU context kept in the preview state's slot, and
// sent as PNG. Nothing is cached and no file stays behind.
//
//     Reply r = ui_preview(body, *served.preview);   // POST "ui-preview"
//
// Previews render one at a time: the slot's lock is held from the slot check through the
// read-back. The first preview that finds the slot empty creates the context; a failed creation
// leaves it empty, so a later preview tries again.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/service.hpp"
#include "engine/editor/shared_state.hpp"
#include "engine/render/2d/overlay.hpp"

namespace engine_editor::preview {

inline constexpr std::uint32_t UI_PREVIEW_MIN_SIDE = 16;
inline constexpr std::uint32_t UI_PREVIEW_MAX_SIDE = 4096;
inline constexpr std::uint32_t UI_PREVIEW_WIDTH = 480;
inline constexpr std::uint32_t UI_PREVIEW_HEIGHT = 320;

// The route handler.
Reply ui_preview(std::string_view body, PreviewState& state);

// The items drawn into a fresh width x height target cleared to `clear`: the bitmap pass (icons
// as grey squares), the images, then the five sheet-font passes; RGBA8 rows, top row first.
engine_core::Result<std::vector<std::uint8_t>, Reply> render_overlays(
    const engine_gpu::GpuContext& ctx, std::span<const engine_render::Overlay> items, std::uint32_t width,
    std::uint32_t height, std::array<std::uint8_t, 3> clear);

}  // namespace engine_editor::preview
