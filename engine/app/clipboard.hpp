#pragma once
// The system clipboard's text, through the window layer: it answers only while a window's event
// loop has the video layer open (run_ui_app, run_windowed), and nothing otherwise.
//
//     engine_app::clipboard::set_text("Kalmor 1.4");
//     if (auto text = engine_app::clipboard::get_text()) ... *text

#include <optional>
#include <string>
#include <string_view>

namespace engine_app::clipboard {

// Nothing when the clipboard holds no text or cannot be read (the reason is dropped).
std::optional<std::string> get_text();

// A copy of the text on the clipboard; a failure is not reported.
void set_text(std::string_view text);

}  // namespace engine_app::clipboard
