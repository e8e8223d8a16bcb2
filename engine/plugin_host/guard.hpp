#pragma once
// The one gate every call into plug-in code passes. Plug-ins are C libraries by contract, but
// one written in C++ may still let an exception out: the call then answers the neutral value
// instead of unwinding through the host. And the simulation's floats are the engine's only in
// the engine's floating-point mode, which plug-in code can change (fesetround, _mm_setcsr, the
// crtfastmath.o of a library linked with -ffast-math): whatever mode a call leaves is put back
// before the host goes on, and the change is handed to the caller, which names it (a call at run
// time, `call_plugin_named`) or refuses the plug-in (a load step).
//
//     std::optional<FloatModeChange> change;
//     const auto* reg = call_plugin<const EnginePluginRegistration*>(nullptr, change, [&] { ... });
//     if (change) ... refuse, naming change->text()

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/float_mode.hpp"
#include "engine/plugin_host/host_table.hpp"

namespace engine_plugin_host {

struct FloatModeChange {
    engine_core::FloatMode before;
    engine_core::FloatMode after;
    // "flush-to-zero on, denormals-are-zero on".
    std::string text() const { return engine_core::float_mode_change(before, after); }
    bool turned_on_flushing() const {
        return engine_core::flushes_subnormals(after) && !engine_core::flushes_subnormals(before);
    }
};

template <class R, class F>
R call_plugin(R fallback, std::optional<FloatModeChange>& change, F&& call) noexcept {
    const engine_core::FloatMode before = engine_core::current_float_mode();
    R result = [&]() noexcept -> R {
        try {
            return std::forward<F>(call)();
        } catch (...) {
            return std::move(fallback);
        }
    }();
    const engine_core::FloatMode after = engine_core::current_float_mode();
    change.reset();
    if (after != before) {
        engine_core::set_float_mode(before);
        change = FloatModeChange{before, after};
    }
    return result;
}

// A call at run time: a change is put back and named on standard error, "[plugin:warn] <what>
// '<who>' changed the floating-point mode (...); it is put back", before the simulation's next
// step can see it.
template <class R, class F>
R call_plugin_named(std::string_view what, std::string_view who, R fallback, F&& call) noexcept {
    std::optional<FloatModeChange> change;
    R result = call_plugin(std::move(fallback), change, std::forward<F>(call));
    if (change)
        write_plugin_line("warn", std::string(what) + " '" + std::string(who) +
                                      "' changed the floating-point mode (" + change->text() +
                                      "); it is put back");
    return result;
}

}  // namespace engine_plugin_host
