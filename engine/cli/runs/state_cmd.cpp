#include "engine/cli/runs/state_cmd.hpp"

#include <fmt/format.h>

#include "engine/cli/headless.hpp"
#include "engine/sim/demo/state_report.hpp"

namespace engine_cli::cmd_state {

using engine_core::EngineError;
using engine_core::ErrorCode;

Result<bool> run(const Args& args, std::ostream& out) {
    if (auto r = run_record::check_steps("tick", args.tick); !r) return std::unexpected(std::move(r.error()));
    auto run = prepare(args.scenario, args.seed, args.tick_rate_hz, args.input);
    if (!run) return std::unexpected(std::move(run.error()));
    (void)advance(*run, args.tick, [](std::uint64_t, const Prepared&) -> Result<void> { return {}; });
    const std::string text =
        engine_sim::demo::to_json(engine_sim::demo::report(run->world, run->schedule)) + "\n";
    if (!args.out) {
        if (auto w = run_record::emit(out, text); !w) return std::unexpected(std::move(w.error()));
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
