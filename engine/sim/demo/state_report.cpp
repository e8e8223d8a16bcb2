#include "engine/sim/demo/state_report.hpp"

#include <charconv>
#include <cmath>

#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/components.hpp"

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

class Pretty {
public:
    std::string out;

    void key(std::string_view name) {
        next();
        engine_core::append_json_string(out, name);
        out += ": ";
    }
    void open(char bracket) {
        out += bracket;
        first_.push_back(true);
    }
    void close(char bracket) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) newline();
        out += bracket;
    }
    // Before an array element.
    void element() { next(); }

    void number(std::uint64_t v) { append(v); }
    void number(std::int64_t v) { append(v); }
    void number(float v) {
        if (!std::isfinite(v)) {
            out += "null";
            return;
        }
        append(v);
    }
    void text(std::string_view v) { engine_core::append_json_string(out, v); }
    void boolean(bool v) { out += v ? "true" : "false"; }
    void null() { out += "null"; }

    template <class T>
    void pair(const std::optional<std::array<T, 2>>& v) {
        if (!v) return null();
        open('[');
        for (T item : *v) {
            element();
            scalar(item);
        }
        close(']');
    }
    template <class T>
    void optional(const std::optional<T>& v) {
        if (!v) return null();
        scalar(*v);
    }

private:
    template <class T>
    void scalar(T v) {
        if constexpr (std::is_floating_point_v<T>)
            number(v);
        else if constexpr (std::is_signed_v<T>)
            number(static_cast<std::int64_t>(v));
        else
            number(static_cast<std::uint64_t>(v));
    }
    template <class T>
    void append(T v) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, res.ptr);
    }
    void next() {
        if (!first_.back()) out += ',';
        first_.back() = false;
        newline();
    }
    void newline() {
        out += '\n';
        out.append(2 * first_.size(), ' ');
    }
    std::vector<bool> first_;
};

}  // namespace

std::string to_json(const StateReport& r) {
    Pretty p;
    p.open('{');
    p.key("tick"), p.number(r.tick);
    p.key("tick_rate_hz"), p.number(std::uint64_t{r.tick_rate_hz});
    p.key("seed"), p.text(r.seed);
    p.key("checksum"), p.text(r.checksum);
    p.key("entity_checksum"), p.text(r.entity_checksum);
    p.key("entity_count"), p.number(std::uint64_t{r.entity_count});
    p.key("component_values"), p.number(r.component_values);
    p.key("nan_fields"), p.number(std::uint64_t{r.nan_fields});
    p.key("rng_state"), p.text(r.rng_state);
    p.key("rng_increment"), p.text(r.rng_increment);
    for (const auto* list : {&r.schedule, &r.components}) {
        p.key(list == &r.schedule ? "schedule" : "components");
        p.open('[');
        for (const std::string& name : *list) p.element(), p.text(name);
        p.close(']');
    }
    p.key("entities");
    p.open('[');
    for (const EntityState& e : r.entities) {
        p.element();
        p.open('{');
        p.key("index"), p.number(std::uint64_t{e.index});
        p.key("generation"), p.number(std::uint64_t{e.generation});
        p.key("position"), p.pair(e.position);
        p.key("velocity"), p.pair(e.velocity);
        p.key("destination"), p.pair(e.destination);
        p.key("held"), p.boolean(e.held);
        p.key("health"), p.pair(e.health);
        p.key("team"), p.optional(e.team);
        p.key("lifetime"), p.optional(e.lifetime);
        p.key("cooldown"), p.optional(e.cooldown);
        p.key("target"), p.pair(e.target);
        p.close('}');
    }
    p.close(']');
    p.close('}');
    return std::move(p.out);
}

}  // namespace engine_sim::demo
