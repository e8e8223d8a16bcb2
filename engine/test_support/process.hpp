// Starts a built program as a user would and collects what it said, for the process tests.
#pragma once

#include <filesystem>
#include <string>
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
};

// Both pipes are drained together, so a long report cannot stall the program.
Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const RunIn& in = {});

// What lets a CMake build that a test starts compile through ccache, as the tree's own build does
// (paths taken relative to `base`, so a warm cache serves a project in a fresh temporary folder
// too); empty where ccache is not installed.
std::vector<std::string> compiler_cache_env(const std::filesystem::path& base);

// True once the process has ended, or is a zombie that whoever adopted it has not reaped yet;
// asked for up to 2 s.
bool process_gone(int pid);

}  // namespace engine_test_support
