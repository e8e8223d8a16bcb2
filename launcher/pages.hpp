#pragma once
// The launcher's page view: a UI node tree for the news, options, feedback and guide tabs, made
// afresh from the shared state whenever it is asked (the caller holds the state lock). The tree
// carries no actions; the application reacts to the ids of activated nodes ("spielen",
// "nav_optionen", "note_2", ...).
//
//     ui.set_root(launcher::ui::build_root(state, title, localization, logo));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/locale.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/ui/node.hpp"
#include "launcher/branding.hpp"
#include "launcher/state.hpp"

namespace launcher::ui {

// The one-line text of an update status; empty for Idle.
std::string status_text(const state::UpdateStatus& status, const engine_core::Localization& loc);

// The node with the style role "accent" (a previous role is dropped).
engine_ui::Node accent(engine_ui::Node node);

// The news page: the patch-note list and the selected note.
engine_ui::Node notice_panel(const state::LauncherState& state, const engine_core::Localization& loc);

// The room the tree is laid out in: a banner breaks its text into the lines that fit this width
// in the theme's font.
struct Room {
    std::uint32_t width = 1100;                                          // the window's inner width
    std::uint32_t text_scale = 2;                                        // the theme's
    engine_render::OverlayFont font = engine_render::OverlayFont::Sans;  // the theme's
};

engine_ui::Node build_root(const state::LauncherState& state, std::string_view title,
                           const engine_core::Localization& loc,
                           const std::optional<branding::PixelImage>& logo, Room room = {});

}  // namespace launcher::ui
