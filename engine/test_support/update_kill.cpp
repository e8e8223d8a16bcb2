#include "engine/test_support/update_kill.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace update_core::test {

bool killed_under(fault_hook::Hook hook, const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        fault_hook::set(std::move(hook));
        body();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) != pid)
        if (errno != EINTR) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool killed_at(fault_hook::Point point, int nth, const std::function<void()>& body) {
    return killed_under(
        [point, nth, seen = 0](fault_hook::Point reached,
                               const std::filesystem::path&) mutable -> std::optional<std::error_code> {
            if (reached == point && ++seen == nth) ::raise(SIGKILL);
            return std::nullopt;
        },
        body);
}

}  // namespace update_core::test
