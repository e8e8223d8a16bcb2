/*
 * Reads and writes the settings file as RON, and works out where it lies next to the running
 * program. Static record tables describe the fields, and the same table serves both directions, so
 * what save writes is what load looks for. Loading runs from raw bytes through a UTF-8 check and a
 * probe of the schema version to the full read, and a file that does not exist yields the
 * defaults. Saving encodes the whole text in memory first and then replaces the file in one step.
 */
#include "engine/settings/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/text.hpp"
#include "engine/input/bindings_ron.hpp"
#include "platform/ron/fields.hpp"

namespace engine_settings {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using platform_ron::EnumSpec;
using platform_ron::Reader;
using platform_ron::unit_enum;
using platform_ron::Writer;
// Qualified: the JSON tables beside these (dispatch) use the same short names.
namespace ron = platform_ron;
namespace fs = std::filesystem;

// Like the tables below, built on the first call and then shared by reference. Function-local
// statics are initialised once even with several threads, and a table that nests another gets it
// ready in time whatever the order of the source files.
const EnumSpec& quality_preset_spec() {
    static const EnumSpec spec{"QualityPreset", {"Low", "Medium", "High", "Ultra", "Custom"}};
    return spec;
}
const EnumSpec& vsync_setting_spec() {
    static const EnumSpec spec{"VsyncSetting", {"Fifo", "Mailbox", "Immediate"}};
    return spec;
}

// Each entry ties a name in the file to a member. Renaming the string changes the file format,
// while renaming the member does not.
const ron::Record<RenderQualitySettings>& render_quality_record() {
    static const ron::Record<RenderQualitySettings> record{
        "RenderQualitySettings",
        {
            ron::field("preset", &RenderQualitySettings::preset,
                       unit_enum<QualityPreset>(quality_preset_spec())),
            ron::field("anti_aliasing", &RenderQualitySettings::anti_aliasing),
            ron::field("environment", &RenderQualitySettings::environment),
            ron::field("ambient_occlusion", &RenderQualitySettings::ambient_occlusion),
            ron::field("bloom", &RenderQualitySettings::bloom),
            ron::field("tonemap", &RenderQualitySettings::tonemap),
        }};
    return record;
}

const ron::Record<GraphicsSettings>& graphics_record() {
    static const ron::Record<GraphicsSettings> record{
        "GraphicsSettings",
        {
            ron::field("width", &GraphicsSettings::width),
            ron::field("height", &GraphicsSettings::height),
            ron::field("fullscreen", &GraphicsSettings::fullscreen),
            ron::field("vsync", &GraphicsSettings::vsync, unit_enum<VsyncSetting>(vsync_setting_spec())),
            ron::field("frame_limit", &GraphicsSettings::frame_limit),
            ron::field("resolution_chosen", &GraphicsSettings::resolution_chosen),
            ron::field("bloom", &GraphicsSettings::bloom),
            ron::field("lighting", &GraphicsSettings::lighting),
            ron::field("particle_density", &GraphicsSettings::particle_density),
            ron::field("ui_scale", &GraphicsSettings::ui_scale),
            ron::field("render_quality", &GraphicsSettings::render_quality, render_quality_record()),
        }};
    return record;
}

const ron::Record<AudioSettings>& audio_record() {
    static const ron::Record<AudioSettings> record{"AudioSettings",
                                                   {
                                                       ron::field("master", &AudioSettings::master),
                                                       ron::field("music", &AudioSettings::music),
                                                       ron::field("effects", &AudioSettings::effects),
                                                       ron::field("speech", &AudioSettings::speech),
                                                   }};
    return record;
}

const ron::Record<CameraSettings>& camera_record() {
    static const ron::Record<CameraSettings> record{
        "CameraSettings", {ron::field("edge_scroll_speed", &CameraSettings::edge_scroll_speed)}};
    return record;
}

// Joins the reader and writer of the bindings into one codec, so the controls can stand in the
// settings table like any other field.
const auto& controls_codec() {
    static const auto codec = platform_ron::codec<engine_input::ActionMap>(
        [](Reader& r, engine_input::ActionMap& out) -> Result<void, platform_ron::Error> {
            // A read error returns from the lambda here, before the assignment, and leaves out as
            // it was.
            out = ENGINE_TRY(engine_input::read_action_map(r));
            return {};
        },
        engine_input::write_action_map);
    return codec;
}

// The root of the tables, used by both read_settings_text and settings_file_text. A new setting
// needs its entry here or in a nested table, or it is neither read nor saved.
const ron::Record<Settings>& settings_record() {
    static const ron::Record<Settings> record{
        "Settings",
        {
            ron::field("schema_version", &Settings::schema_version),
            ron::field("graphics", &Settings::graphics, graphics_record()),
            ron::field("audio", &Settings::audio, audio_record()),
            ron::field("camera", &Settings::camera, camera_record()),
            ron::field("controls", &Settings::controls, controls_codec()),
            ron::field("language", &Settings::language),
        }};
    return record;
}

// Only the version, read before the rest so a newer file is refused for what it is.
struct VersionProbe {
    // Starts at the current version, so a probe that leaves it untouched is not mistaken for a
    // newer file.
    std::uint32_t schema_version = SETTINGS_SCHEMA_VERSION;
};
// Carries the same record name as the full table because it reads the same document.
const ron::Record<VersionProbe>& probe_record() {
    static const ron::Record<VersionProbe> record{
        "Settings", {ron::field("schema_version", &VersionProbe::schema_version)}};
    return record;
}

std::string system_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

EngineError newer_engine(const fs::path& path, std::uint32_t version) {
    return EngineError(ErrorCode::SETTINGS_PARSE_FAILED,
                       "the settings file " + path.string() +
                           " was written by a newer engine (schema version " + std::to_string(version) +
                           ", this engine reads " + std::to_string(SETTINGS_SCHEMA_VERSION) + ")")
        .with_hint("update the engine, or delete the file to fall back to the defaults");
}

// The whole file, or the errno of the failing call (ENOENT when it does not exist).
std::expected<std::string, int> read_whole(const fs::path& path) {
    // O_CLOEXEC closes the descriptor when the process starts another program, so it is not
    // inherited there.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::string text;
    char buf[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so a short count does not mean the end;
        // only 0 does.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the call before any data arrived. Nothing is lost, so the read
            // is simply tried again.
            if (errno == EINTR) continue;
            // Kept before close runs, since close may overwrite errno and the caller would then
            // see the wrong cause.
            int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

EngineError write_failed(const fs::path& path, int err) {
    return EngineError(ErrorCode::IO_WRITE_FAILED, "cannot write " + path.string() + ": " + system_text(err));
}

}  // namespace

std::string default_language() {
    return "en";
}

// Binds six keys and the left mouse button. The action names are plain strings, so code that looks
// an action up has to use the same spelling, umlauts included.
engine_input::ActionMap default_controls() {
    using engine_input::Key;
    engine_input::ActionMap map;
    map.bind(Key(Key::Kind::Up), "vor");
    map.bind(Key(Key::Kind::Down), "zurück");
    map.bind(Key(Key::Kind::Left), "links");
    map.bind(Key(Key::Kind::Right), "rechts");
    map.bind(Key(Key::Kind::Space), "feuern");
    map.bind(engine_input::MouseButton::Left, "wählen");
    map.bind(Key(Key::Kind::Escape), "menü");
    return map;
}

// Parses only. The version limit and the normalising of the controls are added by load, so a
// direct caller gets neither.
Result<Settings, platform_ron::Error> read_settings_text(std::string_view text) {
    return platform_ron::read_document<Settings>(text, [](Reader& r) { return settings_record().read(r); });
}

// Returns nothing when the probe itself fails. In load that is no error yet: the full read follows
// and reports what is wrong with the text.
std::optional<std::uint32_t> schema_version_of(std::string_view text) {
    auto probe =
        platform_ron::read_document<VersionProbe>(text, [](Reader& r) { return probe_record().read(r); });
    if (!probe) return std::nullopt;
    return probe->schema_version;
}

// Returns the complete text without touching the disk, which lets save find an encoding error
// before it replaces anything.
engine_core::Result<std::string> settings_file_text(const Settings& s) {
    platform_ron::WriterSettings ws = platform_ron::pretty("\r\n", true);
    ws.recursion_limit = std::nullopt;
    Writer w(ws);
    settings_record().write(w, s);
    // The outcome of writing the records is looked at here, in one place, and not after the write
    // call.
    auto text = w.finish();
    if (!text)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 "cannot encode the settings: " + text.error().message());
    text->push_back('\n');
    return std::move(*text);
}

// The order of the steps decides the error a user sees: first unreadable, then not UTF-8, then too
// new, then malformed.
engine_core::Result<Settings> Settings::load(const fs::path& path) {
    auto text = read_whole(path);
    if (!text) {
        // Only a missing file counts as a first start. Any other failure, such as a denied
        // permission, is reported, so existing settings are not silently passed over for defaults.
        if (text.error() == ENOENT) return Settings{};
        return engine_core::fail(ErrorCode::IO_READ_FAILED, "cannot read the settings file " + path.string() +
                                                                ": " + system_text(text.error()));
    }
    if (!engine_core::is_valid_utf8(*text))
        return engine_core::fail(ErrorCode::IO_READ_FAILED, "cannot read the settings file " + path.string() +
                                                                ": stream did not contain valid UTF-8");
    // Runs before the full read because a newer file may hold values this engine cannot parse, and
    // would then be called broken when it is merely newer. The comparison is strict: the current
    // version and older ones go on.
    if (auto v = schema_version_of(*text); v && *v > SETTINGS_SCHEMA_VERSION)
        return engine_core::fail(newer_engine(path, *v));
    auto s = read_settings_text(*text);
    if (!s)
        return engine_core::fail(
            EngineError(ErrorCode::SETTINGS_PARSE_FAILED,
                        "cannot read the settings file " + path.string() + ": " + s.error().to_string())
                .with_hint("delete the file to fall back to the defaults, or fix the RON by hand"));
    // Repeats the limit on the value from the full read, for the case where the probe gave nothing
    // and the text could still be read.
    if (s->schema_version > SETTINGS_SCHEMA_VERSION)
        return engine_core::fail(newer_engine(path, s->schema_version));
    // Applies to controls that came from a file; the defaults returned for a missing file do not
    // pass through here.
    s->controls.normalize();
    return std::move(*s);
}

// When the program's own path cannot be found out, the defaults are returned as a success, so the
// caller cannot tell this from a missing file.
engine_core::Result<Settings> Settings::load_beside_executable() {
    auto path = settings_path_beside_executable();
    if (!path) return Settings{};
    return load(*path);
}

// Creates the directory, encodes, then writes. If one of the first two steps fails, the settings
// file already on disk is left as it was.
engine_core::Result<void> Settings::save(const fs::path& path) const {
    const fs::path parent = path.parent_path();
    // A bare file name has an empty parent and needs no directory. For a directory that already
    // exists, create_directories reports no error.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return engine_core::fail(ErrorCode::IO_WRITE_FAILED, "cannot create " + parent.string() +
                                                                     " for the settings: " + ec.message());
    }
    auto text = ENGINE_TRY(settings_file_text(*this));

    // The new content reaches the disk in a file of its own before it takes the settings file's
    // name, so several game processes never see a torn file.
    if (auto written = engine_core::write_file_atomically(path, text); !written)
        return engine_core::fail(write_failed(path, written.error().value()));
    return {};
}

// Names the file after the program: /opt/demo/game gives /opt/demo/game-einstellungen.ron. The
// stem drops the last extension, so game.bin and game in one directory share a file. A bare name
// without a directory gives nothing.
std::optional<fs::path> settings_path_for_executable(const fs::path& exe) {
    const fs::path stem = exe.stem();
    const fs::path parent = exe.parent_path();
    if (stem.empty() || parent.empty()) return std::nullopt;
    std::string name = stem.string();
    if (!engine_core::is_valid_utf8(name)) {
        std::string fixed;
        std::size_t i = 0;
        // Nothing else in the loop moves i, so it relies on decode_utf8 to advance it, even over
        // bytes it cannot decode. Those become U+FFFD, and only the file name is rebuilt; the
        // directory keeps its bytes.
        while (i < name.size()) {
            auto cp = engine_core::decode_utf8(name, i);
            engine_core::append_utf8(fixed, cp.value_or(U'\uFFFD'));
        }
        name = std::move(fixed);
    }
    return parent / (name + "-einstellungen.ron");
}

// On Linux this link leads to the running binary, whatever the working directory or the way it was
// started. Where it cannot be read the result is nothing, not an error.
std::optional<fs::path> settings_path_beside_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return settings_path_for_executable(exe);
}

}  // namespace engine_settings
