#include "engine/scene/format.hpp"

#include <fmt/format.h>

#include <limits>

#include "engine/core/text.hpp"
#include "engine/scene/core_types_ron.hpp"
#include "platform/ron/lexer.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace engine_scene {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using platform_ron::Reader;
using platform_ron::RonResult;

constexpr std::string_view PARSE_HINT = "a scene is RON; see spiele/kalmor/kalmor-2p.ron for a working one";

const platform_ron::RecordSpec& scene_spec() {
    static const platform_ron::RecordSpec spec{
        "Scene", {"format", "name", "simulation", "view"}, {0, 1}, true};
    return spec;
}

const platform_ron::RecordSpec& simulation_spec() {
    static const platform_ron::RecordSpec spec{
        "SimulationSpec", {"demo", "game", "seed", "rate_hz"}, {2, 3}, true};
    return spec;
}

const platform_ron::RecordSpec& view_spec() {
    static const platform_ron::RecordSpec spec{
        "TerrainViewSpec",
        {"terrain", "grid_kind", "tile_size", "center_tile", "size", "layers", "background"},
        {0, 2, 3, 4, 5, 6},
        true};
    return spec;
}

template <class T, std::size_t N>
RonResult<void> read_numbers(Reader& r, std::array<T, N>& out) {
    static const std::string expected = "a tuple of size " + std::to_string(N);
    return r.read_tuple(expected, N, [&](Reader& r, std::size_t i) { return r.read_into(out[i]); });
}

RonResult<void> read_simulation(Reader& r, SimulationSpec& sim) {
    return r.read_record(simulation_spec(), [&](Reader& r, std::size_t field) -> RonResult<void> {
        switch (field) {
            case 0:
                return r.read_into(sim.demo);
            case 1:
                return r.read_into(sim.game);
            case 2:
                return r.read_into(sim.seed);
            default:
                return r.read_into(sim.rate_hz);
        }
    });
}

RonResult<void> read_view(Reader& r, TerrainViewSpec& view) {
    return r.read_record(view_spec(), [&](Reader& r, std::size_t field) -> RonResult<void> {
        switch (field) {
            case 0:
                return r.read_into(view.terrain);
            case 1: {
                auto kind = read_grid_kind(r);
                if (!kind) return std::unexpected(std::move(kind.error()));
                view.grid_kind = *kind;
                return {};
            }
            case 2:
                return read_numbers(r, view.tile_size);
            case 3:
                return read_numbers(r, view.center_tile);
            case 4:
                return read_numbers(r, view.size);
            case 5: {
                auto layers = read_terrain_layers(r);
                if (!layers) return std::unexpected(std::move(layers.error()));
                view.layers = std::move(*layers);
                return {};
            }
            default:
                return read_numbers(r, view.background);
        }
    });
}

template <class T, class F>
RonResult<void> read_optional(Reader& r, std::optional<T>& out, F&& read) {
    T value;
    auto some = r.read_option([&](Reader& r) { return read(r, value); });
    if (!some) return std::unexpected(std::move(some.error()));
    if (*some)
        out = std::move(value);
    else
        out.reset();
    return {};
}

RonResult<Scene> read_scene(Reader& r) {
    Scene scene;
    auto res = r.read_record(scene_spec(), [&](Reader& r, std::size_t field) -> RonResult<void> {
        switch (field) {
            case 0:
                return r.read_into(scene.format);
            case 1:
                return r.read_into(scene.name);
            case 2:
                return read_optional(r, scene.simulation, read_simulation);
            default:
                return read_optional(r, scene.view, read_view);
        }
    });
    if (!res) return std::unexpected(std::move(res.error()));
    return scene;
}

// Byte offset of a reader position (lines end at LF, columns count characters).
std::size_t offset_of(std::string_view text, platform_ron::Position at) {
    std::size_t off = 0;
    for (std::size_t line = 1; line < at.line && off < text.size(); ++off)
        if (text[off] == '\n') ++line;
    for (std::size_t column = 1; column < at.column && off < text.size(); ++column) {
        ++off;
        while (off < text.size() && (static_cast<unsigned char>(text[off]) & 0xC0) == 0x80) ++off;
    }
    return off;
}

// The reader's stretch begins where the blanks before the offending token began, which can be
// the end of the previous line; an author looks for the token itself, so the line is counted
// from the first character of the stretch that is not whitespace or a comment.
std::size_t error_line(std::string_view text, const platform_ron::Span& span) {
    std::size_t line = span.start.line;
    std::size_t off = offset_of(text, span.start);
    const std::size_t end = offset_of(text, span.end);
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

EngineError parse_error(const platform_ron::Error& error, std::string_view text, std::string_view file) {
    std::uint32_t line = 1;
    if (error.span) {
        constexpr std::size_t MAX_LINE = std::numeric_limits<std::uint32_t>::max();
        line = static_cast<std::uint32_t>(std::min(error_line(text, *error.span), MAX_LINE));
    }
    return EngineError(ErrorCode::SCENE_PARSE_FAILED, "cannot read this scene: " + error.message())
        .with_file(std::string(file), line)
        .with_hint(std::string(PARSE_HINT));
}

void write_pair(platform_ron::Writer& w, const std::array<std::uint32_t, 2>& pair) {
    w.begin_tuple();
    w.integer(pair[0]);
    w.integer(pair[1]);
    w.end_tuple();
}

}  // namespace

Result<Scene> Scene::parse(std::string_view text, std::string_view file) {
    auto scene = platform_ron::read_document<Scene>(text, read_scene);
    if (!scene) return std::unexpected(parse_error(scene.error(), text, file));
    if (auto valid = scene->validate(file); !valid) return std::unexpected(std::move(valid.error()));
    return std::move(*scene);
}

Result<std::string> Scene::to_ron() const {
    platform_ron::Writer w(platform_ron::pretty("\r\n", true));
    w.begin_record("Scene");
    w.field("format");
    w.integer(format);
    w.field("name");
    w.string(name);
    w.field("simulation");
    if (simulation) {
        w.begin_some();
        w.begin_record("SimulationSpec");
        w.field("demo");
        w.string(simulation->demo);
        w.field("game");
        w.string(simulation->game);
        w.field("seed");
        w.integer(simulation->seed);
        w.field("rate_hz");
        w.integer(simulation->rate_hz);
        w.end_record();
        w.end_some();
    } else {
        w.none();
    }
    w.field("view");
    if (view) {
        w.begin_some();
        w.begin_record("TerrainViewSpec");
        w.field("terrain");
        w.string(view->terrain);
        w.field("grid_kind");
        write_grid_kind(w, view->grid_kind);
        w.field("tile_size");
        write_pair(w, view->tile_size);
        w.field("center_tile");
        write_pair(w, view->center_tile);
        w.field("size");
        write_pair(w, view->size);
        w.field("layers");
        write_terrain_layers(w, view->layers);
        w.field("background");
        w.begin_tuple();
        for (std::uint8_t c : view->background) w.integer(c);
        w.end_tuple();
        w.end_record();
        w.end_some();
    } else {
        w.none();
    }
    w.end_record();
    auto text = w.finish();
    if (!text)
        return engine_core::fail(ErrorCode::SCENE_PARSE_FAILED, "cannot write this scene: " + text.error());
    // Every line ends with CR LF except the last, which is ")" and a lone LF.
    *text += '\n';
    return std::move(*text);
}

}  // namespace engine_scene
