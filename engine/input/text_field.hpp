#pragma once
// A single editable line of UTF-8 text with a caret counted in characters.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/input/state.hpp"

namespace engine_input {

struct TextField {
    std::string text;
    std::size_t caret = 0;  // in characters, 0..=number of characters
    bool focused = false;

    // Applies a Text or Edit event while focused; Submit returns the text and empties the field.
    std::optional<std::string> apply(const InputEvent& e);
};

}  // namespace engine_input
