/*
 * Reads and writes themes as RON text and derives them from a palette. One set of record tables
 * drives both directions: `from_ron` reads through it and `to_ron` writes through it, so a field
 * entered there is handled by both. The built-in themes pass through the same reader as any other
 * text. `from_palette` uses no text and computes the widget colours by mixing.
 */
#include "engine/ui/theme.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/fault.hpp"
#include "platform/ron/fields.hpp"

namespace engine_ui {

namespace {

using engine_core::Result;
using platform_ron::EnumSpec;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::unit_enum;
using platform_ron::Writer;

// Used for reading and writing alike, so both directions work to the same depth.
constexpr std::size_t THEME_NESTING_LIMIT = 128;

// Built on first use, so themes can be read while other translation units are still being
// initialised (a test's or a program's static theme).
struct Tables {
    // The names stand in the order of the enumerators in theme.hpp; keep the two lists in step
    // when adding a style.
    const EnumSpec selection{"SelectionStyle", {"LeftFade", "CenterGlow", "Solid", "LeftBar"}};
    const EnumSpec slider{"SliderStyle", {"Wedge", "FlatBar", "FlatKnob"}};
    const EnumSpec toggle{"ToggleStyle", {"Pill", "Checkbox"}};
    const EnumSpec picker{"PickerStyle", {"Dropdown", "Arrows"}};

    // Members are initialised in declaration order, and the later records are built from the
    // earlier members: `widget_style` uses `state_style`, and `theme` uses both `widget_style` and
    // the enum specs. Moving one behind its user would hand over an object that is not yet
    // constructed.
    const Record<StateStyle> state_style{"StateStyle",
                                         {
                                             required("bg", &StateStyle::bg),
                                             required("fg", &StateStyle::fg),
                                             required("border", &StateStyle::border),
                                         }};

    const Record<WidgetStyle> widget_style{"WidgetStyle",
                                           {
                                               required("normal", &WidgetStyle::normal, state_style),
                                               required("hover", &WidgetStyle::hover, state_style),
                                               required("pressed", &WidgetStyle::pressed, state_style),
                                               required("focused", &WidgetStyle::focused, state_style),
                                               required("disabled", &WidgetStyle::disabled, state_style),
                                           }};

    // A `required` entry must be present in the text. A `field` entry may be left out and then
    // keeps the default that `Theme` gives the member, but it is still written.
    const Record<Theme> theme{
        "Theme",
        {
            required("bg", &Theme::bg),
            required("surface", &Theme::surface),
            required("text", &Theme::text),
            required("accent", &Theme::accent),
            required("muted", &Theme::muted),
            required("danger", &Theme::danger),
            required("gap", &Theme::gap),
            required("padding", &Theme::padding),
            required("font", &Theme::font,
                     unit_enum<engine_render::OverlayFont>(engine_render::overlay_font_spec())),
            required("text_scale", &Theme::text_scale),
            required("slider_knob_width", &Theme::slider_knob_width),
            required("scrollbar_width", &Theme::scrollbar_width),
            required("scroll_knob_min", &Theme::scroll_knob_min),
            required("field_padding", &Theme::field_padding),
            required("caret_width", &Theme::caret_width),
            field("uppercase_labels", &Theme::uppercase_labels),
            field("selection", &Theme::selection, unit_enum<SelectionStyle>(selection)),
            field("slider_style", &Theme::slider_style, unit_enum<SliderStyle>(slider)),
            field("toggle_style", &Theme::toggle_style, unit_enum<ToggleStyle>(toggle)),
            field("picker_style", &Theme::picker_style, unit_enum<PickerStyle>(picker)),
            required("button", &Theme::button, widget_style),
            required("field", &Theme::field, widget_style),
            required("panel", &Theme::panel, widget_style),
        }};
};

const Record<Theme>& theme_record() {
    // A function-local static is constructed once, on the first call, even if several threads
    // arrive together. The returned reference stays valid until static objects are destroyed at
    // program end.
    static const Tables tables;
    return tables.theme;
}

// p percent of the way from a toward b; the step truncates toward zero, alpha stays a's.
Colour mix(Colour a, Colour b, int p) {
    Colour out = a;
    for (int i = 0; i < 3; ++i) {
        // Multiplying before dividing matters in integer arithmetic, since p / 100 alone would be
        // 0 for every p below 100. From 30 toward 230 at 8 percent: 200 * 8 / 100 = 16, which
        // gives 46.
        const int step = (int(b[i]) - int(a[i])) * p / 100;
        // For p from 0 to 100 the sum already lies between the two channels; the clamp only takes
        // effect for a percentage outside that range.
        out[i] = static_cast<std::uint8_t>(std::clamp(int(a[i]) + step, 0, 255));
    }
    return out;
}

Theme builtin(std::string_view text, std::string_view what) {
    auto theme = Theme::from_ron(text);
    // The next line dereferences the result, so this call must not return when reading failed.
    if (!theme) engine_core::fault(std::string(what) + " " + theme.error());
    return *theme;
}

}  // namespace

Theme Theme::dark() {
    return builtin(dark_theme_ron(), "built-in dark theme is valid RON");
}

Theme Theme::light() {
    return builtin(light_theme_ron(), "built-in light theme is valid RON");
}

Theme Theme::from_palette(const Palette& p) {
    Theme t;
    t.bg = p.bg;
    t.surface = p.surface;
    t.text = p.text;
    t.accent = p.accent;
    t.muted = p.muted;
    t.danger = p.danger;
    // The metrics are fixed numbers that do not depend on the palette. The label case and the four
    // drawing styles are not assigned here and keep the defaults of `Theme`.
    t.gap = 8;
    t.padding = 10;
    t.font = engine_render::OverlayFont::Bitmap;
    t.text_scale = 2;
    t.slider_knob_width = 12;
    t.scrollbar_width = 14;
    t.scroll_knob_min = 6;
    t.field_padding = 3;
    t.caret_width = 2;

    // Mixed colours start from the surface and so carry its alpha; colours taken unchanged from
    // the palette keep their own.
    const Colour S = p.surface, T = p.text, B = p.bg, A = p.accent, M = p.muted;
    const auto style = [](Colour back, Colour fore, Colour edge) { return StateStyle{back, fore, edge}; };
    // The order is that of the `WidgetStyle` fields: normal, hover, pressed, focused, disabled.
    // Focused shares hover's fill and is told apart by its accent border; disabled goes halfway to
    // the background and uses the muted colour for its text.
    t.button = {style(mix(S, T, 8), T, M), style(mix(S, T, 18), T, M), style(mix(S, T, 4), T, M),
                style(mix(S, T, 18), T, A), style(mix(S, B, 50), M, M)};
    // Input fields are inverted: the fill lies 80 percent or more toward the text colour, so the
    // background colour serves as their text. Disabled fields drop that and look like disabled
    // buttons.
    t.field = {style(mix(S, T, 80), B, M), style(mix(S, T, 88), B, M), style(mix(S, T, 80), B, M),
               style(mix(S, T, 80), B, A), style(mix(S, B, 50), M, M)};
    const StateStyle flat = style(S, T, M);
    t.panel = {flat, flat, flat, flat, flat};
    return t;
}

Result<Theme, std::string> Theme::from_ron(std::string_view text) {
    platform_ron::Options options;
    options.recursion_limit = THEME_NESTING_LIMIT;
    options.count_elements = false;
    auto theme = platform_ron::read_document<Theme>(
        text, [](Reader& r) { return theme_record().read(r); }, options);
    if (!theme) return std::unexpected("Theme-RON unlesbar: " + theme.error().to_string());
    return *theme;
}

Result<std::string, std::string> Theme::to_ron(const Theme& theme) {
    // The line end is fixed to LF, so the text does not vary with the platform.
    platform_ron::WriterSettings settings = platform_ron::pretty("\n", true);
    settings.recursion_limit = THEME_NESTING_LIMIT;
    Writer wr(settings);
    theme_record().write(wr, theme);
    auto text = wr.finish();
    if (!text) return std::unexpected("Theme-RON nicht schreibbar: " + text.error().message());
    text->push_back('\n');
    // `*text` is an lvalue, so without the move the string would be copied into the result.
    return std::move(*text);
}

}  // namespace engine_ui
