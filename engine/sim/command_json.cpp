/*
 * Turns JSON into command records and back. Reading accepts an object tagged by "kind" or an array
 * led by the variant name; both forms buffer the remaining values in a `TextValue` and hand it to
 * `command_from_body`, so the field rules live there and not here. Record refusals become JSON
 * sentences through `json_message`, with a position where the reader can still give one. Writing
 * produces only the object form, and checks the floats before the first token goes out.
 */
#include "engine/sim/command_json.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace engine_sim {
namespace {

using Kind = TextValue::Kind;

// Three names give "one of `a`, `b`, `c`", two give "`a` or `b`", and a single name stands alone
// in backquotes.
std::string one_of(std::span<const std::string_view> names) {
    if (names.empty()) return "there are no variants";
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// The empty position marks the error as still to be placed: `read_object_form` and
// `read_array_form` pass theirs to the reader at once, while `build` returns its own as it is.
JsonError unplaced(const CommandError& e) {
    return JsonError{json_message(e), std::nullopt};
}

// The value of a command's "kind" (or the first element of its array form): a JSON string
// naming a variant.
engine_core::Result<CommandKind, JsonError> read_kind(JsonReader& reader) {
    auto c = reader.peek();
    if (!c) return std::unexpected(reader.peek_error("EOF while parsing a value"));
    // A container is refused on its opening bracket, without reading its contents. An empty
    // sequence or map is enough here, because the error only records what kind of value was met.
    if (*c == '[' || *c == '{') {
        TextValue found = *c == '[' ? TextValue::of_seq() : TextValue::of_map();
        return std::unexpected(
            reader.error(json_message(CommandError::invalid_type(found, "variant identifier"))));
    }
    const TextValue v = ENGINE_TRY(reader.read_scalar());
    if (v.kind() != Kind::Text)
        return std::unexpected(
            reader.error(json_message(CommandError::invalid_type(v, "variant identifier"))));
    auto kind = command_kind_from_name(v.text());
    if (!kind) return std::unexpected(reader.error(json_message(kind.error())));
    return *kind;
}

// The body has been read to its end when this runs, so the reader's position no longer points at
// the field at fault. The error is therefore returned without one.
engine_core::Result<Command, JsonError> build(CommandKind kind, const TextValue& body) {
    auto command = command_from_body(kind, body);
    if (!command) return std::unexpected(unplaced(command.error()));
    return *command;
}

engine_core::Result<Command, JsonError> read_object_form(JsonReader& reader) {
    ENGINE_TRY(reader.begin_object());
    std::optional<CommandKind> kind;
    // The fields are buffered because the tag may come at any place. In
    // {"x":1,"kind":"spawn_unit","y":2} the value of x is read before the variant is known, and
    // `body` ends up holding x and y but not the tag.
    TextValue body = TextValue::of_map();
    while (std::optional<std::string> key = ENGINE_TRY(reader.next_key_before_colon())) {
        const bool is_tag = *key == "kind";
        // Tested before the colon is consumed, so a second "kind" is reported as a duplicate
        // whatever follows it. Other keys go into the body with no check at this level.
        if (is_tag && kind)
            return std::unexpected(reader.fail_in_object(unplaced(CommandError::duplicate_field("kind"))));
        ENGINE_TRY(reader.expect_colon());
        if (is_tag)
            kind = ENGINE_TRY(read_kind(reader));
        else
            body.add_entry(TextValue::of_text(std::move(*key)), ENGINE_TRY(reader.read_value()));
    }
    // Absence of the tag is certain only once the object has ended. It is reported ahead of any
    // fault in the fields, since they are not interpreted without a variant.
    if (!kind) return std::unexpected(reader.locate(unplaced(CommandError::missing_field("kind"))));
    return build(*kind, body);
}

// Takes ["move_to", {"index":3,"generation":1}, 4, 5]: the first element selects the variant and
// the other three form the body, matched to fields by place. The number of elements is not checked
// in this function.
engine_core::Result<Command, JsonError> read_array_form(JsonReader& reader) {
    ENGINE_TRY(reader.begin_array());
    // An empty array has no variant name, so it gets the same refusal as an object without the
    // tag.
    if (!ENGINE_TRY(reader.next_element()))
        return std::unexpected(reader.locate(unplaced(CommandError::missing_field("kind"))));
    const CommandKind kind = ENGINE_TRY(read_kind(reader));
    TextValue body = TextValue::of_seq();
    while (ENGINE_TRY(reader.next_element())) body.push(ENGINE_TRY(reader.read_value()));
    return build(kind, body);
}

// A coordinate that is not finite cannot travel as JSON.
engine_core::Result<void> check_finite(std::string_view kind, std::string_view field, float v) {
    // Refuses NaN and both infinities.
    if (std::isfinite(v)) return {};
    return engine_core::fail(
        engine_core::ErrorCode::INVALID_ARGUMENT,
        fmt::format(
            "a {} command with {} = {} cannot be written as JSON: its reader takes only finite numbers", kind,
            field, v));
}

}  // namespace

engine_core::Result<void> check_command_json(const Command& command) {
    const std::string_view kind = kind_name(command);
    // Starts as success, so a `Stop`, or a `GameVerb` whose target is not a `Point`, passes
    // untested. A second coordinate is tested only if the first passed, so the error names the
    // first bad one: x = NaN with y = infinity reports x.
    engine_core::Result<void> r;
    if (const auto* c = std::get_if<Command::SpawnUnit>(&command.value)) {
        r = check_finite(kind, "x", c->x);
        if (r) r = check_finite(kind, "y", c->y);
    } else if (const auto* m = std::get_if<Command::MoveTo>(&command.value)) {
        r = check_finite(kind, "x", m->x);
        if (r) r = check_finite(kind, "y", m->y);
    } else if (const auto* g = std::get_if<Command::GameVerb>(&command.value)) {
        if (const auto* p = std::get_if<CommandTarget::Point>(&g->target.value)) {
            r = check_finite(kind, "target x", p->x);
            if (r) r = check_finite(kind, "target y", p->y);
        }
    }
    return r;
}

namespace {

void write_entity(JsonWriter& w, EntityId id) {
    w.begin_object();
    w.key("index");
    w.unsigned_number(id.index);
    w.key("generation");
    w.unsigned_number(id.generation);
    w.end_object();
}

// Only called on values `check_command` passed, so the float writes cannot fail.
void write_float(JsonWriter& w, std::string_view key, float v) {
    w.key(key);
    (void)w.f32(v);
}

// A `None` target is written as {"kind":"none"} with no "at" key. For the others the shape of "at"
// depends on the kind: an object for a point or an entity, a bare number for a cell.
void write_target(JsonWriter& w, const CommandTarget& target) {
    w.begin_object();
    w.key("kind");
    w.string(kind_name(target));
    if (const auto* p = std::get_if<CommandTarget::Point>(&target.value)) {
        w.key("at");
        w.begin_object();
        write_float(w, "x", p->x);
        write_float(w, "y", p->y);
        w.end_object();
    } else if (const auto* e = std::get_if<CommandTarget::Entity>(&target.value)) {
        w.key("at");
        write_entity(w, e->entity);
    } else if (const auto* c = std::get_if<CommandTarget::Cell>(&target.value)) {
        w.key("at");
        w.unsigned_number(c->cell);
    } else if (const auto* a = std::get_if<CommandTarget::EntityAt>(&target.value)) {
        w.key("at");
        // Two values share the one "at" key, so they are wrapped:
        // {"entity":{"index":3,"generation":1},"cell":7}.
        w.begin_object();
        w.key("entity");
        write_entity(w, a->entity);
        w.key("cell");
        w.unsigned_number(a->cell);
        w.end_object();
    }
    w.end_object();
}

}  // namespace

// Reads only the members that belong to the given kind; the others may hold their defaults.
std::string json_message(const CommandError& e) {
    switch (e.kind) {
        case CommandErrorKind::InvalidType:
            return fmt::format("invalid type: {}, expected {}", describe_value(e.found), e.expected);
        case CommandErrorKind::InvalidValue:
            return fmt::format("invalid value: {}, expected {}", describe_value(e.found), e.expected);
        case CommandErrorKind::InvalidLength:
            return fmt::format("invalid length {}, expected {}", e.length, e.expected);
        case CommandErrorKind::UnknownVariant:
            return fmt::format("unknown variant `{}`, expected {}", e.name, one_of(e.variants));
        case CommandErrorKind::MissingField:
            return fmt::format("missing field `{}`", e.name);
        case CommandErrorKind::DuplicateField:
            return fmt::format("duplicate field `{}`", e.name);
    }
    // Reached only if `kind` holds a value outside the enumerators. With no default case above, a
    // compiler can warn when a new enumerator is left out.
    return {};
}

engine_core::Result<Command, JsonError> read_command_json(JsonReader& reader) {
    auto c = reader.peek();
    if (!c) return std::unexpected(reader.peek_error("EOF while parsing a value"));
    if (*c == '{') return read_object_form(reader);
    if (*c == '[') return read_array_form(reader);
    // The scalar is read before it is refused so that the message can describe it. If it is
    // malformed, the reader's own error is returned instead. Even a bare "stop" is refused, as a
    // variant name must sit in an object or array.
    const TextValue v = ENGINE_TRY(reader.read_scalar());
    return std::unexpected(
        reader.error(json_message(CommandError::invalid_type(v, "internally tagged enum Command"))));
}

engine_core::Result<Command, JsonError> command_from_json_bytes(std::string_view bytes) {
    JsonReader reader(bytes, JsonReader::DEFAULT_ALLOWANCE);
    Command command = ENGINE_TRY(read_command_json(reader));
    // Runs after the command is built, so a fault in the command is reported ahead of anything
    // trailing it.
    ENGINE_TRY(reader.finish());
    return command;
}

engine_core::Result<void> write_command_json(JsonWriter& w, const Command& command) {
    // Must come before the first write: a refused command then leaves the writer untouched, which
    // matters when it already holds part of an enclosing document. It also lets `write_float`
    // ignore the result of its write.
    ENGINE_TRY(check_command_json(command));
    w.begin_object();
    w.key("kind");
    w.string(kind_name(command));
    if (const auto* s = std::get_if<Command::SpawnUnit>(&command.value)) {
        write_float(w, "x", s->x);
        write_float(w, "y", s->y);
    } else if (const auto* m = std::get_if<Command::MoveTo>(&command.value)) {
        w.key("entity");
        write_entity(w, m->entity);
        write_float(w, "x", m->x);
        write_float(w, "y", m->y);
    } else if (const auto* st = std::get_if<Command::Stop>(&command.value)) {
        w.key("entity");
        write_entity(w, st->entity);
    } else if (const auto* g = std::get_if<Command::GameVerb>(&command.value)) {
        w.key("verb");
        w.unsigned_number(g->verb);
        w.key("target");
        write_target(w, g->target);
    }
    w.end_object();
    return {};
}

engine_core::Result<std::string> command_to_json(const Command& command) {
    JsonWriter w;
    ENGINE_TRY(write_command_json(w, command));
    return w.take();
}

}  // namespace engine_sim
