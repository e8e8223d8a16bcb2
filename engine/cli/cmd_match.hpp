#pragma once
// `match`: one match of the carried game played headless from the first step until the game
// declares it decided or the step bound is reached, with the computer playing the named sides and
// an optional recording giving another side's orders. Reports how it ended, the final world's
// fingerprints, the events and orders, and one row per side.
//
//     auto report = cmd_match::play(options, computer, game);  // prints nothing
//     auto decided = cmd_match::run(options, computer, game, json, std::cout);

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/sim/events.hpp"

namespace engine_cli {

// The defaults are the command line's; the definition writes them out.
struct Match {
    std::optional<Path> map;
    std::uint64_t seed = 1;
    std::uint32_t tick_rate_hz = 60;
    std::uint64_t max_ticks = 36000;
    std::vector<std::string> computer;
    std::optional<Path> input;
    bool swap_starts = false;
    bool operator==(const Match&) const = default;
};

// The computer players of `match` with their levels (0 leicht, 1 mittel, 2 schwer), first seen
// first.
struct ComputerList {
    std::vector<engine_core::PlayerId> players;
    std::vector<std::uint8_t> levels;
    bool operator==(const ComputerList&) const = default;
};
Result<ComputerList> computer_list(std::span<const std::string> values);

fields::Sub<Match> definition(Of<Match>);
Result<Outcome> run(const Match& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_match {

using engine_core::PlayerId;
using run_record::Path;
using run_record::Result;

// The computer players the options name, checked: in the order first named, each with its level
// (0 easy, 1 medium, 2 hard).
struct Computer {
    std::span<const PlayerId> players;
    std::span<const std::uint8_t> levels;
};

struct Side {
    PlayerId player = 0;
    std::uint32_t alive_at_end = 0;
    std::vector<std::pair<std::string, std::uint64_t>> tallies;  // the game's order
    bool operator==(const Side&) const = default;
};

// Field order is the JSON key order.
struct MatchReport {
    std::string game;
    std::string map;
    std::string seed;  // 0x and 16 hex digits
    std::uint32_t tick_rate_hz = 0;
    std::string ended;  // "running", "won" or "drawn"
    std::optional<PlayerId> winner;
    std::uint64_t ticks = 0;
    std::uint64_t max_ticks = 0;
    std::uint64_t checksum = 0;
    std::uint64_t entity_checksum = 0;
    std::uint32_t entities_at_end = 0;
    std::uint64_t events = 0;
    std::uint64_t events_dropped = 0;
    std::uint64_t commands_from_recording = 0;
    std::uint64_t commands_in_recording = 0;
    std::uint64_t commands_from_computer = 0;
    std::vector<std::pair<std::string, std::uint64_t>> event_counts;  // first appearance first
    std::vector<Side> sides;
    bool operator==(const MatchReport&) const = default;

    bool decided() const { return winner.has_value() || ended == "drawn"; }
};

inline constexpr std::uint64_t MAX_MATCH_TICKS = 1000000000;

Result<MatchReport> play(const Match& args, const Computer& computer, engine_app::Game& game);
// The game's side rows, checked to be one per player in player order.
Result<std::vector<Side>> sides(engine_app::Game& game, const engine_sim::World& world);
std::vector<std::pair<std::string, std::uint64_t>> counts_of(const engine_sim::EventLog& log);

std::string report_json(const MatchReport& report);
std::string report_line(const MatchReport& report);

// Plays, prints the report on `out` and gives whether the match was decided.
Result<bool> run(const Match& args, const Computer& computer, engine_app::Game& game, bool json,
                 std::ostream& out);

}  // namespace engine_cli::cmd_match
