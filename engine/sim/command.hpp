#pragma once
// The player command record: the one form in which input, computer players, recordings,
// scripts and plug-ins ask the simulation to act. The text forms (JSON, RON) first deliver a
// buffered `TextValue`; the functions here turn that value into a command or into exactly one
// `CommandError`, the same way for every form. Each form words the error itself.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/ecs/entity.hpp"
#include "platform/json/value.hpp"
#include "engine/core/error.hpp"

namespace engine_sim {

using engine_ecs::EntityId;

// --- The record -------------------------------------------------------------------------------
// The variant structs have no member initialisers (a nested class's would not count before the
// enclosing class is complete); build them with braces, which zero them.

struct CommandTarget {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Point {
        float x;
        float y;
        bool operator==(const Point&) const = default;
    };
    struct Entity {
        EntityId entity;
        bool operator==(const Entity&) const = default;
    };
    struct Cell {
        std::uint32_t cell;
        bool operator==(const Cell&) const = default;
    };
    struct EntityAt {
        EntityId entity;
        std::uint32_t cell;
        bool operator==(const EntityAt&) const = default;
    };
    // Alternative order is the variant index of the text forms.
    std::variant<None, Point, Entity, Cell, EntityAt> value;

    bool operator==(const CommandTarget&) const = default;
};

struct Command {
    struct SpawnUnit {
        float x;
        float y;
        bool operator==(const SpawnUnit&) const = default;
    };
    struct MoveTo {
        EntityId entity;
        float x;
        float y;
        bool operator==(const MoveTo&) const = default;
    };
    struct Stop {
        EntityId entity;
        bool operator==(const Stop&) const = default;
    };
    struct GameVerb {
        std::uint16_t verb;
        CommandTarget target;
        bool operator==(const GameVerb&) const = default;
    };
    // Alternative order is the variant index of the text forms.
    std::variant<SpawnUnit, MoveTo, Stop, GameVerb> value;

    bool operator==(const Command&) const = default;
};

using engine_core::PlayerId;

struct PlayerCommand {
    PlayerId player = 0;
    Command command;
    bool operator==(const PlayerCommand&) const = default;
};

// Variant names, in variant order.
inline constexpr std::array<std::string_view, 4> COMMAND_KIND_NAMES = {"spawn_unit", "move_to", "stop",
                                                                       "game_verb"};
inline constexpr std::array<std::string_view, 5> TARGET_KIND_NAMES = {"none", "point", "entity", "cell",
                                                                      "entity_at"};

enum class CommandKind : std::uint8_t { SpawnUnit, MoveTo, Stop, GameVerb };

std::string_view kind_name(const Command& command);
std::string_view kind_name(const CommandTarget& target);

// --- Values as a text form delivers them ------------------------------------------------------

using platform_json::TextValue;

// --- Refusals ---------------------------------------------------------------------------------

enum class CommandErrorKind : std::uint8_t {
    InvalidType,
    InvalidValue,
    InvalidLength,
    UnknownVariant,
    MissingField,
    DuplicateField,
};

struct CommandError {
    CommandErrorKind kind = CommandErrorKind::InvalidType;
    TextValue found;           // InvalidType, InvalidValue: what was met (no children)
    std::uint64_t length = 0;  // InvalidLength: the count met
    std::string expected;      // InvalidType, InvalidValue, InvalidLength
    std::string name;          // UnknownVariant: the given name; Missing/DuplicateField: the field
    std::span<const std::string_view> variants;  // UnknownVariant: the valid names

    static CommandError invalid_type(const TextValue& found, std::string expected);
    static CommandError invalid_value(const TextValue& found, std::string expected);
    static CommandError invalid_length(std::uint64_t length, std::string expected);
    static CommandError unknown_variant(std::string name, std::span<const std::string_view> variants);
    static CommandError missing_field(std::string name);
    static CommandError duplicate_field(std::string name);
};

using engine_core::Result;

// --- Reading ----------------------------------------------------------------------------------

// A command variant name, exactly as written (case counts).
Result<CommandKind, CommandError> command_kind_from_name(std::string_view name);

// Builds the variant from the entries that followed its tag: a Map (keys are field identifiers)
// or a Seq (the fields in declaration order). Any other kind is a fault of the caller.
Result<Command, CommandError> command_from_body(CommandKind kind, const TextValue& body);

// Reads a whole buffered command: a map tagged by "kind" or a sequence led by the variant name.
Result<Command, CommandError> command_from_value(const TextValue& value);

// The entity handle reader used inside commands (map of index/generation, or a pair).
Result<EntityId, CommandError> entity_id_from_value(const TextValue& value);

// Decodes bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

}  // namespace engine_sim
