#include "update_core/fault_hook.hpp"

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

}  // namespace update_core::fault_hook
