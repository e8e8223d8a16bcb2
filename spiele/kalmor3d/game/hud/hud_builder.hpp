#pragma once
// `HudBuilder`, the in-match HUD of one frame: markers over the map, the side panel with minimap,
// power bar, status lines, build list and selection block, the footer help and the end-of-match
// banner. It reads the local player, the preferences, the map's presentation and the texts it is
// made over, and brings the sight up to the world's tick for the minimap; it keeps nothing
// between frames.
//
//     game.hud().build(world, engine_render::Screen{1280, 720}, out);

#include <cstdint>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/locale.hpp"
#include "engine/render/2d/overlay.hpp"
#include "spiele/kalmor3d/game/input/local_player.hpp"
#include "spiele/kalmor3d/game/preferences.hpp"
#include "spiele/kalmor3d/game/presentation/map_presentation.hpp"
#include "spiele/kalmor3d/game/presentation/sight_cache.hpp"

namespace kalmor3d::game {

// One row of the HUD's build list.
struct BuildOption {
    bool unit = false;
    std::uint8_t kind = 0;  // a UnitKind or a BuildingKind
    std::uint32_t id = 0;   // the row's button
    std::uint32_t cost = 0;
};

// The build list's heading and its rows, full or compact, in pixels at HUD scale 1.
inline constexpr std::uint32_t BUILD_HEADING_HEIGHT = 24;
inline constexpr std::uint32_t BUILD_ROW_PITCH = 40;
inline constexpr std::uint32_t BUILD_ROW_PITCH_COMPACT = 20;

// The HUD's scale for a screen: the stored UI scale (at most 3), else by the screen's size, never
// more than the screen's height allows.
std::uint32_t hud_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height);

class HudBuilder {
public:
    // `first_own_cell` is the sheet cell of the first unit icon.
    HudBuilder(const LocalPlayer& player, const Preferences& preferences, const MapPresentation& map,
               SightCache& sight, const engine_core::Localization& texts, std::uint32_t first_own_cell)
        : player_(player),
          preferences_(preferences),
          map_(map),
          sight_(sight),
          texts_(texts),
          first_own_cell_(first_own_cell) {}

    // The whole HUD, in drawing order.
    void build(const engine_sim::World& world, const engine_render::Screen& screen,
               std::vector<engine_render::Overlay>& out) const;

    // What the focused building can produce, buildings first.
    std::vector<BuildOption> build_options(const engine_sim::World& world) const;
    // Compact rows are one line high, for a list that would not fit at full height.
    void push_build_list(const engine_sim::World& world, std::int32_t mx, std::int32_t b0, std::uint32_t s,
                         std::vector<engine_render::Overlay>& out, bool compact = false) const;
    void push_selection_block(const engine_sim::World& world, std::int32_t mx, std::int32_t s0,
                              std::uint32_t s, std::vector<engine_render::Overlay>& out) const;

private:
    struct Frame;

    // The steps of `build`, in their drawing order.
    void markers_2d(const Frame& f, std::vector<engine_render::Overlay>& out) const;
    void selection_3d(const Frame& f, std::vector<engine_render::Overlay>& out) const;
    void drag_box(const Frame& f, std::vector<engine_render::Overlay>& out) const;
    void rally_arrows(const Frame& f, std::vector<engine_render::Overlay>& out) const;
    void placement_preview(const Frame& f, std::vector<engine_render::Overlay>& out) const;
    bool side_panel(const Frame& f, std::vector<engine_render::Overlay>& out) const;
    std::int32_t panel_column(const Frame& f, bool has_map, std::vector<engine_render::Overlay>& out) const;
    void help_footer(const Frame& f, std::int32_t top, std::vector<engine_render::Overlay>& out) const;
    void ending_banner(const Frame& f, std::vector<engine_render::Overlay>& out) const;

    const LocalPlayer& player_;
    const Preferences& preferences_;
    const MapPresentation& map_;
    SightCache& sight_;
    const engine_core::Localization& texts_;
    std::uint32_t first_own_cell_;
};

}  // namespace kalmor3d::game
