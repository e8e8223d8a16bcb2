#pragma once
// The launcher's own texts: one English and one German language table, built into the program.
// Placeholders in braces ({path}, {error}, {detail}, {version}, {done}, {total}, and {update},
// {cause} and {program} in the update run's errors) are filled by the caller through
// `Localization::t_args`.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/locale.hpp"
#include "launcher/clients.hpp"

namespace launcher::localization {

// The two tables in language-file form, keys in ascending byte order, lines ended by a line feed.
extern const std::string_view EN_TEXT;
extern const std::string_view DE_TEXT;

// "en" and "de", with "en" as the base language and the current one. A table that does not read
// is a fault of the program and stops it.
engine_core::Localization embedded_localization();

// An error made from a text of the tables with its arguments; its message is the German text.
clients::LauncherError table_error(std::string key,
                                   std::vector<std::pair<std::string, std::string>> args = {});

// The error as the localisation's current language words it: its table text with the arguments
// filled in, or its message as it stands when it names no key.
std::string error_text(const engine_core::Localization& localization, const clients::LauncherError& error);

// "{head}:" and the cause indented on a line of its own. The launcher's messages are German, their
// causes worded by whatever reported them (the system, the engine, the RON reader): no line mixes
// two languages.
std::string with_cause(std::string_view head, std::string_view cause);

// "Launcher: " and `with_cause` as one message on standard error.
void warn(std::string_view head, std::string_view cause);

}  // namespace launcher::localization
