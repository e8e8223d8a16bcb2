/*
 * Plays one match without a window and reports how it ended. `run` in the outer namespace turns
 * the `--computer` texts into a `Computer` through `computer_list`, then calls `cmd_match::run`
 * between the host's match start and match end hooks. `play` checks the limits, loads the terrain,
 * builds the world and steps it until the game calls it decided or the step bound is reached. It
 * then gathers checksums, event counts and side rows into a `MatchReport`, which is emitted as
 * JSON or as one line of prose.
 */
#include "engine/cli/cmd_match.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "engine/assets/terrain.hpp"
#include "engine/cli/plugins.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/checksum.hpp"
#include "engine/input/recording.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/schedule.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_match {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

// Both ways a row list can be wrong in `sides`, its length and its order, share this hint.
EngineError side_rows_error(std::string message) {
    return EngineError(ErrorCode::INVALID_ARGUMENT, std::move(message))
        .with_hint("Game::sides hands back one row per player, in player order");
}

// Covers whatever is neither won nor drawn with "running", which is what a match stopped by
// `max_ticks` reports.
std::string ended_word(const engine_app::Outcome& outcome) {
    if (std::holds_alternative<engine_app::outcome::Won>(outcome)) return "won";
    if (std::holds_alternative<engine_app::outcome::Drawn>(outcome)) return "drawn";
    return "running";
}

using platform_json::JsonWriter;
using platform_json::out_field;
using Pairs = std::vector<std::pair<std::string, std::uint64_t>>;

// [[name, count], ...]
void write_pairs(JsonWriter& w, const Pairs& pairs) {
    // Writes pairs as nested arrays and not as an object, so the order survives and a repeated
    // name would not clash. Two pairs a=3 and b=1 become [["a",3],["b",1]], and an empty list
    // becomes [].
    w.begin_array();
    for (const auto& [name, value] : pairs) {
        w.begin_array();
        w.string(name);
        w.unsigned_number(value);
        w.end_array();
    }
    w.end_array();
}

// Shared by `tallies` and `event_counts`, so both lists have the same form in the report.
const auto& pairs_codec() {
    static const auto codec = platform_json::writes<Pairs>(write_pairs);
    return codec;
}
using run_record::hex64;

// Describes one row of the `sides` array and is nested into `match_report` through `list_of`.
const platform_json::Report<Side>& side_report() {
    static const platform_json::Report<Side> report{{
        out_field("player", &Side::player),
        out_field("alive_at_end", &Side::alive_at_end),
        out_field("tallies", &Side::tallies, pairs_codec()),
    }};
    return report;
}

// The order here is the order in which the fields are listed for the JSON text. The two checksums
// are numbers in the struct and get their hex form from `hex64`, while `seed` needs no codec
// because `play` has already stored it as hex text.
const platform_json::Report<MatchReport>& match_report() {
    static const platform_json::Report<MatchReport> report{{
        out_field("game", &MatchReport::game),
        out_field("map", &MatchReport::map),
        out_field("seed", &MatchReport::seed),
        out_field("tick_rate_hz", &MatchReport::tick_rate_hz),
        out_field("ended", &MatchReport::ended),
        out_field("winner", &MatchReport::winner),
        out_field("ticks", &MatchReport::ticks),
        out_field("max_ticks", &MatchReport::max_ticks),
        out_field("checksum", &MatchReport::checksum, hex64()),
        out_field("entity_checksum", &MatchReport::entity_checksum, hex64()),
        out_field("entities_at_end", &MatchReport::entities_at_end),
        out_field("events", &MatchReport::events),
        out_field("events_dropped", &MatchReport::events_dropped),
        out_field("commands_from_recording", &MatchReport::commands_from_recording),
        out_field("commands_in_recording", &MatchReport::commands_in_recording),
        out_field("commands_from_computer", &MatchReport::commands_from_computer),
        out_field("event_counts", &MatchReport::event_counts, pairs_codec()),
        out_field("sides", &MatchReport::sides, platform_json::list_of(side_report())),
    }};
    return report;
}

}  // namespace

// Lists the kinds in the order they first appear, which keeps the result the same for the same
// log. Events a, b, a give the kinds a, b, and then `count_of` is asked once for each. The search
// is linear over the kinds seen so far, so the cost grows with the number of distinct kinds. An
// empty log gives an empty list.
std::vector<std::pair<std::string, std::uint64_t>> counts_of(const engine_sim::EventLog& log) {
    std::vector<std::string_view> kinds;
    for (const engine_sim::Event& e : log.events)
        if (std::find(kinds.begin(), kinds.end(), e.kind.view()) == kinds.end())
            kinds.push_back(e.kind.view());
    std::vector<std::pair<std::string, std::uint64_t>> out;
    out.reserve(kinds.size());
    for (std::string_view kind : kinds) out.emplace_back(std::string(kind), log.count_of(kind));
    return out;
}

// Copies the game's rows after proving that row i belongs to player i. The length check comes
// first, and together with the position check it means that each player has exactly one row. With
// two players, rows for 0, 1 pass, rows for 1, 0 fail at row 0, and a single row fails on the
// count.
Result<std::vector<Side>> sides(engine_app::Game& game, const engine_sim::World& world) {
    const std::vector<engine_app::SideReport> rows = game.sides(world);
    const std::uint32_t players = game.player_count();
    if (rows.size() != players)
        return engine_core::fail(side_rows_error(
            fmt::format("{} seats {} players and reported {} side rows; a per side safeguard over that list "
                        "would pass without asking anything",
                        game.name(), players, rows.size())));
    std::vector<Side> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const engine_app::SideReport& row = rows[i];
        if (row.player != i)
            return engine_core::fail(side_rows_error(fmt::format(
                "{} reported side row {} for player {}; the rows are read by position wherever two "
                "reports are compared",
                game.name(), i, row.player)));
        // Tallies start empty and are copied with owned names, in the order the game gave them, so
        // the report does not lean on the game's rows afterwards.
        Side side{row.player, row.alive, {}};
        for (const auto& [name, value] : row.tallies) side.tallies.emplace_back(std::string(name), value);
        out.push_back(std::move(side));
    }
    return out;
}

// Needs a game with at least one player and a bound within the limit, and refuses both cases
// before loading anything. An undecided match is a normal report, whereas bad input, a failed
// build or wrong side rows are errors. The world, the event log and the record cursor are local,
// so nothing of them is carried from one call to the next.
Result<MatchReport> play(const Match& args, const Computer& chosen, engine_app::Game& game) {
    if (game.player_count() == 0)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("{} seats no players, so there is no match to play", game.name()))
                .with_hint("Game::player_count has to be at least one"));
    // The limit itself is allowed, and so is 0, which reports the freshly built world without a
    // step.
    if (args.max_ticks > MAX_MATCH_TICKS)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("a match bounded at {} steps is outside the accepted range 0..={}; that "
                                    "many steps would never finish",
                                    args.max_ticks, MAX_MATCH_TICKS))
                .with_hint("a decided match of this engine's games ends in tens of thousands of steps"));

    // Declared outside the lambda because the lambda fills it along with the terrain. It ends up
    // as `report.map`, either the given path or the built-in map's name behind a `<built in>`
    // mark.
    std::string label;
    auto terrain = [&]() -> Result<engine_assets::Terrain> {
        if (args.map) {
            label = run_record::display(*args.map);
            return engine_assets::Terrain::load_text(*args.map);
        }
        // Reached only when no map was named. A game without a presentation can therefore still be
        // played, provided `--map` is given.
        engine_app::GamePresentation* presentation = game.as_presentation();
        if (presentation == nullptr)
            return engine_core::fail(ErrorCode::GAME_MISSING,
                                     "this game provides no presentation (GamePresentation)");
        label = fmt::format("<built in> {}", presentation->default_map_name());
        return engine_assets::Terrain::parse_text(presentation->default_map_text(), "<built in>");
    }();
    // The result stays wrapped and is dereferenced in the setup below, so a failure has to leave
    // here first.
    if (!terrain) return std::unexpected(std::move(terrain.error()));
    auto rate = ENGINE_TRY(engine_core::TickRate::new_(args.tick_rate_hz));

    // The game takes its computer players in ascending order, each with its level beside it.
    std::vector<std::size_t> order(chosen.players.size());
    // Sorts indices instead of the players themselves, so that each level stays with its player.
    // Players 2, 1 with levels 0, 2 give the order 1, 0, and from it players 1, 2 with levels 2,
    // 0.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return chosen.players[a] < chosen.players[b]; });
    std::vector<PlayerId> computer;
    std::vector<std::uint8_t> levels;
    for (std::size_t i : order) {
        computer.push_back(chosen.players[i]);
        if (i < chosen.levels.size()) levels.push_back(chosen.levels[i]);
    }
    // Levels are passed on for all computer players or for none. Two players with a single level
    // leave one list shorter than the other, and the whole level list is emptied instead of being
    // matched to part of the players.
    if (levels.size() != computer.size()) levels.clear();
    const engine_app::MatchSetup setup{*terrain, computer, levels, args.seed, rate, 0, args.swap_starts};
    auto world = ENGINE_TRY(game.build(setup));
    auto schedule = ENGINE_TRY(game.schedule());
    // Without a recording an empty log takes its place, so the loop below needs no special case
    // and the recorded counts come out as 0.
    auto log = ENGINE_TRY(args.input ? engine_input::InputLog::load(*args.input)
                                     : engine_input::InputLog::from_records({}));
    engine_sim::EventLog events;
    // Set before the first step, since all steps of the match write into this one log. The report
    // later gives both the events held and the number dropped.
    events.capacity = engine_sim::EVENT_LOG_CAPACITY;

    MatchReport report;
    const auto& records = log.records();
    // Moves forward only, across the whole match, which relies on the records standing in
    // ascending tick order. With records at ticks 0, 0, 3 it hands over two at tick 0, none at 1
    // and 2, and the last at 3.
    std::size_t cursor = 0;
    std::vector<engine_sim::PlayerCommand> commands;
    std::uint64_t steps = 0;
    // Asked once before the loop, so a world that is already decided when built takes no step.
    engine_app::Outcome outcome = game.outcome(world);
    while (steps < args.max_ticks && !engine_app::is_decided(outcome)) {
        // The buffer is reused between steps. Without the clear, orders from the previous step
        // would be given again.
        commands.clear();
        // Read before `step` works on the world, because the orders belong to the state about to
        // be advanced. Records older than this tick are passed over without being counted, so a
        // report can show fewer orders used than the recording holds.
        const std::uint64_t tick = world.tick;
        while (cursor < records.size() && records[cursor].tick < tick) ++cursor;
        for (; cursor < records.size() && records[cursor].tick == tick; ++cursor)
            commands.push_back(engine_sim::PlayerCommand{records[cursor].player, records[cursor].command});
        // Taken between the recorded orders and those of the computer, as both land in the same
        // list. Two recorded orders and a list of five afterwards mean three from the computer.
        // This relies on `computer_commands` only appending.
        const std::size_t recorded = commands.size();
        game.computer_commands(world, commands);
        engine_sim::step(world, schedule, commands, events);
        // Counts the steps taken here and is what `max_ticks` bounds, while the report's `ticks`
        // is read from the world.
        ++steps;
        report.commands_from_recording += recorded;
        report.commands_from_computer += commands.size() - recorded;
        outcome = game.outcome(world);
    }

    // Taken once after the loop, so the checksums and the entity count describe the same final
    // state.
    const engine_sim::ChecksumReport sums = engine_sim::checksum(world);
    report.game = std::string(game.name());
    report.map = std::move(label);
    report.seed = engine_core::to_hex64(args.seed);
    report.tick_rate_hz = args.tick_rate_hz;
    report.ended = ended_word(outcome);
    // Left empty for a drawn or undecided match, and `report_line` relies on that to decide
    // whether to name a player.
    if (const auto* won = std::get_if<engine_app::outcome::Won>(&outcome)) report.winner = won->player;
    report.ticks = world.tick;
    report.max_ticks = args.max_ticks;
    report.checksum = sums.checksum;
    report.entity_checksum = sums.entity_checksum;
    report.entities_at_end = sums.entity_count;
    report.events = events.events.size();
    report.events_dropped = events.dropped;
    report.commands_in_recording = records.size();
    report.event_counts = counts_of(events);
    // The rows are checked only after the match has been played. If they do not fit the player
    // count, the whole call fails and no report is returned.
    report.sides = ENGINE_TRY(sides(game, world));
    return report;
}

std::string report_json(const MatchReport& r) {
    return match_report().text(r) + "\n";
}

// Names the winner only when there is one: "won by player 1", but plain "drawn" or "running"
// otherwise.
std::string report_line(const MatchReport& r) {
    const std::string result = r.winner ? fmt::format("{} by player {}", r.ended, *r.winner) : r.ended;
    return fmt::format(
        "{} on {}: {} after {} of at most {} steps; {} events, {} dropped; {} of {} recorded orders used, {} "
        "from the computer\n",
        r.game, r.map, result, r.ticks, r.max_ticks, r.events, r.events_dropped, r.commands_from_recording,
        r.commands_in_recording, r.commands_from_computer);
}

Result<bool> run(const Match& args, const Computer& computer, engine_app::Game& game, bool json,
                 std::ostream& out) {
    // An error in `play` leaves before anything is written. Once there is a report it is emitted
    // whether or not the match was decided, and the verdict goes back as the bool, so an undecided
    // match is not an error at this level.
    auto report = ENGINE_TRY(play(args, computer, game));
    ENGINE_TRY(run_record::emit(out, json ? report_json(report) : report_line(report)));
    return report.decided();
}

}  // namespace engine_cli::cmd_match

namespace engine_cli {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::PlayerId;

// Accepts an optional plus sign and one to three digits with a value up to 255. "+7" and "007"
// both give 7, while "256", "0001", "-1" and the empty text fail. The length limit keeps `v` at
// 999 or less, so the sum cannot overflow before the range check. `out` is written on success
// only.
bool parse_player(std::string_view text, PlayerId& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 3) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255) return false;
    out = static_cast<PlayerId>(v);
    return true;
}

// Takes the digit, the German word or the English word for a level. The comparison is exact, so
// "Easy" and the empty text are unknown.
std::optional<std::uint8_t> parse_level(std::string_view text) {
    if (text == "0" || text == "leicht" || text == "easy") return 0;
    if (text == "1" || text == "mittel" || text == "medium") return 1;
    if (text == "2" || text == "schwer" || text == "hard") return 2;
    return std::nullopt;
}

}  // namespace

// Turns values such as "1:schwer" into two parallel lists, here player 1 and level 2. The lists
// keep the order of the command line, and `play` sorts them later. The first bad value ends the
// call, and no values at all give two empty lists.
Result<ComputerList> computer_list(std::span<const std::string> values) {
    ComputerList list;
    for (const std::string& value : values) {
        // Without a colon `find` returns npos, and `substr(0, npos)` is the whole value, so "3" is
        // read as a player alone. The first colon splits, so "1:2:0" looks for a level called
        // "2:0" and fails, as does "1:" with its empty level.
        const std::size_t colon = value.find(':');
        const std::string_view player_part = std::string_view(value).substr(0, colon);
        // Used when no level is written and equal to what "mittel" parses to, so "1" and
        // "1:mittel" mean the same.
        std::uint8_t level = 1;
        if (colon != std::string::npos) {
            const std::string_view level_part = std::string_view(value).substr(colon + 1);
            auto l = parse_level(level_part);
            if (!l)
                return engine_core::fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                                                     "unknown difficulty " + engine_core::quoted(level_part) +
                                                         ", expected leicht, mittel or schwer")
                                             .with_hint("the stufe is leicht, mittel or schwer"));
            level = *l;
        }
        // The level is read first: a value wrong in both parts reports its level.
        PlayerId player = 0;
        if (!parse_player(player_part, player))
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT,
                            "--computer wants a player number, not " + engine_core::quoted(player_part))
                    .with_hint("write --computer 1 or --computer 1:schwer"));
        auto seen = std::find(list.players.begin(), list.players.end(), player);
        if (seen != list.players.end()) {
            // Repeating a player with the same level is harmless and skipped, so "1" followed by
            // "1:mittel" yields one entry. "1" followed by "1:schwer" contradicts itself and is
            // refused.
            if (list.levels[static_cast<std::size_t>(seen - list.players.begin())] == level) continue;
            return engine_core::fail(
                EngineError(ErrorCode::INVALID_ARGUMENT, "--computer names player " + std::to_string(player) +
                                                             " twice with different difficulties")
                    .with_hint("give each computer player at most once"));
        }
        // Both lists grow together, which keeps index i of one belonging to index i of the other.
        // The lookup of an earlier level above depends on that.
        list.players.push_back(player);
        list.levels.push_back(level);
    }
    return list;
}

fields::Sub<Match> definition(Of<Match>) {
    using namespace fields;
    // `computer` is kept as plain text at this stage. Its syntax is checked by `computer_list`
    // when the command runs, so a misspelled level is reported from there. `map` and `input` have
    // no default, and `play` treats their absence as the built-in map and an empty recording.
    return {
        "match",
        "Play one match headless, from the first step to the decision",
        "Match",
        {
            field(option("map", "map", ValueType::Path,
                         "The map to play on. Omitted means the one built into this binary, so that a "
                         "shipped game plays without any file beside it"),
                  &Match::map),
            defaulted(option("seed", "seed", ValueType::U64), &Match::seed),
            defaulted(option("tick_rate_hz", "rate", ValueType::U32), &Match::tick_rate_hz),
            defaulted(
                option("max_ticks", "max-ticks", ValueType::U64,
                       "The step at which an undecided match is given up on. Reaching it is a finding, not a "
                       "result: it means nobody won"),
                &Match::max_ticks),
            field(
                option("computer", "computer", ValueType::Text,
                       "Which players the computer plays, repeatable, each optionally with a difficulty: "
                       "`--computer 1` or `--computer 1:schwer`. The level is `leicht`, `mittel` or `schwer` "
                       "(or 0, 1, 2), and the default is `mittel`. A player named neither here nor by a "
                       "recording does nothing at all")
                    .set_repeatable(),
                &Match::computer),
            field(option("input", "input", ValueType::Path, "A recorded order list for the other side"),
                  &Match::input),
            field(flag("swap_starts", "swap-starts", "Hand the map's start positions out rotated by one")
                      .set_long_help(
                          "Hand the map's start positions out rotated by one.\n\n"
                          "The only meaning \"swap sides\" can have in a match both sides play with the same "
                          "code: what changes hands is the ground, not the opponent. G43 needs it, and "
                          "without it that safeguard cannot be carried out at all."),
                  &Match::swap_starts),
        }};
}

Result<Outcome> run(const Match& options, Context& context) {
    // The game and the computer list are settled before the start hook, so a missing game or a bad
    // `--computer` value returns without the host having seen a match begin.
    auto carried = ENGINE_TRY(engine_offscreen::require_game(context.game, "no match to play"));
    auto computer = ENGINE_TRY(computer_list(options.computer));
    context.host.run_match_start();
    // The result is kept wrapped on purpose until the end hook has run. Unwrapping it here with
    // `ENGINE_TRY` would return on a failed match and leave the start hook without its
    // counterpart.
    auto decided =
        cmd_match::run(options, {computer.players, computer.levels}, *carried, context.json, context.out);
    context.host.run_match_end();
    return outcome_of(std::move(decided));
}

}  // namespace engine_cli
