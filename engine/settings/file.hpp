#pragma once
// The player's settings file "<stem>-einstellungen.ron" beside the game executable: the
// preference records, their defaults, the reader with the shared RON messages and the one
// pretty CR LF layout it is written in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/input/action_map.hpp"
#include "engine/settings/records.hpp"
#include "platform/ron/error.hpp"

namespace engine_settings {

inline constexpr std::uint32_t SETTINGS_SCHEMA_VERSION = 1;

std::string default_language();
// The engine's own bindings: arrows, space, escape and the left mouse button.
engine_input::ActionMap default_controls();

// A default-constructed value is the defaults of every field.
struct Settings {
    std::uint32_t schema_version = SETTINGS_SCHEMA_VERSION;
    GraphicsSettings graphics;
    AudioSettings audio;
    CameraSettings camera;
    engine_input::ActionMap controls = default_controls();
    std::string language = default_language();

    // A missing file gives the defaults silently; a file from a newer engine is refused.
    static engine_core::Result<Settings> load(const std::filesystem::path& path);
    // The defaults when no path beside the executable can be had.
    static engine_core::Result<Settings> load_beside_executable();
    // Creates missing folders and replaces the file atomically: a new file is written beside
    // it, flushed to disk and renamed over it, so another process never sees half a file.
    engine_core::Result<void> save(const std::filesystem::path& path) const;

    bool operator==(const Settings&) const = default;
};

// "<stem>-einstellungen.ron" in the executable's folder; nothing without a stem or a folder.
std::optional<std::filesystem::path> settings_path_for_executable(const std::filesystem::path& exe);
std::optional<std::filesystem::path> settings_path_beside_executable();

// The whole text read as a `Settings` record (bindings as written, not normalised).
engine_core::Result<Settings, platform_ron::Error> read_settings_text(std::string_view text);
// The schema version of a text read as a record holding only that field; nothing on failure.
std::optional<std::uint32_t> schema_version_of(std::string_view text);
// The file's content: the pretty CR LF layout followed by one line feed.
engine_core::Result<std::string> settings_file_text(const Settings& settings);

}  // namespace engine_settings
