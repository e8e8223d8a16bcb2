#pragma once
// Runs a program as a child for one answer, the way the editor runs the game program: its own
// process group, standard output and standard error read together (so a child that fills one
// pipe cannot stall the other), standard input fed from memory or empty, a time limit after which
// the whole group is killed, and a cap on what is kept of each output.

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_editor {

struct ChildLimits {
    std::chrono::milliseconds timeout{std::chrono::minutes(2)};
    std::size_t max_output = 16 * 1024 * 1024;  // per stream; more is read and dropped
};

struct ChildRun {
    int exit_status = -1;  // -1 when it ended by a signal
    int signal = 0;        // the signal that ended it, else 0
    bool timed_out = false;
    bool output_cut = false;  // standard output or standard error passed the cap
    std::string out;
    std::string err;
};

// posix_spawn attributes for the editor's children: default signal handling and an empty signal
// mask whatever the spawning thread blocks (the service holds SIGPIPE), plus `flags` such as
// POSIX_SPAWN_SETPGROUP (a process group of its own) or POSIX_SPAWN_SETSID (a session).
class ChildSpawnAttributes {
public:
    explicit ChildSpawnAttributes(short flags);
    ~ChildSpawnAttributes();
    ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
    ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// The editor's children that run now, each the leader of a process group of its own, so that a
// stopping service can end them with whatever they started. One record for the process: every part
// of the service that starts a child starts it through `spawn` and forgets it before reaping it,
// so a group id that is signalled here always still belongs to that child.
class ChildGroups {
public:
    // Runs `start` (a posix_spawn of a group leader; gives 0 or the error number and sets the pid)
    // and keeps the child; refused with operation_canceled once the service is stopping.
    engine_core::Result<pid_t, std::error_code> spawn(const std::function<int(pid_t&)>& start);
    // Called before the child is reaped.
    void forget(pid_t pid);

    // Refuses new children, asks every group to end, kills what is left after `grace`, and waits
    // as long again for their owners to reap them.
    void stop_all(std::chrono::milliseconds grace);
    // Takes children again: for a new service in the same process.
    void reopen();

private:
    std::mutex lock_;
    std::condition_variable forgotten_;
    std::set<pid_t> running_;
    bool stopping_ = false;
};
ChildGroups& child_groups();

// Fails only when the child cannot be started (or waited for); everything the child did is in
// the result. Writes to a child that stopped reading are dropped. An empty `working_dir` keeps
// the service's own.
engine_core::Result<ChildRun, std::error_code> run_child(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const std::optional<std::string>& input,
                                                         const ChildLimits& limits = {},
                                                         const std::filesystem::path& working_dir = {});

}  // namespace engine_editor
