#include "engine/app/clipboard.hpp"

#include <SDL.h>

#include <memory>

namespace engine_app::clipboard {

std::optional<std::string> get_text() {
    if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    const std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), &SDL_free);
    // SDL answers an empty text for a failed read as well.
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text.get());
}

void set_text(std::string_view text) {
    (void)SDL_SetClipboardText(std::string(text).c_str());
}

}  // namespace engine_app::clipboard
