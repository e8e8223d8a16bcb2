/*
 * Copies one tick of a simulation world into a plain StateReport value and turns such a value into
 * JSON. The two steps are separate: report reads the world, the schedule and one checksum pass,
 * while to_json needs only the finished value. The JSON shape lives in two field tables, one for
 * an entity row and one for the whole report, which uses the first for its entity list. A new
 * member has to be both filled in report and listed in its table to appear in the text.
 */
#include "engine/sim/demo/state_report.hpp"

#include <type_traits>

#include "engine/core/checksum.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"
#include "platform/json/fields.hpp"

namespace engine_sim::demo {

std::string_view short_name(std::string_view path) {
    // With "ends::" the cut falls exactly at the end of the text, which substr accepts and answers
    // with an empty view.
    const std::size_t at = path.rfind("::");
    if (at == std::string_view::npos) return path;
    return path.substr(at + 2);
}

StateReport report(const World& world, const Schedule& schedule) {
    const ChecksumReport sums = checksum(world);
    StateReport r;
    r.tick = world.tick;
    r.tick_rate_hz = world.tick_rate().hz();
    // Seed, checksums and random state become fixed-width hex text, since many JSON readers hold
    // numbers as doubles and lose integers above 2^53. Seed 42 gives 0x000000000000002a.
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
    // Rows keep the order of live_entities. A component the entity lacks comes back as a null
    // pointer, so its optional stays empty and is later written as null.
    for (EntityId e : live) {
        EntityState row;
        row.index = e.index;
        row.generation = e.generation;
        if (const auto* c = store.get<Position>(e)) row.position = {{c->value.x, c->value.y}};
        if (const auto* c = store.get<Velocity>(e)) row.velocity = {{c->value.x, c->value.y}};
        if (const auto* c = store.get<Destination>(e)) row.destination = {{c->value.x, c->value.y}};
        // Presence alone is reported, so this field is false rather than null when the component
        // is absent.
        row.held = store.get<Held>(e) != nullptr;
        if (const auto* c = store.get<Health>(e)) row.health = {{c->current, c->max}};
        if (const auto* c = store.get<Team>(e)) row.team = c->value;
        if (const auto* c = store.get<Lifetime>(e)) row.lifetime = c->remaining;
        if (const auto* c = store.get<Cooldown>(e)) row.cooldown = c->remaining;
        // The stored handle is copied as it is, without asking whether that entity is alive.
        if (const auto* c = store.get<Target>(e)) row.target = {{c->entity.index, c->entity.generation}};
        r.entities.push_back(row);
    }
    return r;
}

namespace {

using platform_json::JsonStyle;
using platform_json::JsonWriter;
using platform_json::out_field;

template <class T>
void scalar(JsonWriter& w, T v) {
    // The floating-point test has to come first: std::is_signed_v is also true for float, so the
    // next branch would otherwise take it.
    if constexpr (std::is_floating_point_v<T>)
        w.f32_or_null(v);
    else if constexpr (std::is_signed_v<T>)
        w.signed_number(v);
    else
        w.unsigned_number(v);
}

// Two numbers as an array, or null.
template <class T>
const auto& pair_codec() {
    // One codec per T, made on the first call and kept until the program ends, so the returned
    // reference stays valid.
    static const auto codec = platform_json::writes<std::optional<std::array<T, 2>>>(
        [](JsonWriter& w, const std::optional<std::array<T, 2>>& v) {
            if (!v) return w.null();
            w.begin_array();
            for (T item : *v) scalar(w, item);
            w.end_array();
        });
    return codec;
}

const platform_json::Report<EntityState>& entity_report() {
    static const platform_json::Report<EntityState> report{{
        out_field("index", &EntityState::index),
        out_field("generation", &EntityState::generation),
        out_field("position", &EntityState::position, pair_codec<float>()),
        out_field("velocity", &EntityState::velocity, pair_codec<float>()),
        out_field("destination", &EntityState::destination, pair_codec<float>()),
        out_field("held", &EntityState::held),
        out_field("health", &EntityState::health, pair_codec<std::int32_t>()),
        out_field("team", &EntityState::team),
        out_field("lifetime", &EntityState::lifetime),
        out_field("cooldown", &EntityState::cooldown),
        out_field("target", &EntityState::target, pair_codec<std::uint32_t>()),
    }};
    return report;
}

const platform_json::Report<StateReport>& state_report() {
    // Calling entity_report during this initialisation completes the row table first, so it is
    // also destroyed after the table that uses it.
    static const platform_json::Report<StateReport> report{{
        out_field("tick", &StateReport::tick),
        out_field("tick_rate_hz", &StateReport::tick_rate_hz),
        out_field("seed", &StateReport::seed),
        out_field("checksum", &StateReport::checksum),
        out_field("entity_checksum", &StateReport::entity_checksum),
        out_field("entity_count", &StateReport::entity_count),
        out_field("component_values", &StateReport::component_values),
        out_field("nan_fields", &StateReport::nan_fields),
        out_field("rng_state", &StateReport::rng_state),
        out_field("rng_increment", &StateReport::rng_increment),
        out_field("schedule", &StateReport::schedule),
        out_field("components", &StateReport::components),
        out_field("entities", &StateReport::entities, platform_json::list_of(entity_report())),
    }};
    return report;
}

}  // namespace

std::string to_json(const StateReport& r) {
    return state_report().text(r, JsonStyle::Pretty);
}

}  // namespace engine_sim::demo
