/*
 * Starts programs with their output captured, runs test bodies in forked children and prepares the
 * environment for builds that tests start. run_program and StartedProgram share spawn, which sets
 * up the pipes, and finish, which drains and closes them and reaps the child. run_program calls
 * the two back to back, while StartedProgram lets read_line take output in between and leaves
 * finish to stop. A pid of -1 marks a program that did not start or was already stopped.
 */
#include "engine/test_support/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

extern char** environ;

namespace engine_test_support {

namespace {

// The wait status of a forked child that ran `body` and exited with `status_after`; none when
// no child could be made or waited for.
std::optional<int> status_of_child(const std::function<void()>& body,
                                   const std::function<int()>& status_after) {
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // status_after is asked only once body has returned, so it can judge what body did. _exit
        // skips the exit handlers and static destructors the child inherited from the test
        // program.
        body();
        ::_exit(status_after());
    }
    int status = 0;
    // A signal that interrupts the wait is no failure; it just waits again.
    while (::waitpid(pid, &status, 0) != pid)
        if (errno != EINTR) return std::nullopt;
    return status;
}

}  // namespace

bool killed_in_child(const std::function<void()>& body) {
    const auto status = status_of_child(body, [] { return 0; });
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

bool ran_in_child(const std::function<void()>& body) {
    // The child's assertion results live in its own memory, so they travel back as the exit
    // status. A failure recorded in this test before the fork counts too, since the child inherits
    // it.
    const auto status = status_of_child(body, [] { return ::testing::Test::HasFailure() ? 1 : 0; });
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

namespace {

struct Spawned {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Spawned spawn(const std::filesystem::path& program, const std::vector<std::string>& args, const RunIn& in) {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy
    // of a write end would delay end of file. The copies that dup2 makes as 1 and 2 lose the flag,
    // so the program keeps those.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // File actions run in the order added, so this replaces the pipe just placed on descriptor 1,
    // and the captured output stays empty.
    if (in.full_stdout) posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    if (!in.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, in.cwd.c_str());
    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, so it must be complete before they are taken: growing the
    // vector afterwards could move the strings. The same holds for env_text below.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("TESTSPIEL_", 0) != 0) env_text.emplace_back(*e);
    // Added after the filter, so a test can still pass a TESTSPIEL_ variable on purpose.
    env_text.insert(env_text.end(), in.extra_env.begin(), in.extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The write ends are closed here whether or not the start worked. If the parent kept one open,
    // finish would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return {};
    }
    return {pid, out_pipe[0], err_pipe[0]};
}

// Reads both pipes together until both close, so a long report cannot stall the program; then
// reaps it.
void finish(const Spawned& child, Ran& ran) {
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    std::string* sinks[2] = {&ran.out, &ran.err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data makes read return
            // 0, which closes that side.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Descriptors are still open here only when poll itself failed.
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int wstatus = 0;
    ::waitpid(child.pid, &wstatus, 0);
    ran.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args, const RunIn& in) {
    if (in.limit.count() > 0) {
        // With a limit of 30 s the command becomes "timeout --kill-after=5 30 program args", which
        // sends SIGTERM after 30 s and SIGKILL 5 s later. If the program cannot be started, the
        // status is then the one timeout reports, not -1.
        std::vector<std::string> limited = {"--kill-after=5", std::to_string(in.limit.count()),
                                            program.string()};
        limited.insert(limited.end(), args.begin(), args.end());
        RunIn unlimited = in;
        // Without this reset the call below would wrap itself in timeout again and again.
        unlimited.limit = std::chrono::seconds{0};
        return run_program("/usr/bin/timeout", limited, unlimited);
    }
    const Spawned child = spawn(program, args, in);
    Ran ran;
    if (child.pid < 0) return ran;
    finish(child, ran);
    return ran;
}

StartedProgram::StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const RunIn& in) {
    const Spawned child = spawn(program, args, in);
    pid_ = child.pid;
    out_ = child.out;
    err_ = child.err;
}

StartedProgram::~StartedProgram() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    // SIGKILL has been sent already, so a program that ignores SIGTERM cannot hold this up; stop
    // is called to drain, close and reap.
    stop();
}

std::optional<std::string> StartedProgram::read_line(std::chrono::milliseconds limit) {
    // One deadline for the whole call, so output that trickles in without a line break does not
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Lines left from an earlier read are served first, even when the limit is zero.
        const std::size_t end = unread_.find('\n');
        if (end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out_, POLLIN, 0};
        if (out_ < 0 || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        // A last line without a line break stays in unread_, and stop returns it.
        if (n <= 0) return std::nullopt;
        unread_.append(buf, static_cast<std::size_t>(n));
    }
}

Ran StartedProgram::stop() {
    Ran ran;
    if (pid_ < 0) return ran;
    ::kill(pid_, SIGTERM);
    finish({pid_, out_, err_}, ran);
    // unread_ was read before anything finish collected, so it goes in front.
    ran.out.insert(0, unread_);
    // Makes a second stop, and the destructor, do nothing.
    pid_ = out_ = err_ = -1;
    unread_.clear();
    return ran;
}

bool process_gone(int pid) {
    // 1000 rounds of 10 ms make up the 10 s.
    for (int i = 0; i < 1000; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The stat line reads "pid (name) state ...". The name may itself contain a parenthesis,
        // so the last one counts: in "42 (a) b) Z 1" the state is two characters after it.
        std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {

// A positive whole number, or 0.
int positive(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The whole text must be a number: "4x", "0" and "-2" all give 0. The upper bound keeps the
    // value within int.
    return *end == '\0' && v > 0 && v < 100000 ? static_cast<int>(v) : 0;
}

}  // namespace

int game_build_jobs(const char* build_level, const char* test_level) {
    // A build level wins outright, so ("8", "1") gives 8. Without one, a test level of "1" gives 1
    // and "16" gives GAME_BUILD_JOBS, 2.
    if (const int jobs = positive(build_level)) return jobs;
    const int tests = positive(test_level);
    return tests > 0 && tests < GAME_BUILD_JOBS ? tests : GAME_BUILD_JOBS;
}

std::string game_build_jobs_env() {
    return "CMAKE_BUILD_PARALLEL_LEVEL=" +
           std::to_string(game_build_jobs(std::getenv("CMAKE_BUILD_PARALLEL_LEVEL"),
                                          std::getenv("CTEST_PARALLEL_LEVEL")));
}

std::string find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        // An empty PATH entry, which a shell takes as the current folder, is skipped.
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::vector<std::string> compiler_cache_env(const std::filesystem::path& base) {
    if (find_on_path("ccache").empty()) return {};
    return {"CMAKE_C_COMPILER_LAUNCHER=ccache", "CMAKE_CXX_COMPILER_LAUNCHER=ccache",
            "CCACHE_BASEDIR=" + base.string(), "CCACHE_NOHASHDIR=true"};
}

}  // namespace engine_test_support
