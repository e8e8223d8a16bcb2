#pragma once
// Runs a program as a child for one answer, the way the editor runs the game program: its own
// process group, standard output and standard error read together (so a child that fills one
// pipe cannot stall the other), standard input fed from memory or empty, a time limit after which
// the whole group is killed, and a cap on what is kept of each output.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

// How one of the editor's children starts: the program (no search of PATH) and its arguments,
// what its standard streams become, its folder, and whether it leads a process group of its own
// or a session. Every child gets default signal handling and an empty signal mask whatever the
// spawning thread blocks (the service holds SIGPIPE), and is killed when the service's thread
// that started it ends, so a service that is killed outright leaves none of them running.
struct ChildStart {
    enum class Leader : std::uint8_t { Group, Session };
    // What one standard stream becomes: a descriptor of the service (dup'ed), or else the file
    // `open` names, opened in the child with `flags` (after a new session is made, so a terminal
    // opened there becomes the session's controlling one).
    struct Stream {
        int fd = -1;
        std::string open = "/dev/null";
        int flags = 0;  // O_RDONLY
    };
    std::filesystem::path program;
    std::vector<std::string> args;      // after the program's own name
    std::array<Stream, 3> streams;      // 0, 1, 2, set up in that order
    std::filesystem::path working_dir;  // empty: the service's own
    Leader leader = Leader::Group;
};

class ChildGroups {
public:
    // Starts the child and keeps it; refused with operation_canceled once the service is stopping.
    // A program that cannot be run fails here with the system's reason, as posix_spawn does.
    engine_core::Result<pid_t, std::error_code> spawn(const ChildStart& start);
    // Called before the child is reaped. True when the service began stopping while it ran: then
    // its end is the stop's doing, not its own.
    bool forget(pid_t pid);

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

// Whether a failed start or run is the service's stop, which is answered 503.
inline bool stopped_by_service(const std::error_code& error) {
    return error == std::errc::operation_canceled;
}

// Fails when the child cannot be started (or waited for), and with operation_canceled when the
// service is stopping, before the start or while it ran (its end is then the stop's, and what it
// said is not its answer); otherwise everything the child did is in the result. Writes to a child
// that stopped reading are dropped. An empty `working_dir` keeps the service's own.
engine_core::Result<ChildRun, std::error_code> run_child(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const std::optional<std::string>& input,
                                                         const ChildLimits& limits = {},
                                                         const std::filesystem::path& working_dir = {});

}  // namespace engine_editor
