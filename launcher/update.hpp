#pragma once
// The update run through the game program: its update plug-in's `launch --no-run --json` (with
// `--from=SOURCE` where the launcher has one), whose one JSON report says in its "update" text
// what happened.
//
//     SubprocessUpdateClient client{"/opt/kalmor/kalmor", "/opt/kalmor"};
//     auto updated = client.run_update([](std::uint32_t done, std::uint32_t total) {});
//     // true: files were updated; false: already current; else the German error text

#include <string>
#include <string_view>

#include "launcher/clients.hpp"

namespace launcher::update {

class SubprocessUpdateClient final : public clients::UpdateClient {
public:
    // `source`: the launcher's own update source, handed on with `--from`, so that the run
    // updates from where the launcher looked; blank: the game program's own configuration.
    SubprocessUpdateClient(std::string game_exe, std::string game_dir, std::string source = {})
        : game_exe_(std::move(game_exe)), game_dir_(std::move(game_dir)), source_(std::move(source)) {}

    // Reports step 0 of 1 before the run and 1 of 1 after it, also when it could not start.
    clients::UpdateResult run_update(const clients::StepProgress& progress) const override;

    const std::string& game_exe() const { return game_exe_; }
    const std::string& game_dir() const { return game_dir_; }

private:
    std::string game_exe_;
    std::string game_dir_;
    std::string source_;
};

// What the exit status and the standard output of one run mean. A failure whose text does not
// say why (no report, a skipped update) ends in ": " and the last line the program wrote to its
// error stream, where it gave the cause.
clients::UpdateResult read_launch_report(int exit_status, std::string_view out, std::string_view err = {});

}  // namespace launcher::update
