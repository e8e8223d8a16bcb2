/*
 * Prepares a run, advances it towards the requested step and writes one of two files: a small
 * recipe of the values needed to run it again, or the encoded state of the world itself. Both
 * modes start from `prepared_at`, take their checksums from the resulting world and share one
 * report type, in which each fills the keys that belong to it. The file is written before the
 * report is printed, so a failed write never announces a saved snapshot.
 */
#include "engine/cli/cmd_save.hpp"

#include <fmt/format.h>

#include "engine/cli/record_fields.hpp"
#include "engine/cli/runs/run_setup.hpp"
#include "engine/cli/runs/snapshot_recipe.hpp"
#include "engine/core/checksum.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_save {

using engine_offscreen::prepare;
using engine_offscreen::Prepared;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::to_hex64;

// `run` and `run_full` both get their world here, so the two kinds of file start from the same
// preparation. The step count is checked first, which refuses an unacceptable tick before anything
// is prepared.
Result<Prepared> prepared_at(const Save& args, const RunSetup& setup) {
    ENGINE_TRY(run_record::check_steps("tick", args.tick));
    auto run = prepare(setup.scenario, setup.seed, setup.tick_rate_hz, args.input);
    if (!run) return std::unexpected(std::move(run.error()));
    (void)advance(*run, args.tick, [](std::uint64_t, const Prepared&) -> Result<void> { return {}; });
    return run;
}

using platform_json::out_field;
using platform_json::out_present;

using run_record::hex64;

// Both reports: the recipe names its input (null for none), the full snapshot its size and kind.
struct SaveReport {
    // Set by `run_full` alone; left empty, the key is absent from the recipe's report.
    std::optional<std::uint64_t> bytes;
    std::uint64_t checksum = 0;
    std::uint64_t component_values = 0;
    std::uint64_t entity_checksum = 0;
    std::uint64_t entity_count = 0;
    // The two layers tell apart "no such key" and "null". The outer one stays empty for a full
    // snapshot, so the key is left out; for a recipe it is set, and an empty inner one prints
    // null.
    std::optional<std::optional<std::string>> input;
    std::optional<std::string> kind;
    std::uint64_t nan_fields = 0;
    std::string scenario;
    std::string snapshot;
    // Both modes keep this default; `kind` is what tells a full snapshot from a recipe in the
    // JSON.
    std::string status = "saved";
    std::uint64_t tick = 0;
};

// `out_present` columns appear only when their optional is set, while `out_field` columns are
// always written. That lets one table serve both modes. The keys are listed alphabetically.
const platform_json::Report<SaveReport>& save_report_table() {
    static const platform_json::Report<SaveReport> report{{
        out_present("bytes", &SaveReport::bytes),
        out_field("checksum", &SaveReport::checksum, hex64()),
        out_field("component_values", &SaveReport::component_values),
        out_field("entity_checksum", &SaveReport::entity_checksum, hex64()),
        out_field("entity_count", &SaveReport::entity_count),
        out_present("input", &SaveReport::input),
        out_present("kind", &SaveReport::kind),
        out_field("nan_fields", &SaveReport::nan_fields),
        out_field("scenario", &SaveReport::scenario),
        out_field("snapshot", &SaveReport::snapshot),
        out_field("status", &SaveReport::status),
        out_field("tick", &SaveReport::tick),
    }};
    return report;
}

// Fills what both modes have in common. `bytes`, `kind` and `input` stay empty here, and the
// caller sets those that apply to its mode.
SaveReport save_report(const engine_sim::ChecksumReport& r, const Save& args, const RunSetup& setup) {
    SaveReport s;
    s.checksum = r.checksum;
    s.component_values = r.component_values;
    s.entity_checksum = r.entity_checksum;
    s.entity_count = r.entity_count;
    s.nan_fields = r.nan_fields;
    s.scenario = setup.scenario;
    s.snapshot = run_record::display(args.out);
    s.tick = args.tick;
    return s;
}

}  // namespace

EngineError folder_error(const Path& folder, const std::string& system_error) {
    return EngineError(ErrorCode::IO_WRITE_FAILED,
                       fmt::format("cannot create {}: {}", run_record::display(folder), system_error));
}

EngineError dump_write_error(const Path& path, const std::string& system_error) {
    return EngineError(ErrorCode::IO_WRITE_FAILED, fmt::format("cannot write the full snapshot {}: {}",
                                                               run_record::display(path), system_error));
}

Result<bool> run(const Save& args, const RunSetup& setup, bool json, std::ostream& out) {
    auto run = ENGINE_TRY(prepared_at(args, setup));
    const engine_sim::ChecksumReport report = engine_sim::checksum(run.world);
    // The recipe is filled by position and starts without an input. The checkpoint of the world
    // just reached goes in as well, next to the values that lead to it.
    snapshot::Snapshot recipe{setup.scenario, setup.tick_rate_hz, to_hex64(setup.seed),
                              args.tick,      std::nullopt,       run_record::checkpoint_of(run.world)};
    // The stored field is derived from both the input's path and the snapshot's path. This can
    // fail, and doing it before `save` means such a failure leaves no new file behind.
    if (args.input) {
        auto field = ENGINE_TRY(run_record::input_field_for_record(*args.input, args.out));
        recipe.input = std::move(field);
    }
    ENGINE_TRY(recipe.save(args.out));
    std::string text;
    if (json) {
        SaveReport saved = save_report(report, args, setup);
        // Assigning an empty `recipe.input` still sets the outer optional, so a recipe without
        // input reports null instead of dropping the key.
        saved.input = recipe.input;
        text = save_report_table().text(saved) + "\n";
    } else {
        text = fmt::format("saved: {} at step {}, checksum {}, {} entities, into {}\n", setup.scenario,
                           args.tick, to_hex64(report.checksum), report.entity_count,
                           run_record::display(args.out));
    }
    ENGINE_TRY(run_record::emit(out, text));
    return true;
}

// The world is encoded completely before the disk is touched, so a failure in the registry or the
// encoding neither creates folders nor replaces an existing file.
Result<bool> run_full(const Save& args, const RunSetup& setup, bool json, std::ostream& out) {
    auto run = ENGINE_TRY(prepared_at(args, setup));
    auto registry = ENGINE_TRY(engine_sim::demo::snapshot_registry(run.world.ecs));
    auto bytes = ENGINE_TRY(engine_sim::save_full(run.world, registry));
    // This helper and `write_file_replacing` return a value on failure and nothing on success, so
    // a true condition is the error case. Here the pair holds the folder and the system's message.
    if (auto failed = run_record::create_parent_folders(args.out))
        return engine_core::fail(folder_error(failed->first, failed->second));
    // The view borrows `bytes`, which must outlive the write. The explicit length keeps zero bytes
    // inside the dump from ending it early.
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failed = run_record::write_file_replacing(args.out, view))
        return engine_core::fail(dump_write_error(args.out, *failed));
    const engine_sim::ChecksumReport report = engine_sim::checksum(run.world);
    std::string text;
    if (json) {
        SaveReport saved = save_report(report, args, setup);
        saved.bytes = bytes.size();
        saved.kind = "full";
        text = save_report_table().text(saved) + "\n";
    } else {
        text = fmt::format("saved full: {} at step {}, checksum {}, {} entities, {} bytes, into {}\n",
                           setup.scenario, args.tick, to_hex64(report.checksum), report.entity_count,
                           bytes.size(), run_record::display(args.out));
    }
    ENGINE_TRY(run_record::emit(out, text));
    return true;
}

}  // namespace engine_cli::cmd_save

namespace engine_cli {

// Scene and output path are required. `tick` keeps the zero from `Save` when omitted, while an
// omitted seed, rate or input stays empty.
fields::Sub<Save> definition(Of<Save>) {
    using namespace fields;
    return {
        "save",
        "Save a snapshot: the recipe that rebuilds this run's world at one step",
        "Save",
        {
            field(option("scene", "scene", ValueType::Path, SCENE_RUN_HELP).set_required(), &Save::scene),
            mods(&Save::mods, MOD_HELP),
            defaulted(option("tick", "tick", ValueType::U64,
                             "Which step to snapshot. Zero is the untouched starting world"),
                      &Save::tick),
            field(option("seed", "seed", ValueType::U64, SEED_OVERRIDE_HELP), &Save::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32, RATE_OVERRIDE_HELP), &Save::tick_rate_hz),
            field(option("input", "input", ValueType::Path, INPUT_FILE_HELP), &Save::input),
            field(option("out", "out", ValueType::Path, "Where to write the snapshot").set_required(),
                  &Save::out),
            field(flag("full", "full",
                       "Write the full state dump (Weg 2) instead of the replay recipe. The file then "
                       "carries the whole world state and loads even when the run could not be replayed from "
                       "the start"),
                  &Save::full),
        }};
}

// The setup is resolved once, before the mode is chosen, so a recipe and a full snapshot made with
// the same options share scenario, seed and rate.
Result<Outcome> run(const Save& options, Context& context) {
    auto setup = ENGINE_TRY(
        run_setup({options.scene, options.mods, options.seed, options.tick_rate_hz}, std::nullopt));
    return outcome_of(options.full ? cmd_save::run_full(options, setup, context.json, context.out)
                                   : cmd_save::run(options, setup, context.json, context.out));
}

}  // namespace engine_cli
