#pragma once
// The benchmarks that time a whole process start it with its standard output on a pipe and read
// the figures it prints there.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

namespace bench {

// What `program` printed, when it started and ended with status 0; `usage`, where given, gets the
// kernel's account of the child (its CPU times, page faults, peak resident memory).
inline std::optional<std::string> output_of(const char* program, char* const argv[], char* const envp[],
                                            rusage* usage = nullptr) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage own{};
    if (spawned != 0 || wait4(pid, &status, 0, usage ? usage : &own) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

}  // namespace bench
