/*
 * Converts between the theme form's JSON, a ThemeInput of plain strings, and the engine's Theme
 * with its RON text. Going in, the record reader fills a ThemeInput, build_theme turns its colours
 * and words into a Theme, and that is printed as RON; going out, the steps run backwards through
 * the same record and the same word tables. Colours and malformed JSON are strict and give an
 * error, while unknown style or font words fall back to a default.
 */
#include "engine/editor/theme_form.hpp"

#include <array>
#include <utility>

#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace engine_editor::preview {

namespace {

using engine_render::OverlayFont;
using engine_ui::PickerStyle;
using engine_ui::SelectionStyle;
using engine_ui::SliderStyle;
using engine_ui::ToggleStyle;

// Each table serves both directions, so a word that can be read is also the one written. The sizes
// are spelled out: one larger than its list would leave entries with an empty word, and that would
// match an empty input.
constexpr std::array<std::pair<std::string_view, OverlayFont>, 8> FONT_WORDS{{
    {"bitmap", OverlayFont::Bitmap},
    {"ttf", OverlayFont::Ttf},
    {"sans", OverlayFont::Sans},
    {"ui-sans", OverlayFont::UiSans},
    {"mono", OverlayFont::Mono},
    {"manrope", OverlayFont::Manrope},
    {"manrope-bold", OverlayFont::ManropeBold},
    {"manrope-regular", OverlayFont::ManropeRegular},
}};
constexpr std::array<std::pair<std::string_view, SelectionStyle>, 4> SELECTION_WORDS{{
    {"LeftFade", SelectionStyle::LeftFade},
    {"CenterGlow", SelectionStyle::CenterGlow},
    {"Solid", SelectionStyle::Solid},
    {"LeftBar", SelectionStyle::LeftBar},
}};
constexpr std::array<std::pair<std::string_view, SliderStyle>, 3> SLIDER_WORDS{{
    {"Wedge", SliderStyle::Wedge},
    {"FlatBar", SliderStyle::FlatBar},
    {"FlatKnob", SliderStyle::FlatKnob},
}};
constexpr std::array<std::pair<std::string_view, ToggleStyle>, 2> TOGGLE_WORDS{{
    {"Pill", ToggleStyle::Pill},
    {"Checkbox", ToggleStyle::Checkbox},
}};
constexpr std::array<std::pair<std::string_view, PickerStyle>, 2> PICKER_WORDS{{
    {"Dropdown", PickerStyle::Dropdown},
    {"Arrows", PickerStyle::Arrows},
}};

// Compares the word exactly, including case: "leftfade" is not found, "LeftFade" is.
template <class T, std::size_t N>
std::optional<T> value_of(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view word) {
    for (const auto& [name, value] : table)
        if (name == word) return value;
    return std::nullopt;
}

template <class T, std::size_t N>
std::string word_of(const std::array<std::pair<std::string_view, T>, N>& table, T value) {
    for (const auto& [name, v] : table)
        if (v == value) return std::string(name);
    return std::string(table.front().first);  // every value of the enums is in its table
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Built once, on the first call, and used for reading and writing alike. The six colours must be
// present, while the five words may be missing. The order of the fields here is the order of the
// members in the written form.
const platform_json::Record<ThemeInput>& theme_input_record() {
    static const platform_json::Record<ThemeInput> record{
        "ThemeInput",
        {
            platform_json::required("bg", &ThemeInput::bg),
            platform_json::required("surface", &ThemeInput::surface),
            platform_json::required("text", &ThemeInput::text),
            platform_json::required("accent", &ThemeInput::accent),
            platform_json::required("muted", &ThemeInput::muted),
            platform_json::required("danger", &ThemeInput::danger),
            platform_json::field("font", &ThemeInput::font),
            platform_json::field("selection", &ThemeInput::selection),
            platform_json::field("slider_style", &ThemeInput::slider_style),
            platform_json::field("toggle_style", &ThemeInput::toggle_style),
            platform_json::field("picker_style", &ThemeInput::picker_style),
        },
        {.skip_unknown_fields = true}};
    return record;
}

// An absent or unknown word leaves `choice` as it was, so the style that came with the palette
// stays in force.
template <class T, std::size_t N>
void apply_word(const std::optional<std::string>& word,
                const std::array<std::pair<std::string_view, T>, N>& table, T& choice) {
    if (!word) return;
    if (auto value = value_of(table, *word)) choice = *value;
}

}  // namespace

const platform_json::Record<ThemeInput>& theme_input_fields() {
    return theme_input_record();
}

// Peeking leaves the input in place for the record reader. If the peek itself fails, the call goes
// on to that reader and its result is returned.
engine_core::Result<ThemeInput, platform_json::JsonError> read_theme_input(
    platform_json::JsonReader& reader) {
    // The record reader would also take the array form; the form is an object only.
    if (auto b = reader.peek(); b && *b == '[')
        return std::unexpected(platform_json::wrong_type(reader, "struct ThemeInput"));
    return theme_input_record().read(reader);
}

// Takes six hex digits with or without one leading '#'; short forms and digits for alpha are
// refused by the length. "#58c977" gives 5*16+8 = 88, then 201 and 119, with alpha fixed at 255.
std::optional<engine_ui::Colour> parse_hex_rgba(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    engine_ui::Colour colour{0, 0, 0, 255};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        colour[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return colour;
}

// The reverse of parse_hex_rgba, in lower case: 88 gives 88 >> 4 = 5 and 88 & 0xF = 8, so "58".
// Alpha is not written, and reading the text back gives 255.
std::string hex_of(engine_ui::Colour colour) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out = "#";
    for (std::size_t i = 0; i < 3; ++i) {
        out += DIGITS[colour[i] >> 4];
        out += DIGITS[colour[i] & 0xF];
    }
    return out;
}

// This and the four parsers after it give nothing for an unknown word, so the caller chooses the
// fallback.
std::optional<SelectionStyle> parse_selection_style(std::string_view word) {
    return value_of(SELECTION_WORDS, word);
}
std::optional<SliderStyle> parse_slider_style(std::string_view word) {
    return value_of(SLIDER_WORDS, word);
}
std::optional<ToggleStyle> parse_toggle_style(std::string_view word) {
    return value_of(TOGGLE_WORDS, word);
}
std::optional<PickerStyle> parse_picker_style(std::string_view word) {
    return value_of(PICKER_WORDS, word);
}
std::optional<OverlayFont> parse_font_word(std::string_view word) {
    return value_of(FONT_WORDS, word);
}

// The first bad colour in the order of this list ends the conversion, and its name and text go
// into the message.
engine_core::Result<engine_ui::Theme, std::string> build_theme(const ThemeInput& input) {
    const std::pair<std::string_view, const std::string*> colours[] = {
        {"bg", &input.bg},         {"surface", &input.surface}, {"text", &input.text},
        {"accent", &input.accent}, {"muted", &input.muted},     {"danger", &input.danger},
    };
    std::array<engine_ui::Colour, 6> parsed{};
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        auto colour = parse_hex_rgba(*colours[i].second);
        if (!colour)
            return std::unexpected("die Theme-Farbe " + std::string(colours[i].first) +
                                   " ist kein gültiger Hex-Wert: " + *colours[i].second);
        parsed[i] = *colour;
    }
    // The palette is filled by position, so the list above must keep the order bg, surface, text,
    // accent, muted, danger. The words are applied afterwards because they replace choices already
    // made in this theme.
    engine_ui::Theme theme =
        engine_ui::Theme::from_palette({parsed[0], parsed[1], parsed[2], parsed[3], parsed[4], parsed[5]});
    // The form always sets the font, so an unknown word falls back to the bitmap font rather
    // than to whatever the derived theme chose.
    theme.font =
        input.font ? parse_font_word(*input.font).value_or(OverlayFont::Bitmap) : OverlayFont::Bitmap;
    apply_word(input.selection, SELECTION_WORDS, theme.selection);
    apply_word(input.slider_style, SLIDER_WORDS, theme.slider_style);
    apply_word(input.toggle_style, TOGGLE_WORDS, theme.toggle_style);
    apply_word(input.picker_style, PICKER_WORDS, theme.picker_style);
    return theme;
}

engine_core::Result<std::string, std::string> theme_input_to_ron(std::string_view json) {
    platform_json::JsonReader reader(json);
    auto input = read_theme_input(reader);
    if (input) {
        // Text after the object is an error too: `{...} x` fails here even though the object was
        // read. The error is put into `input` so that both kinds leave through the one message
        // below.
        if (auto end = reader.finish(); !end) input = std::unexpected(std::move(end.error()));
    }
    if (!input) return std::unexpected("keine Theme-Eingabe: " + input.error().to_text());
    engine_ui::Theme theme = ENGINE_TRY(build_theme(*input));
    return engine_ui::Theme::to_ron(theme);
}

engine_core::Result<std::string, std::string> theme_ron_to_input(std::string_view ron) {
    const engine_ui::Theme theme = ENGINE_TRY(engine_ui::Theme::from_ron(ron));
    // Filled by position in the member order of ThemeInput. Since the colours are all strings,
    // swapping two would still compile and exchange them in the form.
    const ThemeInput form{
        hex_of(theme.bg),
        hex_of(theme.surface),
        hex_of(theme.text),
        hex_of(theme.accent),
        hex_of(theme.muted),
        hex_of(theme.danger),
        word_of(FONT_WORDS, theme.font),
        word_of(SELECTION_WORDS, theme.selection),
        word_of(SLIDER_WORDS, theme.slider_style),
        word_of(TOGGLE_WORDS, theme.toggle_style),
        word_of(PICKER_WORDS, theme.picker_style),
    };
    platform_json::JsonWriter writer(platform_json::JsonStyle::Compact);
    // All optional words are set above, so the written form names all eleven members.
    theme_input_record().write(writer, form);
    return writer.take();
}

}  // namespace engine_editor::preview
