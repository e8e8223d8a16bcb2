/*
 * Registers systems under unique names and runs them in registration order to make one tick. The
 * names and the functions sit in two parallel vectors, so a position in one must always mean the
 * same system in the other.
 */
#include "engine/sim/schedule.hpp"

#include "engine/core/text.hpp"

namespace engine_sim {

engine_core::Result<void> Schedule::add(StaticText name, SystemFn system) {
    if (index_.contains(name.view()))
        return engine_core::fail(
            engine_core::EngineError(
                engine_core::ErrorCode::SYSTEM_NAME_DUPLICATE,
                "a system named " + std::string(name.view()) + " is already registered in this schedule")
                .with_hint("system names appear in engine state and must each name one system"));
    // Taken before the push, size() is the new system's position. The key is only a view, which
    // holds because the text of a StaticText lives as long as the program.
    index_.emplace(name.view(), systems_.size());
    names_.push_back(name);
    systems_.push_back(system);
    return {};
}

void Schedule::run(World& world, std::span<const PlayerCommand> commands, EventLog& events) const {
    for (SystemFn system : systems_) system(world, commands, events);
}

std::string Schedule::debug_text() const {
    std::string out = "Schedule { names: [";
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (i > 0) out += ", ";
        engine_core::append_quoted(out, names_[i].view());
    }
    out += "] }";
    return out;
}

void step(World& world, const Schedule& schedule, std::span<const PlayerCommand> commands, EventLog& events) {
    // Stamped before the run, because events pushed by the systems carry the log's tick.
    events.tick = world.tick;
    schedule.run(world, commands, events);
    detail::advance_tick(world);
}

}  // namespace engine_sim
