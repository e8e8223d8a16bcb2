#pragma once
// The editor's theme form: six palette colours as hex texts and five style choices as words, and
// its conversions to a theme, to theme RON text and back. Everything but the palette, the font
// and the four style choices is derived from the palette, so saving through the form replaces
// hand-made metrics and widget state colours.
//
//     auto text = theme_input_to_ron(body);        // "keine Theme-Eingabe: ..." on a bad form
//     if (!text) return plain_error(422, ..., text.error());
//     auto form = theme_ron_to_input(file_text);   // compact JSON with all eleven members
//
// The errors are the German message texts the callers put into their error replies.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/ui/theme.hpp"

namespace platform_json {
template <class T>
class Record;
class JsonReader;
struct JsonError;
}  // namespace platform_json

namespace engine_editor::preview {

// One form as the page sends it; an absent or null word is nullopt.
struct ThemeInput {
    std::string bg;
    std::string surface;
    std::string text;
    std::string accent;
    std::string muted;
    std::string danger;
    std::optional<std::string> font;
    std::optional<std::string> selection;
    std::optional<std::string> slider_style;
    std::optional<std::string> toggle_style;
    std::optional<std::string> picker_style;
};

// The form's field table: the six colours required, unknown members skipped. For requests that
// carry a form inside them.
const platform_json::Record<ThemeInput>& theme_input_fields();
// One form, which must be a JSON object (not the array form records otherwise accept).
engine_core::Result<ThemeInput, platform_json::JsonError> read_theme_input(platform_json::JsonReader& reader);

// An optional "#", then exactly six hex digits; alpha is always 255.
std::optional<engine_ui::Colour> parse_hex_rgba(std::string_view text);
// "#" and six lower-case digits of red, green and blue; alpha is not written.
std::string hex_of(engine_ui::Colour colour);

// The value names, exactly and case-sensitive; any other text gives none.
std::optional<engine_ui::SelectionStyle> parse_selection_style(std::string_view word);
std::optional<engine_ui::SliderStyle> parse_slider_style(std::string_view word);
std::optional<engine_ui::ToggleStyle> parse_toggle_style(std::string_view word);
std::optional<engine_ui::PickerStyle> parse_picker_style(std::string_view word);
// "bitmap", "ttf", "sans", "ui-sans", "mono", "manrope", "manrope-bold", "manrope-regular".
std::optional<engine_render::OverlayFont> parse_font_word(std::string_view word);

// The derived theme of the palette with the form's font (bitmap when absent or unknown) and the
// style choices it names; unknown words keep the derived choice. Fails only on a colour.
engine_core::Result<engine_ui::Theme, std::string> build_theme(const ThemeInput& input);

// The JSON text of one form -> theme RON text as `Theme::to_ron` writes it.
engine_core::Result<std::string, std::string> theme_input_to_ron(std::string_view json);
// Theme RON text -> the compact JSON of the complete form, members in form order.
engine_core::Result<std::string, std::string> theme_ron_to_input(std::string_view ron);

}  // namespace engine_editor::preview
