#pragma once
// The launcher's home tab: every rectangle and text of the screen at a fixed pixel place of the
// 1100 x 680 window, drawn from the view model, with the clickable areas beside the list.
//
//     auto home = compose_home(view, palette, /*play_enabled=*/true, 1100, 680);
//     draw_interaction(home.overlays, home.hits, {hovered, pressed}, palette);
//
// Only filled rectangles, rounded rectangles made of them and pixel-font text are drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "launcher/talvex.hpp"

namespace launcher::home {

using engine_render::Overlay;
using engine_render::OverlayFont;
using talvex::Palette;
using talvex::Rgba;

struct HomeAction {
    struct Start {
        bool operator==(const Start&) const = default;
    };
    struct UpdateAll {
        bool operator==(const UpdateAll&) const = default;
    };
    struct UpdateComponent {
        std::string id;
        bool operator==(const UpdateComponent&) const = default;
    };
    struct Tab {
        std::string id;
        bool operator==(const Tab&) const = default;
    };
    struct Quit {
        bool operator==(const Quit&) const = default;
    };
    std::variant<Start, UpdateAll, UpdateComponent, Tab, Quit> value;
    bool operator==(const HomeAction&) const = default;
};

struct HomeHit {
    HomeAction action;
    std::int32_t x = 0, y = 0;
    std::uint32_t w = 0, h = 0;
    std::uint32_t radius = 0;
    bool subtle = false;  // the footer's tabs and QUIT

    bool contains(std::int32_t px, std::int32_t py) const;
    bool operator==(const HomeHit&) const = default;
};

struct HomeInteraction {
    std::optional<HomeAction> hovered;
    std::optional<HomeAction> pressed;
};

struct HomeComposition {
    std::vector<Overlay> overlays;
    std::vector<HomeHit> hits;
};

// START is bright and clickable only with `play_enabled`; the size only sizes the background.
HomeComposition compose_home(const talvex::TalvexConfig& view, const Palette& palette, bool play_enabled,
                             std::uint32_t width, std::uint32_t height);

// The picture alone, START enabled exactly when no update runs.
std::vector<Overlay> home_overlays(const talvex::TalvexConfig& view, const Palette& palette,
                                   std::uint32_t width, std::uint32_t height);

// The pressed targets' highlight, or else the hovered ones', over the composition.
void draw_interaction(std::vector<Overlay>& list, const std::vector<HomeHit>& hits,
                      const HomeInteraction& interaction, const Palette& palette);

void text_px(std::vector<Overlay>& list, std::int32_t x, std::int32_t y, float size, std::string_view text,
             Rgba colour, OverlayFont font, float spacing);

// The channel blends of the home screen, rounded half away from zero.
Rgba lighten(Rgba c, float f);
Rgba darken(Rgba c, float f);

}  // namespace launcher::home
