#pragma once
// Child processes of the launcher: the game, the game's update run and a fresh launcher after
// its own update. A program path is taken relative to the launcher's working folder, not the
// child's.
//
//     auto started = spawn_detached({game, {}, game_dir});           // not waited for
//     auto ran = run_captured(game, {"launch", "--no-run", "--json"}, game_dir);
//     if (ran) ... ran->status, ran->out

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace launcher::process {

struct SpawnSpec {
    std::filesystem::path program;
    std::vector<std::string> args;                                 // after the program name
    std::filesystem::path cwd;                                     // empty: the launcher's own
    std::vector<std::pair<std::string, std::string>> extra_env{};  // set over the launcher's environment
    int keep_fd = -1;  // left open in the child under its number (a hold the child keeps); -1: none
};

// Starts the program with the standard streams inherited; the launcher does not wait for it
// (a detached thread collects its end, so no zombie stays behind).
std::expected<void, std::error_code> spawn_detached(const SpawnSpec& spec);

struct Captured {
    int status = -1;  // the exit status; -1 when a signal ended the program
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the program with no input to its end.
std::expected<Captured, std::error_code> run_captured(const SpawnSpec& spec);

}  // namespace launcher::process
