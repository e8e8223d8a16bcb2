/*
 * Reads and writes settings, key bindings and scenes with hand-written handlers instead of field
 * tables. The record readers give the Reader a list of names and a handler; the handler receives
 * the position of the name that was met and stores the value, so the numbers in each switch are
 * bound to the order of the names. Enum values are held as positions in an EnumSpec, and the
 * writers index the same spec to get the names back. read_settings and read_scene fill a default
 * struct, passing parts of it to nested readers. In the writers each begin call needs its matching
 * end.
 */
#pragma once
// Typed records of the kinds the system's RON files hold (settings, key bindings, scenes),
// written against the reader and writer the way their subsystems will be. Tests only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace fixture {

using platform_ron::Reader;
using platform_ron::RonResult;
using platform_ron::Writer;

// Leaves the enclosing function or lambda with the error of expr and drops a success value. The
// local is called r_ because the callers' expressions use r: with the same name, the initialiser
// would refer to the new variable itself. Commas in an argument are fine as long as they stand
// inside parentheses, as in the read_record calls below.
#define TRY(expr)                                                      \
    do {                                                               \
        if (auto r_ = (expr); !r_) return std::unexpected(r_.error()); \
    } while (0)

// ---- enums ----

inline const platform_ron::EnumSpec QUALITY{"QualityPreset", {"Low", "Medium", "High", "Ultra", "Custom"}};
// Graphics::vsync defaults to 0, which means Fifo as long as that name stands first.
inline const platform_ron::EnumSpec VSYNC{"VsyncSetting", {"Fifo", "Mailbox", "Immediate"}};
// Digit is 10, Letter is 11 and F is 12, numbers that read_key and write_key test directly because
// these three carry a payload. A name inserted before them shifts all three, and both functions
// have to follow.
inline const platform_ron::EnumSpec KEY{"Key",
                                        {"Escape", "Space", "Enter", "Tab", "Left", "Right", "Up", "Down",
                                         "Control", "Shift", "Digit", "Letter", "F"}};
inline const platform_ron::EnumSpec MOUSE{"MouseButton", {"Left", "Right", "Middle"}};
inline const platform_ron::EnumSpec PAD_BUTTON{
    "GamepadButton",
    {"South", "East", "North", "West", "LeftShoulder", "RightShoulder", "Select", "Start", "DPadUp",
     "DPadDown", "DPadLeft", "DPadRight"}};
inline const platform_ron::EnumSpec PAD_AXIS{
    "GamepadAxis", {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"}};
inline const platform_ron::EnumSpec DIRECTION{"AxisDirection", {"Negative", "Positive"}};
// read_raw_input and write_action_map branch on these positions: 0 Key, 1 MouseButton, 2
// GamepadButton, 3 GamepadAxis.
inline const platform_ron::EnumSpec RAW_INPUT{"RawInput",
                                              {"Key", "MouseButton", "GamepadButton", "GamepadAxis"}};
inline const platform_ron::EnumSpec GRID_KIND{"GridKind", {"Iso", "Ortho", "Hex"}};
inline const platform_ron::EnumSpec LAYER{"TerrainLayer", {"Ground", "Cliffs", "Kalmor", "StartMarkers"}};

// ---- settings ----

struct RenderQuality {
    // Position 3 in QUALITY, which is Ultra.
    std::size_t preset = 3;
    bool anti_aliasing = true, environment = true, ambient_occlusion = true, bloom = true, tonemap = true;
    bool operator==(const RenderQuality&) const = default;
};

struct Graphics {
    std::uint32_t width = 1280, height = 720;
    bool fullscreen = false;
    std::size_t vsync = 0;
    // Empty and 0 are different values: None in the text gives an empty optional, Some(0) one that
    // holds 0.
    std::optional<std::uint32_t> frame_limit;
    bool resolution_chosen = false, bloom = true, lighting = true;
    std::uint8_t particle_density = 100;
    std::uint32_t ui_scale = 0;
    RenderQuality render_quality;
    bool operator==(const Graphics&) const = default;
};

struct Audio {
    std::uint8_t master = 100, music = 50, effects = 90, speech = 100;
    bool operator==(const Audio&) const = default;
};

// payload has a meaning for variants 10 to 12. The defaulted operator== compares it for the others
// too, so a plain key such as Escape has to keep payload at 0 to equal one read into a fresh Key.
struct Key {
    std::size_t variant = 0;
    std::uint32_t payload = 0;  // digit, letter code point or function key number
    bool operator==(const Key&) const = default;
};

// Holds the members of all four variants side by side, and variant tells which are in use: key for
// 0, button for 1 and 2, axis and direction for 3. The unused ones should stay at their defaults,
// since operator== compares them as well.
struct RawInput {
    std::size_t variant = 0;
    Key key;
    std::size_t button = 0;
    std::size_t axis = 0, direction = 0;
    bool operator==(const RawInput&) const = default;
};

struct Binding {
    RawInput input;
    std::string action;
    bool operator==(const Binding&) const = default;
};

struct ActionMap {
    std::vector<Binding> bindings;
    bool operator==(const ActionMap&) const = default;
};

struct Settings {
    std::uint32_t schema_version = 1;
    Graphics graphics;
    Audio audio;
    // Stands directly in Settings, while the text nests it in a `camera` record; read_settings
    // removes that level and write_settings adds it.
    std::uint32_t edge_scroll_speed = 35;
    ActionMap controls;
    std::string language = "en";
    bool operator==(const Settings&) const = default;
};

// Stores into q as the fields are met: a field that is not in the text leaves its member as the
// caller passed it, and after an error q may be partly overwritten.
inline RonResult<void> read_quality(Reader& r, RenderQuality& q) {
    static const platform_ron::RecordSpec spec{
        "RenderQualitySettings",
        {"preset", "anti_aliasing", "environment", "ambient_occlusion", "bloom", "tonemap"},
        {}};
    // f is a position in spec's names, and the default branch stands for the last one, tonemap at
    // 5. A name added at the end without a case of its own would land in that branch and overwrite
    // tonemap.
    return r.read_record(spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
        switch (f) {
            case 0: {
                auto v = r.read_unit_enum(QUALITY);
                // read_unit_enum's result carries a position and this handler's carries nothing,
                // so the error has to be wrapped anew to pass from one type to the other.
                if (!v) return std::unexpected(v.error());
                q.preset = *v;
                return {};
            }
            case 1:
                return r.read_into(q.anti_aliasing);
            case 2:
                return r.read_into(q.environment);
            case 3:
                return r.read_into(q.ambient_occlusion);
            case 4:
                return r.read_into(q.bloom);
            default:
                return r.read_into(q.tonemap);
        }
    });
}

inline RonResult<void> read_graphics(Reader& r, Graphics& g) {
    static const platform_ron::RecordSpec spec{
        "GraphicsSettings",
        {"width", "height", "fullscreen", "vsync", "frame_limit", "resolution_chosen", "bloom", "lighting",
         "particle_density", "ui_scale", "render_quality"},
        {}};
    return r.read_record(spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
        switch (f) {
            case 0:
                return r.read_into(g.width);
            case 1:
                return r.read_into(g.height);
            case 2:
                return r.read_into(g.fullscreen);
            case 3: {
                auto v = r.read_unit_enum(VSYNC);
                if (!v) return std::unexpected(v.error());
                g.vsync = *v;
                return {};
            }
            case 4: {
                // limit is 0 after None and also after Some(0), so the flag that read_option
                // returns decides whether frame_limit gets a value.
                std::uint32_t limit = 0;
                auto some = r.read_option([&](Reader& r) { return r.read_into(limit); });
                if (!some) return std::unexpected(some.error());
                g.frame_limit = *some ? std::optional(limit) : std::nullopt;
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
            // Position 10, render_quality. It is read in place, so a nested record that names some
            // fields keeps the defaults of the others.
            default:
                return read_quality(r, g.render_quality);
        }
    });
}

inline RonResult<void> read_audio(Reader& r, Audio& a) {
    static const platform_ron::RecordSpec spec{"AudioSettings", {"master", "music", "effects", "speech"}, {}};
    return r.read_record(spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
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

inline RonResult<void> read_key(Reader& r, Key& k) {
    return r.read_enum(KEY, [&](Reader& r, std::size_t v) -> RonResult<void> {
        // Set before the payload is read, so a failed payload leaves the new variant with the old
        // payload in k. The error travels up through read_raw_input, and read_action_map then
        // drops the whole binding.
        k.variant = v;
        if (v == 10 || v == 12)
            return r.read_newtype_payload([&](Reader& r) -> RonResult<void> {
                // Digit and F are read through a uint8_t, so payload receives a value from 0 to
                // 255 although it is wider.
                std::uint8_t n = 0;
                TRY(r.read_into(n));
                k.payload = n;
                return {};
            });
        if (v == 11)
            return r.read_newtype_payload([&](Reader& r) -> RonResult<void> {
                // Letter holds one character, kept as its code point: 'A' is stored as 65, and
                // write_key turns 65 back into the character.
                char32_t c = 0;
                TRY(r.read_into(c));
                k.payload = c;
                return {};
            });
        // The other variants are a bare name, so nothing is left to read.
        return {};
    });
}

inline RonResult<void> read_raw_input(Reader& r, RawInput& in) {
    // These fields belong to an enum variant, not to a named record, hence the empty name. The
    // handler below relies on axis being position 0 and direction position 1.
    static const platform_ron::RecordSpec axis_fields = platform_ron::all_required("", {"axis", "direction"});
    return r.read_enum(RAW_INPUT, [&](Reader& r, std::size_t v) -> RonResult<void> {
        in.variant = v;
        switch (v) {
            case 0:
                return r.read_newtype_payload([&](Reader& r) { return read_key(r, in.key); });
            case 1:
            case 2:
                // Both kinds of button share in.button, and v picks the list of names. The same
                // number differs between them, 0 being Left in MOUSE and South in PAD_BUTTON, so
                // button has no meaning without variant.
                return r.read_newtype_payload([&](Reader& r) -> RonResult<void> {
                    auto b = r.read_unit_enum(v == 1 ? MOUSE : PAD_BUTTON);
                    if (!b) return std::unexpected(b.error());
                    in.button = *b;
                    return {};
                });
            default:
                return r.read_struct_payload(axis_fields, [&](Reader& r, std::size_t f) -> RonResult<void> {
                    auto e = r.read_unit_enum(f == 0 ? PAD_AXIS : DIRECTION);
                    if (!e) return std::unexpected(e.error());
                    (f == 0 ? in.axis : in.direction) = *e;
                    return {};
                });
        }
    });
}

inline RonResult<void> read_action_map(Reader& r, ActionMap& m) {
    static const platform_ron::RecordSpec map_spec = platform_ron::all_required("ActionMap", {"bindings"});
    static const platform_ron::RecordSpec binding_spec =
        platform_ron::all_required("Binding", {"input", "action"});
    // The position goes unused because map_spec has a single name.
    return r.read_record(map_spec, [&](Reader& r, std::size_t) {
        // The list in the text replaces the bindings that m held instead of adding to them.
        m.bindings.clear();
        return r.read_list([&](Reader& r) -> RonResult<void> {
            // A fresh Binding for each element keeps the members set by one variant out of the
            // next binding. It joins m after its record was read whole, so a failed element is not
            // added, though those before it remain in m.
            Binding b;
            TRY(r.read_record(binding_spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
                if (f == 0) return read_raw_input(r, b.input);
                return r.read_into(b.action);
            }));
            m.bindings.push_back(std::move(b));
            return {};
        });
    });
}

inline RonResult<Settings> read_settings(std::string_view text) {
    return platform_ron::read_document<Settings>(text, [](Reader& r) -> RonResult<Settings> {
        static const platform_ron::RecordSpec spec{
            "Settings", {"schema_version", "graphics", "audio", "camera", "controls", "language"}, {}};
        static const platform_ron::RecordSpec camera{"CameraSettings", {"edge_scroll_speed"}, {}};
        // s starts with the defaults from the struct definitions, and the handlers overwrite what
        // the text names. On an error TRY returns without s, so the caller gets no half-filled
        // Settings.
        Settings s;
        TRY(r.read_record(spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
            switch (f) {
                case 0:
                    return r.read_into(s.schema_version);
                case 1:
                    return read_graphics(r, s.graphics);
                case 2:
                    return read_audio(r, s.audio);
                case 3:
                    return r.read_record(
                        camera, [&](Reader& r, std::size_t) { return r.read_into(s.edge_scroll_speed); });
                case 4:
                    return read_action_map(r, s.controls);
                default:
                    return r.read_into(s.language);
            }
        }));
        return s;
    });
}

// Takes a text that holds an ActionMap alone, the same record that read_settings finds under
// `controls`.
inline RonResult<ActionMap> read_bindings(std::string_view text) {
    return platform_ron::read_document<ActionMap>(text, [](Reader& r) -> RonResult<ActionMap> {
        ActionMap m;
        TRY(read_action_map(r, m));
        return m;
    });
}

// Mirrors read_key branch by branch, so the two have to change together. k.variant is used
// directly as an index and has to be below 13, the number of names in KEY.
inline void write_key(Writer& w, const Key& k) {
    const std::string& name = KEY.variants[k.variant];
    if (k.variant == 10 || k.variant == 12) {
        w.begin_variant_newtype(name);
        // Narrows to the width that read_key reads, so payloads up to 255 pass unchanged.
        w.integer(static_cast<std::uint8_t>(k.payload));
        w.end_newtype();
    } else if (k.variant == 11) {
        w.begin_variant_newtype(name);
        w.character(static_cast<char32_t>(k.payload));
        w.end_newtype();
    } else {
        w.unit_variant(name);
    }
}

inline void write_action_map(Writer& w, const ActionMap& m) {
    w.begin_record("ActionMap");
    w.field("bindings");
    w.begin_list();
    for (const Binding& b : m.bindings) {
        w.begin_record("Binding");
        w.field("input");
        const std::string& variant = RAW_INPUT.variants[b.input.variant];
        // The axis variant has named fields and is closed with end_record; the other three wrap
        // one value and are closed with end_newtype. Mixing the two up would leave the nesting
        // unbalanced.
        if (b.input.variant == 3) {
            w.begin_variant_record(variant);
            w.field("axis");
            w.unit_variant(PAD_AXIS.variants[b.input.axis]);
            w.field("direction");
            w.unit_variant(DIRECTION.variants[b.input.direction]);
            w.end_record();
        } else {
            w.begin_variant_newtype(variant);
            if (b.input.variant == 0)
                write_key(w, b.input.key);
            else
                w.unit_variant((b.input.variant == 1 ? MOUSE : PAD_BUTTON).variants[b.input.button]);
            w.end_newtype();
        }
        w.field("action");
        w.string(b.action);
        w.end_record();
    }
    w.end_list();
    w.end_record();
}

// The names are spelled out again here, in the order of the specs in the readers. A field added to
// a spec but not here would be missing from the text, and a round trip would bring back its
// default.
inline std::string write_settings(const Settings& s) {
    Writer w(platform_ron::pretty("\r\n", true));
    w.begin_record("Settings");
    w.field("schema_version");
    w.integer(s.schema_version);
    w.field("graphics");
    const Graphics& g = s.graphics;
    w.begin_record("GraphicsSettings");
    // The comma operator finishes its left side first, so the name is written before its value.
    w.field("width"), w.integer(g.width);
    w.field("height"), w.integer(g.height);
    w.field("fullscreen"), w.boolean(g.fullscreen);
    w.field("vsync"), w.unit_variant(VSYNC.variants[g.vsync]);
    w.field("frame_limit");
    // An empty limit is written as None instead of being left out, so the field appears in the
    // text either way.
    if (g.frame_limit) {
        w.begin_some();
        w.integer(*g.frame_limit);
        w.end_some();
    } else {
        w.none();
    }
    w.field("resolution_chosen"), w.boolean(g.resolution_chosen);
    w.field("bloom"), w.boolean(g.bloom);
    w.field("lighting"), w.boolean(g.lighting);
    w.field("particle_density"), w.integer(g.particle_density);
    w.field("ui_scale"), w.integer(g.ui_scale);
    w.field("render_quality");
    const RenderQuality& q = g.render_quality;
    w.begin_record("RenderQualitySettings");
    w.field("preset"), w.unit_variant(QUALITY.variants[q.preset]);
    w.field("anti_aliasing"), w.boolean(q.anti_aliasing);
    w.field("environment"), w.boolean(q.environment);
    w.field("ambient_occlusion"), w.boolean(q.ambient_occlusion);
    w.field("bloom"), w.boolean(q.bloom);
    w.field("tonemap"), w.boolean(q.tonemap);
    w.end_record();
    // Closes GraphicsSettings; the call before it closed the nested RenderQualitySettings. With
    // one of the two missing, audio would be written as a field inside graphics.
    w.end_record();
    w.field("audio");
    w.begin_record("AudioSettings");
    w.field("master"), w.integer(s.audio.master);
    w.field("music"), w.integer(s.audio.music);
    w.field("effects"), w.integer(s.audio.effects);
    w.field("speech"), w.integer(s.audio.speech);
    w.end_record();
    w.field("camera");
    w.begin_record("CameraSettings");
    w.field("edge_scroll_speed"), w.integer(s.edge_scroll_speed);
    w.end_record();
    w.field("controls");
    write_action_map(w, s.controls);
    w.field("language");
    w.string(s.language);
    w.end_record();
    return w.finish().value();
}

// ---- scene ----

struct TerrainView {
    std::string terrain;
    // Position in GRID_KIND, so the default is Iso.
    std::size_t grid_kind = 0;
    std::uint32_t tile_size[2] = {0, 0}, center_tile[2] = {0, 0}, size[2] = {0, 0};
    // Positions in LAYER, in the order of the text and with repeats kept.
    std::vector<std::size_t> layers;
    std::uint8_t background[3] = {0, 0, 0};
};

struct Simulation {
    std::string demo, game;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;
};

struct Scene {
    std::uint32_t format = 0;
    std::string name;
    std::optional<Simulation> simulation;
    std::optional<TerrainView> view;
};

// N is deduced from the array, so the count asked of read_tuple matches the destination. expected
// is a separate static for each instantiation: tile_size gets `a tuple of size 2` and background
// `a tuple of size 3`. Elements go straight into out, so a failure partway leaves the earlier ones
// changed.
template <class T, std::size_t N>
RonResult<void> read_fixed_tuple(Reader& r, T (&out)[N]) {
    static const std::string expected = "a tuple of size " + std::to_string(N);
    return r.read_tuple(expected, N, [&](Reader& r, std::size_t i) { return r.read_into(out[i]); });
}

inline RonResult<Scene> read_scene(std::string_view text) {
    return platform_ron::read_document<Scene>(text, [](Reader& r) -> RonResult<Scene> {
        // The number lists are positions in the names before them: {0, 1} is format and name, and
        // the list in view_spec leaves out 1, grid_kind. Inserting a name means renumbering these
        // lists along with the switch cases below.
        static const platform_ron::RecordSpec scene_spec{
            "Scene", {"format", "name", "simulation", "view"}, {0, 1}, true};
        static const platform_ron::RecordSpec sim_spec{
            "SimulationSpec", {"demo", "game", "seed", "rate_hz"}, {2, 3}, true};
        static const platform_ron::RecordSpec view_spec{
            "TerrainViewSpec",
            {"terrain", "grid_kind", "tile_size", "center_tile", "size", "layers", "background"},
            {0, 2, 3, 4, 5, 6},
            true};
        Scene s;
        TRY(r.read_record(scene_spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
            switch (f) {
                case 0:
                    return r.read_into(s.format);
                case 1:
                    return r.read_into(s.name);
                case 2: {
                    // Filled on the side and copied into s for Some alone, so None leaves
                    // s.simulation empty instead of holding a default Simulation.
                    Simulation sim;
                    auto some = r.read_option([&](Reader& r) {
                        // This f is a position in sim_spec and hides the outer f, which counts in
                        // scene_spec.
                        return r.read_record(sim_spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
                            switch (f) {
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
                    });
                    if (!some) return std::unexpected(some.error());
                    if (*some) s.simulation = sim;
                    return {};
                }
                // Position 3, view, handled like simulation: v is filled first and copied into s
                // when the option was Some.
                default: {
                    TerrainView v;
                    auto some = r.read_option([&](Reader& r) {
                        return r.read_record(view_spec, [&](Reader& r, std::size_t f) -> RonResult<void> {
                            switch (f) {
                                case 0:
                                    return r.read_into(v.terrain);
                                case 1: {
                                    auto k = r.read_unit_enum(GRID_KIND);
                                    if (!k) return std::unexpected(k.error());
                                    v.grid_kind = *k;
                                    return {};
                                }
                                case 2:
                                    return read_fixed_tuple(r, v.tile_size);
                                case 3:
                                    return read_fixed_tuple(r, v.center_tile);
                                case 4:
                                    return read_fixed_tuple(r, v.size);
                                case 5:
                                    return r.read_list([&](Reader& r) -> RonResult<void> {
                                        auto l = r.read_unit_enum(LAYER);
                                        if (!l) return std::unexpected(l.error());
                                        // v is new for this field and its layers start empty, so
                                        // no clear is needed before the list as in
                                        // read_action_map.
                                        v.layers.push_back(*l);
                                        return {};
                                    });
                                default:
                                    return read_fixed_tuple(r, v.background);
                            }
                        });
                    });
                    if (!some) return std::unexpected(some.error());
                    if (*some) s.view = v;
                    return {};
                }
            }
        }));
        return s;
    });
}

inline std::string write_scene(const Scene& s) {
    Writer w(platform_ron::pretty("\r\n", true));
    w.begin_record("Scene");
    w.field("format"), w.integer(s.format);
    w.field("name"), w.string(s.name);
    w.field("simulation");
    if (s.simulation) {
        w.begin_some();
        w.begin_record("SimulationSpec");
        w.field("demo"), w.string(s.simulation->demo);
        w.field("game"), w.string(s.simulation->game);
        w.field("seed"), w.integer(s.simulation->seed);
        w.field("rate_hz"), w.integer(s.simulation->rate_hz);
        w.end_record();
        w.end_some();
    } else {
        w.none();
    }
    w.field("view");
    if (s.view) {
        const TerrainView& v = *s.view;
        // Takes a reference to an array of exactly two, so passing background, which has three
        // elements, would not compile. The length matches what read_fixed_tuple asks for on the
        // way back.
        const auto pair = [&](const std::uint32_t(&p)[2]) {
            w.begin_tuple();
            w.integer(p[0]);
            w.integer(p[1]);
            w.end_tuple();
        };
        w.begin_some();
        w.begin_record("TerrainViewSpec");
        w.field("terrain"), w.string(v.terrain);
        w.field("grid_kind"), w.unit_variant(GRID_KIND.variants[v.grid_kind]);
        w.field("tile_size"), pair(v.tile_size);
        w.field("center_tile"), pair(v.center_tile);
        w.field("size"), pair(v.size);
        w.field("layers");
        w.begin_list();
        // Turns each stored position back into its name, so the values have to be below 4, the
        // number of names in LAYER.
        for (std::size_t l : v.layers) w.unit_variant(LAYER.variants[l]);
        w.end_list();
        w.field("background");
        w.begin_tuple();
        for (std::uint8_t c : v.background) w.integer(c);
        w.end_tuple();
        w.end_record();
        w.end_some();
    } else {
        w.none();
    }
    w.end_record();
    // Adds a line feed after the finished text, which write_settings does not do, so an expected
    // scene compared byte by byte has to end with it.
    return w.finish().value() + "\n";
}

}  // namespace fixture
