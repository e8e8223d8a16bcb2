/*
 * Appends events to the bounded log until it is full, and answers queries by scanning the held
 * events from oldest to newest, so a query costs more as the log grows and never sees a dropped
 * event.
 */
#include "engine/sim/events.hpp"

namespace engine_sim {

void EventLog::push(StaticText kind, std::optional<PlayerId> player,
                    std::optional<engine_ecs::EntityId> entity, std::optional<engine_ecs::EntityId> target,
                    std::uint64_t value) {
    // When full, the log keeps its earliest events and loses the new one.
    if (events.size() >= capacity) {
        ++dropped;
        return;
    }
    events.push_back(Event{kind, tick, player, entity, target, value});
}

std::uint64_t EventLog::count_of(std::string_view kind) const {
    std::uint64_t n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
}

std::uint64_t EventLog::count_of_for(std::string_view kind, PlayerId player) const {
    std::uint64_t n = 0;
    for (const Event& e : events) n += e.player == player && e.kind == kind;
    return n;
}

std::vector<std::reference_wrapper<const Event>> EventLog::of_kind_for(std::string_view kind,
                                                                       PlayerId player) const {
    std::vector<std::reference_wrapper<const Event>> out;
    // The results refer to elements of events itself, so a push that reallocates the vector leaves
    // them dangling.
    for (const Event& e : events)
        if (e.player == player && e.kind == kind) out.emplace_back(e);
    return out;
}

}  // namespace engine_sim
