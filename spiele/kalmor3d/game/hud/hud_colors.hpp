#pragma once
// The HUD's fixed colours, read once per process from "hud.ron" of the UI files so the HUD can be
// recoloured without a new build; a missing or unusable file gives the built-in colours.
//
//     HudFarben(panel_dark: (22, 27, 31, 235), rand: (44, 54, 61, 255), ...)   // all 22 fields
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "engine/pack/error.hpp"

namespace kalmor3d::game {

using Rgba = std::array<std::uint8_t, 4>;

struct HudColors {
    Rgba panel_dark{22, 27, 31, 235};
    Rgba rand{44, 54, 61, 255};
    Rgba gold{216, 179, 42, 255};
    Rgba gruen{63, 174, 79, 255};
    Rgba gelb{224, 196, 52, 255};
    Rgba rot{207, 58, 44, 255};
    Rgba schrift{213, 221, 226, 255};
    Rgba schrift_matt{139, 151, 159, 255};
    Rgba vign_edge{8, 10, 13, 255};
    Rgba vign_1{14, 17, 21, 255};
    Rgba vign_2{19, 23, 27, 255};
    Rgba vign_center{24, 29, 34, 255};
    Rgba leben_spur{5, 7, 10, 255};
    Rgba munition{61, 130, 196, 255};
    Rgba auswahl{120, 220, 255, 255};
    Rgba auswahl_fuellung{120, 220, 255, 90};
    Rgba auswahl_rand_dunkel{8, 16, 24, 255};
    Rgba viewport_rahmen{236, 242, 248, 255};
    Rgba bau_ok{80, 210, 100, 255};
    Rgba rally_pfeil{255, 205, 70, 255};
    Rgba bau_sperre{214, 74, 58, 255};
    Rgba bau_reichweite{74, 120, 92, 255};

    bool operator==(const HudColors&) const = default;
};

// A whole hud.ron: UTF-8, every field exactly once, nothing unknown; none otherwise.
std::optional<HudColors> parse_hud_colors(std::span<const std::uint8_t> bytes);

// The colours a read of hud.ron gives: built-in without a word when it is in no pack and no
// folder, built-in with one line on `err` when it is unusable; any other read failure stops the
// game.
HudColors hud_colors_from(const engine_pack::PackResult<std::vector<std::uint8_t>>& read, std::ostream& err);

// The process-wide colours; the first call reads the file, later ones never touch it again.
const HudColors& hud_colors();

}  // namespace kalmor3d::game
