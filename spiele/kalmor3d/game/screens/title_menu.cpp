// The title screen the game opens on: a darkening backdrop, the computer's difficulty, the match
// start and the way into the options screen.
#include <algorithm>
#include <array>

#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/game/screens/title_menu.hpp"

namespace kalmor3d::game {

// Paints back to front: the backdrop is appended first, then either the options screen or the
// title's own elements, never both. Which one is drawn depends on state that menu_start sets from
// clicks, so a click shows in the next drawn list.
void Kalmor::menu(const engine_render::Screen& screen, std::vector<engine_render::Overlay>& out) {
    // Limits the unsigned size before the cast, since a value above INT32_MAX would turn negative
    // in the signed layout arithmetic.
    const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(screen.width, INT32_MAX));
    const auto h = static_cast<std::int32_t>(std::min<std::uint32_t>(screen.height, INT32_MAX));
    draw_backdrop(w, h, out);
    if (screens_.title_controls_open()) {
        draw_options(*this, w, h, out);
        return;
    }
    LabelList labels;
    {
        const auto* texts = &localization_;
        const auto text = [&](std::string_view key) { return texts->t_args(key, {}).str(); };
        labels = {{"untertitel", text("kalmor3d.menu.subtitle")},
                  {"schwierigkeit", text("kalmor3d.menu.difficulty")},
                  {"diff_leicht", text("kalmor3d.menu.difficulty_easy")},
                  {"diff_mittel", text("kalmor3d.menu.difficulty_medium")},
                  {"diff_schwer", text("kalmor3d.menu.difficulty_hard")},
                  {"start", text("kalmor3d.menu.start_match")},
                  {"einstellungen", text("kalmor3d.menu.settings")}};
    }
    // The index relies on the order of the list above: level 0 picks entry 2 (diff_leicht), level
    // 2 picks entry 4 (diff_schwer). Level 3 would reach the start label, so anything above 2 gets
    // no brackets.
    if (screens_.difficulty() <= 2) {
        std::string& chosen = labels[2 + screens_.difficulty()].second;
        chosen = "[" + chosen + "]";
    }
    // The numbers bound here are the ones menu_start switches on; a button added here needs a case
    // there, or its click falls to the default.
    render_ui_screen(*this, w, h, out, title_document(), labels,
                     {{"start", TITLE_START},
                      {"einstellungen", TITLE_SETTINGS},
                      {"diff_leicht", TITLE_EASY},
                      {"diff_mittel", TITLE_MEDIUM},
                      {"diff_schwer", TITLE_HARD}});
}

// Returns true only for a click on start, which is the caller's signal to begin the match. The
// hover is stored before the options check, so the options screen gets its highlight too.
bool Kalmor::menu_start(const engine_input::InputState& input, const engine_render::UiFrame& ui) {
    screens_.hover(ui.hovered);
    if (screens_.title_controls_open()) {
        // While the options are open they take the whole frame, and a true result closes them. The
        // title's switch is not reached, even if the click carries a title number.
        if (controls_screen_input(OptionsScreenParts{options_, preferences_, controls_, localization_},
                                  input.events, ui))
            screens_.close_title_controls();
        return false;
    }
    if (!ui.clicked_button) return false;
    switch (*ui.clicked_button) {
        case TITLE_SETTINGS:
            screens_.open_title_controls();
            // Puts the rebind action back to 255 on each opening, so one left from an earlier
            // visit does not carry over.
            options_.set_rebind_action(255);
            return false;
        case TITLE_START:
            return true;
        case TITLE_EASY:
        case TITLE_MEDIUM:
        case TITLE_HARD:
            // Needs the three difficulty numbers to stay consecutive and in rising order: 104
            // gives 0, 105 gives 1, 106 gives 2.
            screens_.set_difficulty(static_cast<std::uint8_t>(*ui.clicked_button - TITLE_EASY));
            return false;
        default:
            return false;
    }
}

// The largest rectangle goes in first, so each smaller one covers its middle and leaves a frame of
// the previous colour.
void draw_backdrop(std::int32_t width, std::int32_t height, std::vector<engine_render::Overlay>& out) {
    const HudColors& c = hud_colors();
    const std::array<Rgba, 4> steps{c.vign_edge, c.vign_1, c.vign_2, c.vign_center};
    for (std::int32_t k = 0; k < 4; ++k) {
        const std::int32_t x = k * width / 12, y = k * height / 12;
        const std::int64_t w = std::int64_t{width} - 2 * std::int64_t{x};
        const std::int64_t h = std::int64_t{height} - 2 * std::int64_t{y};
        // A negative size becomes 0 before the unsigned cast; a width of -24 gives -12 at k = 3,
        // which would otherwise wrap to 4294967284.
        out.push_back(engine_render::overlay::Rect{
            x, y, static_cast<std::uint32_t>(std::max<std::int64_t>(w, 0)),
            static_cast<std::uint32_t>(std::max<std::int64_t>(h, 0)), steps[static_cast<std::size_t>(k)]});
    }
}

}  // namespace kalmor3d::game
