// Starts a built program as a user would and collects what it said, for the process tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine_test_support {

struct Ran {
    int status = -1;  // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

struct RunIn {
    std::filesystem::path cwd{};           // empty: the test's own working folder
    std::vector<std::string> extra_env{};  // added to the test's environment, less its TESTSPIEL_ knobs
    bool full_stdout = false;              // standard output is /dev/full, where every write fails
    // Stopped (status 124) when it runs longer, for a program that must never wait on anything;
    // zero: no limit.
    std::chrono::seconds limit{0};
};

// Both pipes are drained together, so a long report cannot stall the program.
Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const RunIn& in = {});

// A program left running while the test talks to it (a service): its standard output read line by
// line, then stopped with SIGTERM. One the test did not stop is killed when this goes.
class StartedProgram {
public:
    StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const RunIn& in = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // The next line of standard output without its line break; nothing when the program closed
    // its output or `limit` passed first.
    std::optional<std::string> read_line(std::chrono::milliseconds limit);
    // SIGTERM, then what it printed after the lines read, and its exit status.
    Ran stop();

private:
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string unread_;
};

// The first executable `name` in a folder of PATH (of /usr/bin and /bin where PATH is unset), or
// "" when there is none.
std::string find_on_path(std::string_view name);

// What lets a CMake build that a test starts compile through ccache, as the tree's own build does
// (paths taken relative to `base`, so a warm cache serves a project in a fresh temporary folder
// too); empty where ccache is not installed.
std::vector<std::string> compiler_cache_env(const std::filesystem::path& base);

// The compile jobs of a CMake build that a test starts: `build_level` (CMAKE_BUILD_PARALLEL_LEVEL)
// where it is a positive number, else GAME_BUILD_JOBS, at most `test_level` (CTEST_PARALLEL_LEVEL)
// where that is one, so that a run of one test at a time compiles one file at a time. CTest counts
// such a test as GAME_BUILD_JOBS of its parallel slots (its PROCESSORS property), so `ctest -j N`
// runs no more than N compilers.
inline constexpr int GAME_BUILD_JOBS = 2;
int game_build_jobs(const char* build_level, const char* test_level);
// "CMAKE_BUILD_PARALLEL_LEVEL=<jobs>" from this process's environment, for a test's extra_env.
std::string game_build_jobs_env();

// True once the process has ended, or is a zombie that whoever adopted it has not reaped yet;
// asked for up to 10 s, since a loaded machine can take seconds to schedule a child's exit.
bool process_gone(int pid);

// Runs `body` in a forked child, which then exits; whether it died of SIGKILL instead, as a
// child that kills itself at a chosen step does (`kill -9` at that point of a real program).
bool killed_in_child(const std::function<void()>& body);
// Runs `body` in a forked child, as a program run of its own would, and whether it ended with
// status 0 (a failed test assertion in it is shown and fails the child).
bool ran_in_child(const std::function<void()>& body);

}  // namespace engine_test_support
