#include "engine/test_support/xvfb.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "engine/test_support/process.hpp"

namespace engine_test_support {

Xvfb::Xvfb(const char* screen) {
    // Searched for before forking: the child of a process with threads may only make
    // async-signal-safe calls, and a PATH search allocates.
    const std::string program = find_on_path("Xvfb");
    if (program.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd_text = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves, and a window opened
    // during the reset fails to connect, as a test's second window right after its first would.
    const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen",  "0",
                          screen, "-nolisten",  "tcp",           "-noreset", nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test, also one that dies without unwinding: a server left
        // running keeps the test runner's output pipe open, and the runner waits on it for ever.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        close(fds[0]);
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    const bool spawned = pid > 0;
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return;
    }
    // The server writes its display number and a line feed once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    // The server can miss a SIGTERM that lands just before it waits (it then sleeps out its ten
    // minute timeout): it is asked again each half second, and killed when it still lives.
    for (int asked = 0; asked < 20; ++asked) {
        kill(pid_, SIGTERM);
        for (int looked = 0; looked < 50; ++looked) {
            const pid_t ended = waitpid(pid_, nullptr, WNOHANG);
            if (ended == pid_ || (ended < 0 && errno != EINTR)) return;
            usleep(10'000);
        }
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace engine_test_support
