#pragma once
// The rows of the options screen: four pages (controls, audio, graphics, display), each row a
// toggle, a slider, a choice list or a key binding bound to one action number, and the frame
// handler that changes the game's preferences at once. The settings hook carries them to the
// player's settings file, so back and apply only close the screen.
//
//     auto rows = options_rows(game, game.options().tab(), game.localization());
//     if (controls_screen_input(parts, input.events, ui)) screens.close_title_controls();
//     draw_options(game, width, height, out);

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/locale.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"

namespace kalmor3d::game {

class Kalmor;

// The kinds of row with the value each shows.
namespace opt {
struct Toggle {
    bool on = false;
    bool operator==(const Toggle&) const = default;
};
struct Slider {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t step = 0;
    std::uint32_t value = 0;
    bool operator==(const Slider&) const = default;
};
struct Choice {
    std::vector<std::string> choices;
    std::uint32_t selected = 0;
    bool operator==(const Choice&) const = default;
};
struct KeyBind {
    std::string text;  // the current binding as shown
    bool operator==(const KeyBind&) const = default;
};
}  // namespace opt

using OptKind = std::variant<opt::Toggle, opt::Slider, opt::Choice, opt::KeyBind>;

struct OptRow {
    std::string label;
    OptKind kind;
    std::uint32_t id = 0;  // the action number a click or drag on the row's control reports
    bool operator==(const OptRow&) const = default;
};

// The screen's fixed action numbers.
namespace opt_action {
inline constexpr std::uint32_t BACK = 102;
inline constexpr std::uint32_t FULLSCREEN = 103;
inline constexpr std::uint32_t FIRST_TAB = 120;
inline constexpr std::uint32_t BLOOM = 130;
inline constexpr std::uint32_t LIGHTING = 131;
inline constexpr std::uint32_t SHOW_GROUPS = 147;
inline constexpr std::uint32_t SHOW_ENERGY = 148;
inline constexpr std::uint32_t SHOW_SHADOWS = 149;
inline constexpr std::uint32_t FIRST_SCROLL = 150;  // plus the page
inline constexpr std::uint32_t SCROLL_SPEED = 160;
inline constexpr std::uint32_t MASTER = 161;  // music, effects and speech follow
inline constexpr std::uint32_t PARTICLES = 165;
inline constexpr std::uint32_t GAME_SPEED = 166;
inline constexpr std::uint32_t QUALITY_AA = 174;  // environment, occlusion, bloom, tonemap follow
inline constexpr std::uint32_t PRESET = 180;
inline constexpr std::uint32_t RESOLUTION = 181;
inline constexpr std::uint32_t UI_SCALE = 182;
inline constexpr std::uint32_t LANGUAGE = 183;
inline constexpr std::uint32_t APPLY = 184;
inline constexpr std::uint32_t RESET = 185;
}  // namespace opt_action

// Every slider of the screen moves in steps of this many.
inline constexpr std::uint32_t OPTION_SLIDER_STEP = 5;

// The window sizes of the resolution row, smallest first.
std::span<const std::pair<std::uint32_t, std::uint32_t>> resolutions();

// The rows of a page: 1 audio, 2 graphics, 3 display, any other number the controls page.
std::vector<OptRow> options_rows(const Kalmor& game, std::uint32_t page,
                                 const engine_core::Localization& texts);

}  // namespace kalmor3d::game
