/*
 * Registers the table's entries one after another in a fresh schedule, stopping at the first
 * error.
 */
#include "spiele/common/schedule.hpp"

namespace common::schedule {

engine_core::Result<engine_sim::Schedule> build_schedule(std::span<const SystemEntry> systems) {
    engine_sim::Schedule schedule;
    for (const auto& entry : systems) ENGINE_TRY(schedule.add(entry.name, entry.system));
    return schedule;
}

}  // namespace common::schedule
