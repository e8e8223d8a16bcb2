#include "update_core/fault_hook.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace update_core::fault_hook {
namespace {

Hook& current() {
    static Hook hook;
    return hook;
}

}  // namespace

void set(Hook hook) {
    current() = std::move(hook);
}

std::optional<std::error_code> at(Point point, const std::filesystem::path& what) {
    const Hook& hook = current();
    if (!hook) return std::nullopt;
    return hook(point, what);
}

bool killed_under(Hook hook, const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        set(std::move(hook));
        body();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) != pid)
        if (errno != EINTR) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool killed_at(Point point, int nth, const std::function<void()>& body) {
    return killed_under(
        [point, nth, seen = 0](Point reached,
                               const std::filesystem::path&) mutable -> std::optional<std::error_code> {
            if (reached == point && ++seen == nth) ::raise(SIGKILL);
            return std::nullopt;
        },
        body);
}

}  // namespace update_core::fault_hook
