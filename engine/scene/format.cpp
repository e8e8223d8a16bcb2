/*
 * Turns scene RON into a Scene and back, with one set of record tables driving both directions.
 * Scene::parse reads through scene_record, which nests the simulation and view tables, and then
 * validates; a reader error becomes an EngineError with file, line and hint. Scene::to_ron writes
 * through the same tables without validating. To name a useful line, the reader's line and column
 * positions are turned into byte offsets and the blanks and comments before the offending token
 * are skipped.
 */
#include "engine/scene/format.hpp"

#include <fmt/format.h>

#include <limits>

#include "engine/core/text.hpp"
#include "engine/scene/core_types_ron.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/lexer.hpp"

namespace engine_scene {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using platform_ron::field;
using platform_ron::list_of;
using platform_ron::optional_of;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::unit_enum;

constexpr std::string_view PARSE_HINT =
    "a scene is RON; see spiele/kalmor3d/scenes/gefecht.ron for a working one";

const Record<SimulationSpec>& simulation_record() {
    // A member declared with field may be left out and keeps its default; a missing required one
    // is an error. A text with neither demo nor game therefore reads, and validation refuses it.
    // The order here is also the order of writing and of the names listed in error messages.
    static const Record<SimulationSpec> record{"SimulationSpec",
                                               {
                                                   field("demo", &SimulationSpec::demo),
                                                   field("game", &SimulationSpec::game),
                                                   required("seed", &SimulationSpec::seed),
                                                   required("rate_hz", &SimulationSpec::rate_hz),
                                               },
                                               {.deny_unknown_fields = true}};
    return record;
}

const Record<TerrainViewSpec>& view_record() {
    // Leaving out grid_kind keeps the struct's default, Iso. The enum members need their specs
    // passed in to be read by name.
    static const Record<TerrainViewSpec> record{
        "TerrainViewSpec",
        {
            required("terrain", &TerrainViewSpec::terrain),
            field("grid_kind", &TerrainViewSpec::grid_kind,
                  unit_enum<engine_core::GridKind>(grid_kind_spec())),
            required("tile_size", &TerrainViewSpec::tile_size),
            required("center_tile", &TerrainViewSpec::center_tile),
            required("size", &TerrainViewSpec::size),
            required("layers", &TerrainViewSpec::layers,
                     list_of<engine_core::TerrainLayer>(
                         unit_enum<engine_core::TerrainLayer>(terrain_layer_spec()))),
            required("background", &TerrainViewSpec::background),
        },
        {.deny_unknown_fields = true}};
    return record;
}

const Record<Scene>& scene_record() {
    static const Record<Scene> record{
        "Scene",
        {
            required("format", &Scene::format),
            required("name", &Scene::name),
            field("simulation", &Scene::simulation, optional_of(simulation_record())),
            field("view", &Scene::view, optional_of(view_record())),
        },
        {.deny_unknown_fields = true}};
    return record;
}

// Byte offset of a reader position (lines end at LF, columns count characters).
std::size_t offset_of(std::string_view text, platform_ron::Position at) {
    std::size_t off = 0;
    for (std::size_t line = 1; line < at.line && off < text.size(); ++off)
        if (text[off] == '\n') ++line;
    for (std::size_t column = 1; column < at.column && off < text.size(); ++column) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they do not count as columns.
        ++off;
        while (off < text.size() && (static_cast<unsigned char>(text[off]) & 0xC0) == 0x80) ++off;
    }
    return off;
}

}  // namespace

// The reader's stretch begins where the blanks before the offending token began, which can be
// the end of the previous line; an author looks for the token itself, so the line is counted
// from the first character of the stretch that is not whitespace or a comment.
std::size_t error_line(std::string_view text, const platform_ron::Span& span) {
    std::size_t line = span.start.line;
    std::size_t off = offset_of(text, span.start);
    const std::size_t end = offset_of(text, span.end);
    // Each round skips one blank or one comment. A line comment is skipped up to its LF but not
    // over it, so the next round counts that line. Anything else, undecodable bytes included, ends
    // the search.
    while (off < end) {
        std::size_t next = off;
        const std::optional<char32_t> c = engine_core::decode_utf8(text, next);
        if (c && platform_ron::is_whitespace_char(*c)) {
            if (*c == U'\n') ++line;
            off = next;
        } else if (text.substr(off, 2) == "//") {
            while (off < end && text[off] != '\n') ++off;
        } else if (text.substr(off, 2) == "/*") {
            std::size_t depth = 0, lines = 0, at = off;
            do {
                if (text.substr(at, 2) == "/*")
                    ++depth, at += 2;
                else if (text.substr(at, 2) == "*/")
                    --depth, at += 2;
                else
                    lines += text[at++] == '\n';
            } while (depth > 0 && at < end);
            if (depth > 0) break;
            line += lines;
            off = at;
        } else {
            break;
        }
    }
    return line;
}

namespace {

EngineError parse_error(const platform_ron::Error& error, std::string_view text, std::string_view file) {
    std::uint32_t line = 1;
    if (error.span) {
        constexpr std::size_t MAX_LINE = std::numeric_limits<std::uint32_t>::max();
        // Capped before the cast, so that a huge line number cannot wrap to a small one.
        line = static_cast<std::uint32_t>(std::min(error_line(text, *error.span), MAX_LINE));
    }
    return EngineError(ErrorCode::SCENE_PARSE_FAILED, "cannot read this scene: " + error.message())
        .with_file(std::string(file), line)
        .with_hint(std::string(PARSE_HINT));
}

}  // namespace

Result<Scene> Scene::parse(std::string_view text, std::string_view file) {
    auto scene = platform_ron::read_document<Scene>(text, [](Reader& r) { return scene_record().read(r); });
    if (!scene) return std::unexpected(parse_error(scene.error(), text, file));
    // A broken rule returns from here with validation's own error, without the parse prefix or
    // hint.
    ENGINE_TRY(scene->validate(file));
    // The scene sits inside the result object, so without the move it would be copied.
    return std::move(*scene);
}

Result<std::string> Scene::to_ron() const {
    platform_ron::Writer w(platform_ron::pretty("\r\n", true));
    scene_record().write(w, *this);
    auto text = w.finish();
    // A failed write shares its error code with a failed read; only the message tells them apart.
    if (!text)
        return engine_core::fail(ErrorCode::SCENE_PARSE_FAILED,
                                 "cannot write this scene: " + text.error().message());
    // Every line ends with CR LF except the last, which is ")" and a lone LF.
    *text += '\n';
    return std::move(*text);
}

}  // namespace engine_scene
