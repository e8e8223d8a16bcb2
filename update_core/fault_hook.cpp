#include "update_core/fault_hook.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace update_core::fault_hook {
namespace {

// The hook is set by one thread and read by the updating ones: a copy is taken under the lock,
// and an unset hook costs one atomic load.
struct Current {
    std::mutex mutex;
    std::shared_ptr<const Hook> hook;
    std::atomic<bool> set{false};
};

Current& current() {
    static Current state;
    return state;
}

}  // namespace

void set(Hook hook) {
    Current& state = current();
    std::shared_ptr<const Hook> next = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    std::lock_guard lock(state.mutex);
    state.set.store(next != nullptr, std::memory_order_release);
    state.hook = std::move(next);
}

std::optional<std::error_code> at(Point point, const std::filesystem::path& what) {
    Current& state = current();
    if (!state.set.load(std::memory_order_acquire)) return std::nullopt;
    std::shared_ptr<const Hook> hook;
    {
        std::lock_guard lock(state.mutex);
        hook = state.hook;
    }
    if (!hook) return std::nullopt;
    return (*hook)(point, what);
}

}  // namespace update_core::fault_hook
