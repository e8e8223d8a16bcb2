#include "engine/sim/demo/state_report.hpp"

#include <type_traits>

#include "engine/core/checksum.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"
#include "platform/json/writer.hpp"

namespace engine_sim::demo {

std::string_view short_name(std::string_view path) {
    const std::size_t at = path.rfind("::");
    if (at == std::string_view::npos) return path;
    return path.substr(at + 2);
}

StateReport report(const World& world, const Schedule& schedule) {
    const ChecksumReport sums = checksum(world);
    StateReport r;
    r.tick = world.tick;
    r.tick_rate_hz = world.tick_rate().hz();
    r.seed = engine_core::to_hex64(world.seed());
    r.checksum = engine_core::to_hex64(sums.checksum);
    r.entity_checksum = engine_core::to_hex64(sums.entity_checksum);
    r.entity_count = sums.entity_count;
    r.component_values = sums.component_values;
    r.nan_fields = sums.nan_fields;
    r.rng_state = engine_core::to_hex64(world.rng_state());
    r.rng_increment = engine_core::to_hex64(world.rng_increment());
    for (const auto& name : schedule.names()) r.schedule.emplace_back(name.view());
    for (std::string_view name : world.ecs.registry().names()) r.components.emplace_back(short_name(name));

    const auto& store = world.ecs;
    const std::vector<EntityId> live = store.live_entities();
    r.entities.reserve(live.size());
    for (EntityId e : live) {
        EntityState row;
        row.index = e.index;
        row.generation = e.generation;
        if (const auto* c = store.get<Position>(e)) row.position = {{c->value.x, c->value.y}};
        if (const auto* c = store.get<Velocity>(e)) row.velocity = {{c->value.x, c->value.y}};
        if (const auto* c = store.get<Destination>(e)) row.destination = {{c->value.x, c->value.y}};
        row.held = store.get<Held>(e) != nullptr;
        if (const auto* c = store.get<Health>(e)) row.health = {{c->current, c->max}};
        if (const auto* c = store.get<Team>(e)) row.team = c->value;
        if (const auto* c = store.get<Lifetime>(e)) row.lifetime = c->remaining;
        if (const auto* c = store.get<Cooldown>(e)) row.cooldown = c->remaining;
        if (const auto* c = store.get<Target>(e)) row.target = {{c->entity.index, c->entity.generation}};
        r.entities.push_back(row);
    }
    return r;
}

namespace {

using platform_json::JsonStyle;
using platform_json::JsonWriter;

template <class T>
void scalar(JsonWriter& w, T v) {
    if constexpr (std::is_floating_point_v<T>)
        w.f32_or_null(v);
    else if constexpr (std::is_signed_v<T>)
        w.signed_number(v);
    else
        w.unsigned_number(v);
}

template <class T>
void pair(JsonWriter& w, const std::optional<std::array<T, 2>>& v) {
    if (!v) return w.null();
    w.begin_array();
    for (T item : *v) scalar(w, item);
    w.end_array();
}

template <class T>
void optional(JsonWriter& w, const std::optional<T>& v) {
    if (!v) return w.null();
    scalar(w, *v);
}

}  // namespace

std::string to_json(const StateReport& r) {
    JsonWriter w(JsonStyle::Pretty);
    w.begin_object();
    w.key("tick"), w.unsigned_number(r.tick);
    w.key("tick_rate_hz"), w.unsigned_number(r.tick_rate_hz);
    w.key("seed"), w.string(r.seed);
    w.key("checksum"), w.string(r.checksum);
    w.key("entity_checksum"), w.string(r.entity_checksum);
    w.key("entity_count"), w.unsigned_number(r.entity_count);
    w.key("component_values"), w.unsigned_number(r.component_values);
    w.key("nan_fields"), w.unsigned_number(r.nan_fields);
    w.key("rng_state"), w.string(r.rng_state);
    w.key("rng_increment"), w.string(r.rng_increment);
    for (const auto* list : {&r.schedule, &r.components}) {
        w.key(list == &r.schedule ? "schedule" : "components");
        w.begin_array();
        for (const std::string& name : *list) w.string(name);
        w.end_array();
    }
    w.key("entities");
    w.begin_array();
    for (const EntityState& e : r.entities) {
        w.begin_object();
        w.key("index"), w.unsigned_number(e.index);
        w.key("generation"), w.unsigned_number(e.generation);
        w.key("position"), pair(w, e.position);
        w.key("velocity"), pair(w, e.velocity);
        w.key("destination"), pair(w, e.destination);
        w.key("held"), w.boolean(e.held);
        w.key("health"), pair(w, e.health);
        w.key("team"), optional(w, e.team);
        w.key("lifetime"), optional(w, e.lifetime);
        w.key("cooldown"), optional(w, e.cooldown);
        w.key("target"), pair(w, e.target);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

}  // namespace engine_sim::demo
