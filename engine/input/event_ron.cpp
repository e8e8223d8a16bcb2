/*
 * Turns RON text into input events and into three small enumerations. A value of the wrong kind is
 * first caught and named as such; then the enum reader matches the variant name and hands its
 * index to a callback, which reads the payload as either one value or a set of named fields.
 * Indices link everything: names, enumerators, switch cases and field lists have to agree in
 * order. Errors pass up unchanged through each step, and an event is returned only after its whole
 * payload was read.
 */
#include "engine/input/event_ron.hpp"

#include "engine/input/bindings_ron.hpp"
#include "engine/input/names_ron.hpp"
#include "platform/ron/messages.hpp"
#include "platform/ron/reader.hpp"

namespace engine_input {
namespace {

using engine_core::Result;
using platform_ron::EnumSpec;
using platform_ron::Reader;
using platform_ron::RecordSpec;

// The position of a name is the case number in read_input_event, so KeyDown is 0 and GamepadAxis
// is 11. Inserting or moving a name means renumbering the switch. Refusals list the names in this
// order too.
constexpr std::array<std::string_view, 12> EVENT_NAMES = {"KeyDown", "KeyUp", "PointerMoved",  "MouseDown",
                                                          "MouseUp", "Wheel", "Resized",       "Text",
                                                          "Edit",    "Touch", "GamepadButton", "GamepadAxis"};

// Like the other tables below, built on the first call and kept until the program ends, so the
// returned reference stays valid. Initialisation of a local static is thread-safe.
const EnumSpec& event_spec() {
    static const EnumSpec spec = input_enum_spec("InputEvent", EVENT_NAMES);
    return spec;
}
const EnumSpec& touch_spec() {
    static const EnumSpec spec = input_enum_spec("TouchPhase", TOUCH_PHASE_NAMES);
    return spec;
}
const EnumSpec& edit_spec() {
    static const EnumSpec spec = input_enum_spec("TextEdit", TEXT_EDIT_NAMES);
    return spec;
}
const EnumSpec& style_spec() {
    static const EnumSpec spec = input_enum_spec("ControllerStyle", CONTROLLER_STYLE_NAMES);
    return spec;
}
// The place of a field in the list is the index its callback receives: x is 0 and y is 1. The text
// may give the fields in any order, so PointerMoved(y: -4, x: 3) calls back with 1 and then 0.
const RecordSpec& pointer_fields() {
    static const RecordSpec spec = platform_ron::all_required("", {"x", "y"});
    return spec;
}
const RecordSpec& resized_fields() {
    static const RecordSpec spec = platform_ron::all_required("", {"width", "height"});
    return spec;
}
// Indices 0 to 3 in this order; the switch for Touch relies on it.
const RecordSpec& touch_fields() {
    static const RecordSpec spec = platform_ron::all_required("", {"id", "phase", "x", "y"});
    return spec;
}
const RecordSpec& pad_button_fields() {
    static const RecordSpec spec = platform_ron::all_required("", {"button", "pressed"});
    return spec;
}
const RecordSpec& pad_axis_fields() {
    static const RecordSpec spec = platform_ron::all_required("", {"axis", "value"});
    return spec;
}

// A string, character, list, map or parenthesised value where a name belongs is read whole
// and refused as a value of the wrong kind; numbers and names go on to the enum reader.
Result<void, platform_ron::Error> refuse_other_kinds(Reader& r, std::string_view expected) {
    const auto c = r.lexer().peek_char();
    // At the end of the text, or before a name or a number, nothing is consumed and the enum
    // reader gives its own message. A lone b may begin a name, so a byte string is recognised only
    // by b together with its quote.
    if (!c || (*c != '"' && *c != '\'' && *c != '[' && *c != '{' && *c != '(' && !r.lexer().check_str("b\"")))
        return {};
    // Reading the value to its end lets the message describe it and span all of it: "Wheel" in
    // quotes is reported as 1:1-1:8. If the value itself is malformed, that error is returned
    // instead.
    auto value = ENGINE_TRY(r.read_value());
    return std::unexpected(r.wrong_type(value, expected));
}

// Casts the index of the matched name straight to E. This holds only while the table lists the
// names in the order of the enumerators and these count up from 0: "Moved" is at index 1, which is
// TouchPhase::Moved.
template <class E>
Result<E, platform_ron::Error> read_unit_of(Reader& r, const EnumSpec& spec, std::string_view expected) {
    ENGINE_TRY(refuse_other_kinds(r, expected));
    auto i = ENGINE_TRY(r.read_unit_enum(spec));
    return static_cast<E>(i);
}

// The payload of a record variant must open named fields: a field name of another kind is
// refused as such, and a payload of another shape as a whole.
Result<void, platform_ron::Error> check_record_payload(Reader& r, std::string_view variant) {
    // Looks ahead only. On success the lexer stands before the opening parenthesis again, or where
    // one was expected, and the struct reader starts from there.
    auto& lex = r.lexer();
    ENGINE_TRY(lex.skip_ws());
    // A missing parenthesis is left to the struct reader, which reports it.
    if (!lex.check_char('(')) return {};
    // Saved before the parenthesis is consumed, so that the payload can be read again as one
    // value, parentheses included.
    const auto backup = lex.save();
    lex.consume_char('(');
    ENGINE_TRY(lex.skip_ws());
    // An empty payload or one that starts with an identifier has the right shape as far as can be
    // told here. Missing, unknown or repeated fields are for the struct reader to judge.
    if (lex.check_char(')') || lex.skip_identifier()) {
        lex.restore(backup);
        return {};
    }
    // A failure is not returned at this point; reading the whole payload below meets the same text
    // again.
    auto key = r.read_value();
    if (key) {
        ENGINE_TRY(lex.skip_ws());
        // A value followed by a colon was meant as a field name, as in Resized("width": 3), so
        // just the key is refused. In PointerMoved(1, 2) no colon follows the 1, and the payload
        // is refused as a whole, at 1:13-1:19.
        if (lex.check_char(':')) return std::unexpected(r.wrong_type(*key, FIELD_IDENTIFIER_EXPECTED));
    }
    lex.restore(backup);
    auto whole = ENGINE_TRY(r.read_value());
    return std::unexpected(r.wrong_type(whole, "struct variant InputEvent::" + std::string(variant)));
}

// The variant index serves only to name the variant in a refusal. The field callback gets the
// reader and the index of the field within the given list.
template <class F>
Result<void, platform_ron::Error> record_payload(Reader& r, std::size_t variant, const RecordSpec& fields,
                                                 F&& field) {
    ENGINE_TRY(check_record_payload(r, EVENT_NAMES[variant]));
    return r.read_struct_payload(fields, std::forward<F>(field));
}

}  // namespace

Result<TouchPhase, platform_ron::Error> read_touch_phase(Reader& r) {
    return read_unit_of<TouchPhase>(r, touch_spec(), TOUCH_PHASE_EXPECTED);
}

Result<TextEdit, platform_ron::Error> read_text_edit(Reader& r) {
    return read_unit_of<TextEdit>(r, edit_spec(), TEXT_EDIT_EXPECTED);
}

Result<ControllerStyle, platform_ron::Error> read_controller_style(Reader& r) {
    return read_unit_of<ControllerStyle>(r, style_spec(), CONTROLLER_STYLE_EXPECTED);
}

Result<InputEvent, platform_ron::Error> read_input_event(Reader& r) {
    ENGINE_TRY(refuse_other_kinds(r, INPUT_EVENT_EXPECTED));
    // Filled by the callbacks below through reference capture. The variable does not hide the
    // namespace of the same name: a name before :: is looked up among namespaces and types only.
    InputEvent event;
    // Reads the one value of a newtype variant and stores what `make` builds from it.
    const auto newtype = [&](Reader& p, auto read, auto make) {
        return p.read_newtype_payload([&](Reader& inner) -> Result<void, platform_ron::Error> {
            auto v = ENGINE_TRY(read(inner));
            // Reached only if the read succeeded; make wraps the plain value in the event type,
            // which also selects the alternative.
            event = make(v);
            return {};
        });
    };
    const auto mouse = [](Reader& p) {
        return read_unit_of<MouseButton>(p, mouse_button_spec(), "enum MouseButton");
    };
    auto res =
        r.read_enum(event_spec(), [&](Reader& p, std::size_t variant) -> Result<void, platform_ron::Error> {
            switch (variant) {
                case 0:
                    return newtype(p, read_key, [](Key k) { return event::KeyDown{k}; });
                case 1:
                    return newtype(p, read_key, [](Key k) { return event::KeyUp{k}; });
                case 2: {
                    // The alternative has to be set before the fields are read, because std::get
                    // in the callback throws if the variant holds another one. The fields are then
                    // written in place, one per call.
                    event = event::PointerMoved{};
                    return record_payload(p, variant, pointer_fields(), [&](Reader& f, std::size_t i) {
                        auto& moved = std::get<event::PointerMoved>(event);
                        return f.read_into(i == 0 ? moved.x : moved.y);
                    });
                }
                case 3:
                    return newtype(p, mouse, [](MouseButton b) { return event::MouseDown{b}; });
                case 4:
                    return newtype(p, mouse, [](MouseButton b) { return event::MouseUp{b}; });
                case 5:
                    return newtype(
                        p, [](Reader& inner) { return inner.read_int<std::int32_t>(); },
                        [](std::int32_t steps) { return event::Wheel{steps}; });
                case 6: {
                    event = event::Resized{};
                    return record_payload(p, variant, resized_fields(), [&](Reader& f, std::size_t i) {
                        auto& size = std::get<event::Resized>(event);
                        return f.read_into(i == 0 ? size.width : size.height);
                    });
                }
                case 7:
                    // One whole code point, so a character beyond ASCII such as 'é' is a single
                    // Text event.
                    return newtype(
                        p, [](Reader& inner) { return inner.read_char(); },
                        [](char32_t c) { return event::Text{c}; });
                case 8:
                    return newtype(p, read_text_edit, [](TextEdit e) { return event::Edit{e}; });
                case 9: {
                    event = event::Touch{};
                    return record_payload(p, variant, touch_fields(),
                                          [&](Reader& f, std::size_t i) -> Result<void, platform_ron::Error> {
                                              auto& touch = std::get<event::Touch>(event);
                                              switch (i) {
                                                  case 0:
                                                      return f.read_into(touch.id);
                                                  case 1: {
                                                      auto phase = read_touch_phase(f);
                                                      if (!phase)
                                                          return std::unexpected(std::move(phase.error()));
                                                      touch.phase = *phase;
                                                      return {};
                                                  }
                                                  case 2:
                                                      return f.read_into(touch.x);
                                                  // Index 3, the y field.
                                                  default:
                                                      return f.read_into(touch.y);
                                              }
                                          });
                }
                case 10: {
                    event = event::GamepadButton{};
                    return record_payload(p, variant, pad_button_fields(),
                                          [&](Reader& f, std::size_t i) -> Result<void, platform_ron::Error> {
                                              auto& pad = std::get<event::GamepadButton>(event);
                                              // The flag can be read directly; the button, index
                                              // 0, is a name and needs its table. The enumeration
                                              // GamepadButton and the event of the same name are
                                              // separate types.
                                              if (i == 1) return f.read_into(pad.pressed);
                                              auto button = ENGINE_TRY(read_unit_of<GamepadButton>(
                                                  f, gamepad_button_spec(), "enum GamepadButton"));
                                              pad.button = button;
                                              return {};
                                          });
                }
                // Index 11, GamepadAxis. A name added to the end of EVENT_NAMES without a case of
                // its own would also land here and be read as an axis.
                default: {
                    event = event::GamepadAxis{};
                    return record_payload(p, variant, pad_axis_fields(),
                                          [&](Reader& f, std::size_t i) -> Result<void, platform_ron::Error> {
                                              auto& pad = std::get<event::GamepadAxis>(event);
                                              if (i == 1) return f.read_into(pad.value);
                                              auto axis = ENGINE_TRY(read_unit_of<GamepadAxis>(
                                                  f, gamepad_axis_spec(), "enum GamepadAxis"));
                                              pad.axis = axis;
                                              return {};
                                          });
                }
            }
        });
    // A partly filled event is dropped here, so callers see either a complete event or the error.
    if (!res) return std::unexpected(std::move(res.error()));
    return event;
}

}  // namespace engine_input
