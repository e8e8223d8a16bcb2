#pragma once
// The launcher's three user choices (update on its own, stay open after starting the game, the
// language of its texts) in `launcher-einstellungen.ron` beside its executable. A missing or
// broken file never stops the launcher: every failure to read gives the defaults, silently.
//
//     auto s = Settings::load(dir / SETTINGS_FILE_NAME);
//     s.language = "de";
//     if (auto saved = s.save(dir / SETTINGS_FILE_NAME); !saved) ... saved.error().message()
//
// The file is one compact line without a line end:
// (auto_update:true,nach_start_offen:false,language:"en")

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace launcher::settings {

// Fixed: it does not follow the executable's name.
inline constexpr std::string_view SETTINGS_FILE_NAME = "launcher-einstellungen.ron";

// "en", whatever the system's locale.
std::string default_language();

// A default-constructed value holds the defaults.
struct Settings {
    bool auto_update = true;
    bool nach_start_offen = false;
    // Any text is kept; the launcher itself stores only "en" or "de".
    std::string language = default_language();

    // The file's record, or the defaults when it cannot be read as UTF-8 text.
    static Settings load(const std::filesystem::path& path);
    // One `Settings` record (name optional, fields in any order, unknown ones skipped, a missing
    // `language` taken as "en"); the whole defaults on any fault, a missing flag included.
    static Settings from_ron(std::string_view text);
    // The compact file text.
    std::string to_ron() const;
    // Replaces the file atomically with `to_ron()`: a failure leaves the old file whole.
    std::expected<void, std::error_code> save(const std::filesystem::path& path) const;

    bool operator==(const Settings&) const = default;
};

}  // namespace launcher::settings
