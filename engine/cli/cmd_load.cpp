/*
 * Resumes a saved run in one of two ways, chosen by the full flag. The recipe way prepares the
 * scenario from its seed and recording, steps it to the saved tick and compares the result with
 * the stored checkpoint before going on. The full way reads a binary dump and fills a world
 * straight from its bytes, without stepping up to that point. Both then run the requested number
 * of further steps and pass the final world to one report function, which produces text or JSON.
 */
#include "engine/cli/cmd_load.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "engine/cli/record_fields.hpp"
#include "engine/cli/runs/snapshot_recipe.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/file_read.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/demo/skirmish.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_load {

using engine_offscreen::prepare;
using engine_offscreen::Prepared;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::to_hex64;
using run_record::Checkpoint;

// The first value other than the checksum that differs, both sides shown, so that a mismatch
// with equal checksums still says what differs.
std::string other_difference(const Checkpoint& stored, const Checkpoint& rebuilt) {
    // Generic, because the values are numbers in some calls and hex strings in others. Entity
    // counts of 120 and 118 give "(the checksums agree, but the entity count differs: 120 stored,
    // 118 rebuilt)".
    auto both = [](std::string_view name, auto a, auto b) {
        return fmt::format(" (the checksums agree, but the {} differs: {} stored, {} rebuilt)", name, a, b);
    };
    if (stored.tick != rebuilt.tick) return both("tick", stored.tick, rebuilt.tick);
    if (stored.entity_checksum != rebuilt.entity_checksum)
        return both("entity checksum", to_hex64(stored.entity_checksum), to_hex64(rebuilt.entity_checksum));
    if (stored.entity_count != rebuilt.entity_count)
        return both("entity count", stored.entity_count, rebuilt.entity_count);
    if (stored.component_values != rebuilt.component_values)
        return both("count of component values", stored.component_values, rebuilt.component_values);
    // No test stands before this return: it is reached by elimination, so the caller must already
    // know that the two checkpoints differ. A new field in Checkpoint needs its own test above, or
    // its difference is reported as one of NaN fields.
    return both("count of NaN fields", stored.nan_fields, rebuilt.nan_fields);
}

using platform_json::out_field;
using platform_json::out_present;

using run_record::hex64;

// The JSON report: a full snapshot names its kind, a recipe its scenario.
struct LoadReport {
    // Belongs to the world after the continued steps, while resumed_checksum belongs to the moment
    // of resuming. With zero continued steps the two are equal.
    std::uint64_t checksum = 0;
    std::uint64_t component_values = 0;
    // The number of steps asked for; tick, in contrast, is read from the final world and not added
    // up from this and resumed_at.
    std::uint64_t continued = 0;
    std::uint64_t entity_checksum = 0;
    std::uint64_t entity_count = 0;
    // The report function sets either this or scenario, never both, and a reader can tell the two
    // sorts of snapshot apart by that.
    std::optional<std::string> kind;
    std::uint64_t nan_fields = 0;
    std::uint64_t resumed_at = 0;
    std::uint64_t resumed_checksum = 0;
    std::optional<std::string> scenario;
    std::string snapshot;
    std::string status = "loaded";
    std::uint64_t tick = 0;
};

const platform_json::Report<LoadReport>& load_report() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new member of LoadReport appears in the output only once it is listed here; the
    // checksums go through hex64, the counts do not.
    static const platform_json::Report<LoadReport> report{{
        out_field("checksum", &LoadReport::checksum, hex64()),
        out_field("component_values", &LoadReport::component_values),
        out_field("continued", &LoadReport::continued),
        out_field("entity_checksum", &LoadReport::entity_checksum, hex64()),
        out_field("entity_count", &LoadReport::entity_count),
        out_present("kind", &LoadReport::kind),
        out_field("nan_fields", &LoadReport::nan_fields),
        out_field("resumed_at", &LoadReport::resumed_at),
        out_field("resumed_checksum", &LoadReport::resumed_checksum, hex64()),
        out_present("scenario", &LoadReport::scenario),
        out_field("snapshot", &LoadReport::snapshot),
        out_field("status", &LoadReport::status),
        out_field("tick", &LoadReport::tick),
    }};
    return report;
}

std::string report(bool json, bool full, const std::string& scenario, const Path& snapshot,
                   std::uint64_t resumed_at, std::uint64_t resumed_checksum, std::uint64_t continued,
                   const engine_sim::World& world) {
    // Computed from the world as it is now, so the function has to be called after the continued
    // steps. The state at resuming can no longer be read from the world and comes in as arguments.
    const engine_sim::ChecksumReport r = engine_sim::checksum(world);
    if (!json) {
        if (full)
            return fmt::format(
                "loaded full: resumed at step {}, continued {} steps to step {}, checksum {}, {} "
                "entities\n",
                resumed_at, continued, world.tick, to_hex64(r.checksum), r.entity_count);
        return fmt::format(
            "loaded: {} resumed at step {}, continued {} steps to step {}, checksum {}, {} entities\n",
            scenario, resumed_at, continued, world.tick, to_hex64(r.checksum), r.entity_count);
    }
    // The JSON form carries more than the text: the entity checksum, the component and NaN counts,
    // the checksum at resuming and the snapshot path appear only here.
    LoadReport l;
    l.checksum = r.checksum;
    l.component_values = r.component_values;
    l.continued = continued;
    l.entity_checksum = r.entity_checksum;
    l.entity_count = r.entity_count;
    if (full) l.kind = "full";
    l.nan_fields = r.nan_fields;
    l.resumed_at = resumed_at;
    l.resumed_checksum = resumed_checksum;
    if (!full) l.scenario = scenario;
    l.snapshot = run_record::display(snapshot);
    l.tick = world.tick;
    return load_report().text(l) + "\n";
}

// The callback for both advance calls. It ignores its arguments and always succeeds, so it never
// gives advance an error to pass on.
Result<void> no_error(std::uint64_t, const Prepared&) {
    return {};
}

}  // namespace

Result<bool> run(const Load& args, bool json, std::ostream& out) {
    auto loaded = ENGINE_TRY(snapshot::Snapshot::load(args.snapshot));
    const snapshot::Snapshot& recipe = loaded;
    // The tick comes from the file and decides how many steps the rebuild runs, so it is bounded
    // before any work starts. The limit itself is still accepted.
    if (recipe.tick > run_record::MAX_RUN_TICKS)
        return engine_core::fail(
            EngineError(
                ErrorCode::RECORD_PARSE_FAILED,
                fmt::format("this snapshot claims step {}, beyond the accepted range 0..={}; that many steps "
                            "would never finish, which is itself a sign the file is corrupt",
                            recipe.tick, run_record::MAX_RUN_TICKS))
                .with_file(run_record::display(args.snapshot), 0)
                .with_hint("take the snapshot again with engine save"));
    // The steps to continue are checked before the rebuild, so a bad --ticks value is refused
    // without first replaying the run.
    ENGINE_TRY(run_record::check_steps("ticks", args.ticks));
    auto seed = ENGINE_TRY(engine_core::from_hex64(recipe.seed));
    // An explicit --input wins over the recording the snapshot names. The recipe is given the path
    // of the snapshot to work out its own, and the result may be none.
    const std::optional<Path> input = args.input ? args.input : recipe.input_path(args.snapshot);
    // This builds the run from the recipe; the advance below takes it to the saved moment. A
    // snapshot taken at step 600 costs 600 steps here before anything can be compared.
    auto run = ENGINE_TRY(prepare(recipe.scenario, seed, recipe.tick_rate_hz, input));
    (void)advance(run, recipe.tick, no_error);
    const Checkpoint rebuilt = run_record::checkpoint_of(run.world);
    // The whole checkpoint is compared, not just the checksum, so a world with an equal checksum
    // but another entity count is refused too.
    if (rebuilt != recipe.state) {
        std::string message = fmt::format(
            "the snapshot was taken at step {} with checksum {}, but rebuilding it from its seed and "
            "recording "
            "produced {}; the recipe does not lead back to the world it names",
            recipe.tick, to_hex64(recipe.state.checksum), to_hex64(rebuilt.checksum));
        // With equal checksums the message would show the same number twice and explain nothing,
        // so the value that does differ is added.
        if (rebuilt.checksum == recipe.state.checksum) message += other_difference(recipe.state, rebuilt);
        return engine_core::fail(
            EngineError(ErrorCode::REPLAY_MISMATCH, std::move(message))
                .with_hint("take the snapshot again with engine save, or check the recording it "
                           "names; a snapshot that no longer rebuilds its world cannot be resumed "
                           "from"));
    }
    (void)advance(run, args.ticks, no_error);
    // The stored checksum can stand for the resumed one because the comparison above has shown
    // them equal.
    if (auto w = run_record::emit(out, report(json, false, recipe.scenario, args.snapshot, recipe.tick,
                                              recipe.state.checksum, args.ticks, run.world));
        !w)
        return std::unexpected(std::move(w.error()));
    return true;
}

Result<bool> run_full(const Load& args, bool json, std::ostream& out) {
    ENGINE_TRY(run_record::check_steps("ticks", args.ticks));
    // Both are declared outside the block because the outcome of the read is used after it: either
    // bytes holds the dump or error holds the reason.
    std::string error;
    std::optional<std::string> bytes;
    {
        // A dump is binary: read it raw, without the text checks of the run files.
        auto read = engine_core::read_file(args.snapshot);
        if (read)
            bytes = std::move(*read);
        else
            error = std::error_code(read.error().value(), std::generic_category()).message();
    }
    if (!bytes)
        return engine_core::fail(
            EngineError(ErrorCode::IO_READ_FAILED, fmt::format("cannot read the full snapshot {}: {}",
                                                               run_record::display(args.snapshot), error))
                .with_hint("engine save --full writes one with --out"));
    // load_full fills an existing world, so one is built first. Its tick has no meaning for the
    // report until the load has succeeded.
    engine_sim::World world(*engine_core::TickRate::new_(60), 0);
    // The registry is made from the ecs of this world, so load_full must be given the same world
    // along with it.
    auto registry = ENGINE_TRY(engine_sim::demo::snapshot_registry(world.ecs));
    // The span only views the bytes; the string has to stay alive and unchanged until load_full
    // has returned.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                             bytes->size());
    ENGINE_TRY(engine_sim::load_full(world, registry, data));
    // Tick and checksum are taken between the load and the first step, since stepping changes the
    // world. Nothing is compared here: unlike in run, the resumed checksum is computed from the
    // loaded world itself.
    const std::uint64_t resumed_at = world.tick;
    const std::uint64_t resumed_checksum = engine_sim::checksum(world).checksum;
    // The schedule is made anew by the demo code rather than taken from the loaded world, so the
    // continued steps follow the systems of this build.
    auto schedule = ENGINE_TRY(engine_sim::demo::schedule());
    engine_sim::EventLog events;
    // Each step gets an empty third argument, and --input is not consulted. The events gathered in
    // the log are not part of the report.
    for (std::uint64_t i = 0; i < args.ticks; ++i) engine_sim::step(world, schedule, {}, events);
    // The scenario is passed as an empty string because report does not use it when its full
    // argument is true.
    if (auto w = run_record::emit(out, report(json, true, std::string(), args.snapshot, resumed_at,
                                              resumed_checksum, args.ticks, world));
        !w)
        return std::unexpected(std::move(w.error()));
    return true;
}

}  // namespace engine_cli::cmd_load

namespace engine_cli {

// No conflict is declared between input and full: giving both is accepted, and run_full never
// reads the input. The default of ticks comes from the member in Load.
fields::Sub<Load> definition(Of<Load>) {
    using namespace fields;
    return {
        "load",
        "Load a snapshot, rebuild its world, and optionally continue the run",
        "Load",
        {
            field(option("snapshot", "snapshot", ValueType::Path).set_required(), &Load::snapshot),
            field(option("input", "input", ValueType::Path,
                         "Use this recording instead of the one the snapshot names"),
                  &Load::input),
            defaulted(
                option(
                    "ticks", "ticks", ValueType::U64,
                    "How many steps to continue after resuming. Zero only rebuilds and verifies the snapshot"),
                &Load::ticks),
            field(
                flag("full", "full",
                     "Load a full state dump written by `save --full` (Weg 2). The world comes back from the "
                     "bytes alone, so `--input` is ignored here"),
                &Load::full),
        }};
}

// Both functions share one signature and result type, so outcome_of turns either result, error
// included, into the outcome of the command.
Result<Outcome> run(const Load& options, Context& context) {
    return outcome_of(options.full ? cmd_load::run_full(options, context.json, context.out)
                                   : cmd_load::run(options, context.json, context.out));
}

}  // namespace engine_cli
