/*
 * Checks the theme form's text parsers, the theme derived from a palette, and both conversions
 * between form JSON and theme RON, as pure value checks without a service or a GPU. `form` appends
 * extra members to one shared palette, and `theme_of` sends such a text through the RON writer and
 * the RON reader, so a test built on it covers what would be saved and not only the value in
 * memory. `six_colours` gives the same palette as a struct for the tests that call `build_theme`
 * directly. Failures are compared by message text.
 */
#include "engine/editor/theme_form.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace engine_editor::preview {
namespace {

using engine_render::OverlayFont;
using engine_ui::Colour;
using engine_ui::Theme;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The palette of the built-in dark theme, which the test on the dark RON text compares literally,
// so member order and lower-case digits matter. It has no braces so that more members can follow.
constexpr std::string_view SIX =
    R"("bg":"#121418","surface":"#1e2228","text":"#e6e8ec","accent":"#58c977","muted":"#787e88","danger":"#dc504c")";

// `extra` brings its own leading comma, as in `,"font":"sans"`; empty, it leaves the six required
// members alone.
std::string form(std::string_view extra = {}) {
    return "{" + std::string(SIX) + std::string(extra) + "}";
}

// Filled by position, so it depends on the member order of ThemeInput: two swapped colours would
// still compile. The five trailing `{}` are absent words.
ThemeInput six_colours() {
    return {"#121418", "#1e2228", "#e6e8ec", "#58c977", "#787e88", "#dc504c", {}, {}, {}, {}, {}};
}

// Uses EXPECT because the fatal ASSERT macros cannot return from a function with a value. After a
// failure it goes on with an empty text or a default theme, so the caller's comparisons still run.
Theme theme_of(std::string_view json) {
    auto ron = theme_input_to_ron(json);
    EXPECT_TRUE(ron) << ron.error();
    auto theme = Theme::from_ron(ron.value_or(""));
    EXPECT_TRUE(theme) << theme.error();
    return theme.value_or(Theme{});
}

TEST(ThemeForm, ParsesOnlyTheSixDigitColourForm) {
    // 0x58 is 88, 0xc9 is 201 and 0x77 is 119, with or without the "#" and in either case. The
    // refused texts have five, eight or three digits, a space at one end, a second "#", a non-hex
    // letter, or no digits.
    const std::pair<std::string_view, std::optional<Colour>> cases[] = {
        {"#58C977", Colour{88, 201, 119, 255}},
        {"58c977", Colour{88, 201, 119, 255}},
        {"#58c977", Colour{88, 201, 119, 255}},
        {"#000000", Colour{0, 0, 0, 255}},
        {"#58c97", std::nullopt},
        {"#58c9771f", std::nullopt},
        {" #58c977", std::nullopt},
        {"#58c977 ", std::nullopt},
        {"##58c977", std::nullopt},
        {"#58c97g", std::nullopt},
        {"#fff", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, colour] : cases) EXPECT_EQ(parse_hex_rgba(text), colour) << text;
    // The alpha of 7 leaves no trace in the text, so a colour that passes through the form comes
    // back opaque.
    EXPECT_EQ(hex_of({88, 201, 119, 7}), "#58c977");
}

TEST(ThemeForm, NamesTheFirstColourThatDoesNotParse) {
    ThemeInput input = six_colours();
    input.text = "blue";
    EXPECT_EQ(build_theme(input).error(), "die Theme-Farbe text ist kein gültiger Hex-Wert: blue");
    // `text` is still "blue" here, so three colours are bad at once and only bg, the first in form
    // order, is reported.
    input.bg = "#12";
    input.danger = "rot";
    EXPECT_EQ(build_theme(input).error(), "die Theme-Farbe bg ist kein gültiger Hex-Wert: #12");
    // The message reaches the save route unchanged.
    EXPECT_EQ(theme_input_to_ron(
                  R"({"bg":"#121418","surface":"#1e2228","text":"blue","accent":"#58c977","muted":"#787e88",)"
                  R"("danger":"#dc504c"})")
                  .error(),
              "die Theme-Farbe text ist kein gültiger Hex-Wert: blue");
}

TEST(ThemeForm, AFormOfColoursAloneIsTheDerivedThemeInTheBitmapFont) {
    auto theme = build_theme(six_colours());
    ASSERT_TRUE(theme);
    // The shared palette in decimal: "#121418" is 18, 20, 24 and "#dc504c" is 220, 80, 76.
    Theme derived = Theme::from_palette({{18, 20, 24, 255},
                                         {30, 34, 40, 255},
                                         {230, 232, 236, 255},
                                         {88, 201, 119, 255},
                                         {120, 126, 136, 255},
                                         {220, 80, 76, 255}});
    EXPECT_EQ(*theme, derived);
    // The comparison above would still hold if the derived defaults changed on both sides; these
    // lines fix the defaults themselves, which the word tests expect as the fallback.
    EXPECT_EQ(theme->font, OverlayFont::Bitmap);
    EXPECT_EQ(theme->selection, engine_ui::SelectionStyle::LeftFade);
    EXPECT_EQ(theme->slider_style, engine_ui::SliderStyle::Wedge);
    EXPECT_EQ(theme->toggle_style, engine_ui::ToggleStyle::Pill);
    EXPECT_EQ(theme->picker_style, engine_ui::PickerStyle::Dropdown);
}

TEST(ThemeForm, WordsAreExactAndUnknownOnesKeepTheDerivedChoice) {
    struct Case {
        std::string extra;
        OverlayFont font;
        engine_ui::SliderStyle slider;
        engine_ui::ToggleStyle toggle;
    };
    using engine_ui::SliderStyle;
    using engine_ui::ToggleStyle;
    // "Sans" and "flatbar" differ from known words only in case and so keep Bitmap and Wedge. A
    // null font counts as absent. The ui-sans row shows that an unknown toggle word does not
    // discard the valid font beside it.
    const Case cases[] = {
        {R"(,"font":"Sans")", OverlayFont::Bitmap, SliderStyle::Wedge, ToggleStyle::Pill},
        {R"(,"font":"sans")", OverlayFont::Sans, SliderStyle::Wedge, ToggleStyle::Pill},
        {R"(,"font":"manrope-bold")", OverlayFont::ManropeBold, SliderStyle::Wedge, ToggleStyle::Pill},
        {R"(,"font":"ui-sans","toggle_style":"pill")", OverlayFont::UiSans, SliderStyle::Wedge,
         ToggleStyle::Pill},
        {R"(,"toggle_style":"Checkbox","font":null)", OverlayFont::Bitmap, SliderStyle::Wedge,
         ToggleStyle::Checkbox},
        {R"(,"slider_style":"FlatKnob")", OverlayFont::Bitmap, SliderStyle::FlatKnob, ToggleStyle::Pill},
        {R"(,"slider_style":"flatbar")", OverlayFont::Bitmap, SliderStyle::Wedge, ToggleStyle::Pill},
    };
    for (const Case& c : cases) {
        const Theme theme = theme_of(form(c.extra));
        EXPECT_EQ(theme.font, c.font) << c.extra;
        EXPECT_EQ(theme.slider_style, c.slider) << c.extra;
        EXPECT_EQ(theme.toggle_style, c.toggle) << c.extra;
    }
    // The parsers are called directly because `build_theme` hides an unknown word behind the
    // derived choice; only here is the nullopt itself visible.
    EXPECT_EQ(parse_selection_style("CenterGlow"), engine_ui::SelectionStyle::CenterGlow);
    EXPECT_EQ(parse_selection_style("centerglow"), std::nullopt);
    EXPECT_EQ(parse_picker_style("Arrows"), engine_ui::PickerStyle::Arrows);
    EXPECT_EQ(parse_picker_style("Dropdown "), std::nullopt);
    using engine_ui::SliderStyle;
    using engine_ui::ToggleStyle;
    // "Pill" is a valid word, but for toggles; each parser knows the names of its own style only.
    const std::pair<std::string_view, std::optional<SliderStyle>> sliders[] = {
        {"Wedge", SliderStyle::Wedge}, {"FlatBar", SliderStyle::FlatBar}, {"FlatKnob", SliderStyle::FlatKnob},
        {"flatknob", std::nullopt},    {" Wedge", std::nullopt},          {"", std::nullopt},
        {"Pill", std::nullopt},
    };
    for (const auto& [word, style] : sliders) EXPECT_EQ(parse_slider_style(word), style) << word;
    const std::pair<std::string_view, std::optional<ToggleStyle>> toggles[] = {
        {"Pill", ToggleStyle::Pill}, {"Checkbox", ToggleStyle::Checkbox},
        {"checkbox", std::nullopt},  {"Pill\n", std::nullopt},
        {"Wedge", std::nullopt},
    };
    for (const auto& [word, style] : toggles) EXPECT_EQ(parse_toggle_style(word), style) << word;
}

TEST(ThemeForm, ReadsTheBuiltInDarkThemeIntoTheWholeFormInOrder) {
    auto json = theme_ron_to_input(engine_ui::dark_theme_ron());
    ASSERT_TRUE(json) << json.error();
    // The five words are written out although they equal the derived choices, so the page gets a
    // complete form.
    EXPECT_EQ(*json, "{" + std::string(SIX) +
                         R"(,"font":"bitmap","selection":"LeftFade","slider_style":"Wedge",)"
                         R"("toggle_style":"Pill","picker_style":"Dropdown"})");
}

TEST(ThemeForm, SavingAThemeFileThroughTheFormKeepsPaletteFontAndStyles) {
    // A hand-made file: a half-transparent accent, other metrics and choices off the derived ones.
    Theme file = Theme::dark();
    // The form has no place for alpha, so 128 must come back as 255 while the three channels
    // survive.
    file.accent = {1, 2, 3, 128};
    // Neither the gap nor the button colour is a form member; both must be gone after the round
    // trip.
    file.gap = 30;
    file.button.normal.bg = {9, 9, 9, 255};
    file.font = OverlayFont::ManropeRegular;
    file.selection = engine_ui::SelectionStyle::LeftBar;
    file.slider_style = engine_ui::SliderStyle::FlatBar;
    file.toggle_style = engine_ui::ToggleStyle::Checkbox;
    file.picker_style = engine_ui::PickerStyle::Arrows;
    auto input = theme_ron_to_input(Theme::to_ron(file).value());
    ASSERT_TRUE(input) << input.error();
    // Channels below 16 keep their leading zero: 1, 2, 3 becomes "#010203" and not "#123".
    EXPECT_THAT(*input, HasSubstr(R"("accent":"#010203")"));
    EXPECT_THAT(*input,
                HasSubstr(R"("font":"manrope-regular","selection":"LeftBar","slider_style":"FlatBar")"));

    const Theme saved = theme_of(*input);
    EXPECT_EQ(saved.accent, (Colour{1, 2, 3, 255}));
    EXPECT_EQ(saved.font, OverlayFont::ManropeRegular);
    EXPECT_EQ(saved.selection, engine_ui::SelectionStyle::LeftBar);
    EXPECT_EQ(saved.slider_style, engine_ui::SliderStyle::FlatBar);
    EXPECT_EQ(saved.toggle_style, engine_ui::ToggleStyle::Checkbox);
    EXPECT_EQ(saved.picker_style, engine_ui::PickerStyle::Arrows);
    // Built from the colours read back, with the accent already opaque, so the expected metrics
    // and button colours come from the same palette the save used.
    const Theme derived =
        Theme::from_palette({saved.bg, saved.surface, saved.text, saved.accent, saved.muted, saved.danger});
    EXPECT_EQ(saved.gap, derived.gap);
    EXPECT_EQ(saved.button, derived.button);
    // And the saved text reads back to the same form.
    EXPECT_EQ(theme_ron_to_input(Theme::to_ron(saved).value()).value(), *input);
}

TEST(ThemeForm, RefusesBytesThatAreNoFormWithTheReadersText) {
    // Each pair is the bytes and a fragment of the reader's message. A repeated known member is an
    // error, though unknown ones are skipped, and a second form after a valid one is refused.
    // `{"bg":5}` reports the wrong type before the five missing colours. The array holds eleven
    // fitting values in form order, so it is refused for its shape alone.
    const std::pair<std::string, std::string> cases[] = {
        {R"("#58c977")", "invalid type: string"},
        {R"({"bg":"#121418","surface":"#1e2228","text":"#e6e8ec","accent":"#58c977","danger":"#dc504c"})",
         "missing field `muted`"},
        {form() + " " + form(), "trailing characters"},
        {form(R"(,"bg":"#000000")"), "duplicate field `bg`"},
        {form(R"(,"font":7)"), "invalid type: integer `7`"},
        {R"({"bg":5})", "invalid type: integer `5`"},
        {"[\"#121418\",\"#1e2228\",\"#e6e8ec\",\"#58c977\",\"#787e88\",\"#dc504c\",null,null,null,null,null]",
         "invalid type: sequence"},
        {"", "EOF while parsing"},
    };
    for (const auto& [bytes, reader_text] : cases) {
        auto ron = theme_input_to_ron(bytes);
        ASSERT_FALSE(ron) << bytes;
        EXPECT_THAT(ron.error(), StartsWith("keine Theme-Eingabe: ")) << bytes;
        EXPECT_THAT(ron.error(), HasSubstr(reader_text)) << bytes;
    }
}

TEST(ThemeForm, IgnoresMembersTheFormDoesNotHave) {
    // The nested object makes the reader skip a whole value and not just one token, and the spaces
    // and newline around the form do not count as trailing characters.
    const Theme theme = theme_of("  " + form(R"(,"gap":99,"padding":{"x":[1]})") + "\n");
    // The derived gap of 8 stands, not the 99 from the text.
    EXPECT_EQ(theme.gap, 8u);
    EXPECT_EQ(theme.padding, 10u);
}

TEST(ThemeForm, PassesTheThemeReadersMessageOn) {
    // The text is well formed but gives bg a number, so the failure comes from the theme reader,
    // whose message arrives with its own opening.
    auto json = theme_ron_to_input("Theme(bg: 5)");
    ASSERT_FALSE(json);
    EXPECT_THAT(json.error(), StartsWith("Theme-RON unlesbar: "));
}

}  // namespace
}  // namespace engine_editor::preview
