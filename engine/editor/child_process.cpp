#include "engine/editor/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace engine_editor {

namespace {

using Clock = std::chrono::steady_clock;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Takes what the pipe holds now into `into`, up to the cap; false at its end.
bool drain(int fd, std::string& into, std::size_t cap, bool& cut) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            std::size_t room = into.size() < cap ? cap - into.size() : 0;
            std::size_t keep = std::min(room, static_cast<std::size_t>(n));
            into.append(buffer, keep);
            if (keep < static_cast<std::size_t>(n)) cut = true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

engine_core::Result<pid_t, std::error_code> ChildGroups::spawn(const std::function<int(pid_t&)>& start) {
    // Held across the start, so that a stop cannot pass between the check and the new child.
    std::lock_guard lock(lock_);
    if (stopping_) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    pid_t pid = -1;
    if (int error = start(pid); error != 0)
        return std::unexpected(std::error_code(error, std::generic_category()));
    running_.insert(pid);
    return pid;
}

void ChildGroups::forget(pid_t pid) {
    {
        std::lock_guard lock(lock_);
        running_.erase(pid);
    }
    forgotten_.notify_all();
}

void ChildGroups::stop_all(std::chrono::milliseconds grace) {
    std::unique_lock lock(lock_);
    stopping_ = true;
    for (pid_t pid : running_) ::kill(-pid, SIGTERM);
    if (!forgotten_.wait_for(lock, grace, [&] { return running_.empty(); })) {
        for (pid_t pid : running_) ::kill(-pid, SIGKILL);
        forgotten_.wait_for(lock, grace, [&] { return running_.empty(); });
    }
}

void ChildGroups::reopen() {
    std::lock_guard lock(lock_);
    stopping_ = false;
}

ChildGroups& child_groups() {
    static ChildGroups groups;
    return groups;
}

ChildSpawnAttributes::ChildSpawnAttributes(short flags) {
    posix_spawnattr_init(&attr_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_,
                             static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

ChildSpawnAttributes::~ChildSpawnAttributes() {
    posix_spawnattr_destroy(&attr_);
}

engine_core::Result<ChildRun, std::error_code> run_child(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const std::optional<std::string>& input,
                                                         const ChildLimits& limits,
                                                         const std::filesystem::path& working_dir) {
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &in[0], &in[1]}) close_fd(*fd);
    };
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        (input && ::pipe2(in, O_CLOEXEC) != 0)) {
        auto e = last_error();
        close_all();
        return std::unexpected(e);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    // A group of its own, so that a timeout ends whatever the child started too.
    const ChildSpawnAttributes attr(POSIX_SPAWN_SETPGROUP);

    // The child changes folder before the program is looked up.
    std::error_code absolute_error;
    std::filesystem::path located =
        working_dir.empty() ? program : std::filesystem::absolute(program, absolute_error);
    std::string program_text = (absolute_error ? program : located).string();
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto spawned = child_groups().spawn([&](pid_t& pid) {
        return posix_spawn(&pid, program_text.c_str(), &actions, attr.get(), argv.data(), environ);
    });
    posix_spawn_file_actions_destroy(&actions);
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(in[0]);
    if (!spawned) {
        close_all();
        return std::unexpected(spawned.error());
    }
    const pid_t pid = *spawned;

    // A child that stops reading makes writes fail with EPIPE; the signal that comes with it is
    // held for this thread and taken back below instead of ending the service.
    sigset_t pipe_set, old_mask;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);

    for (int fd : {out[0], err[0], in[1]})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    ChildRun run;
    std::size_t written = 0;
    if (input && input->empty()) close_fd(in[1]);
    const auto deadline = Clock::now() + limits.timeout;
    bool exited = false;
    Clock::time_point exited_at;
    while (!exited || out[0] >= 0 || err[0] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            run.timed_out = !exited;
            break;
        }
        // Something the child left running may hold the pipes open; its output is not waited for.
        if (exited && Clock::now() - exited_at > std::chrono::milliseconds(500)) break;
        std::vector<pollfd> fds;
        if (out[0] >= 0) fds.push_back({out[0], POLLIN, 0});
        if (err[0] >= 0) fds.push_back({err[0], POLLIN, 0});
        if (in[1] >= 0) fds.push_back({in[1], POLLOUT, 0});
        int n = ::poll(fds.data(), fds.size(),
                       static_cast<int>(std::min<long long>(left, fds.empty() ? 5 : 100)));
        if (n < 0 && errno != EINTR) break;
        for (const pollfd& p : fds) {
            if (!p.revents) continue;
            if (p.fd == out[0] && !drain(out[0], run.out, limits.max_output, run.output_cut))
                close_fd(out[0]);
            if (p.fd == err[0] && !drain(err[0], run.err, limits.max_output, run.output_cut))
                close_fd(err[0]);
            if (p.fd == in[1]) {
                ssize_t w = ::write(in[1], input->data() + written, input->size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input->size()) close_fd(in[1]);
            }
        }
        // Seen without reaping, so that the group's id cannot pass to another process before the
        // kill below.
        siginfo_t info{};
        if (!exited && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            exited = true;
            exited_at = Clock::now();
        }
    }
    close_all();
    // Whatever is left of the group goes: the child on a timeout, or what it left running.
    child_groups().forget(pid);
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!run.timed_out) {
        run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    timespec zero{};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return run;
}

}  // namespace engine_editor
