/*
 * Builds the rows of the options pages from the current preferences, key bindings and texts, and
 * applies a frame's clicks, drags and key presses to them. Rows are made afresh on each call and
 * hold no state; the action number in a row is the link back to handle_click, store_slider or
 * capture_key. A new row therefore needs its number handled in one of these. controls_screen_input
 * sets the order: scrolling, closing, reset, fixed clicks, and then sliders and key capture for
 * whatever is left.
 */
#include "spiele/kalmor3d/game/screens/options.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/controls_screen.hpp"

namespace kalmor3d::game {

namespace {

using engine_settings::QualityPreset;
using Size = std::pair<std::uint32_t, std::uint32_t>;

// The order matters: the row's selected index and the step to the next size both count positions
// in this array.
constexpr std::array<Size, 3> RESOLUTIONS = {{{1280, 720}, {1600, 900}, {1920, 1080}}};

opt::Slider slider(std::uint32_t min, std::uint32_t max, std::uint32_t value) {
    return opt::Slider{min, max, OPTION_SLIDER_STEP, value};
}

std::string plain(const engine_core::Localization& texts, std::string_view key) {
    return texts.t(key).str();
}

// "Fullscreen: {state}" with an empty state, less the colon the empty state leaves behind.
std::string trimmed_label(const engine_core::Localization& texts, std::string_view key) {
    std::string text = texts.t_args(key, {{"state", ""}}).str();
    // Takes the test as a parameter and stops at an empty string, so a text made up of nothing but
    // blanks and colons is handled too.
    const auto drop_trailing = [&](auto is_drop) {
        while (!text.empty() && is_drop(text.back())) text.pop_back();
    };
    // Plain comparisons match ASCII blanks only, so the bytes of a multi-byte UTF-8 letter at the
    // end are never cut off.
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    // The first pass uncovers the colon and the last removes a blank that stood before it:
    // "Fullscreen : " becomes "Fullscreen :", then "Fullscreen ", then "Fullscreen".
    drop_trailing(space);
    drop_trailing([](char c) { return c == ':'; });
    drop_trailing(space);
    return text;
}

std::string size_text(const Size& s) {
    return std::to_string(s.first) + "x" + std::to_string(s.second);
}

// The resolution row: the listed sizes, the chosen one selected; index 0 while none of them is.
opt::Choice resolution_choice(const std::optional<Size>& chosen) {
    opt::Choice choice;
    for (const Size& s : RESOLUTIONS) choice.choices.push_back(size_text(s));
    // No choice and a size that is not listed both leave selected at 0, so the row shows 1280x720;
    // 1600x900 gives 1.
    if (chosen)
        if (const auto at = std::ranges::find(RESOLUTIONS, *chosen); at != RESOLUTIONS.end())
            choice.selected = static_cast<std::uint32_t>(at - RESOLUTIONS.begin());
    return choice;
}

std::vector<OptRow> controls_page(const Kalmor& game, const engine_core::Localization& texts) {
    std::vector<OptRow> rows;
    // The one row here that is no binding. Its limit of 200 matches the one in store_slider.
    rows.push_back({plain(texts, "kalmor3d.options.scroll_speed"),
                    slider(0, 200, game.preferences().edge_scroll_speed), opt_action::SCROLL_SPEED});
    // Read once for the whole page; binding_text compares it with each action to find the row that
    // shows the press-key text.
    const auto waiting = waiting_action(game.options());
    const auto* map = &game.controls();
    const auto actions = controls_actions();
    // The number is built from the list position, and capture_key subtracts FIRST_BINDING_ROW to
    // get back to the same action.
    for (std::size_t i = 0; i < actions.size(); ++i)
        rows.push_back({action_label(actions[i], texts),
                        opt::KeyBind{binding_text(actions[i], *map, texts, waiting)},
                        FIRST_BINDING_ROW + static_cast<std::uint32_t>(i)});
    return rows;
}

// The four volumes use consecutive numbers from MASTER, and store_slider must keep the same order,
// or a drag would change another volume than the one shown.
std::vector<OptRow> audio_page(const Kalmor& game, const engine_core::Localization& texts) {
    const Preferences& prefs = game.preferences();
    return {
        {plain(texts, "kalmor3d.options.audio_master"), slider(0, 100, prefs.master_volume),
         opt_action::MASTER},
        {plain(texts, "kalmor3d.options.audio_music"), slider(0, 100, prefs.music_volume),
         opt_action::MASTER + 1},
        {plain(texts, "kalmor3d.options.audio_effects"), slider(0, 100, prefs.effects_volume),
         opt_action::MASTER + 2},
        {plain(texts, "kalmor3d.options.audio_speech"), slider(0, 100, prefs.speech_volume),
         opt_action::MASTER + 3},
    };
}

std::vector<OptRow> graphics_page(const Kalmor& game, const engine_core::Localization& texts) {
    const Preferences& prefs = game.preferences();
    const auto& q = prefs.quality;
    // The preset's enum value serves as the index, so these names must follow the enumerators'
    // order. The limit of 4 keeps the index inside the five names.
    opt::Choice presets{
        {plain(texts, "kalmor3d.options.preset_low"), plain(texts, "kalmor3d.options.preset_medium"),
         plain(texts, "kalmor3d.options.preset_high"), plain(texts, "kalmor3d.options.preset_ultra"),
         plain(texts, "kalmor3d.options.preset_custom")},
        std::min<std::uint32_t>(static_cast<std::uint32_t>(q.preset), 4)};
    // The five toggles from QUALITY_AA on must stand in the order of the flags array in
    // handle_click. Bloom appears twice because prefs.bloom and the quality settings' bloom are
    // separate values with separate numbers.
    return {
        {trimmed_label(texts, "kalmor3d.options.gfx_bloom"), opt::Toggle{prefs.bloom}, opt_action::BLOOM},
        {trimmed_label(texts, "kalmor3d.options.gfx_light"), opt::Toggle{prefs.lighting},
         opt_action::LIGHTING},
        {plain(texts, "kalmor3d.options.gfx_particles"), slider(0, 100, prefs.particle_density),
         opt_action::PARTICLES},
        {plain(texts, "kalmor3d.options.preset_label"), std::move(presets), opt_action::PRESET},
        {plain(texts, "kalmor3d.options.gfx_aa"), opt::Toggle{q.anti_aliasing}, opt_action::QUALITY_AA},
        {plain(texts, "kalmor3d.options.gfx_env"), opt::Toggle{q.environment}, opt_action::QUALITY_AA + 1},
        {plain(texts, "kalmor3d.options.gfx_ssao"), opt::Toggle{q.ambient_occlusion},
         opt_action::QUALITY_AA + 2},
        {plain(texts, "kalmor3d.options.gfx_bloom3d"), opt::Toggle{q.bloom}, opt_action::QUALITY_AA + 3},
        {plain(texts, "kalmor3d.options.gfx_tonemap"), opt::Toggle{q.tonemap}, opt_action::QUALITY_AA + 4},
    };
}

std::vector<OptRow> display_page(const Kalmor& game, const engine_core::Localization& texts) {
    const Preferences& prefs = game.preferences();
    // The UI scale is used directly as an index, 0 being Auto, and is held to 3, the last entry.
    // The selected language comes from the texts themselves; anything but "de" shows as English.
    return {
        {trimmed_label(texts, "kalmor3d.options.fullscreen"), opt::Toggle{prefs.fullscreen},
         opt_action::FULLSCREEN},
        {plain(texts, "kalmor3d.options.resolution"), resolution_choice(prefs.chosen_resolution),
         opt_action::RESOLUTION},
        {plain(texts, "kalmor3d.options.ui_scale"),
         opt::Choice{{"Auto", "1x", "2x", "3x"}, std::min(prefs.ui_scale, 3u)}, opt_action::UI_SCALE},
        {plain(texts, "kalmor3d.options.language"),
         opt::Choice{{"English", "Deutsch"}, texts.current_language() == "de" ? 1u : 0u},
         opt_action::LANGUAGE},
        {plain(texts, "kalmor3d.options.sim_speed"), slider(25, 400, prefs.game_speed),
         opt_action::GAME_SPEED},
        {trimmed_label(texts, "kalmor3d.options.display_groups"), opt::Toggle{prefs.show_groups},
         opt_action::SHOW_GROUPS},
        {trimmed_label(texts, "kalmor3d.options.display_energy"), opt::Toggle{prefs.show_energy},
         opt_action::SHOW_ENERGY},
        {trimmed_label(texts, "kalmor3d.options.display_shadows"), opt::Toggle{prefs.show_shadows},
         opt_action::SHOW_SHADOWS},
    };
}

// Also ends a pending key capture, so the next key press after a reset is not bound. The key
// bindings themselves are not touched.
void reset_defaults(const OptionsScreenParts& parts) {
    parts.preferences.reset();
    set_waiting_action(parts.screen, std::nullopt);
}

// Steps Low, Medium, High, Ultra and round to Low. Custom leads to Low as well, and no step leads
// to Custom.
QualityPreset next_preset(QualityPreset p) {
    switch (p) {
        case QualityPreset::Low:
            return QualityPreset::Medium;
        case QualityPreset::Medium:
            return QualityPreset::High;
        case QualityPreset::High:
            return QualityPreset::Ultra;
        case QualityPreset::Ultra:
        case QualityPreset::Custom:
            break;
    }
    return QualityPreset::Low;
}

// Steps through the list and wraps: from 1920x1080, index 2, (2 + 1) % 3 gives 0, which is
// 1280x720.
Size next_resolution(const std::optional<Size>& chosen) {
    if (chosen)
        if (const auto at = std::ranges::find(RESOLUTIONS, *chosen); at != RESOLUTIONS.end())
            return RESOLUTIONS[static_cast<std::size_t>(at - RESOLUTIONS.begin() + 1) % RESOLUTIONS.size()];
    // Without a listed choice the row shows index 0, so the click moves on to index 1 and the
    // shown value changes.
    return RESOLUTIONS[1];
}

// The clicks of step four; false when the number is none of them.
bool handle_click(const OptionsScreenParts& parts, std::uint32_t click) {
    namespace a = opt_action;
    // A reference, so the changes below take effect in the game's preferences at once.
    Preferences& prefs = parts.preferences;
    switch (click) {
        case a::FULLSCREEN:
            prefs.toggle_fullscreen();
            return true;
        case a::FIRST_TAB:
        case a::FIRST_TAB + 1:
        case a::FIRST_TAB + 2:
        case a::FIRST_TAB + 3:
            // The number's distance from FIRST_TAB is the page: 122 opens page 2, graphics.
            parts.screen.set_tab(static_cast<std::uint8_t>(click - a::FIRST_TAB));
            // Without this, a key pressed on the new page would still be bound to an action on the
            // page just left.
            set_waiting_action(parts.screen, std::nullopt);
            // The pages share one scroll offset, so a new page starts at the top rather than at
            // the old page's position.
            parts.screen.set_scroll(0);
            return true;
        case a::BLOOM:
            prefs.bloom = !prefs.bloom;
            return true;
        case a::LIGHTING:
            prefs.lighting = !prefs.lighting;
            return true;
        case a::SHOW_GROUPS:
            prefs.show_groups = !prefs.show_groups;
            return true;
        case a::SHOW_ENERGY:
            prefs.show_energy = !prefs.show_energy;
            return true;
        case a::SHOW_SHADOWS:
            prefs.show_shadows = !prefs.show_shadows;
            return true;
        case a::QUALITY_AA:
        case a::QUALITY_AA + 1:
        case a::QUALITY_AA + 2:
        case a::QUALITY_AA + 3:
        case a::QUALITY_AA + 4: {
            // The change is made on a copy and written back after sync_preset, so the preferences
            // receive the flag and the matching preset together.
            auto q = prefs.quality;
            // Indexed by the distance from QUALITY_AA: 176 - 174 = 2 picks ambient occlusion. The
            // case labels above keep the index within 0 to 4.
            bool* flags[] = {&q.anti_aliasing, &q.environment, &q.ambient_occlusion, &q.bloom, &q.tonemap};
            bool& flag = *flags[click - a::QUALITY_AA];
            flag = !flag;
            q.sync_preset();
            prefs.quality = q;
            return true;
        }
        case a::PRESET: {
            auto q = prefs.quality;
            // Steps from the stored preset, so repeated clicks walk through the presets one at a
            // time.
            q.apply_preset(next_preset(q.preset));
            prefs.quality = q;
            return true;
        }
        case a::RESOLUTION:
            prefs.choose_resolution(next_resolution(prefs.chosen_resolution));
            return true;
        case a::UI_SCALE:
            prefs.next_ui_scale();
            return true;
        // Switches to German from English, and to English from any other language. The result of
        // the switch is ignored, and the click counts as handled either way.
        case a::LANGUAGE:
            (void)parts.texts.set_language(parts.texts.current_language() == "en" ? "de" : "en");
            return true;
        default:
            // Numbers of the binding rows end here; false lets the caller pass them on to
            // capture_key.
            return false;
    }
}

// Writes a dragged value to the preference behind the slider's number. The numbers must match
// those given out by the page functions.
void store_slider(Preferences& prefs, std::uint32_t id, std::uint32_t v) {
    namespace a = opt_action;
    switch (id) {
        case a::SCROLL_SPEED:
            prefs.edge_scroll_speed = std::min(v, 200u);
            break;
        case a::MASTER:
            prefs.master_volume = v;
            break;
        case a::MASTER + 1:
            prefs.music_volume = v;
            break;
        case a::MASTER + 2:
            prefs.effects_volume = v;
            break;
        case a::MASTER + 3:
            prefs.speech_volume = v;
            break;
        case a::PARTICLES:
            prefs.particle_density = v;
            break;
        case a::GAME_SPEED:
            // The same limits as the slider on the display page: a value of 10 is stored as 25,
            // and 500 as 400.
            prefs.game_speed = std::clamp(v, 25u, 400u);
            break;
        // An unknown number stores nothing, though bound() below still runs.
        default:
            break;
    }
    // Volumes and particle density are stored above just as they arrive, so any limit on them has
    // to come from this call.
    prefs.bound();
}

}  // namespace

std::span<const std::pair<std::uint32_t, std::uint32_t>> resolutions() {
    // The span points into an array that lives as long as the program, so callers may keep it.
    return RESOLUTIONS;
}

std::vector<OptRow> options_rows(const Kalmor& game, std::uint32_t page,
                                 const engine_core::Localization& texts) {
    switch (page) {
        case 1:
            return audio_page(game, texts);
        case 2:
            return graphics_page(game, texts);
        case 3:
            return display_page(game, texts);
        // Also catches page numbers out of range, so a caller gets a filled page whatever the
        // number.
        default:
            return controls_page(game, texts);
    }
}

// Handles one frame and returns true only when back or apply was clicked, which tells the caller
// to close the screen.
bool controls_screen_input(const OptionsScreenParts& parts, std::span<const engine_input::InputEvent> events,
                           const engine_render::UiFrame& ui) {
    namespace a = opt_action;
    // Accepts 150 to 153, one number per page, all stored in the same offset. This runs before the
    // clicks, so a tab click in the same frame still resets the offset to 0.
    if (ui.scroll && ui.scroll->first >= a::FIRST_SCROLL && ui.scroll->first < a::FIRST_SCROLL + 4)
        parts.screen.set_scroll(ui.scroll->second);

    const auto click = ui.clicked_button;
    // An empty optional equals no number, so a frame without a click passes both comparisons. The
    // wait is ended here, or it would still be set when the screen opens again.
    if (click == a::BACK || click == a::APPLY) {
        set_waiting_action(parts.screen, std::nullopt);
        return true;
    }
    if (click == a::RESET) {
        reset_defaults(parts);
        return false;
    }
    // A handled click ends the frame: a slider drag or key press that came with it is dropped, so
    // a tab click together with a key binds nothing.
    if (click && handle_click(parts, *click)) return false;

    if (ui.slider) store_slider(parts.preferences, ui.slider->first, ui.slider->second);
    // Called without a click too, because an action chosen in an earlier frame may still be
    // waiting for its key.
    capture_key(parts.screen, parts.controls, click, events);
    return false;
}

}  // namespace kalmor3d::game
