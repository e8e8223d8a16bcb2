#pragma once
// Playthrough scripts (`scenario/*.ron`): the RON document that drives one headless run of a game
// scene through timed inputs and either checkpoints or steps, with what must hold along the way.
//
//     (name: "kurz", scene: "arena.ron",
//      inputs: [(tick: 10, player: 0, command: (kind: "stop", entity: (index: 1, generation: 0)))],
//      checkpoints: [(tick: 30), (tick: 60, render: true, expect: (entities: 6))])
//
//     auto script = playthrough::read_script(path);  // ASSET_MISSING or INVALID_ARGUMENT
//
// The reader enforces no order and no relation between values; the command decides what they
// mean.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/ids.hpp"
#include "engine/sim/command.hpp"

namespace engine_cli::playthrough {

using engine_core::PlayerId;
using engine_core::Result;

struct Expect {
    std::uint32_t entities = 0;  // 0 compares nothing
    std::string checksum;        // empty compares nothing; else exact text
    bool operator==(const Expect&) const = default;
};

struct InputStep {
    std::uint64_t tick = 0;
    PlayerId player = 0;
    engine_sim::Command command;
    bool operator==(const InputStep&) const = default;
};

struct Checkpoint {
    std::uint64_t tick = 0;
    bool render = false;
    Expect expect;
    bool operator==(const Checkpoint&) const = default;
};

namespace action {
struct Vorlauf {
    std::uint64_t count = 0;
    bool operator==(const Vorlauf&) const = default;
};
struct Befehl {
    PlayerId player = 0;
    engine_sim::Command command;
    bool operator==(const Befehl&) const = default;
};
struct Klick {
    std::uint32_t widget = 0;
    PlayerId player = 0;
    bool operator==(const Klick&) const = default;
};
struct Pick {
    std::uint32_t cell_x = 0;
    std::uint32_t cell_y = 0;
    PlayerId player = 0;
    bool operator==(const Pick&) const = default;
};
}  // namespace action

using Action = std::variant<action::Vorlauf, action::Befehl, action::Klick, action::Pick>;

struct Step {
    Action aktion;
    bool render = false;
    Expect expect;
    bool operator==(const Step&) const = default;
};

struct Scenario {
    std::string name;
    std::string scene;
    std::vector<InputStep> inputs;
    std::vector<Checkpoint> checkpoints;
    std::vector<Step> steps;
    bool operator==(const Scenario&) const = default;
};

// Parses a script's text; a refusal is INVALID_ARGUMENT "{path} is not valid Szenario RON: {L:C}: {why}".
Result<Scenario> parse_script(std::string_view text, std::string_view path);

// Far beyond any script written by hand or by a tool.
inline constexpr std::size_t MAX_SCRIPT_FILE = 16 * 1024 * 1024;

// Reads the file whole as UTF-8 and parses it; an unreadable file (one that is not UTF-8, no
// regular file or longer than MAX_SCRIPT_FILE) is ASSET_MISSING "cannot read the szenario {path}: {why}".
Result<Scenario> read_script(const std::filesystem::path& path);

}  // namespace engine_cli::playthrough
