/*
 * Turns a SpawnSpec into a child process through posix_spawn. Both entry points build a Launch,
 * which copies the arguments and environment and collects file actions, and then call its start().
 * spawn_detached leaves the wait to a background thread. run_captured adds pipe redirections
 * before start(), drains both pipes and only then waits for the exit status.
 */
#include "launcher/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace launcher::process {
namespace {

namespace fs = std::filesystem;

// posix_spawn's file actions and arguments, released with the object.
class Launch {
public:
    explicit Launch(const SpawnSpec& spec) {
        std::error_code ec;
        // The child changes folder before it executes the program, so a relative path must be
        // fixed first: "bin/game" with cwd "/srv/g" would otherwise be looked up as
        // /srv/g/bin/game.
        program_ = spec.program.is_absolute() || spec.program.empty() ? spec.program
                                                                      : fs::absolute(spec.program, ec);
        if (ec) program_ = spec.program;
        texts_.push_back(program_.string());
        for (const auto& a : spec.args) texts_.push_back(a);
        // Pointers are taken only once texts_ is complete, because growing the vector moves the
        // strings and short ones carry their characters inside the object. The same pointers are
        // why a Launch cannot be copied.
        for (auto& t : texts_) argv_.push_back(t.data());
        argv_.push_back(nullptr);

        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string_view entry(*e);
            // The name must match up to the "=": an extra PATH replaces "PATH=/bin" but leaves
            // "PATHEXT=x" alone.
            const bool replaced =
                std::any_of(spec.extra_env.begin(), spec.extra_env.end(), [&](const auto& kv) {
                    return entry.size() > kv.first.size() && entry.starts_with(kv.first) &&
                           entry[kv.first.size()] == '=';
                });
            if (!replaced) env_texts_.emplace_back(entry);
        }
        for (const auto& [k, v] : spec.extra_env) env_texts_.push_back(k + "=" + v);
        for (auto& t : env_texts_) envp_.push_back(t.data());
        envp_.push_back(nullptr);

        posix_spawn_file_actions_init(&actions_);
        if (!spec.cwd.empty()) cwd_ = spec.cwd.string();
        // A file action onto its own number clears close-on-exec in the child alone, so no
        // other child started meanwhile gets it.
        if (spec.keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions_, spec.keep_fd, spec.keep_fd);
    }
    ~Launch() { posix_spawn_file_actions_destroy(&actions_); }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    posix_spawn_file_actions_t* actions() { return &actions_; }

    // Call it once per object, as each call appends another folder change to the actions. They run
    // in the order they were added, so the change comes after the redirections of run_captured.
    std::expected<pid_t, std::error_code> start() {
        if (!cwd_.empty()) {
            if (const int e = posix_spawn_file_actions_addchdir_np(&actions_, cwd_.c_str()); e != 0)
                return std::unexpected(std::error_code(e, std::generic_category()));
        }
        pid_t pid = 0;
        // posix_spawn returns its error number instead of setting errno.
        const int e = posix_spawn(&pid, program_.c_str(), &actions_, nullptr, argv_.data(), envp_.data());
        if (e != 0) return std::unexpected(std::error_code(e, std::generic_category()));
        return pid;
    }

private:
    fs::path program_;
    std::string cwd_;
    std::vector<std::string> texts_, env_texts_;
    std::vector<char*> argv_, envp_;
    posix_spawn_file_actions_t actions_{};
};

// Also reaps the child. An exit code of 3 gives 3; death by a signal or a failed wait gives -1. A
// wait interrupted by a signal is repeated.
int exit_status_of(pid_t pid) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

std::expected<void, std::error_code> spawn_detached(const SpawnSpec& spec) {
    Launch launch(spec);
    auto pid = launch.start();
    if (!pid) return std::unexpected(pid.error());
    std::thread([p = *pid] { (void)exit_status_of(p); }).detach();
    return {};
}

std::expected<Captured, std::error_code> run_captured(const SpawnSpec& spec) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of other children started meanwhile; a stray copy of a
    // write end would hold back the end of the stream. The copies made by dup2 onto 1 and 2 lose
    // the flag and stay open in the child.
    if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    if (pipe2(err, O_CLOEXEC) != 0) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        close(out[0]);
        close(out[1]);
        return std::unexpected(std::error_code(e, std::generic_category()));
    }
    Launch launch(spec);
    posix_spawn_file_actions_addopen(launch.actions(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(launch.actions(), out[1], 1);
    posix_spawn_file_actions_adddup2(launch.actions(), err[1], 2);
    auto pid = launch.start();
    // The parent's write ends must go before reading starts, or read would never report the end of
    // the stream.
    close(out[1]);
    close(err[1]);
    if (!pid) {
        close(out[0]);
        close(err[0]);
        return std::unexpected(pid.error());
    }
    // Both streams at once: a program that fills one pipe while the other is read would block.
    Captured c;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&c.out, &c.err};
    char buffer[4096];
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A finished entry has fd -1, which poll ignores. The test is for any event rather
            // than POLLIN, because a closed pipe may report only POLLHUP and its end still has to
            // be read.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Finds something to close only after poll itself failed. Closing before the wait lets a child
    // that is still writing get a broken pipe instead of blocking on a full one.
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    // Waiting comes after draining: a child stuck on a full pipe would never exit.
    c.status = exit_status_of(*pid);
    return c;
}

}  // namespace launcher::process
