#pragma once
// Plug-ins are C libraries by contract, but one written in C++ may still let an exception out.
// Every call into plug-in code goes through `guarded`, which answers the neutral value instead
// of letting it unwind through the host.

#include <utility>

namespace engine_plugin_host {

template <class R, class F>
R guarded(R fallback, F&& call) noexcept {
    try {
        return std::forward<F>(call)();
    } catch (...) {
        return fallback;
    }
}

}  // namespace engine_plugin_host
