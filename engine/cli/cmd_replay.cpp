/*
 * Replays a stored run and fails at the first difference from what the record says. `run` first
 * tests the record against itself and against the caller's options, so a bad record or a wrong
 * option is refused before a world is prepared. It then builds the world from the record's own
 * values and steps it, handing the start and the stepped worlds to `compare`. The cursor `next`
 * ties these calls together: it counts the checkpoints met so far, and the replay only agrees once
 * it equals their number. The report is built and written last, after that count and the optional
 * distinctness test have passed.
 */
#include "engine/cli/cmd_replay.hpp"

#include <fmt/format.h>

#include "engine/cli/record_fields.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/sim/checksum.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_replay {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::to_hex64;
using engine_offscreen::prepare;
using engine_offscreen::Prepared;

namespace {

// `run` fills this by position, base part first, then record, scenario, status and ticks. Three
// neighbouring members are strings, so reordering them would still compile while the values landed
// under the wrong keys.
struct ReplayReport : run_record::RunValues {
    std::string record;
    std::string scenario;
    std::string status;
    std::uint64_t ticks = 0;
};

// The table is a function-local static, built at the first call and then handed out by reference.
// `with_run_values` joins these four columns with those for the inherited `RunValues` part.
const platform_json::Report<ReplayReport>& replay_report() {
    static const platform_json::Report<ReplayReport> report{run_record::with_run_values<ReplayReport>({
        platform_json::out_field("record", &ReplayReport::record),
        platform_json::out_field("scenario", &ReplayReport::scenario),
        platform_json::out_field("status", &ReplayReport::status),
        platform_json::out_field("ticks", &ReplayReport::ticks),
    })};
    return report;
}

}  // namespace

// For a record that loads but contradicts itself: a step count over the limit, or checkpoints out
// of order, past the end or off the expected grid. Callers pass only the detail; the file name and
// the hint are added here.
EngineError broken_record(const Path& record, std::string_view detail) {
    return EngineError(ErrorCode::RECORD_PARSE_FAILED, fmt::format("this run record is unusable: {}", detail))
        .with_file(run_record::display(record), 0)
        .with_hint("record the run again with engine play --record");
}

// `name` is the flag's spelling without its dashes, and `{0}` puts it into the hint twice. The
// tick rate therefore has to be passed as "rate", not as the field name `tick_rate_hz`.
EngineError invalid_override(std::string_view name, std::string message) {
    return EngineError(ErrorCode::INVALID_ARGUMENT, std::move(message))
        .with_hint(fmt::format(
            "replay without --{0} to use the record's own value, or pass --{0} matching it", name));
}

// Shared by the five tests in `compare` and by the count of reached checkpoints in `run`, so each
// way a replay can differ carries the same error code.
EngineError mismatch(std::string message) {
    return EngineError(ErrorCode::REPLAY_MISMATCH, std::move(message))
        .with_hint(
            "a replay must reproduce its record exactly; if the simulation changed on purpose, record the "
            "run "
            "again and say so in the commit message");
}

// A step without a checkpoint counts as agreement and leaves `next` alone. With checkpoints at 0,
// 60 and 120, tick 0 moves `next` to 1, ticks 1 to 59 return at once, and tick 60 compares entry 1
// and moves `next` to 2.
Result<void> compare(std::span<const Checkpoint> checkpoints, std::size_t& next, std::uint64_t tick,
                     const engine_sim::World& world) {
    // Just the entry at `next` is looked at, so the ticks must rise: an entry whose step has
    // already gone by would block the ones behind it. The bounds test comes first because `next`
    // equals the size once the last checkpoint is done.
    if (next >= checkpoints.size() || checkpoints[next].tick != tick) return {};
    const Checkpoint& want = checkpoints[next++];
    const engine_sim::ChecksumReport got = engine_sim::checksum(world);
    // The order of the tests decides which difference is named. The overall checksum goes first,
    // and the entity checksum and the three counts are reached only when the tests before them
    // agreed.
    if (want.checksum != got.checksum)
        return std::unexpected(
            mismatch(fmt::format("at step {} the record expects checksum {} but this run produced {}; "
                                 "everything after this step is a "
                                 "consequence, so this is the step to look at",
                                 tick, to_hex64(want.checksum), to_hex64(got.checksum))));
    if (want.entity_checksum != got.entity_checksum)
        return std::unexpected(
            mismatch(fmt::format("at step {} the record expects entity checksum {} but this run produced {}",
                                 tick, to_hex64(want.entity_checksum), to_hex64(got.entity_checksum))));
    if (want.entity_count != got.entity_count)
        return std::unexpected(
            mismatch(fmt::format("at step {} the record expects {} entities but this run has {}", tick,
                                 want.entity_count, got.entity_count)));
    if (want.component_values != got.component_values)
        return std::unexpected(
            mismatch(fmt::format("at step {} the record expects {} component values but this run mixed {}",
                                 tick, want.component_values, got.component_values)));
    if (want.nan_fields != got.nan_fields)
        return std::unexpected(
            mismatch(fmt::format("at step {} the record expects {} NaN fields but this run has {}", tick,
                                 want.nan_fields, got.nan_fields)));
    return {};
}

// Every failure leaves as an error, so the only value returned is true. The order of the checks
// matters, because later ones index or compute with values that earlier ones have bounded.
Result<bool> run(const Replay& args, bool json, std::ostream& out) {
    auto loaded = ENGINE_TRY(run_record::RunRecord::load(args.record));
    const run_record::RunRecord& rec = loaded;
    const std::span<const Checkpoint> checkpoints(rec.checkpoints);
    // This must precede the calls to `back()` below, which are undefined on an empty span.
    if (checkpoints.empty())
        return engine_core::fail(
            EngineError(ErrorCode::RECORD_PARSE_FAILED,
                        "this run record holds no checkpoint at all, so replaying it would compare nothing")
                .with_file(run_record::display(args.record), 0)
                .with_hint("record a run again with engine play --record"));
    // Tested before `rec.ticks` is used to work out the expected checkpoints or to drive the
    // simulation, so a damaged count cannot ask for an enormous run. The limit itself is still
    // accepted.
    if (rec.ticks > run_record::MAX_RUN_TICKS)
        return engine_core::fail(broken_record(
            args.record,
            fmt::format("this record claims {} steps, beyond the accepted range 0..={}; that many steps "
                        "would never finish, which is itself a sign the file is corrupt",
                        rec.ticks, run_record::MAX_RUN_TICKS)));
    // Scenario, seed and rate given on the command line are assertions, not replacements: a match
    // changes nothing, a difference ends the replay, and an omitted option is not tested. The run
    // below uses the record's values in either case.
    if (args.scenario && *args.scenario != rec.scenario)
        return engine_core::fail(invalid_override(
            "scenario", fmt::format("the record was made with scenario {}, but scenario {} was asked for",
                                    engine_core::quoted(rec.scenario), engine_core::quoted(*args.scenario))));
    // The record keeps its seed as hex text. It is parsed before the comparison, so numbers are
    // compared rather than spellings, and text that does not parse ends the replay here.
    auto seed = ENGINE_TRY(engine_core::from_hex64(rec.seed));
    if (args.seed && *args.seed != seed)
        return engine_core::fail(
            invalid_override("seed", fmt::format("the record was made with seed {}, but seed {} "
                                                 "was asked for",
                                                 to_hex64(seed), to_hex64(*args.seed))));
    if (args.tick_rate_hz && *args.tick_rate_hz != rec.tick_rate_hz)
        return engine_core::fail(invalid_override(
            "rate", fmt::format("the record was made at a rate of {} hz, but a rate of {} hz was asked "
                                "for",
                                rec.tick_rate_hz, *args.tick_rate_hz)));
    // Equal ticks are refused as well as falling ones: 0, 60, 60 fails at `i` = 2. A single
    // checkpoint has no predecessor and skips the loop. `compare` depends on this order.
    for (std::size_t i = 1; i < checkpoints.size(); ++i)
        if (checkpoints[i].tick <= checkpoints[i - 1].tick)
            return engine_core::fail(broken_record(
                args.record, fmt::format("the checkpoints are not in rising order: step {} follows step {}",
                                         checkpoints[i].tick, checkpoints[i - 1].tick)));
    // As the ticks are known to rise by now, the last one is the largest and this single test
    // covers them all.
    if (checkpoints.back().tick > rec.ticks)
        return engine_core::fail(broken_record(
            args.record,
            fmt::format("there is a checkpoint at step {}, but the record says the run was only {} steps "
                        "long",
                        checkpoints.back().tick, rec.ticks)));
    // The checkpoint steps are worked out again from the run's length and its interval. A record
    // from which a checkpoint was dropped or shifted is thus reported as broken, not as a
    // simulation that went wrong.
    const run_record::ExpectedTicks expected =
        run_record::expected_checkpoint_ticks(rec.ticks, rec.checkpoint_every);
    const std::string lead = "the checkpoints do not match the record's own ticks and checkpoint_every: ";
    // Equal sizes are also what makes `expected[i]` valid in the loop that follows.
    if (expected.size() != checkpoints.size())
        return engine_core::fail(broken_record(
            args.record,
            lead + fmt::format("expected {} checkpoints for {} steps at checkpoint_every {}, but found {}",
                               expected.size(), rec.ticks, rec.checkpoint_every, checkpoints.size())));
    for (std::size_t i = 0; i < checkpoints.size(); ++i)
        if (expected[i] != checkpoints[i].tick)
            return engine_core::fail(broken_record(
                args.record,
                lead + fmt::format("checkpoint {} should be at step {} for checkpoint_every {} over {} "
                                   "steps, but the record has it at step {}",
                                   i, expected[i], rec.checkpoint_every, rec.ticks, checkpoints[i].tick)));

    // The input is the one option that does replace the record's value. Without it, `input_path`
    // supplies the recording from the record, given the record's own path.
    const std::optional<Path> input = args.input ? args.input : rec.input_path(args.record);
    auto prepared = ENGINE_TRY(prepare(rec.scenario, seed, rec.tick_rate_hz, input));
    std::size_t next = 0;
    // The starting world is compared before any step is taken, so a difference in the setup shows
    // up as such and not as a fault of the first step.
    ENGINE_TRY(compare(checkpoints, next, prepared.world.tick, prepared.world));
    // `next` is captured by reference, so the callback carries on from where the starting
    // comparison left the cursor.
    auto stepped = advance(prepared, rec.ticks, [&](std::uint64_t tick, const Prepared& p) -> Result<void> {
        return compare(checkpoints, next, tick, p.world);
    });
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    // `compare` stays silent about steps that have no checkpoint, so a checkpoint that was never
    // met would otherwise pass as agreement.
    if (next != checkpoints.size())
        return engine_core::fail(
            mismatch(fmt::format("only {} of this record's {} checkpoints were reached in {} steps", next,
                                 checkpoints.size(), rec.ticks)));
    const std::uint64_t distinct = run_record::distinct_entity_checksums(checkpoints);
    // Tested only on request, and a count equal to the requirement passes. If five checkpoints
    // share one entity checksum, `distinct` is 1 and a requirement of 2 fails, although the replay
    // itself agreed.
    if (args.require_distinct && distinct < *args.require_distinct)
        return engine_core::fail(
            EngineError(
                ErrorCode::RUN_TOO_STILL,
                fmt::format(
                    "the replay agreed, but only {} distinct entity checksums appear among {} "
                    "checkpoints, fewer than the {} required: a run in which the world does not change "
                    "agrees with itself and proves nothing",
                    distinct, checkpoints.size(), *args.require_distinct))
                .with_hint(
                    "look at the simulation, not at the replay: this record would pass a determinism check "
                    "while showing nothing"));

    const Checkpoint& last = checkpoints.back();
    std::string text;
    if (json) {
        ReplayReport r{run_record::run_values(checkpoints, distinct), run_record::display(args.record),
                       rec.scenario, "identical", rec.ticks};
        text = replay_report().text(r) + "\n";
    } else {
        text = fmt::format(
            "identical: {} steps of {}, checksum {}, {} of {} checkpoints with a distinct entity "
            "checksum\n",
            rec.ticks, rec.scenario, to_hex64(last.checksum), distinct, checkpoints.size());
    }
    ENGINE_TRY(run_record::emit(out, text));
    return true;
}

}  // namespace engine_cli::cmd_replay

namespace engine_cli {

// Only the record is required; an omitted optional stays empty, and `run` then skips its test or
// uses the record's input. The flag spellings "scenario", "seed" and "rate" are repeated in the
// calls to `invalid_override`, so a renamed flag has to change there too.
fields::Sub<Replay> definition(Of<Replay>) {
    using namespace fields;
    return {
        "replay",
        "Recompute a recorded run and compare it against the record",
        "Replay",
        {
            field(option("record", "record", ValueType::Path).set_required(), &Replay::record),
            field(
                option(
                    "scenario", "scenario", ValueType::Text,
                    "Refuse unless the record was made with this scenario. Not a scene: this is a check "
                    "against the demo name stored in the record, so a scene file is neither needed nor read"),
                &Replay::scenario),
            field(option("seed", "seed", ValueType::U64, "Refuse unless the record was made with this seed"),
                  &Replay::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32,
                         "Refuse unless the record was made at this rate"),
                  &Replay::tick_rate_hz),
            field(option("input", "input", ValueType::Path,
                         "Use this recording instead of the one the record names"),
                  &Replay::input),
            field(option("require_distinct", "require-distinct", ValueType::Size,
                         "Refuse unless at least this many different checksums appear"),
                  &Replay::require_distinct),
        }};
}

Result<Outcome> run(const Replay& options, Context& context) {
    return outcome_of(cmd_replay::run(options, context.json, context.out));
}

}  // namespace engine_cli
