/*
 * Brings a scenario up to the requested tick in memory, stores it, then reports what was stored.
 * `run` and `run_full` share `prepared_at` for the simulation and the two value helpers for the
 * JSON. They differ in what reaches the disk: `run` writes the run's settings plus a checkpoint of
 * the world, `run_full` writes the serialized world itself. Both emit their report last, so a
 * failed write never announces a save, while a failed emit leaves the finished file in place.
 */
#include "engine/cli/runs/save_cmd.hpp"

#include <fmt/format.h>

#include "engine/cli/runs/snapshot_recipe.hpp"
#include "engine/core/checksum.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::cmd_save {

using engine_offscreen::prepare;
using engine_offscreen::Prepared;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::to_hex64;

// Common start of both save forms. The tick is checked before `prepare`, so a rejected step count
// costs no scenario setup. The callback handed to `advance` does nothing, since only the world
// after the last step matters here.
Result<Prepared> prepared_at(const Args& args) {
    ENGINE_TRY(run_record::check_steps("tick", args.tick));
    auto run = prepare(args.scenario, args.seed, args.tick_rate_hz, args.input);
    if (!run) return std::unexpected(std::move(run.error()));
    (void)advance(*run, args.tick, [](std::uint64_t, const Prepared&) -> Result<void> { return {}; });
    return run;
}

// The members both reports share, in key order, around the ones only one of them has.
void report_values(platform_json::JsonWriter& w, const engine_sim::ChecksumReport& r) {
    // Writes members only: the caller must have opened the object and must close it. In the full
    // report `bytes` comes before this call, because it sorts ahead of `checksum`.
    w.key("checksum");
    w.string(to_hex64(r.checksum));
    w.key("component_values");
    w.unsigned_number(r.component_values);
    w.key("entity_checksum");
    w.string(to_hex64(r.entity_checksum));
    w.key("entity_count");
    w.unsigned_number(r.entity_count);
}

// The members both reports close with, after their own.
void saved_values(platform_json::JsonWriter& w, const engine_sim::ChecksumReport& r, const Args& args) {
    // Follows `input` in one report and `kind` in the other. Both sort between `entity_count` and
    // `nan_fields`, so the keys stay alphabetical either way.
    w.key("nan_fields");
    w.unsigned_number(r.nan_fields);
    w.key("scenario");
    w.string(args.scenario);
    w.key("snapshot");
    w.string(run_record::display(args.out));
    w.key("status");
    w.string("saved");
    w.key("tick");
    w.unsigned_number(args.tick);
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

Result<bool> run(const Args& args, std::ostream& out) {
    auto run = ENGINE_TRY(prepared_at(args));
    // Taken from the same untouched world as the checkpoint below, so the printed checksum and the
    // stored state describe one moment.
    const engine_sim::ChecksumReport report = engine_sim::checksum(run.world);
    // The seed is stored as hex text, matching the string field of the recipe. The input starts
    // empty and is filled in only when a recording was given.
    snapshot::Snapshot recipe{args.scenario, args.tick_rate_hz, to_hex64(args.seed),
                              args.tick,     std::nullopt,      run_record::checkpoint_of(run.world)};
    if (args.input) {
        // The output path is passed too because the stored text is later resolved against the
        // recipe's own location, see `Snapshot::input_path`.
        auto field = ENGINE_TRY(run_record::input_field_for_record(*args.input, args.out));
        recipe.input = std::move(field);
    }
    ENGINE_TRY(recipe.save(args.out));
    std::string text;
    if (args.json) {
        platform_json::JsonWriter w;
        w.begin_object();
        report_values(w, report);
        // Written as null without a recording, so the report has the same members in both cases.
        w.key("input");
        if (recipe.input)
            w.string(*recipe.input);
        else
            w.null();
        saved_values(w, report, args);
        w.end_object();
        text = w.take() + "\n";
    } else {
        text =
            fmt::format("saved: {} at step {}, checksum {}, {} entities, into {}\n", args.scenario, args.tick,
                        to_hex64(report.checksum), report.entity_count, run_record::display(args.out));
    }
    ENGINE_TRY(run_record::emit(out, text));
    return true;
}

Result<bool> run_full(const Args& args, std::ostream& out) {
    auto run = ENGINE_TRY(prepared_at(args));
    auto registry = ENGINE_TRY(engine_sim::demo::snapshot_registry(run.world.ecs));
    // The world is encoded completely before any folder or file is touched, so an encoding failure
    // leaves the disk as it was.
    auto bytes = ENGINE_TRY(engine_sim::save_full(run.world, registry));
    if (auto failed = run_record::create_parent_folders(args.out))
        return engine_core::fail(folder_error(failed->first, failed->second));
    // A view of the bytes without a copy: `bytes` must stay alive and unchanged until the write is
    // done. Its length is explicit, so zero bytes in the dump do not cut it short.
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failed = run_record::write_file_replacing(args.out, view))
        return engine_core::fail(dump_write_error(args.out, *failed));
    const engine_sim::ChecksumReport report = engine_sim::checksum(run.world);
    std::string text;
    if (args.json) {
        platform_json::JsonWriter w;
        w.begin_object();
        w.key("bytes");
        w.unsigned_number(bytes.size());
        report_values(w, report);
        w.key("kind");
        w.string("full");
        saved_values(w, report, args);
        w.end_object();
        text = w.take() + "\n";
    } else {
        text = fmt::format("saved full: {} at step {}, checksum {}, {} entities, {} bytes, into {}\n",
                           args.scenario, args.tick, to_hex64(report.checksum), report.entity_count,
                           bytes.size(), run_record::display(args.out));
    }
    ENGINE_TRY(run_record::emit(out, text));
    return true;
}

}  // namespace engine_cli::cmd_save
