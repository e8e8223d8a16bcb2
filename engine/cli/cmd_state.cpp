/*
 * Runs a scene without a window to a chosen step and reports the simulation state there as JSON.
 * The options pass through run_setup, which yields scenario, seed and rate; the inner run prepares
 * a world from these, advances it and turns world and schedule into text. That text goes either to
 * the given stream or to a file, never to both.
 */
#include "engine/cli/cmd_state.hpp"

#include <fmt/format.h>

#include "engine/cli/record_fields.hpp"
#include "engine/cli/runs/run_setup.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/sim/demo/state_report.hpp"

namespace engine_cli::cmd_state {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_offscreen::prepare;
using engine_offscreen::Prepared;

Result<bool> run(const State& args, const RunSetup& setup, std::ostream& out) {
    // The step count is checked before a world is prepared, so a value out of range costs no
    // simulation work.
    ENGINE_TRY(run_record::check_steps("tick", args.tick));
    auto run = ENGINE_TRY(prepare(setup.scenario, setup.seed, setup.tick_rate_hz, args.input));
    (void)advance(run, args.tick, [](std::uint64_t, const Prepared&) -> Result<void> { return {}; });
    // The text is complete before any output is opened, so a run that fails earlier leaves an
    // existing report file as it was.
    const std::string text =
        engine_sim::demo::to_json(engine_sim::demo::report(run.world, run.schedule)) + "\n";
    if (!args.out) {
        ENGINE_TRY(run_record::emit(out, text));
        return true;
    }
    // The parent folders come first because the write needs them. On failure the pair holds the
    // folder that could not be made and the reason, so the message can name that folder and not
    // the report file.
    if (auto failed = run_record::create_parent_folders(*args.out))
        return engine_core::fail(
            ErrorCode::IO_WRITE_FAILED,
            fmt::format("cannot create {}: {}", run_record::display(failed->first), failed->second));
    if (auto failed = run_record::write_file_replacing(*args.out, text))
        return engine_core::fail(
            EngineError(ErrorCode::IO_WRITE_FAILED,
                        fmt::format("cannot write {}: {}", run_record::display(*args.out), *failed))
                .with_hint("is the directory writable?"));
    return true;
}

}  // namespace engine_cli::cmd_state

namespace engine_cli {

fields::Sub<State> definition(Of<State>) {
    using namespace fields;
    return {
        "state",
        "Run a scene to a step and print the simulation state as JSON",
        "State",
        {
            field(option("scene", "scene", ValueType::Path, SCENE_RUN_HELP).set_required(), &State::scene),
            mods(&State::mods, MOD_HELP),
            defaulted(option("tick", "tick", ValueType::U64,
                             "Which step to stop at. Zero means the untouched starting world"),
                      &State::tick),
            field(option("seed", "seed", ValueType::U64, SEED_OVERRIDE_HELP), &State::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32, RATE_OVERRIDE_HELP), &State::tick_rate_hz),
            field(option("input", "input", ValueType::Path, INPUT_FILE_HELP), &State::input),
            field(option("out", "out", ValueType::Path, "Write the report here instead of to stdout"),
                  &State::out),
        }};
}

// The optional seed and rate replace the scene's own values when given; the input file and the
// output path are used later, by the inner run.
Result<Outcome> run(const State& options, Context& context) {
    auto setup = ENGINE_TRY(
        run_setup({options.scene, options.mods, options.seed, options.tick_rate_hz}, std::nullopt));
    return outcome_of(cmd_state::run(options, setup, context.out));
}

}  // namespace engine_cli
