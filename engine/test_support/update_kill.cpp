/*
 * Runs a body in a child process under a fault hook set there, leaving the parent's own hook
 * alone, and reports whether the child was killed.
 */
#include "engine/test_support/update_kill.hpp"

#include <csignal>

#include "engine/test_support/process.hpp"

namespace update_core::test {

bool killed_under(fault_hook::Hook hook, const std::function<void()>& body) {
    return engine_test_support::killed_in_child([&] {
        fault_hook::set(std::move(hook));
        body();
    });
}

bool killed_at(fault_hook::Point point, int nth, const std::function<void()>& body) {
    return killed_under(
        [point, nth, seen = 0](fault_hook::Point reached,
                               const std::filesystem::path&) mutable -> std::optional<std::error_code> {
            // The count rises only at the chosen point, so other steps do not use up nth.
            if (reached == point && ++seen == nth) ::raise(SIGKILL);
            return std::nullopt;
        },
        body);
}

}  // namespace update_core::test
