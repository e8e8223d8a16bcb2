/*
 * Tests the theme's text form, its derivation from a palette and the choice of skin pictures per
 * state. Many cases take the stored dark text, change one spot with `dark_with` or `dark_without`
 * and read it again. They therefore depend on the exact spelling and indentation of that text, and
 * editing the stored theme can mean editing the search strings here. The palette tests compare
 * against worked-out colours, which pins both the percentages and the rounding.
 */
#include "engine/ui/theme.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/skin.hpp"

namespace engine_ui {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The dark text with the first occurrence of `from` replaced.
std::string dark_with(std::string_view from, std::string_view to) {
    std::string text(dark_theme_ron());
    const auto at = text.find(from);
    // An ASSERT macro needs a function returning void, so EXPECT is used. If the search text is
    // absent, `replace` then throws `std::out_of_range`, so the test cannot go on with an
    // unchanged text.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The lines of one field (up to and including its closing line) taken out.
std::string dark_without(std::string_view field_line) {
    std::string text(dark_theme_ron());
    const auto at = text.find(field_line);
    EXPECT_NE(at, std::string::npos) << field_line;
    // A field line ending in an open bracket spans several lines. Its end is the first closing
    // bracket indented by exactly four spaces, so the deeper brackets of its nested states do not
    // match; 8 is the length of that search text. Other fields end just past their own line break.
    const auto end = field_line.back() == '(' ? text.find("\n    ),\n", at) + 8 : text.find('\n', at) + 1;
    return text.erase(at, end - at);
}

TEST(Theme, BuiltInThemesWriteBackTheirStoredTextsExactly) {
    // The first element spells out `std::pair` so that the list's element type can be deduced; the
    // second is then converted to it.
    for (auto [theme, stored] :
         {std::pair{Theme::dark(), dark_theme_ron()}, {Theme::light(), light_theme_ron()}}) {
        auto text = Theme::to_ron(theme);
        ASSERT_TRUE(text.has_value());
        // Compares the whole text, so field order, indentation and the trailing commas of the
        // stored file are checked along with the values.
        EXPECT_EQ(*text, stored);
        EXPECT_TRUE(text->ends_with("\n)\n"));
        EXPECT_EQ(text->find('\r'), std::string::npos);
    }
    const Theme dark = Theme::dark();
    EXPECT_EQ(dark.bg, (Colour{18, 20, 24, 255}));
    EXPECT_EQ(dark.button[WidgetState::Focused].border, (Colour{88, 201, 119, 255}));
    EXPECT_EQ(dark.field[WidgetState::Disabled].bg, (Colour{206, 209, 215, 255}));
    EXPECT_EQ(dark.text_scale, 2u);
    EXPECT_EQ(Theme::light().danger, (Colour{200, 60, 56, 255}));
}

TEST(Theme, AnyThemeReadsBackEqualFromItsText) {
    // The alphas are all different or zero, so a channel that is dropped or swapped on the way
    // through the text breaks the final comparison.
    Theme t = Theme::from_palette({{1, 2, 3, 4}, {250, 250, 252, 17}, {24, 26, 30, 0}, {9, 9, 9, 9}, {}, {}});
    t.font = engine_render::OverlayFont::ManropeRegular;
    t.text_scale = 0;
    // The largest 32-bit value has to survive; one more is refused, as the out-of-range case
    // further down shows.
    t.caret_width = 4294967295u;
    // Each of the five optional fields gets a value other than its default. If the writer left one
    // out, the reader would fill in the default and the comparison would fail.
    t.uppercase_labels = false;
    t.selection = SelectionStyle::LeftBar;
    t.slider_style = SliderStyle::FlatKnob;
    t.toggle_style = ToggleStyle::Checkbox;
    t.picker_style = PickerStyle::Arrows;
    t.panel.pressed.border = {1, 255, 0, 128};
    auto text = Theme::to_ron(t);
    ASSERT_TRUE(text.has_value());
    auto back = Theme::from_ron(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, t);
}

TEST(Theme, OptionalFieldsTakeTheirDefaultsAndAreAlwaysWritten) {
    std::string text(dark_theme_ron());
    for (auto line :
         {"    uppercase_labels: true,\n", "    selection: LeftFade,\n", "    slider_style: Wedge,\n",
          "    toggle_style: Pill,\n", "    picker_style: Dropdown,\n"})
        text.erase(text.find(line), std::string_view(line).size());
    // Shown with non-default values first, so the defaults are not just what the text said.
    auto changed = Theme::from_ron(dark_with("selection: LeftFade", "selection: Solid"));
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->selection, SelectionStyle::Solid);

    auto t = Theme::from_ron(text);
    ASSERT_TRUE(t.has_value()) << t.error();
    // The dark theme uses the default for all five fields, so leaving them out must give the same
    // theme.
    EXPECT_EQ(*t, Theme::dark());
    EXPECT_EQ(*Theme::to_ron(*t), dark_theme_ron());
}

TEST(Theme, UnknownFieldsAreSkippedAndDroppedOnWriting) {
    // The order of the edits matters. The replacement of the first six characters, the record name
    // and its bracket, counts from the start of the text, so the leading comment may only be
    // inserted after it.
    const std::string text =
        dark_with("    gap: 8,\n",
                  "    gap: 8,\n    notes: [1, (a: \"x\"), Some([])],\n    why: Extra(k: 3),\n")
            .replace(0, 6, "(\n    tag: \"t\",")
            .insert(0, "// a theme without its record name\n");
    auto t = Theme::from_ron(text);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, Theme::dark());
    // Writing knows only the record's own fields, so the added ones and the comment are gone and
    // the stored text comes back.
    EXPECT_EQ(*Theme::to_ron(*t), dark_theme_ron());
}

TEST(Theme, NestedStylesReadWithoutNamesInAnyOrderAndIgnoreExtraFields) {
    const std::string text = dark_with(R"(normal: StateStyle(
            bg: (44, 50, 60, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),)",
                                       R"(normal: (fg: (230, 232, 236, 255), bg: (44, 50, 60, 255),
            shadow: (1, 2, 3, 4), border: (120, 126, 136, 255)),)");
    auto t = Theme::from_ron(text);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(*t, Theme::dark());
}

TEST(Theme, UnreadableTextsAreRefusedWithThePrefixAndAReason) {
    // One bracket here and 140 from the loop make 141 levels, more than the limit of 128. They are
    // all closed again, so the depth is the only thing wrong. The list sits in an unknown field,
    // which shows that skipped values count toward the limit too.
    std::string deep = "[";
    for (int i = 0; i < 140; ++i) deep += "[";
    deep += std::string(141, ']');
    // `reason` is a fragment that the message must contain, not the whole message; `name` only
    // labels a failure.
    struct Case {
        std::string name;
        std::string text;
        std::string reason;
    };
    // Each text is unreadable for the reason its name gives. In the second case both `bg` and
    // `panel` are gone, and the error must name `bg`, the earlier one in the record. In "state
    // missing" the renamed entry is skipped as an unknown field, which leaves `disabled` without a
    // value.
    const Case cases[] = {
        {"missing font", dark_without("    font: Bitmap,"), "`font`"},
        {"first missing field in order", dark_without("    panel: WidgetStyle(").replace(0, 36, "Theme(\n"),
         "`bg`"},
        {"duplicate field", dark_with("    gap: 8,", "    gap: 8,\n    bg: (1, 1, 1, 1),"),
         "duplicate field named `bg`"},
        {"three colour members", dark_with("(18, 20, 24, 255)", "(18, 20, 24)"), "tuple of size 4"},
        {"colour member 256", dark_with("(18, 20, 24, 255)", "(18, 20, 256, 255)"),
         "2:17-2:21: Integer is out of bounds"},
        {"metric out of range", dark_with("gap: 8", "gap: 4294967296"), "out of bounds"},
        {"metric negative", dark_with("gap: 8", "gap: -1"), "8:9-8:12: "},
        {"lower-case font", dark_with("font: Bitmap", "font: sans"), "ManropeRegular"},
        {"string as font", dark_with("font: Bitmap", "font: \"Sans\""), "10:10-10:11: "},
        {"unknown selection", dark_with("selection: LeftFade", "selection: Fade"), "CenterGlow"},
        {"boolean as number", dark_with("uppercase_labels: true", "uppercase_labels: 1"), "boolean"},
        {"wrong record name", dark_with("Theme(", "Look("), "Theme"},
        {"wrong nested name", dark_with("button: WidgetStyle(", "button: StateStyle("), "WidgetStyle"},
        {"number for a state",
         dark_with(R"(normal: StateStyle(
            bg: (44, 50, 60, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),)",
                   "normal: 5,"),
         "struct `StateStyle`"},
        {"state missing", dark_with("        disabled: StateStyle(", "        unused: StateStyle("),
         "`disabled`"},
        {"text after the record", std::string(dark_theme_ron()) + "x", "trailing"},
        {"empty text", "", "1:1: "},
        {"too deep", dark_with("    gap: 8,", "    gap: 8,\n    deep: " + deep + ","), "recursion limit"},
    };
    for (const Case& c : cases) {
        auto t = Theme::from_ron(c.text);
        // ASSERT and not EXPECT, because `error()` may not be called on a result that holds a
        // theme.
        ASSERT_FALSE(t.has_value()) << c.name;
        EXPECT_THAT(t.error(), StartsWith("Theme-RON unlesbar: ")) << c.name;
        EXPECT_THAT(t.error(), HasSubstr(c.reason)) << c.name << ": " << t.error();
    }
}

TEST(Theme, FromPaletteDerivesTheStylesByMixing) {
    const Theme dark = Theme::dark();
    const Theme d =
        Theme::from_palette({dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger});
    // Normal, hover and pressed lie 8, 18 and 4 percent of the way from surface to text, so a
    // pressed button is closer to the plain surface than a resting one.
    EXPECT_EQ(d.button.normal.bg, (Colour{46, 49, 55, 255}));
    EXPECT_EQ(d.button.hover.bg, (Colour{66, 69, 75, 255}));
    EXPECT_EQ(d.button.focused.bg, (Colour{66, 69, 75, 255}));
    EXPECT_EQ(d.button.pressed.bg, (Colour{38, 41, 47, 255}));
    // Disabled is mixed toward the background, not toward the text: half the way from the surface.
    EXPECT_EQ(d.button.disabled.bg, (Colour{24, 27, 32, 255}));
    EXPECT_EQ(d.button.focused.border, dark.accent);
    EXPECT_EQ(d.button.disabled.fg, dark.muted);
    // Three states share the 80 percent fill; only hover, at 88 percent, moves further toward the
    // text colour.
    for (auto s : {WidgetState::Normal, WidgetState::Pressed, WidgetState::Focused})
        EXPECT_EQ(d.field[s].bg, (Colour{190, 192, 196, 255}));
    EXPECT_EQ(d.field.hover.bg, (Colour{206, 208, 212, 255}));
    EXPECT_EQ(d.field.normal.fg, (Colour{18, 20, 24, 255}));
    EXPECT_EQ(d.panel.focused, (StateStyle{dark.surface, dark.text, dark.muted}));
    EXPECT_EQ(d.padding, 10u);
    EXPECT_EQ(d.scrollbar_width, 14u);

    // Toward a darker colour the step truncates toward zero: 250 -> 24 at 8 percent is 232.
    const Theme light = Theme::light();
    const Theme l =
        Theme::from_palette({light.bg, light.surface, light.text, light.accent, light.muted, light.danger});
    EXPECT_EQ(l.button.normal.bg, (Colour{232, 233, 235, 255}));
    // At 80 percent the first channel moves by -226 * 80 / 100 = -180.8, cut to -180, which gives
    // 70. Rounding down would give 69.
    EXPECT_EQ(l.field.normal.bg, (Colour{70, 71, 75, 255}));
}

TEST(Theme, DerivedColoursTakeTheSurfaceAlphaWhileCopiedOnesKeepTheirs) {
    const Theme t = Theme::from_palette(
        {{0, 0, 0, 200}, {100, 100, 100, 90}, {200, 200, 200, 30}, {1, 2, 3, 40}, {}, {}});
    EXPECT_EQ(t.button.normal.bg[3], 90);
    // This fill is mixed from the surface and the background, whose alpha is 200, and still keeps
    // the surface's 90.
    EXPECT_EQ(t.field.disabled.bg[3], 90);
    EXPECT_EQ(t.text[3], 30);
    EXPECT_EQ(t.bg[3], 200);
    EXPECT_EQ(t.button.focused.border, (Colour{1, 2, 3, 40}));
}

TEST(SkinSet, ForStatePicksTheStatePictureThenTheNormalOne) {
    // The four pictures differ in their single pixel, so comparing them tells which one was
    // picked.
    const SkinImage n{1, 1, {{1, 1, 1, 1}}}, h{1, 1, {{2, 2, 2, 2}}}, p{1, 1, {{3, 3, 3, 3}}},
        d{1, 1, {{4, 4, 4, 4}}};
    const SkinSet full{n, h, p, d};
    // The set has no picture of its own for the focused state; the hover picture serves for it.
    EXPECT_EQ(*full.for_state(WidgetState::Focused), h);
    EXPECT_EQ(*full.for_state(WidgetState::Pressed), p);
    EXPECT_EQ(*full.for_state(WidgetState::Disabled), d);
    const SkinSet only_normal{n, {}, {}, {}};
    for (auto s : {WidgetState::Normal, WidgetState::Hover, WidgetState::Pressed, WidgetState::Focused,
                   WidgetState::Disabled})
        EXPECT_EQ(*only_normal.for_state(s), n);
    // With no picture to offer the result is a null pointer, so callers must test it before use.
    EXPECT_EQ(SkinSet{}.for_state(WidgetState::Hover), nullptr);
    // Only the normal picture stands in; the disabled one never does.
    EXPECT_EQ((SkinSet{{}, {}, {}, d}).for_state(WidgetState::Pressed), nullptr);
    EXPECT_EQ((SkinSet{{}, h, p, d}).for_state(WidgetState::Normal), nullptr);
}

}  // namespace
}  // namespace engine_ui
