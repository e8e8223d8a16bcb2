/*
 * Runs a scene for a set number of steps and reports the result. The entry at the bottom resolves
 * the options into a `RunSetup`, fills its snapshot list and hands both to `cmd_play::run`. That
 * function checks the request, loads the scene and prepares a world, then steps it with a callback
 * that gathers checkpoints and snapshots. The snapshot list has to arrive sorted and without
 * repeats, because the callback walks it with a single cursor. The run record and the final report
 * are written only once stepping has succeeded, while snapshot files appear during the run.
 */
#include "engine/cli/cmd_play.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "engine/app/game.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/cli/runs/run_setup.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/offscreen/shot.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/demo/state_report.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::cmd_play {

using engine_app::Game;
using engine_app::GamePresentation;
using engine_offscreen::prepare;
using engine_offscreen::prepare_game;
using engine_offscreen::Prepared;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using run_record::Checkpoint;

// The result is a view into `s`, so it lives no longer than the caller's text. Once a first
// non-blank is found the backward search must succeed too: " 10 " gives first 1 and last 2, so the
// length is 2.
std::string_view trim_ascii_blanks(std::string_view s) {
    constexpr std::string_view BLANKS = " \t\n\r\v\f";
    const auto first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(BLANKS) - first + 1);
}

// An unsigned decimal with one optional "+", or the reason it is not one.
std::expected<std::uint64_t, std::string> parse_step(std::string_view text) {
    // "+7" reads as 7, a lone "+" is refused by the empty check below, and "++7" fails the digit
    // check because just one sign is dropped.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::unexpected(std::string("invalid digit found in string"));
    std::uint64_t v = 0;
    // Every character is checked before any arithmetic, so a long text with a stray letter is
    // reported as an invalid digit and not as too large.
    for (char c : text)
        if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
    for (char c : text) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // With v = 1844674407370955161 the digit 5 still fits and gives UINT64_MAX, while for 6
        // the bound drops to 1844674407370955160 and the number is refused.
        if (v > (UINT64_MAX - d) / 10)
            return std::unexpected(std::string("number too large to fit in target type"));
        v = v * 10 + d;
    }
    return v;
}

// The terrain named by the scene's view wins over the game's own map. The built-in map is a
// fallback for scenes without a view, so a game lacking a presentation fails here only for such a
// scene.
Result<engine_assets::Terrain> game_terrain(const engine_scene::SceneAndRoots& scene, Game& game) {
    if (scene.scene.view) {
        auto path = ENGINE_TRY(scene.roots.resolve(scene.scene.view->terrain));
        return engine_assets::Terrain::load_text(path);
    }
    GamePresentation* presentation = game.as_presentation();
    if (presentation == nullptr)
        return engine_core::fail(ErrorCode::GAME_MISSING,
                                 "this game provides no presentation (GamePresentation)");
    return engine_assets::Terrain::parse_text(presentation->default_map_text(), "<built in>");
}

// Members of the JSON report beyond the inherited run values. `status` keeps its initial value,
// because a failed run returns an error before a report is built.
struct PlayReport : run_record::RunValues {
    std::vector<std::string> pictures;
    std::optional<std::string> record;
    std::string scenario;
    std::vector<std::string> snapshots;
    std::string status = "played";
    std::uint64_t ticks = 0;
    std::optional<std::uint64_t> unused_recording_from_tick;
};

// The field table is built on the first call and shared by later ones.
const platform_json::Report<PlayReport>& play_report() {
    static const platform_json::Report<PlayReport> report{run_record::with_run_values<PlayReport>({
        platform_json::out_field("pictures", &PlayReport::pictures),
        platform_json::out_field("record", &PlayReport::record),
        platform_json::out_field("scenario", &PlayReport::scenario),
        platform_json::out_field("snapshots", &PlayReport::snapshots),
        platform_json::out_field("status", &PlayReport::status),
        platform_json::out_field("ticks", &PlayReport::ticks),
        platform_json::out_field("unused_recording_from_tick", &PlayReport::unused_recording_from_tick),
    })};
    return report;
}

std::string report_json(const Play& args, const RunSetup& setup, const std::vector<Checkpoint>& checkpoints,
                        std::uint64_t distinct, const std::vector<std::string>& snapshots,
                        const std::vector<std::string>& pictures, std::optional<std::uint64_t> unused_from) {
    PlayReport r;
    // Assigning through the base reference replaces just the inherited part and leaves the members
    // declared in `PlayReport` for the lines below.
    static_cast<run_record::RunValues&>(r) = run_record::run_values(checkpoints, distinct);
    r.pictures = pictures;
    if (args.record) r.record = run_record::display(*args.record);
    r.scenario = setup.scenario;
    r.snapshots = snapshots;
    r.ticks = args.ticks;
    r.unused_recording_from_tick = unused_from;
    return play_report().text(r) + "\n";
}

}  // namespace

// Stops at the first bad entry and returns no partial list. "10, 0,,10" collects 10, 0 and 10 and
// comes back as 0, 10; an empty text gives an empty list, which means no snapshots.
Result<std::vector<std::uint64_t>> parse_snapshots(std::string_view text) {
    std::vector<std::uint64_t> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry = trim_ascii_blanks(
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!entry.empty()) {
            auto step = parse_step(entry);
            if (!step)
                return engine_core::fail(
                    EngineError(ErrorCode::INVALID_ARGUMENT,
                                "--snapshot takes step numbers separated by commas, but " +
                                    engine_core::quoted(entry) + " is not one: " + step.error())
                        .with_hint("for example: --snapshot 0,10,120"));
            steps.push_back(*step);
        }
        // Tested after the entry is handled, so the last one, which has no comma behind it, still
        // counts. After a trailing comma `start` equals the text's size, where `substr` yields an
        // empty view instead of throwing.
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    std::sort(steps.begin(), steps.end());
    // `std::unique` drops only neighbouring repeats, so the sort must come first. `run` relies on
    // the result: it takes `front()` as the smallest step and `back()` as the largest.
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

// The JSON report is written before the picture is drawn, so a failure while rendering leaves the
// report on disk although the call returns an error.
Result<std::pair<std::string, std::optional<std::string>>> write_snapshot(
    const Play& args, const RunSetup& setup, bool has_view, const engine_sim::World& world,
    const engine_sim::Schedule& schedule) {
    std::error_code ec;
    // An existing directory is no error here, so the call can be repeated for each snapshot of a
    // run.
    std::filesystem::create_directories(args.snapshot_dir, ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot create the snapshot directory {}: {}",
                                             run_record::display(args.snapshot_dir), ec.message()));
    // The tick is padded to at least six digits, so names sort by step: 120 becomes
    // tick-000120.json. A tick of 1000000 or more simply takes more digits.
    const Path path = args.snapshot_dir / fmt::format("tick-{:06}.json", world.tick);
    const std::string text = engine_sim::demo::to_json(engine_sim::demo::report(world, schedule)) + "\n";
    if (auto failed = run_record::write_file_replacing(path, text))
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED, fmt::format("cannot write the snapshot {}: {}",
                                                                         run_record::display(path), *failed));
    std::optional<std::string> picture;
    if (has_view) {
        // Draws from the world passed in, so the picture shows the same tick as the report above.
        auto shot = ENGINE_TRY(engine_offscreen::render_scene_from(
            args.scene, args.mods, std::nullopt, false, setup.game, engine_offscreen::Given{&world}, 1));
        const Path picture_path = args.snapshot_dir / fmt::format("tick-{:06}.png", world.tick);
        ENGINE_TRY(cmd_shot::save_png(shot.image, picture_path));
        picture = run_record::display(picture_path);
    }
    return std::pair<std::string, std::optional<std::string>>(run_record::display(path), std::move(picture));
}

// Success is always `true`; failures travel as the error. The checks on the options come first, so
// a refused request loads no scene and writes no files.
Result<bool> run(const Play& args, const RunSetup& setup, bool json, std::ostream& out, std::ostream& err) {
    ENGINE_TRY(run_record::check_steps("ticks", args.ticks));
    // `back()` is the largest step because the list is sorted. With 600 ticks a snapshot at 600 is
    // accepted and one at 601 is refused, as the run would end before reaching it.
    if (!setup.snapshots.empty() && setup.snapshots.back() > args.ticks)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("a snapshot was asked for at step {}, but the run is only {} "
                                    "steps long",
                                    setup.snapshots.back(), args.ticks))
                .with_hint("raise --ticks or lower the largest --snapshot"));
    if (setup.game != nullptr && args.record)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                "--record writes a run record for `engine replay`, which rebuilds a built in demo, and this "
                "scene is played by the game " +
                    setup.scenario)
                .with_hint("play a match with `<game> match`, which reports its own checksum"));
    auto scene = ENGINE_TRY(engine_scene::load_scene_only(args.scene, args.mods));

    // A null `setup.game` selects the built-in demo, which needs no terrain here. The lambda gives
    // both branches one result, so an error from either is returned in one place.
    auto prepared = [&]() -> Result<Prepared> {
        if (setup.game == nullptr) return prepare(setup.scenario, setup.seed, setup.tick_rate_hz, args.input);
        auto terrain = ENGINE_TRY(game_terrain(scene, *setup.game));
        return prepare_game(*setup.game, terrain, setup.seed, setup.tick_rate_hz, args.input);
    }();
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    Prepared& run = *prepared;

    const bool has_view = scene.scene.view.has_value();
    // The starting state is the first checkpoint, so the list is never empty and
    // `checkpoints.back()` below is valid even for a run of zero steps.
    std::vector<Checkpoint> checkpoints{run_record::checkpoint_of(run.world)};
    std::vector<std::string> snapshots;
    std::vector<std::string> pictures;
    auto take_snapshot = [&](const engine_sim::World& world) -> Result<void> {
        auto written = ENGINE_TRY(write_snapshot(args, setup, has_view, world, run.schedule));
        snapshots.push_back(std::move(written.first));
        if (written.second) pictures.push_back(std::move(*written.second));
        return {};
    };
    std::size_t next_snapshot = 0;
    // Step 0 is the prepared world, so it is captured before stepping. Moving the cursor past it
    // lets the callback wait for the next requested step; otherwise it would stay stuck on 0.
    if (!setup.snapshots.empty() && setup.snapshots.front() == 0) {
        ENGINE_TRY(take_snapshot(run.world));
        ++next_snapshot;
    }
    // A spacing of 0 is treated as 1, a checkpoint at each step, which also keeps the modulo below
    // from dividing by zero.
    const std::uint64_t spacing = args.checkpoint_every == 0 ? 1 : args.checkpoint_every;
    auto stepped = advance(run, args.ticks, [&](std::uint64_t tick, const Prepared& p) -> Result<void> {
        // The last step is kept even off the spacing: 250 ticks at spacing 100 give checkpoints at
        // 0, 100, 200 and 250. When the last step falls on the spacing it is still added just
        // once.
        if (tick % spacing == 0 || tick == args.ticks)
            checkpoints.push_back(run_record::checkpoint_of(p.world));
        if (next_snapshot < setup.snapshots.size() && setup.snapshots[next_snapshot] == tick) {
            ++next_snapshot;
            return take_snapshot(p.world);
        }
        return {};
    });
    if (!stepped) return std::unexpected(std::move(stepped.error()));

    const std::uint64_t distinct = run_record::distinct_entity_checksums(checkpoints);
    std::optional<std::uint64_t> unused_from;
    const auto& records = run.log.records();
    // Looks only at the recording's last command. In a run of 600 steps a command at step 600
    // triggers the warning and one at 599 does not. The text goes to `err`, so JSON on `out` stays
    // parseable.
    if (!records.empty() && records.back().tick >= args.ticks) {
        unused_from = records.back().tick;
        err << fmt::format(
            "warning: the recording holds a command at step {}, at or beyond this run's {} steps; it "
            "was never applied\n",
            records.back().tick, args.ticks);
        err.flush();
    }
    if (args.record) {
        // Stores the effective spacing, so a requested 0 is recorded as 1 and matches the
        // checkpoints listed beside it.
        run_record::RunRecord record{setup.scenario, setup.tick_rate_hz, engine_core::to_hex64(setup.seed),
                                     args.ticks,     std::nullopt,       spacing,
                                     checkpoints};
        if (args.input) {
            auto field = ENGINE_TRY(run_record::input_field_for_record(*args.input, *args.record));
            record.input = std::move(field);
        }
        ENGINE_TRY(record.save(*args.record));
    }

    std::string text;
    if (json) {
        text = report_json(args, setup, checkpoints, distinct, snapshots, pictures, unused_from);
    } else {
        const Checkpoint& last = checkpoints.back();
        text = fmt::format(
            "played: {} for {} steps, checksum {}, {} entities, {} of {} checkpoints with a distinct "
            "entity checksum\n",
            setup.scenario, args.ticks, engine_core::to_hex64(last.checksum), last.entity_count, distinct,
            checkpoints.size());
        for (const std::string& s : snapshots) text += "snapshot: " + s + "\n";
        for (const std::string& p : pictures) text += "picture: " + p + "\n";
    }
    ENGINE_TRY(run_record::emit(out, text));
    return true;
}

}  // namespace engine_cli::cmd_play

namespace engine_cli {

// Binds each option to the `Play` member it fills. Only the scene is required.
fields::Sub<Play> definition(Of<Play>) {
    using namespace fields;
    return {
        "play",
        "Run a scene for a number of steps, optionally along a recording",
        "Play",
        {
            field(option("scene", "scene", ValueType::Path, SCENE_RUN_HELP).set_required(), &Play::scene),
            mods(&Play::mods, MOD_HELP),
            defaulted(option("ticks", "ticks", ValueType::U64), &Play::ticks),
            field(option("seed", "seed", ValueType::U64, SEED_OVERRIDE_HELP), &Play::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32, RATE_OVERRIDE_HELP), &Play::tick_rate_hz),
            field(option("input", "input", ValueType::Path), &Play::input),
            defaulted(option("snapshot", "snapshot", ValueType::Text,
                             "Steps at which to write a state report, separated by commas"),
                      &Play::snapshot),
            defaulted(option("snapshot_dir", "snapshot-dir", ValueType::Path), &Play::snapshot_dir),
            field(option("record", "record", ValueType::Path, "Write a run record here, for engine replay"),
                  &Play::record),
            defaulted(option("checkpoint_every", "checkpoint-every", ValueType::U64),
                      &Play::checkpoint_every),
        }};
}

// The setup is resolved before the snapshot text is parsed, so a setup error is reported first.
// `cmd_play::run` reads the parsed list from `setup`, not the raw option, so the list must be
// filled in before that call.
Result<Outcome> run(const Play& options, Context& context) {
    auto setup = ENGINE_TRY(
        run_setup({options.scene, options.mods, options.seed, options.tick_rate_hz}, context.game));
    setup.snapshots = ENGINE_TRY(cmd_play::parse_snapshots(options.snapshot));
    return outcome_of(cmd_play::run(options, setup, context.json, context.out, context.err));
}

}  // namespace engine_cli
