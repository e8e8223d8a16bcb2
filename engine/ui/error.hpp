#pragma once
// The one error of the UI text readers and writers: a message and nothing else, since every
// caller shows it as it stands (the editor, the launcher's fallbacks, the game's screens).

#include <string>

namespace engine_ui {

struct UiError {
    std::string message;

    // The message alone.
    const std::string& to_string() const { return message; }
    // `UiError { message: "…" }` with the text quoted and escaped.
    std::string debug() const;
    bool operator==(const UiError&) const = default;
};

}  // namespace engine_ui
