#pragma once
// The fixed order of named systems that makes up one tick, and the tick step itself. A schedule
// is built once, in code (new, then one add per system), and never reordered: the order of
// systems decides the state the checksum fingerprints.

#include <concepts>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/static_text.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim {

// A plain function: no captured state. It reports outcomes only by changing the world and by
// pushing events. Every system of a tick sees the same command list, in gathering order.
using SystemFn = void (*)(World& world, std::span<const PlayerCommand> commands, EventLog& events);

// Called with a system's name and false just before it runs, and with true just after.
template <class F>
concept Observer = std::invocable<F&, std::string_view, bool>;

class Schedule {
public:
    Schedule() = default;

    // Appends the system; a name already present (compared byte for byte) fails with
    // SYSTEM_NAME_DUPLICATE and leaves the schedule as it was.
    engine_core::Result<void> add(StaticText name, SystemFn system);

    // Every system once, in order; neither stamps the log nor advances the tick.
    void run(World& world, std::span<const PlayerCommand> commands, EventLog& events) const;
    template <Observer F>
    void run_observed(World& world, std::span<const PlayerCommand> commands, EventLog& events,
                      F&& observer) const {
        for (std::size_t i = 0; i < systems_.size(); ++i) {
            observer(names_[i].view(), false);
            systems_[i](world, commands, events);
            observer(names_[i].view(), true);
        }
    }

    const std::vector<StaticText>& names() const { return names_; }
    std::size_t size() const { return systems_.size(); }

    // Schedule { names: ["a", "b"] }
    std::string debug_text() const;

private:
    std::vector<StaticText> names_;
    std::vector<SystemFn> systems_;
    // Consulted only by add, to refuse a second system of the same name.
    std::map<std::string_view, std::size_t> index_;
};

// One tick: stamp the log with the world's tick, run every system, then raise the tick by one,
// stopping at 2^64 - 1. The log is neither cleared nor trimmed, the commands are not touched.
void step(World& world, const Schedule& schedule, std::span<const PlayerCommand> commands, EventLog& events);

namespace detail {
// Read again after the systems ran; saturates instead of wrapping.
inline void advance_tick(World& world) {
    if (world.tick != UINT64_MAX) ++world.tick;
}
}  // namespace detail

template <Observer F>
void step_observed(World& world, const Schedule& schedule, std::span<const PlayerCommand> commands,
                   EventLog& events, F&& observer) {
    events.tick = world.tick;
    schedule.run_observed(world, commands, events, observer);
    detail::advance_tick(world);
}

}  // namespace engine_sim
