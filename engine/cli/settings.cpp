/*
 * Reads and writes the player's settings as RON and finds the file that holds them. Loading goes
 * from raw bytes through a UTF-8 check and a schema version probe to the full read, then
 * normalizes the controls; saving encodes the whole text first and swaps it in atomically. The
 * record tables near the top are tied by position to the switch statements of the readers, and the
 * enum name lists to the numeric enum values, so these must change together. A missing file, or an
 * executable path that cannot be found, yields defaults rather than an error.
 */
#include "engine/cli/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/text.hpp"
#include "engine/input/bindings_ron.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace engine_cli {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_ron::EnumSpec;
using platform_ron::Reader;
using platform_ron::RecordSpec;
using platform_ron::RonResult;
using platform_ron::Writer;
namespace fs = std::filesystem;

// The position in this list becomes the enum value when reading, so the order has to follow the
// enumerators of `QualityPreset`. The same holds for `VSYNC_SETTING` below.
const EnumSpec QUALITY_PRESET{"QualityPreset", {"Low", "Medium", "High", "Ultra", "Custom"}};
const EnumSpec VSYNC_SETTING{"VsyncSetting", {"Fifo", "Mailbox", "Immediate"}};

// The readers get a field as its index in this list: `preset` arrives as 0 and `tonemap` as 5.
// Inserting or moving a name means renumbering the cases in `read_render_quality`.
const RecordSpec RENDER_QUALITY{
    "RenderQualitySettings",
    {"preset", "anti_aliasing", "environment", "ambient_occlusion", "bloom", "tonemap"},
    {}};
const RecordSpec GRAPHICS{"GraphicsSettings",
                          {"width", "height", "fullscreen", "vsync", "frame_limit", "resolution_chosen",
                           "bloom", "lighting", "particle_density", "ui_scale", "render_quality"},
                          {}};
const RecordSpec AUDIO{"AudioSettings", {"master", "music", "effects", "speech"}, {}};
const RecordSpec CAMERA{"CameraSettings", {"edge_scroll_speed"}, {}};
const RecordSpec SETTINGS{
    "Settings", {"schema_version", "graphics", "audio", "camera", "controls", "language"}, {}};
// Asks for the version alone under the same record name, so `schema_version_of` can judge a file
// without interpreting its other values.
const RecordSpec PROBE{"Settings", {"schema_version"}, {}};

// The writing side of the enum specs above: indexed by enum value, so names and order must equal
// those lists or a saved value would read back as another one.
constexpr std::string_view QUALITY_NAMES[] = {"Low", "Medium", "High", "Ultra", "Custom"};
constexpr std::string_view VSYNC_NAMES[] = {"Fifo", "Mailbox", "Immediate"};

// Maps a variant name to its position in `spec` and casts that to `E`. With the preset list,
// `High` gives 2 and thus the enumerator with value 2. On failure `out` keeps its old value.
template <class E>
RonResult<void> read_enum_into(Reader& r, const EnumSpec& spec, E& out) {
    auto i = r.read_unit_enum(spec);
    if (!i) return std::unexpected(std::move(i.error()));
    out = static_cast<E>(*i);
    return {};
}

RonResult<void> read_render_quality(Reader& r, RenderQualitySettings& q) {
    return r.read_record(RENDER_QUALITY, [&](Reader& r, std::size_t f) -> RonResult<void> {
        switch (f) {
            case 0:
                return read_enum_into(r, QUALITY_PRESET, q.preset);
            case 1:
                return r.read_into(q.anti_aliasing);
            case 2:
                return r.read_into(q.environment);
            case 3:
                return r.read_into(q.ambient_occlusion);
            case 4:
                return r.read_into(q.bloom);
            // Stands for index 5, the last field. A new field needs a numbered case of its own, or
            // its value would land in `tonemap`.
            default:
                return r.read_into(q.tonemap);
        }
    });
}

RonResult<void> read_graphics(Reader& r, GraphicsSettings& g) {
    return r.read_record(GRAPHICS, [&](Reader& r, std::size_t f) -> RonResult<void> {
        switch (f) {
            case 0:
                return r.read_into(g.width);
            case 1:
                return r.read_into(g.height);
            case 2:
                return r.read_into(g.fullscreen);
            case 3:
                return read_enum_into(r, VSYNC_SETTING, g.vsync);
            case 4: {
                // `limit` stays 0 when the file says `None`, so the flag from `read_option`
                // decides, not the number. `Some(144)` stores 144, `Some(0)` stores a present zero
                // and `None` clears the limit.
                std::uint32_t limit = 0;
                auto some = r.read_option([&](Reader& r) { return r.read_into(limit); });
                if (!some) return std::unexpected(std::move(some.error()));
                g.frame_limit = *some ? std::optional<std::uint32_t>(limit) : std::nullopt;
                return {};
            }
            case 5:
                return r.read_into(g.resolution_chosen);
            case 6:
                return r.read_into(g.bloom);
            case 7:
                return r.read_into(g.lighting);
            case 8:
                return r.read_into(g.particle_density);
            case 9:
                return r.read_into(g.ui_scale);
            default: {
                // Read into a fresh default for the same reason as in `read_fresh`: a repeated
                // field replaces the earlier one as a whole.
                RenderQualitySettings q;
                if (auto e = read_render_quality(r, q); !e) return e;
                g.render_quality = q;
                return {};
            }
        }
    });
}

RonResult<void> read_audio(Reader& r, AudioSettings& a) {
    return r.read_record(AUDIO, [&](Reader& r, std::size_t f) -> RonResult<void> {
        switch (f) {
            case 0:
                return r.read_into(a.master);
            case 1:
                return r.read_into(a.music);
            case 2:
                return r.read_into(a.effects);
            default:
                return r.read_into(a.speech);
        }
    });
}

RonResult<void> read_camera(Reader& r, CameraSettings& c) {
    // The index is ignored because the record has a single field; a second one would need a switch
    // here.
    return r.read_record(CAMERA, [&](Reader& r, std::size_t) { return r.read_into(c.edge_scroll_speed); });
}

// Each nested record is read into a fresh default, so a field given twice never mixes two reads.
template <class T, class F>
RonResult<void> read_fresh(Reader& r, T& out, F&& read) {
    // `out` is assigned only after `read` succeeds, so a failed nested record leaves the previous
    // value alone.
    T value;
    if (auto e = read(r, value); !e) return e;
    out = std::move(value);
    return {};
}

void write_render_quality(Writer& w, const RenderQualitySettings& q) {
    w.begin_record("RenderQualitySettings");
    w.field("preset");
    // The preset is used as an array index without a range check, so it has to be one of the five
    // enumerators.
    w.unit_variant(QUALITY_NAMES[static_cast<std::size_t>(q.preset)]);
    w.field("anti_aliasing");
    w.boolean(q.anti_aliasing);
    w.field("environment");
    w.boolean(q.environment);
    w.field("ambient_occlusion");
    w.boolean(q.ambient_occlusion);
    w.field("bloom");
    w.boolean(q.bloom);
    w.field("tonemap");
    w.boolean(q.tonemap);
    w.end_record();
}

void write_graphics(Writer& w, const GraphicsSettings& g) {
    w.begin_record("GraphicsSettings");
    w.field("width");
    w.integer(g.width);
    w.field("height");
    w.integer(g.height);
    w.field("fullscreen");
    w.boolean(g.fullscreen);
    w.field("vsync");
    w.unit_variant(VSYNC_NAMES[static_cast<std::size_t>(g.vsync)]);
    w.field("frame_limit");
    // Written as an explicit `Some` or `None`, the form `read_graphics` expects from
    // `read_option`.
    if (g.frame_limit) {
        w.begin_some();
        w.integer(*g.frame_limit);
        w.end_some();
    } else {
        w.none();
    }
    w.field("resolution_chosen");
    w.boolean(g.resolution_chosen);
    w.field("bloom");
    w.boolean(g.bloom);
    w.field("lighting");
    w.boolean(g.lighting);
    w.field("particle_density");
    w.integer(g.particle_density);
    w.field("ui_scale");
    w.integer(g.ui_scale);
    w.field("render_quality");
    // Field names are spelled out here as well as in the specs; a name that differs from its spec
    // would not be recognized on the next load.
    write_render_quality(w, g.render_quality);
    w.end_record();
}

std::string system_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Shared by both version checks in `load`, so the message is the same whether the probe or the
// full read noticed the version.
EngineError newer_engine(const fs::path& path, std::uint32_t version) {
    return EngineError(ErrorCode::SETTINGS_PARSE_FAILED,
                       "the settings file " + path.string() +
                           " was written by a newer engine (schema version " + std::to_string(version) +
                           ", this engine reads " + std::to_string(SETTINGS_SCHEMA_VERSION) + ")")
        .with_hint("update the engine, or delete the file to fall back to the defaults");
}

// The whole file, or the errno of the failing call (ENOENT when it does not exist).
std::expected<std::string, int> read_whole(const fs::path& path) {
    // Close-on-exec keeps the descriptor from leaking into a program started by another thread
    // during the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::string text;
    char buf[65536];
    for (;;) {
        // One read may return less than the buffer holds, so the loop appends chunks until it gets
        // 0 at the end of the file. An empty file gives an empty string, not an error.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the call before any data arrived; nothing is lost by trying
            // again.
            if (errno == EINTR) continue;
            // Saved before `close`, which may overwrite `errno` with a result of its own.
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

// Derives the preset from the five switches, for use after one of them was changed by hand. Only
// exact combinations count: environment and tonemap alone mean Medium, but adding bloom without
// anti-aliasing matches no row and gives Custom.
void RenderQualitySettings::sync_preset() {
    const bool on[5] = {anti_aliasing, environment, ambient_occlusion, bloom, tonemap};
    // The arguments follow the order of `on`: anti-aliasing, environment, ambient occlusion,
    // bloom, tonemap.
    auto is = [&](bool a, bool e, bool o, bool b, bool t) {
        return on[0] == a && on[1] == e && on[2] == o && on[3] == b && on[4] == t;
    };
    if (is(false, false, false, false, false))
        preset = QualityPreset::Low;
    else if (is(false, true, false, false, true))
        preset = QualityPreset::Medium;
    else if (is(true, true, false, true, true))
        preset = QualityPreset::High;
    else if (is(true, true, true, true, true))
        preset = QualityPreset::Ultra;
    else
        preset = QualityPreset::Custom;
}

// The reverse of `sync_preset` for Low to Ultra: each switch has a lowest preset that turns it on.
// The thresholds must agree with the rows there, or applying a preset and syncing would name a
// different one.
void RenderQualitySettings::apply_preset(QualityPreset p) {
    preset = p;
    // Relies on the enumerators rising from Low to Ultra. For High, with value 2, the Medium and
    // High tests hold and the Ultra test fails, so everything but ambient occlusion is on.
    auto from = [&](QualityPreset lowest) { return static_cast<int>(p) >= static_cast<int>(lowest); };
    environment = from(QualityPreset::Medium);
    tonemap = from(QualityPreset::Medium);
    anti_aliasing = from(QualityPreset::High);
    bloom = from(QualityPreset::High);
    ambient_occlusion = from(QualityPreset::Ultra);
}

std::string default_language() {
    return "en";
}

// Keys and mouse buttons share one map, each bound to an action name. The names are plain strings,
// so code that looks up an action has to use the identical spelling, umlauts included.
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

// Pure text to value: it neither judges the schema version nor normalizes the controls. `load`
// does both around this call.
platform_ron::RonResult<Settings> read_settings_text(std::string_view text) {
    return platform_ron::read_document<Settings>(text, [](Reader& r) -> RonResult<Settings> {
        // Starts from the defaults, so a field that the callback is not called for keeps its
        // default value.
        Settings s;
        auto rec = r.read_record(SETTINGS, [&](Reader& r, std::size_t f) -> RonResult<void> {
            switch (f) {
                case 0:
                    return r.read_into(s.schema_version);
                case 1:
                    return read_fresh(r, s.graphics, read_graphics);
                case 2:
                    return read_fresh(r, s.audio, read_audio);
                case 3:
                    return read_fresh(r, s.camera, read_camera);
                case 4: {
                    // The map is parsed on its own and then moved in whole, so bindings from the
                    // file replace the defaults instead of being merged with them.
                    auto map = engine_input::read_action_map(r);
                    if (!map) return std::unexpected(std::move(map.error()));
                    s.controls = std::move(*map);
                    return {};
                }
                default:
                    return r.read_into(s.language);
            }
        });
        if (!rec) return std::unexpected(std::move(rec.error()));
        return s;
    });
}

// Gives no value for text that cannot be read as such a record. That is not reported here, because
// the full read in `load` comes next and delivers the detailed error.
std::optional<std::uint32_t> schema_version_of(std::string_view text) {
    auto v = platform_ron::read_document<std::uint32_t>(text, [](Reader& r) -> RonResult<std::uint32_t> {
        // Text without the field counts as the current version and so passes the check in `load`.
        std::uint32_t version = SETTINGS_SCHEMA_VERSION;
        auto rec = r.read_record(PROBE, [&](Reader& r, std::size_t) { return r.read_into(version); });
        if (!rec) return std::unexpected(std::move(rec.error()));
        return version;
    });
    if (!v) return std::nullopt;
    return *v;
}

engine_core::Result<std::string> settings_file_text(const Settings& s) {
    platform_ron::WriterSettings ws = platform_ron::pretty("\r\n", true);
    // Takes the depth limit off the writer, so nesting alone is no reason for a failed save.
    ws.recursion_limit = std::nullopt;
    Writer w(ws);
    w.begin_record("Settings");
    w.field("schema_version");
    w.integer(s.schema_version);
    w.field("graphics");
    write_graphics(w, s.graphics);
    w.field("audio");
    w.begin_record("AudioSettings");
    w.field("master");
    w.integer(s.audio.master);
    w.field("music");
    w.integer(s.audio.music);
    w.field("effects");
    w.integer(s.audio.effects);
    w.field("speech");
    w.integer(s.audio.speech);
    w.end_record();
    w.field("camera");
    w.begin_record("CameraSettings");
    w.field("edge_scroll_speed");
    w.integer(s.camera.edge_scroll_speed);
    w.end_record();
    w.field("controls");
    engine_input::write_action_map(w, s.controls);
    w.field("language");
    w.string(s.language);
    w.end_record();
    // The calls above return no status that is checked; encoding problems surface here, and no
    // text is handed out in that case.
    auto text = w.finish();
    if (!text)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED, "cannot encode the settings: " + text.error());
    text->push_back('\n');
    return std::move(*text);
}

engine_core::Result<Settings> Settings::load(const fs::path& path) {
    auto text = read_whole(path);
    if (!text) {
        // A first start has no file yet, so this one error means defaults. Others, such as missing
        // permission, are reported, since silently using defaults would hide existing settings.
        if (text.error() == ENOENT) return Settings{};
        return engine_core::fail(ErrorCode::IO_READ_FAILED, "cannot read the settings file " + path.string() +
                                                                ": " + system_text(text.error()));
    }
    // Checked before parsing, so the later steps work on valid text and the message names the
    // encoding rather than a syntax error.
    if (!engine_core::is_valid_utf8(*text))
        return engine_core::fail(ErrorCode::IO_READ_FAILED, "cannot read the settings file " + path.string() +
                                                                ": stream did not contain valid UTF-8");
    // Has to precede the full read: a newer file may contain things this engine cannot parse, and
    // the user should hear about the version instead of a syntax error.
    if (auto v = schema_version_of(*text); v && *v > SETTINGS_SCHEMA_VERSION)
        return engine_core::fail(newer_engine(path, *v));
    auto s = read_settings_text(*text);
    if (!s)
        return engine_core::fail(
            EngineError(ErrorCode::SETTINGS_PARSE_FAILED,
                        "cannot read the settings file " + path.string() + ": " + s.error().to_string())
                .with_hint("delete the file to fall back to the defaults, or fix the RON by hand"));
    // Covers text for which the probe gave no version but the full read succeeded.
    if (s->schema_version > SETTINGS_SCHEMA_VERSION)
        return engine_core::fail(newer_engine(path, s->schema_version));
    s->controls.normalize();
    return std::move(*s);
}

engine_core::Result<Settings> Settings::load_beside_executable() {
    auto path = settings_path_beside_executable();
    // Without a known executable path there is no file to look for, so the defaults apply as they
    // do for a missing file.
    if (!path) return Settings{};
    return load(*path);
}

engine_core::Result<void> Settings::save(const fs::path& path) const {
    const fs::path parent = path.parent_path();
    // A bare file name such as `settings.ron` has an empty parent and means the current directory;
    // there is nothing to create, and an empty path would be an error.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return engine_core::fail(ErrorCode::IO_WRITE_FAILED, "cannot create " + parent.string() +
                                                                     " for the settings: " + ec.message());
    }
    // Encoded in full before the write starts, so an encoding error leaves the old settings file
    // untouched.
    auto text = settings_file_text(*this);
    if (!text) return std::unexpected(std::move(text.error()));

    // The new content reaches the disk in a file of its own before it takes the settings file's
    // name, so several game processes never see a torn file.
    if (auto written = engine_core::write_file_atomically(path, *text); !written)
        return engine_core::fail(write_failed(path, written.error().value()));
    return {};
}

// Puts the file next to the executable and names it after it: `/opt/game/demo.bin` gives
// `/opt/game/demo-einstellungen.ron`. Only the last extension is dropped. A bare `demo` has no
// parent and yields no path, so the settings never depend on the current directory.
std::optional<fs::path> settings_path_for_executable(const fs::path& exe) {
    const fs::path stem = exe.stem();
    const fs::path parent = exe.parent_path();
    if (stem.empty() || parent.empty()) return std::nullopt;
    std::string name = stem.string();
    // File names on Linux are arbitrary bytes. Invalid sequences become U+FFFD, so the derived
    // name is valid UTF-8; the parent path is left as it is, because it must still match the real
    // directory.
    if (!engine_core::is_valid_utf8(name)) {
        std::string fixed;
        std::size_t i = 0;
        while (i < name.size()) {
            // The loop has no step of its own: `decode_utf8` moves `i` forward, for invalid input
            // too, or the loop would not end.
            auto cp = engine_core::decode_utf8(name, i);
            engine_core::append_utf8(fixed, cp.value_or(U'\uFFFD'));
        }
        name = std::move(fixed);
    }
    return parent / (name + "-einstellungen.ron");
}

std::optional<fs::path> settings_path_beside_executable() {
    std::error_code ec;
    // On Linux this link names the running program's file, independent of the working directory
    // and of how the program was called. The `ec` overload turns a failure into an empty result
    // instead of an exception.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return settings_path_for_executable(exe);
}

}  // namespace engine_cli
