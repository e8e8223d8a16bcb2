#pragma once
// The launcher's own texts: one English and one German language table, built into the program.
// Placeholders in braces ({path}, {error}, {detail}, {version}, {done}, {total}) are filled by
// the caller through `Localization::t_args`.

#include <string_view>

#include "engine/core/locale.hpp"

namespace launcher::localization {

// The two tables in language-file form, keys in ascending byte order, lines ended by a line feed.
extern const std::string_view EN_TEXT;
extern const std::string_view DE_TEXT;

// "en" and "de", with "en" as the base language and the current one. A table that does not read
// is a fault of the program and stops it.
engine_core::Localization embedded_localization();

}  // namespace launcher::localization
