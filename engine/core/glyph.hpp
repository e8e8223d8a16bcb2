#pragma once
// Character-to-glyph mapping of the built-in bitmap fonts.

#include <cstdint>
#include <optional>

namespace engine_core {

// Glyph indices run from 0 to 509; callers that need a cell for every character use
// MISSING_GLYPH for characters without one.
inline constexpr std::uint16_t GLYPH_COUNT = 510;
inline constexpr std::uint16_t MISSING_GLYPH = 510;

// Printable ASCII first (space is 0), then the German letters, then Latin-1, Latin Extended-A
// and a selection of Greek and Cyrillic; nothing for every other character.
std::optional<std::uint16_t> glyph_id(char32_t c);

}  // namespace engine_core
