/*
 * Runs a scenario to the requested tick and turns the resulting world and schedule into one JSON
 * text. That text is complete before a destination is chosen, so standard output and a file
 * receive the same bytes. Failures in setup therefore leave an existing output file untouched.
 */
#include "engine/cli/runs/state_cmd.hpp"

#include <fmt/format.h>

#include "engine/offscreen/headless.hpp"
#include "engine/sim/demo/state_report.hpp"

namespace engine_cli::cmd_state {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_offscreen::prepare;
using engine_offscreen::Prepared;

Result<bool> run(const State& args, const RunSetup& setup, std::ostream& out) {
    // Comes before `prepare`, so an unacceptable tick is refused before a scenario is built.
    ENGINE_TRY(run_record::check_steps("tick", args.tick));
    auto run = ENGINE_TRY(prepare(setup.scenario, setup.seed, setup.tick_rate_hz, args.input));
    (void)advance(run, args.tick, [](std::uint64_t, const Prepared&) -> Result<void> { return {}; });
    const std::string text =
        engine_sim::demo::to_json(engine_sim::demo::report(run.world, run.schedule)) + "\n";
    // Without a file name the stream is the only destination. With one, nothing is written to
    // `out`, not even a confirmation.
    if (!args.out) {
        ENGINE_TRY(run_record::emit(out, text));
        return true;
    }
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
