/*
 * Picks a reader for a project text from its extension and then from the record name on its first
 * meaningful line, and reports a refusal as an error. validate_content tries to load the saved
 * version through read_saved, since for several kinds the saved text decides what is expected
 * while the new text is what gets parsed. Its branches run in order and the first match settles
 * the kind. Where a reader gives its position only inside a message, span_in recovers it and
 * line_of turns it into a line number. validate_on_disk sends a file's own bytes down the same
 * path.
 */
#include "engine/project/validation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "engine/assets/terrain.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/input/bindings_ron.hpp"
#include "engine/scene/format.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/theme.hpp"
#include "platform/ron/reader.hpp"

namespace engine_project {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// The text after the last dot of the last part; none for a name whose only dot leads it.
std::optional<std::string_view> extension_of(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = last.rfind('.');
    // A dot in a folder name does not count, so "dir.v2/file" has no extension. "a." yields an
    // empty extension rather than none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return last.substr(dot + 1);
}

// Whether the folder that directly holds the file is named `folder`.
bool in_folder(std::string_view path, std::string_view folder) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    std::string_view parent = path.substr(0, slash);
    std::size_t before = parent.rfind('/');
    // The whole folder name is compared, so "myscenes/a.ron" is not in "scenes". With no earlier
    // slash, as in "scenes/a.ron", the parent is already a single name.
    return (before == std::string_view::npos ? parent : parent.substr(before + 1)) == folder;
}

// Gives a view into `text` with leading blanks removed, so the caller's buffer must outlive it. A
// block comment or an attribute line counts as meaningful and is returned, which hides a record
// name behind it.
std::optional<std::string_view> first_meaningful_line(std::string_view text) {
    for (;;) {
        std::size_t nl = text.find('\n');
        // On the last line `nl` is npos, and substr then takes all that is left.
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
        std::size_t start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r' ||
                                       line[start] == '\f' || line[start] == '\v'))
            ++start;
        line.remove_prefix(start);
        if (!line.empty() && line.substr(0, 2) != "//") return line;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

// The saved version of a file, read the way the file route reads it: without waiting on a FIFO or
// a device, a regular file only, and no more than the text editor opens.
engine_core::Result<std::string, std::string> read_saved(const std::filesystem::path& full) {
    const int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    // Closes the descriptor on every return below. The returned error is built before this
    // destructor runs, so close cannot disturb the errno it reports.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::string too_large = "larger than the text editor opens";
    struct stat st {};
    // The open descriptor is examined, not the path, so the checks apply to the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    // Refuses an oversized file before any of it is read into memory.
    if (static_cast<std::uint64_t>(st.st_size) > MAX_TEXT_FILE) return std::unexpected(too_large);
    auto bytes = engine_core::read_to_end(fd, static_cast<std::size_t>(st.st_size));
    if (!bytes) return std::unexpected(bytes.error().message());
    if (bytes->size() > MAX_TEXT_FILE) return std::unexpected(too_large);  // grew while it was read
    return std::move(*bytes);
}

// The line a reader's error names, counted as for scenes (from the offending token); line 1 when
// the error has no position.
std::uint32_t line_of(std::string_view content, const std::optional<platform_ron::Span>& span) {
    if (!span) return 1;
    constexpr std::size_t MAX_LINE = std::numeric_limits<std::uint32_t>::max();
    // Clamped before the cast, so a huge line number becomes the largest 32-bit value instead of
    // wrapping round to a small one.
    return static_cast<std::uint32_t>(std::min(engine_scene::error_line(content, *span), MAX_LINE));
}

// Takes a decimal number off the front of `text`. With no digit there, or a value too large for
// size_t, it gives nothing and leaves `text` as it was.
std::optional<std::size_t> number_at(std::string_view& text) {
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

std::optional<platform_ron::Position> position_at(std::string_view& text) {
    auto line = number_at(text);
    if (!line || !text.starts_with(':')) return std::nullopt;
    text.remove_prefix(1);
    auto column = number_at(text);
    if (!column) return std::nullopt;
    return platform_ron::Position{*line, *column};
}

// The theme and UI readers give their errors as text, "Theme-RON unlesbar: L:C: ..." or with
// "L:C-L:C": the position is read back from behind the first ": ".
std::optional<platform_ron::Span> span_in(std::string_view message) {
    std::size_t colon = message.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view rest = message.substr(colon + 2);
    auto start = position_at(rest);
    if (!start) return std::nullopt;
    // Without a second position the span starts and ends at the same place: "Theme-RON unlesbar:
    // 5:9: ..." gives 5:9 to 5:9, while "5:9-5:12: ..." ends at 5:12.
    platform_ron::Span span{*start, *start};
    if (rest.starts_with('-')) {
        rest.remove_prefix(1);
        auto end = position_at(rest);
        if (!end) return std::nullopt;
        span.end = *end;
    }
    if (!rest.starts_with(':')) return std::nullopt;
    return span;
}

EngineError at_file(ErrorCode code, std::string message, std::string_view relative, std::uint32_t line) {
    return EngineError(code, std::move(message)).with_file(std::string(relative), line);
}

// A RON syntax check: the content must read as one generic value.
std::optional<platform_ron::Error> ron_syntax_error(std::string_view content) {
    // The value read is dropped; only success matters. Field names and types are not checked, so
    // "HudFarben(a: 1)" passes.
    auto value = platform_ron::read_document<platform_ron::Value>(
        content, [](platform_ron::Reader& r) { return r.read_value(); });
    if (value) return std::nullopt;
    return value.error();
}

}  // namespace

std::string_view kind_name(ValidatedKind kind) {
    // Indexed by the enumerator's value, so the words must stay in the order of ValidatedKind, and
    // a new kind needs its word at the same position.
    static constexpr std::string_view NAMES[] = {"scene", "map", "ui", "theme", "eingabe", "hud", "text"};
    return NAMES[static_cast<std::size_t>(kind)];
}

std::string_view category_of(std::string_view path) {
    std::size_t slash = path.rfind('/');
    // Tested before the extension, which would otherwise make it "ron". The comparison is
    // case-sensitive: "data/Catalog.ron" is plain "ron".
    if ((slash == std::string_view::npos ? path : path.substr(slash + 1)) == "catalog.ron") return "catalog";
    auto ext = extension_of(path);
    if (!ext) return "other";
    // The words are literals, so the returned view stays valid after `path` is gone. Extensions
    // match in lower case only; "a.PNG" is "other".
    static constexpr std::pair<std::string_view, std::string_view> TABLE[] = {
        {"ron", "ron"},     {"map", "map"},     {"csv", "csv"},    {"txt", "text"},    {"png", "binary"},
        {"jpg", "binary"},  {"jpeg", "binary"}, {"gif", "binary"}, {"webp", "binary"}, {"glb", "binary"},
        {"gltf", "binary"}, {"bin", "binary"},  {"rs", "rust"},    {"md", "markdown"}, {"wgsl", "wgsl"},
        {"toml", "toml"},   {"json", "json"},   {"lang", "lang"},
    };
    for (const auto& [e, category] : TABLE)
        if (*ext == e) return category;
    return "other";
}

std::string_view language_of(std::string_view path) {
    auto ext = extension_of(path);
    // RON and WGSL share the Rust highlighting.
    if (ext && (*ext == "rs" || *ext == "ron" || *ext == "wgsl")) return "rust";
    if (ext && *ext == "json") return "json";
    return "text";
}

bool first_struct_is(std::string_view text, std::string_view name) {
    auto line = first_meaningful_line(text);
    if (!line || line->substr(0, name.size()) != name) return false;
    std::string_view rest = line->substr(name.size());
    // The bracket ends the name, so "Themes(" is not a "Theme". At most one space may stand before
    // it: "Theme  (" with two does not match.
    return rest.starts_with("(") || rest.starts_with(" (");
}

engine_core::Result<ValidatedKind> validate_content(const std::filesystem::path& full,
                                                    std::string_view relative, std::string_view content) {
    auto ext = extension_of(relative);
    // Other extensions are accepted without looking at the content, so a broken JSON file still
    // counts as Text.
    if (!ext || (*ext != "map" && *ext != "ron")) return ValidatedKind::Text;
    if (*ext == "map") {
        auto terrain = ENGINE_TRY(engine_assets::Terrain::parse_text(content, relative));
        if (terrain.to_text() != content)
            return engine_core::fail(
                at_file(ErrorCode::MAP_PARSE_FAILED, "this map parses but is not in its canonical text form",
                        relative, 1)
                    .with_hint("a map has exactly one text form; save it from the form editor, or match the "
                               "canonical spelling (upper-case hex, sorted blossoms, one trailing newline)"));
        return ValidatedKind::Map;
    }

    // Declared outside the `if` because `detection` may point into it for the rest of the
    // function.
    std::string saved;
    std::string_view detection = content;
    // A failed read is not an error here: when the file is absent, too large, not regular or not
    // UTF-8, the new text decides its own kind.
    if (auto bytes = read_saved(full); bytes && engine_core::is_valid_utf8(*bytes)) {
        saved = std::move(*bytes);
        detection = saved;
    }
    auto line = first_meaningful_line(detection);
    // Detection looks at the saved text, but the new content is what gets parsed. The reader's
    // error is passed on as it is.
    if (line && (line->starts_with("Scene(") || line->starts_with("Scene ("))) {
        ENGINE_TRY(engine_scene::Scene::parse(content, relative));
        return ValidatedKind::Scene;
    }
    // With a saved theme, new text "Node(widget: Container)" still comes here and fails as a
    // theme, and so does an empty text.
    if (first_struct_is(detection, "Theme")) {
        auto theme = engine_ui::Theme::from_ron(content);
        if (!theme)
            return engine_core::fail(at_file(ErrorCode::THEME_PARSE_FAILED, theme.error(), relative,
                                             line_of(content, span_in(theme.error()))));
        return ValidatedKind::Theme;
    }
    if (first_struct_is(detection, "Node")) {
        auto node = engine_ui::Node::from_ron(content);
        if (!node)
            return engine_core::fail(at_file(ErrorCode::UI_PARSE_FAILED, node.error().to_string(), relative,
                                             line_of(content, span_in(node.error().to_string()))));
        return ValidatedKind::Ui;
    }
    // Looks at the new text, but only after the checks on the saved one: a saved theme overwritten
    // with "ActionMap(" has already been refused above. This reader's error carries its span, so
    // nothing is read back from the message.
    if (first_struct_is(content, "ActionMap")) {
        auto map = engine_input::parse_action_map(content);
        if (!map)
            return engine_core::fail(
                at_file(ErrorCode::SETTINGS_PARSE_FAILED,
                        "the input map (ActionMap) does not read: " + map.error().to_string(), relative,
                        line_of(content, map.error().span)));
        return ValidatedKind::Eingabe;
    }
    if (first_struct_is(detection, "HudFarben")) {
        if (auto error = ron_syntax_error(content))
            return engine_core::fail(at_file(ErrorCode::INVALID_ARGUMENT,
                                             "the HUD colours are not valid RON: " + error->to_string(),
                                             relative, line_of(content, error->span)));
        return ValidatedKind::Hud;
    }
    // These records have no kind of their own: they must be valid RON, but the result is Text.
    if (first_struct_is(content, "Biome") || first_struct_is(content, "Klaenge") ||
        first_struct_is(content, "BodenMaterial")) {
        if (auto error = ron_syntax_error(content))
            return engine_core::fail(at_file(ErrorCode::INVALID_ARGUMENT,
                                             "the data file is not valid RON: " + error->to_string(),
                                             relative, line_of(content, error->span)));
        return ValidatedKind::Text;
    }
    // The game's own scenes are written without the record name, which the scene reader accepts:
    // a ".ron" file directly in a folder named "scenes" is a scene all the same.
    if (in_folder(relative, "scenes")) {
        ENGINE_TRY(engine_scene::Scene::parse(content, relative));
        return ValidatedKind::Scene;
    }
    // Any other ".ron" content is accepted unchecked, even if it is not valid RON.
    return ValidatedKind::Text;
}

engine_core::Result<std::string_view> validate_on_disk(const std::filesystem::path& full,
                                                       std::string_view relative) {
    // validate_content reads the file again to detect its kind. Unlike there, a failed read is an
    // error here, with the path in the message only and no file set on it.
    auto bytes = read_saved(full);
    if (!bytes)
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 "cannot read " + full.string() + ": " + bytes.error());
    if (!engine_core::is_valid_utf8(*bytes))
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 "cannot read " + full.string() + ": stream did not contain valid UTF-8");
    // kind_name gives a view of a literal, so the result outlives `bytes`.
    return kind_name(ENGINE_TRY(validate_content(full, relative, *bytes)));
}

}  // namespace engine_project
