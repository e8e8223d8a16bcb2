/*
 * Turns a parsed TextValue tree into a Command, or into a CommandError that tells what was found
 * and what was expected. command_from_value splits the kind tag from the rest and hands both to
 * command_from_body, which picks the field table and a callback for that variant.
 * read_variant_body walks the map or sequence, and the callback converts each field, going down
 * into entity ids and targets where needed. The first refusal ends the read and is passed up
 * through ENGINE_TRY, so the order of entries decides which of several errors is reported. Nothing
 * is kept between calls.
 */
#include "engine/sim/command.hpp"

#include <limits>
#include <optional>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace engine_sim {
namespace {

using Kind = TextValue::Kind;

// T is used only in the declared return type. The std::unexpected it yields converts to a Result
// of another value type as well, as long as the error is a CommandError.
template <class T>
std::unexpected<CommandError> refuse(CommandError e) {
    return std::unexpected(std::move(e));
}

bool is_text_like(const TextValue& v) {
    return v.is_text_like();
}
// Identifiers by position come only as 8-bit or 64-bit unsigned integers.
bool is_index(const TextValue& v) {
    return v.kind() == Kind::U8 || v.kind() == Kind::U64;
}

// Where a key of a record map points: a field, an ignored key, or a refusal.
constexpr std::size_t IGNORED = static_cast<std::size_t>(-1);

// Gives the position of the field a key stands for. An unknown name or a position past the table
// gives IGNORED rather than an error, so records may carry extra keys: with two names, key 1 is
// the second field and key 2 is skipped. Only a key that is neither text-like nor an index is
// refused.
template <std::size_t N>
Result<std::size_t, CommandError> field_index(const TextValue& key, const std::array<std::string_view, N>& names) {
    if (is_text_like(key)) {
        for (std::size_t i = 0; i < N; ++i)
            if (key.text() == names[i]) return i;
        return IGNORED;
    }
    if (is_index(key))
        return key.unsigned_value() < N ? static_cast<std::size_t>(key.unsigned_value()) : IGNORED;
    return std::unexpected(CommandError::invalid_type(key, "field identifier"));
}

// A record read from a map: fields by identifier, duplicates refused, every field required.
// `read(i, value)` takes field i as soon as its key is met.
template <std::size_t N, class F>
Result<void, CommandError> read_record_map(const TextValue& map, const std::array<std::string_view, N>& names,
                                    F&& read) {
    // Tracks positions, not spellings: a point that gives `x` by name and again as index 0 is
    // refused as a duplicate.
    std::array<bool, N> seen{};
    for (std::size_t e = 0; e < map.entry_count(); ++e) {
        auto index = ENGINE_TRY(field_index(map.key(e), names));
        if (index == IGNORED) continue;
        if (seen[index]) return refuse<void>(CommandError::duplicate_field(std::string(names[index])));
        seen[index] = true;
        // The value is converted as soon as it is met, so a bad value is reported ahead of a later
        // duplicate or a missing field. The caller's record may be partly filled when an error
        // comes back.
        auto r = read(index, map.value(e));
        if (!r) return r;
    }
    // Reached once every entry has been accepted. When several fields are missing, the first in
    // table order is the one named.
    for (std::size_t i = 0; i < N; ++i)
        if (!seen[i]) return refuse<void>(CommandError::missing_field(std::string(names[i])));
    return {};
}

// The singular is needed because Stop has just one field.
std::string elements_in_sequence(std::size_t n) {
    return n == 1 ? std::string("1 element in sequence") : std::to_string(n) + " elements in sequence";
}

// A record read from a sequence: the fields in declaration order, nothing more.
template <std::size_t N, class F>
Result<void, CommandError> read_record_seq(const TextValue& seq, std::string_view short_expected, F&& read) {
    // The length is tested one field at a time, so a bad value in an element that is present is
    // reported before the sequence is found too short. Two good elements for a three-field record
    // fail at i = 2, with 2 as the reported length.
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= seq.items().size())
            return refuse<void>(CommandError::invalid_length(i, std::string(short_expected)));
        auto r = read(i, seq.items()[i]);
        if (!r) return r;
    }
    // Surplus elements are refused only after the first N were read: five good ones for MoveTo
    // report length 5 against "3 elements in sequence".
    if (seq.items().size() > N)
        return refuse<void>(CommandError::invalid_length(seq.items().size(), elements_in_sequence(N)));
    return {};
}

// Refuses by kind alone, not by value. Integers are welcome, but a float holds 24 significant
// bits, so large ones lose precision: 16777217 is read as 16777216.
Result<float, CommandError> read_f32(const TextValue& v) {
    if (v.kind() == Kind::F32) return static_cast<float>(v.number());
    if (v.kind() == Kind::F64) return static_cast<float>(v.number());  // keeps the sign, NaN included
    if (v.is_unsigned()) return static_cast<float>(v.unsigned_value());
    if (v.is_signed()) return static_cast<float>(v.signed_value());
    return refuse<float>(CommandError::invalid_type(v, "f32"));
}

// The value must fit T, whatever integer kind it was written as. For a 16-bit T, 65535 passes
// whether signed or unsigned and 65536 is an invalid value; anything that is no integer is an
// invalid type instead.
template <class T>
Result<T, CommandError> read_unsigned(const TextValue& v, std::string_view name) {
    constexpr std::uint64_t max = std::numeric_limits<T>::max();
    if (v.is_unsigned()) {
        if (v.unsigned_value() > max) return refuse<T>(CommandError::invalid_value(v, std::string(name)));
        return static_cast<T>(v.unsigned_value());
    }
    if (v.is_signed()) {
        // The sign has to be tested before the cast. With a 64-bit T, -1 would turn into
        // 18446744073709551615, which is not above max, and would pass.
        if (v.signed_value() < 0 || static_cast<std::uint64_t>(v.signed_value()) > max)
            return refuse<T>(CommandError::invalid_value(v, std::string(name)));
        return static_cast<T>(v.signed_value());
    }
    return refuse<T>(CommandError::invalid_type(v, std::string(name)));
}

Result<std::uint32_t, CommandError> read_u32(const TextValue& v) {
    return read_unsigned<std::uint32_t>(v, "u32");
}

// The order inside these tables is part of the format. Integer keys and sequence elements are
// matched by position, and the callbacks below pick the member by the same position, so a
// reordered table needs its callback changed too and gives existing positional input another
// meaning.
constexpr std::array<std::string_view, 2> ENTITY_FIELDS = {"index", "generation"};
constexpr std::array<std::string_view, 2> POINT_FIELDS = {"x", "y"};
constexpr std::array<std::string_view, 2> ENTITY_AT_FIELDS = {"entity", "cell"};
constexpr std::array<std::string_view, 2> SPAWN_FIELDS = {"x", "y"};
constexpr std::array<std::string_view, 3> MOVE_FIELDS = {"entity", "x", "y"};
constexpr std::array<std::string_view, 1> STOP_FIELDS = {"entity"};
constexpr std::array<std::string_view, 2> VERB_FIELDS = {"verb", "target"};

// A CommandTarget variant identifier: a name (text or byte string) or an index 0..4.
Result<std::size_t, CommandError> target_variant(const TextValue& v) {
    if (is_text_like(v)) {
        for (std::size_t i = 0; i < TARGET_KIND_NAMES.size(); ++i)
            if (v.text() == TARGET_KIND_NAMES[i]) return i;
        // Names are compared as raw bytes above. The error carries the name as text, so a byte
        // string is first made valid UTF-8.
        std::string name = v.kind() == Kind::Bytes ? decode_lossy(v.text()) : v.text();
        return refuse<std::size_t>(CommandError::unknown_variant(std::move(name), TARGET_KIND_NAMES));
    }
    if (is_index(v)) {
        if (v.unsigned_value() < TARGET_KIND_NAMES.size())
            return static_cast<std::size_t>(v.unsigned_value());
        // The bound in this message is written out by hand and has to follow the size of
        // TARGET_KIND_NAMES.
        return refuse<std::size_t>(CommandError::invalid_value(v, "variant index 0 <= i < 5"));
    }
    return refuse<std::size_t>(CommandError::invalid_type(v, "variant identifier"));
}

// The value under a target's tag key: the name, or a one-entry map of name to an empty value.
Result<std::size_t, CommandError> target_tag(const TextValue& v) {
    // A bare tag has to be Text. Byte strings and indexes reach target_variant only as the key of
    // the one-entry map below, or as the first element of a sequence in target_from_value.
    if (v.kind() == Kind::Text) return target_variant(v);
    if (v.kind() == Kind::Map) {
        if (v.entry_count() != 1)
            return refuse<std::size_t>(CommandError::invalid_value(v, "map with a single key"));
        auto variant = target_variant(v.key(0));
        if (!variant) return variant;
        // The variant name is checked first, so an unknown name is reported even when the value
        // beside it is wrong too. That value may be a unit or an empty map; it carries no data.
        const TextValue& inner = v.value(0);
        if (!(inner.kind() == Kind::Unit || (inner.kind() == Kind::Map && inner.entry_count() == 0)))
            return refuse<std::size_t>(CommandError::invalid_type(inner, "unit"));
        return variant;
    }
    return refuse<std::size_t>(CommandError::invalid_type(v, "string or map"));
}

// The case numbers are positions in TARGET_KIND_NAMES, as target_variant returns them. A kind
// added to that table needs a case here, or it runs into the fault at the end.
Result<CommandTarget, CommandError> target_payload(std::size_t variant, const TextValue& v) {
    switch (variant) {
        case 0:
            // A payload given for this variant must be empty. Leaving it out altogether is handled
            // by target_from_map and does not get here.
            if (v.kind() == Kind::Unit || v.kind() == Kind::None) return CommandTarget{CommandTarget::None{}};
            return refuse<CommandTarget>(CommandError::invalid_type(v, "unit variant CommandTarget::None"));
        case 1: {
            // A point is taken only as a map: a sequence of two numbers is refused here, although
            // entity ids and whole command bodies may be sequences.
            if (v.kind() != Kind::Map)
                return refuse<CommandTarget>(
                    CommandError::invalid_type(v, "struct variant CommandTarget::Point"));
            CommandTarget::Point p{};
            ENGINE_TRY(read_record_map(v, POINT_FIELDS,
                                     [&](std::size_t i, const TextValue& f) -> Result<void, CommandError> {
                                         auto n = ENGINE_TRY(read_f32(f));
                                         (i == 0 ? p.x : p.y) = n;
                                         return {};
                                     }));
            return CommandTarget{p};
        }
        case 2: {
            auto id = ENGINE_TRY(entity_id_from_value(v));
            return CommandTarget{CommandTarget::Entity{id}};
        }
        case 3: {
            auto cell = ENGINE_TRY(read_u32(v));
            return CommandTarget{CommandTarget::Cell{cell}};
        }
        case 4: {
            if (v.kind() != Kind::Map)
                return refuse<CommandTarget>(
                    CommandError::invalid_type(v, "struct variant CommandTarget::EntityAt"));
            CommandTarget::EntityAt at{};
            ENGINE_TRY(read_record_map(v, ENTITY_AT_FIELDS,
                                     [&](std::size_t i, const TextValue& f) -> Result<void, CommandError> {
                                         if (i == 0) {
                                             auto id = ENGINE_TRY(entity_id_from_value(f));
                                             at.entity = id;
                                         } else {
                                             auto cell = ENGINE_TRY(read_u32(f));
                                             at.cell = cell;
                                         }
                                         return {};
                                     }));
            return CommandTarget{at};
        }
        default:
            engine_core::fault("a command target variant index outside 0..4 reached the payload reader");
    }
}

enum class TargetKey : std::uint8_t { Tag, Content, Ignored };

// Follows the rules of field_index for the two keys of a tagged target: index 0 means `kind`,
// index 1 means `at`, and other names or indexes are skipped.
Result<TargetKey, CommandError> target_key(const TextValue& key) {
    if (is_text_like(key)) {
        if (key.text() == "kind") return TargetKey::Tag;
        if (key.text() == "at") return TargetKey::Content;
        return TargetKey::Ignored;
    }
    if (is_index(key)) {
        if (key.unsigned_value() == 0) return TargetKey::Tag;
        if (key.unsigned_value() == 1) return TargetKey::Content;
        return TargetKey::Ignored;
    }
    return refuse<TargetKey>(CommandError::invalid_type(key, "\"kind\", \"at\", or other ignored fields"));
}

// The tag and the payload may come in either order. Both lambdas share the position `e`: next()
// stops on the key it found without stepping past it, so the caller can read the value at `e` and
// must then advance. Without that step the same key would be found again and reported as a
// duplicate.
Result<CommandTarget, CommandError> target_from_map(const TextValue& map) {
    std::size_t e = 0;
    // The next tag or content key (ignored keys skipped), or nullopt at the end of the map.
    const auto next = [&]() -> Result<std::optional<TargetKey>, CommandError> {
        for (; e < map.entry_count(); ++e) {
            auto k = ENGINE_TRY(target_key(map.key(e)));
            if (k != TargetKey::Ignored) return std::optional<TargetKey>(k);
        }
        return std::optional<TargetKey>();
    };
    // After the payload only ignored keys may follow.
    const auto rest = [&]() -> Result<void, CommandError> {
        // Steps off the second of the two keys, whether that was the payload or the tag, before
        // looking for a repeated one.
        ++e;
        auto k = ENGINE_TRY(next());
        if (!k) return {};
        return refuse<void>(CommandError::duplicate_field(*k == TargetKey::Tag ? "kind" : "at"));
    };

    auto first = ENGINE_TRY(next());
    if (!first) return refuse<CommandTarget>(CommandError::missing_field("kind"));
    if (*first == TargetKey::Tag) {
        auto variant = ENGINE_TRY(target_tag(map.value(e)));
        ++e;
        auto second = ENGINE_TRY(next());
        if (!second) {
            // Variant 0 alone is complete without `at`; the others are refused for the missing
            // payload.
            if (variant == 0) return CommandTarget{CommandTarget::None{}};
            return refuse<CommandTarget>(CommandError::missing_field("at"));
        }
        if (*second == TargetKey::Tag) return refuse<CommandTarget>(CommandError::duplicate_field("kind"));
        // The payload is read before the remaining keys are looked at, so a bad payload is
        // reported ahead of a repeated key after it.
        auto target = target_payload(variant, map.value(e));
        if (!target) return target;
        ENGINE_TRY(rest());
        return target;
    }
    // With the payload first, its value can't be judged yet: the number 7 is a good cell for
    // variant 3 but wrong for variant 1. It is set aside until the tag has been found and read.
    const TextValue& content = map.value(e);
    ++e;
    auto second = ENGINE_TRY(next());
    if (!second) return refuse<CommandTarget>(CommandError::missing_field("kind"));
    if (*second == TargetKey::Content) return refuse<CommandTarget>(CommandError::duplicate_field("at"));
    auto variant = ENGINE_TRY(target_tag(map.value(e)));
    auto target = target_payload(variant, content);
    if (!target) return target;
    ENGINE_TRY(rest());
    return target;
}

// Takes a map with `kind` and `at`, or a sequence of tag and payload. In a sequence the tag may
// also be an index, so a U8 3 followed by 12 gives cell 12.
Result<CommandTarget, CommandError> target_from_value(const TextValue& v) {
    if (v.kind() == Kind::Map) return target_from_map(v);
    if (v.kind() == Kind::Seq) {
        if (v.items().empty())
            return refuse<CommandTarget>(
                CommandError::invalid_length(0, "adjacently tagged enum CommandTarget"));
        auto variant = ENGINE_TRY(target_variant(v.items()[0]));
        // A sequence has no short form for the variant without data: its payload must still be
        // there, as a unit or none value. The tag was checked first, so an unknown name wins over
        // the wrong length.
        if (v.items().size() == 1)
            return refuse<CommandTarget>(
                CommandError::invalid_length(1, "adjacently tagged enum CommandTarget"));
        auto target = target_payload(variant, v.items()[1]);
        if (!target) return target;
        if (v.items().size() > 2)
            return refuse<CommandTarget>(
                CommandError::invalid_length(v.items().size(), elements_in_sequence(2)));
        return target;
    }
    return refuse<CommandTarget>(CommandError::invalid_type(v, "adjacently tagged enum CommandTarget"));
}

// Reads the fields of one command variant from a map or a sequence body.
template <std::size_t N, class F>
Result<void, CommandError> read_variant_body(const TextValue& body, const std::array<std::string_view, N>& names,
                                      std::string_view seq_expected, F&& read) {
    if (body.kind() == Kind::Map) return read_record_map(body, names, read);
    if (body.kind() == Kind::Seq) return read_record_seq<N>(body, seq_expected, read);
    // A precondition on callers of command_from_body rather than an input error.
    // command_from_value builds only maps and sequences, so bodies that come through it do not end
    // here.
    engine_core::fault("a command body reached the variant reader that is neither a map nor a sequence");
}

}  // namespace

// Uses the variant's index as a position in the name table, as does the overload for targets. The
// alternatives and the names must therefore stay in the same order; one inserted in the middle
// needs its name at the same place.
std::string_view kind_name(const Command& command) {
    return COMMAND_KIND_NAMES[command.value.index()];
}
std::string_view kind_name(const CommandTarget& target) {
    return TARGET_KIND_NAMES[target.value.index()];
}

// --- CommandError -----------------------------------------------------------------------------

CommandError CommandError::invalid_type(const TextValue& found, std::string expected) {
    CommandError e;
    e.kind = CommandErrorKind::InvalidType;
    e.found = found.without_items();
    e.expected = std::move(expected);
    return e;
}
CommandError CommandError::invalid_value(const TextValue& found, std::string expected) {
    // Differs from invalid_type in the kind alone. read_unsigned shows the split: text where a
    // number belongs is an invalid type, a number out of range an invalid value.
    CommandError e = invalid_type(found, std::move(expected));
    e.kind = CommandErrorKind::InvalidValue;
    return e;
}
CommandError CommandError::invalid_length(std::uint64_t length, std::string expected) {
    CommandError e;
    e.kind = CommandErrorKind::InvalidLength;
    // The count that was found; the one that was wanted is told in `expected`.
    e.length = length;
    e.expected = std::move(expected);
    return e;
}
// `variants` is a view onto the caller's table, not a copy. Pass a table that outlives the error,
// as the two name tables used here do.
CommandError CommandError::unknown_variant(std::string name, std::span<const std::string_view> variants) {
    CommandError e;
    e.kind = CommandErrorKind::UnknownVariant;
    e.name = std::move(name);
    e.variants = variants;
    return e;
}
CommandError CommandError::missing_field(std::string name) {
    CommandError e;
    e.kind = CommandErrorKind::MissingField;
    e.name = std::move(name);
    return e;
}
CommandError CommandError::duplicate_field(std::string name) {
    CommandError e;
    e.kind = CommandErrorKind::DuplicateField;
    e.name = std::move(name);
    return e;
}

// --- Reading ----------------------------------------------------------------------------------

Result<CommandKind, CommandError> command_kind_from_name(std::string_view name) {
    // The position found is cast straight to CommandKind, so the enumerators must be listed in the
    // order of the names, starting at zero. The match is exact, case included.
    for (std::size_t i = 0; i < COMMAND_KIND_NAMES.size(); ++i)
        if (name == COMMAND_KIND_NAMES[i]) return static_cast<CommandKind>(i);
    return refuse<CommandKind>(CommandError::unknown_variant(std::string(name), COMMAND_KIND_NAMES));
}

// Accepts a map with `index` and `generation`, or a sequence of the two: 4 and 1 give index 4,
// generation 1. Only shape and range are checked; whether such an entity exists is not asked here.
Result<EntityId, CommandError> entity_id_from_value(const TextValue& value) {
    EntityId id{};
    const auto read = [&](std::size_t i, const TextValue& f) -> Result<void, CommandError> {
        auto n = ENGINE_TRY(read_u32(f));
        (i == 0 ? id.index : id.generation) = n;
        return {};
    };
    Result<void, CommandError> r;
    if (value.kind() == Kind::Map)
        r = read_record_map(value, ENTITY_FIELDS, read);
    else if (value.kind() == Kind::Seq)
        r = read_record_seq<2>(value, "struct EntityId with 2 elements", read);
    else
        return refuse<EntityId>(CommandError::invalid_type(value, "struct EntityId"));
    // The error has to be wrapped again, because a Result without a value does not convert to one
    // that holds an EntityId.
    if (!r) return std::unexpected(std::move(r.error()));
    return id;
}

// Each case reads into a local record and stores it before `r` is tested. A failed read may thus
// leave a half-filled record in `command`, but the test after the switch returns the error in its
// place.
Result<Command, CommandError> command_from_body(CommandKind kind, const TextValue& body) {
    Result<void, CommandError> r;
    Command command;
    switch (kind) {
        case CommandKind::SpawnUnit: {
            Command::SpawnUnit c{};
            r = read_variant_body(body, SPAWN_FIELDS, "struct variant Command::SpawnUnit with 2 elements",
                                  [&](std::size_t i, const TextValue& f) -> Result<void, CommandError> {
                                      auto n = ENGINE_TRY(read_f32(f));
                                      (i == 0 ? c.x : c.y) = n;
                                      return {};
                                  });
            command.value = c;
            break;
        }
        case CommandKind::MoveTo: {
            Command::MoveTo c{};
            // Field 0 is itself a record, the other two are plain numbers. A sequence body of the
            // pair 4 and 1, then 2.5, then 3 gives entity index 4 of generation 1, x 2.5 and y 3.
            r = read_variant_body(body, MOVE_FIELDS, "struct variant Command::MoveTo with 3 elements",
                                  [&](std::size_t i, const TextValue& f) -> Result<void, CommandError> {
                                      if (i == 0) {
                                          auto id = ENGINE_TRY(entity_id_from_value(f));
                                          c.entity = id;
                                          return {};
                                      }
                                      auto n = ENGINE_TRY(read_f32(f));
                                      (i == 1 ? c.x : c.y) = n;
                                      return {};
                                  });
            command.value = c;
            break;
        }
        case CommandKind::Stop: {
            Command::Stop c{};
            // The field position is left unnamed because the table has a single entry, so the
            // callback runs for that one only.
            r = read_variant_body(body, STOP_FIELDS, "struct variant Command::Stop with 1 element",
                                  [&](std::size_t, const TextValue& f) -> Result<void, CommandError> {
                                      auto id = ENGINE_TRY(entity_id_from_value(f));
                                      c.entity = id;
                                      return {};
                                  });
            command.value = c;
            break;
        }
        case CommandKind::GameVerb: {
            Command::GameVerb c{};
            // The verb is checked for its 16-bit range and nothing more. Both fields are required,
            // so a verb without a target must say so with the target variant that carries no data.
            r = read_variant_body(body, VERB_FIELDS, "struct variant Command::GameVerb with 2 elements",
                                  [&](std::size_t i, const TextValue& f) -> Result<void, CommandError> {
                                      if (i == 0) {
                                          auto verb = ENGINE_TRY(read_unsigned<std::uint16_t>(f, "u16"));
                                          c.verb = verb;
                                          return {};
                                      }
                                      auto target = ENGINE_TRY(target_from_value(f));
                                      c.target = target;
                                      return {};
                                  });
            command.value = c;
            break;
        }
    }
    if (!r) return std::unexpected(std::move(r.error()));
    return command;
}

// The tag sits among the command's own fields, so it is taken out first and the others are
// gathered into a body of their own. In a map it may stand anywhere, as the body is read only
// after the loop; in a sequence it must be the first element.
Result<Command, CommandError> command_from_value(const TextValue& value) {
    const auto tag = [](const TextValue& v) -> Result<CommandKind, CommandError> {
        // The tag's value must be Text. A byte string is refused here, although the key `kind`
        // itself may be one.
        if (v.kind() != Kind::Text)
            return refuse<CommandKind>(CommandError::invalid_type(v, "variant identifier"));
        return command_kind_from_name(v.text());
    };
    if (value.kind() == Kind::Map) {
        std::optional<CommandKind> kind;
        TextValue body = TextValue::of_map();
        for (std::size_t e = 0; e < value.entry_count(); ++e) {
            const TextValue& key = value.key(e);
            // Only the spelled-out key is the tag. An integer key 0 goes on to the body, where it
            // means the variant's first field, unlike in target_key, where 0 is the tag.
            if (is_text_like(key) && key.text() == "kind") {
                if (kind) return refuse<Command>(CommandError::duplicate_field("kind"));
                auto k = ENGINE_TRY(tag(value.value(e)));
                kind = k;
            } else {
                body.add_entry(key, value.value(e));
            }
        }
        // A missing tag is reported before any field of the body is checked, since without it the
        // field table is unknown.
        if (!kind) return refuse<Command>(CommandError::missing_field("kind"));
        return command_from_body(*kind, body);
    }
    if (value.kind() == Kind::Seq) {
        if (value.items().empty()) return refuse<Command>(CommandError::missing_field("kind"));
        auto k = ENGINE_TRY(tag(value.items()[0]));
        // Dropping the tag moves the rest down by one, so body position 0 is the variant's first
        // field. Lengths in later errors therefore do not count the tag: a SpawnUnit with only its
        // tag reports length 0. The empty sequence was refused above, which keeps begin() + 1 in
        // range.
        TextValue body = TextValue::of_seq({value.items().begin() + 1, value.items().end()});
        return command_from_body(k, body);
    }
    return refuse<Command>(CommandError::invalid_type(value, "internally tagged enum Command"));
}

// Copies well-formed UTF-8 as it is and puts one U+FFFD in place of each broken stretch. For the
// bytes E2 82 41, the lead asks for three, 82 fits and 41 does not, so the first two become one
// U+FFFD and 41 is then read as the letter A.
std::string decode_lossy(std::string_view bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned char b0 = b(pos);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++pos;
            continue;
        }
        // Length and the range of the second byte, so that each maximal invalid prefix becomes
        // one replacement character.
        std::size_t len = 0;
        // These bounds apply to the second byte alone. The narrower ones shut out overlong forms
        // (after E0 and F0), surrogates (after ED) and code points above 10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xbf;
        if (b0 >= 0xc2 && b0 <= 0xdf) {
            len = 2;
        } else if (b0 >= 0xe0 && b0 <= 0xef) {
            len = 3;
            if (b0 == 0xe0) lo = 0xa0;
            if (b0 == 0xed) hi = 0x9f;
        } else if (b0 >= 0xf0 && b0 <= 0xf4) {
            len = 4;
            if (b0 == 0xf0) lo = 0x90;
            if (b0 == 0xf4) hi = 0x8f;
        }
        // Counts the bytes accepted so far, the lead included. A byte that cannot start a
        // character leaves len at 0, skips the loop and is replaced on its own.
        std::size_t n = 1;
        bool complete = len != 0;
        for (; complete && n < len; ++n) {
            // Input that ends inside a character counts as broken: E2 82 at the very end gives a
            // single U+FFFD.
            if (pos + n >= bytes.size()) {
                complete = false;
                break;
            }
            const unsigned char c = b(pos + n);
            const bool ok = n == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xbf);
            if (!ok) {
                complete = false;
                break;
            }
        }
        if (complete) {
            out.append(bytes.substr(pos, len));
            pos += len;
        } else {
            engine_core::append_utf8(out, 0xfffd);
            // The byte that failed is not counted in n, so it is looked at again as a possible
            // start. As n is at least 1, the loop moves forward on each round.
            pos += n;
        }
    }
    return out;
}

}  // namespace engine_sim
