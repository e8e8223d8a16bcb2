/*
 * Reads and writes key bindings as RON from shared descriptions: records tie field names to
 * members, enum specs tie variant names to indices, and a codec joins the hand-written reader and
 * writer of RawInput so that a record can hold one. Reading goes from the map's record through
 * each binding and raw input down to read_key, and writing takes the same way down. A name's place
 * in its table is the index the readers use, so tables, switches and enums have to change
 * together.
 */
#include "engine/input/bindings_ron.hpp"

#include "engine/input/names_ron.hpp"
#include "platform/ron/fields.hpp"

namespace engine_input {
namespace {

using engine_core::Result;
using platform_ron::EnumSpec;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::unit_enum;
using platform_ron::Writer;

// Order matters: read_raw_input switches on the position, with "MouseButton" as 1 and
// "GamepadAxis" as 3. write_raw_input spells the same names out again, so a rename has to be made
// in both.
constexpr std::array<std::string_view, 4> RAW_INPUT_NAMES = {"Key", "MouseButton", "GamepadButton",
                                                             "GamepadAxis"};
// Read back by casting the position to AxisDirection, so the names stand in the order of its
// enumerators.
constexpr std::array<std::string_view, 2> AXIS_DIRECTION_NAMES = {"Negative", "Positive"};
const EnumSpec& raw_input_spec() {
    // Built on the first call and kept from then on, so it does not depend on the order in which
    // statics of different source files are set up.
    static const EnumSpec spec = input_enum_spec("RawInput", RAW_INPUT_NAMES);
    return spec;
}
const EnumSpec& axis_direction_spec() {
    static const EnumSpec spec = input_enum_spec("AxisDirection", AXIS_DIRECTION_NAMES);
    return spec;
}

// The fields of the `GamepadAxis` variant.
const Record<AxisInput>& axis_fields_record() {
    // Describes the fields alone. The variant's name is handled outside: read_enum has consumed it
    // before read_payload runs, and write_variant is given it.
    static const Record<AxisInput> record{
        "",
        {
            required("axis", &AxisInput::axis, unit_enum<GamepadAxis>(gamepad_axis_spec())),
            required("direction", &AxisInput::direction, unit_enum<AxisDirection>(axis_direction_spec())),
        }};
    return record;
}

const auto& raw_input_codec() {
    // Adapts read_raw_input, which returns its value, to the form with an output parameter. On an
    // error ENGINE_TRY returns early and `out` keeps its old value.
    static const auto codec = platform_ron::codec<RawInput>(
        [](Reader& r, RawInput& out) -> Result<void, platform_ron::Error> {
            out = ENGINE_TRY(read_raw_input(r));
            return {};
        },
        write_raw_input);
    return codec;
}

const Record<Binding>& binding_record() {
    static const Record<Binding> record{"Binding",
                                        {
                                            required("input", &Binding::input, raw_input_codec()),
                                            required("action", &Binding::action),
                                        }};
    return record;
}

const Record<ActionMap>& action_map_record() {
    // Calling binding_record() here builds the inner descriptions first, each one before the
    // record that refers to it.
    static const Record<ActionMap> record{
        "ActionMap", {required("bindings", &ActionMap::bindings, platform_ron::list_of(binding_record()))}};
    return record;
}

template <class E>
Result<E, platform_ron::Error> read_unit(Reader& r, const EnumSpec& spec) {
    auto i = ENGINE_TRY(r.read_unit_enum(spec));
    // The cast holds only while the spec lists its names in the order of E's enumerators, counted
    // from 0.
    return static_cast<E>(i);
}

template <class E>
Result<void, platform_ron::Error> newtype_of(Reader& r, const EnumSpec& spec, RawInput& out) {
    return r.read_newtype_payload([&](Reader& inner) -> Result<void, platform_ron::Error> {
        auto v = ENGINE_TRY(read_unit<E>(inner, spec));
        // The type E selects the variant's alternative, so E has to be one of RawInput's own
        // types. Nothing is assigned when the read fails.
        out = v;
        return {};
    });
}

}  // namespace

Result<Key, platform_ron::Error> read_key(Reader& r) {
    Key key;
    auto res =
        r.read_enum(key_spec(), [&](Reader& p, std::size_t variant) -> Result<void, platform_ron::Error> {
            // The index is taken as the enumerator's number, so key_spec() has to follow the order
            // of Key::Kind. write_key relies on the same order when it looks up KEY_NAMES.
            const auto kind = static_cast<Key::Kind>(variant);
            switch (kind) {
                case Key::Kind::Digit:
                case Key::Kind::F:
                    return p.read_newtype_payload([&](Reader& inner) -> Result<void, platform_ron::Error> {
                        auto n = ENGINE_TRY(inner.read_int<std::uint8_t>());
                        key = kind == Key::Kind::Digit ? Key::digit(n) : Key::f(n);
                        return {};
                    });
                case Key::Kind::Letter:
                    return p.read_newtype_payload([&](Reader& inner) -> Result<void, platform_ron::Error> {
                        auto c = ENGINE_TRY(inner.read_char());
                        key = Key::letter(c);
                        return {};
                    });
                // The remaining kinds carry no payload, so the name alone makes the key.
                default:
                    key = Key(kind);
                    return {};
            }
        });
    // The callback fills `key` by reference and `res` carries only success or an error, which is
    // moved on to the caller.
    if (!res) return std::unexpected(std::move(res.error()));
    return key;
}

Result<RawInput, platform_ron::Error> read_raw_input(Reader& r) {
    RawInput input;
    auto res = r.read_enum(
        raw_input_spec(), [&](Reader& p, std::size_t variant) -> Result<void, platform_ron::Error> {
            switch (variant) {
                case 0:
                    return p.read_newtype_payload([&](Reader& inner) -> Result<void, platform_ron::Error> {
                        auto k = ENGINE_TRY(read_key(inner));
                        input = k;
                        return {};
                    });
                case 1:
                    return newtype_of<MouseButton>(p, mouse_button_spec(), input);
                case 2:
                    return newtype_of<GamepadButton>(p, gamepad_button_spec(), input);
                // Index 3, the last of the four names. This variant has named fields where the
                // others wrap a single value, and `input` is set only after the whole payload has
                // been read.
                default: {
                    AxisInput axis;
                    ENGINE_TRY(axis_fields_record().read_payload(p, axis));
                    input = axis;
                    return {};
                }
            }
        });
    if (!res) return std::unexpected(std::move(res.error()));
    return input;
}

Result<ActionMap, platform_ron::Error> read_action_map(Reader& r) {
    return action_map_record().read(r);
}

Result<ActionMap, platform_ron::Error> parse_action_map(std::string_view text) {
    return platform_ron::read_document<ActionMap>(text, [](Reader& r) { return read_action_map(r); });
}

void write_key(Writer& w, const Key& key) {
    const std::string_view name = KEY_NAMES[static_cast<std::size_t>(key.kind)];
    switch (key.kind) {
        case Key::Kind::Digit:
        case Key::Kind::F:
            w.begin_variant_newtype(name);
            // The payload is one stored number whose meaning depends on the kind: here it is
            // written as an integer, for a letter as a character. read_key takes it back in the
            // same form.
            w.integer(static_cast<std::uint8_t>(key.payload));
            w.end_newtype();
            break;
        case Key::Kind::Letter:
            w.begin_variant_newtype(name);
            w.character(static_cast<char32_t>(key.payload));
            w.end_newtype();
            break;
        default:
            w.unit_variant(name);
    }
}

void write_raw_input(Writer& w, const RawInput& input) {
    // The result is a variant within a variant: the outer name tells the device, the inner one the
    // key or button. Only the axis case is written with named fields.
    if (const Key* k = std::get_if<Key>(&input)) {
        w.begin_variant_newtype("Key");
        write_key(w, *k);
        w.end_newtype();
    } else if (const MouseButton* m = std::get_if<MouseButton>(&input)) {
        w.begin_variant_newtype("MouseButton");
        w.unit_variant(name_of(*m));
        w.end_newtype();
    } else if (const GamepadButton* g = std::get_if<GamepadButton>(&input)) {
        w.begin_variant_newtype("GamepadButton");
        w.unit_variant(name_of(*g));
        w.end_newtype();
    } else {
        axis_fields_record().write_variant(w, "GamepadAxis", std::get<AxisInput>(input));
    }
}

void write_action_map(Writer& w, const ActionMap& map) {
    action_map_record().write(w, map);
}

std::string action_map_to_ron(const ActionMap& map) {
    Writer w(platform_ron::pretty("\r\n", true));
    write_action_map(w, map);
    // Every name written is a fixed identifier and the nesting is shallow: finishing cannot fail.
    return w.finish().value_or(std::string());
}

bool is_binding_file(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line end runs to the end of the text; `pos` then passes the size
        // and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // The carriage return counts as blank, so an empty line in a CR LF file is skipped too.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        if (line.starts_with("//")) continue;
        // The first line with content decides and later ones are not looked at. The bracket must
        // be on that same line, directly after the name or after one space.
        return line.starts_with("ActionMap(") || line.starts_with("ActionMap (");
    }
    // Reached for an empty text, or one with nothing but blank lines and comments.
    return false;
}

}  // namespace engine_input
