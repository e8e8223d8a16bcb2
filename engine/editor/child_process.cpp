#include "engine/editor/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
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

// Everything the child needs, made before the fork: between fork and exec the child of a threaded
// process may only make system calls (another thread may have held the allocator's lock).
struct Prepared {
    std::string program;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::array<std::string, 3> open;
    std::string working_dir;

    explicit Prepared(const ChildStart& start)
        : program(start.program.string()), working_dir(start.working_dir.string()) {
        args.reserve(start.args.size() + 1);
        args.push_back(program);
        args.insert(args.end(), start.args.begin(), start.args.end());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::size_t i = 0; i < 3; ++i) open[i] = start.streams[i].open;
    }
};

[[noreturn]] void child_failed(int report, int error) {
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child's side, up to exec; on a failure the error number goes back through `report`.
[[noreturn]] void become_child(const ChildStart& start, const Prepared& p, pid_t parent, int report) {
    auto fail = [report](int error) { child_failed(report, error); };
    // Ended with the thread that started it, whatever ends that (a kill of the service included).
    // A parent that is gone already has passed the child to another, which the check below sees.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    if (::getppid() != parent) ::_exit(127);
    if (start.leader == ChildStart::Leader::Session ? ::setsid() < 0 : ::setpgid(0, 0) != 0) fail(errno);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        // Handlers of the service are replaced by the default; SIGPIPE, which it ignores, too.
        if (old.sa_handler != SIG_DFL && (old.sa_handler != SIG_IGN || sig == SIGPIPE)) {
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            ::sigaction(sig, &plain, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int target = 0; target < 3; ++target) {
        const ChildStart::Stream& stream = start.streams[static_cast<std::size_t>(target)];
        if (stream.fd >= 0) {
            if (stream.fd == target) {
                if (::fcntl(target, F_SETFD, 0) != 0) fail(errno);
            } else if (::dup2(stream.fd, target) < 0) {
                fail(errno);
            }
            continue;
        }
        const int fd = ::open(p.open[static_cast<std::size_t>(target)].c_str(), stream.flags);
        if (fd < 0) fail(errno);
        if (fd != target) {
            if (::dup2(fd, target) < 0) fail(errno);
            ::close(fd);
        }
    }
    if (!p.working_dir.empty() && ::chdir(p.working_dir.c_str()) != 0) fail(errno);
    ::execve(p.program.c_str(), p.argv.data(), environ);
    child_failed(report, errno);
}

engine_core::Result<pid_t, std::error_code> start_child(const ChildStart& start) {
    const Prepared prepared(start);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(last_error());
    // No handler of the service may run in the child before exec: every signal waits until the
    // child has put the defaults in place, and in the service until the fork is done.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        become_child(start, prepared, parent, report[1]);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return std::unexpected(std::error_code(fork_error, std::generic_category()));
    }
    // The report pipe closes at exec: nothing read means the program runs.
    int child_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof child_error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(std::error_code(child_error, std::generic_category()));
    }
    return pid;
}

}  // namespace

engine_core::Result<pid_t, std::error_code> ChildGroups::spawn(const ChildStart& start) {
    // Held across the start, so that a stop cannot pass between the check and the new child.
    std::lock_guard lock(lock_);
    if (stopping_) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    auto pid = start_child(start);
    if (!pid) return pid;
    running_.insert(*pid);
    return pid;
}

bool ChildGroups::forget(pid_t pid) {
    bool stopping = false;
    {
        std::lock_guard lock(lock_);
        running_.erase(pid);
        stopping = stopping_;
    }
    forgotten_.notify_all();
    return stopping;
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

    ChildStart start;
    if (input) start.streams[0].fd = in[0];
    start.streams[1].fd = out[1];
    start.streams[2].fd = err[1];
    start.working_dir = working_dir;
    // The child changes folder before the program is looked up.
    std::error_code absolute_error;
    std::filesystem::path located =
        working_dir.empty() ? program : std::filesystem::absolute(program, absolute_error);
    start.program = absolute_error ? program : located;
    start.args = args;
    // A group of its own, so that a timeout ends whatever the child started too.
    auto spawned = child_groups().spawn(start);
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
    const bool stopped = child_groups().forget(pid);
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
    if (stopped) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    return run;
}

}  // namespace engine_editor
