#include "spiele/kalmor3d/rules/parts.hpp"

#include <utility>

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"

namespace kalmor3d::parts {

using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::unit_enum;
using platform_ron::Writer;

namespace {

// --- shared pieces ---------------------------------------------------------------------------

void write_option(ChecksumHasher& h, const std::optional<std::uint32_t>& v) {
    h.write_u8(v ? 1 : 0);
    h.write_u32(v.value_or(0));
}
void write_option(BinaryWriter& out, const std::optional<std::uint32_t>& v) {
    out.u8(v ? 1 : 0);
    if (v) out.u32(*v);
}
Decoded<std::optional<std::uint32_t>> read_option(BinaryReader& in) {
    std::optional<std::uint32_t> value;
    if (ENGINE_TRY(in.option_tag())) value = ENGINE_TRY(in.u32());
    return value;
}

void write_entity(ChecksumHasher& h, EntityId id) {
    h.write_u32(id.index);
    h.write_u32(id.generation);
}
void write_entity(BinaryWriter& out, EntityId id) {
    out.u32(id.index);
    out.u32(id.generation);
}
Decoded<EntityId> read_entity(BinaryReader& in) {
    const std::uint32_t index = ENGINE_TRY(in.u32());
    return EntityId{index, ENGINE_TRY(in.u32())};
}

void write_cells(ChecksumHasher& h, std::uint32_t width, const std::vector<std::uint8_t>& cells) {
    h.write_u32(width);
    h.write_u32(static_cast<std::uint32_t>(cells.size()));
    h.write_bytes(cells);
}
std::vector<std::uint8_t> to_vector(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

template <class T, class F>
std::expected<T, std::string> read_text(std::string_view text, F&& read) {
    return engine_ecs::read_ron_text<T>(text, std::forward<F>(read));
}
template <class T>
std::expected<T, std::string> read_record_text(std::string_view text, const Record<T>& record) {
    return read_text<T>(text, [&](Reader& r) { return record.read(r); });
}
// `Name(value)` with the name optional.
template <class T, class F>
std::expected<T, std::string> read_wrapper_text(std::string_view text, std::string_view name, F&& inner) {
    return read_text<T>(text, [&](Reader& r) -> RonResult<T> {
        T value{};
        ENGINE_TRY(r.read_newtype(name, [&](Reader& ir) { return inner(ir, value); }));
        return value;
    });
}

// --- field tables ----------------------------------------------------------------------------

const auto QUEUE_KIND_CODEC = platform_ron::codec<QueueKind>(
    [](Reader& r, QueueKind& out) { return read_queue_kind_ron(r, out); },
    [](Writer& w, const QueueKind& v) {
        w.begin_variant_newtype(v.index() == 0 ? "Building" : "Unit");
        std::visit(
            [&](auto k) {
                if constexpr (std::is_same_v<decltype(k), BuildingKind>)
                    w.unit_variant(building_kind_spec().variants[static_cast<std::size_t>(k)]);
                else
                    w.unit_variant(unit_kind_spec().variants[static_cast<std::size_t>(k)]);
            },
            v);
        w.end_newtype();
    });

const Record<Health> HEALTH{"Health", {required("current", &Health::current), required("max", &Health::max)}};
const Record<Building> BUILDING{
    "Building",
    {
        required("kind", &Building::kind, unit_enum<BuildingKind>(building_kind_spec())),
        required("tile", &Building::tile),
        required("ground_cost", &Building::ground_cost),
        required("footprint_cost", &Building::footprint_cost),
    }};
const Record<Order> ORDER{"Order", {field("goal", &Order::goal)}};
const Record<Cargo> CARGO{
    "Cargo", {required("amount", &Cargo::amount), required("heading_home", &Cargo::heading_home)}};
const Record<Treasury> TREASURY{"Treasury",
                                {
                                    required("player", &Treasury::player),
                                    required("credits", &Treasury::credits),
                                    required("harvested", &Treasury::harvested),
                                    required("produced", &Treasury::produced),
                                }};
const Record<Field> FIELD{"Field", {required("width", &Field::width), required("amount", &Field::amount)}};
const Record<Shot> SHOT{"Shot",
                        {
                            required("shooter", &Shot::shooter, engine_ecs::entity_id_record()),
                            required("target", &Shot::target, engine_ecs::entity_id_record()),
                            required("warhead", &Shot::warhead, unit_enum<Warhead>(warhead_spec())),
                            required("base_damage", &Shot::base_damage),
                            required("splash_radius", &Shot::splash_radius),
                            required("remaining", &Shot::remaining),
                        }};
const Record<QueueEntry> QUEUE_ENTRY{"QueueEntry",
                                     {
                                         required("post", &QueueEntry::post),
                                         required("kind", &QueueEntry::kind, QUEUE_KIND_CODEC),
                                         required("progress", &QueueEntry::progress),
                                         required("paid", &QueueEntry::paid),
                                         required("akku", &QueueEntry::akku),
                                     }};
const Record<ProductionQueue> PRODUCTION_QUEUE{
    "ProductionQueue",
    {
        required("entries", &ProductionQueue::entries, platform_ron::list_of(QUEUE_ENTRY)),
        field("rally", &ProductionQueue::rally),
    }};
const Record<SalvoState> SALVO_STATE{"SalvoState", {required("left", &SalvoState::left)}};
const Record<Docking> DOCKING{"Docking",
                              {required("ticks", &Docking::ticks), required("rest", &Docking::rest)}};
const Record<Richtung> RICHTUNG{"", {required("dx", &Richtung::dx), required("dy", &Richtung::dy)}};
const Record<Heights> HEIGHTS{"Hoehen",
                              {required("width", &Heights::width), required("amount", &Heights::amount)}};
const Record<Flight> FLIGHT{
    "Flight",
    {
        required("profile", &Flight::profile, unit_enum<FlightProfile>(flight_profile_spec())),
        required("phase", &Flight::phase, unit_enum<FlightPhase>(flight_phase_spec())),
        required("altitude", &Flight::altitude),
        required("speed_mt", &Flight::speed_mt),
        required("ammo", &Flight::ammo),
        required("rearm", &Flight::rearm),
        required("ring", &Flight::ring),
        field("mission", &Flight::mission),
    }};
const Record<CheatFlags> CHEAT_FLAGS{"CheatFlags",
                                     {
                                         required("unlimited_power", &CheatFlags::unlimited_power),
                                         required("instant_build", &CheatFlags::instant_build),
                                     }};

const platform_ron::EnumSpec STANCE{"Stance", {"Attack", "Guard", "Hold", "Quiet"}};
const platform_ron::EnumSpec RALLY{"Rally", {"Punkt", "Richtung"}};

}  // namespace

// --- Position, Owner, Health, Unit -----------------------------------------------------------

void Position::write_checksum(ChecksumHasher& h) const {
    h.write_f32(x);
    h.write_f32(y);
}
void Position::write_binary(BinaryWriter& out) const {
    out.f32(x);
    out.f32(y);
}
Decoded<Position> Position::read_binary(BinaryReader& in) {
    const float px = ENGINE_TRY(in.f32());
    return Position{px, ENGINE_TRY(in.f32())};
}
std::expected<Position, std::string> Position::read_ron(std::string_view text) {
    return read_wrapper_text<Position>(text, "Position", [](Reader& r, Position& p) {
        return r.read_tuple("a tuple of size 2", 2,
                            [&](Reader& er, std::size_t i) { return er.read_into(i == 0 ? p.x : p.y); });
    });
}

void Owner::write_checksum(ChecksumHasher& h) const {
    h.write_u8(player);
}
void Owner::write_binary(BinaryWriter& out) const {
    out.u8(player);
}
Decoded<Owner> Owner::read_binary(BinaryReader& in) {
    return Owner{ENGINE_TRY(in.u8())};
}
std::expected<Owner, std::string> Owner::read_ron(std::string_view text) {
    return read_wrapper_text<Owner>(text, "Owner", [](Reader& r, Owner& o) { return r.read_into(o.player); });
}

void Health::write_checksum(ChecksumHasher& h) const {
    h.write_i32(current);
    h.write_i32(max);
}
void Health::write_binary(BinaryWriter& out) const {
    out.i32(current);
    out.i32(max);
}
Decoded<Health> Health::read_binary(BinaryReader& in) {
    const std::int32_t c = ENGINE_TRY(in.i32());
    return Health{c, ENGINE_TRY(in.i32())};
}
std::expected<Health, std::string> Health::read_ron(std::string_view text) {
    return read_record_text(text, HEALTH);
}

void Unit::write_checksum(ChecksumHasher& h) const {
    h.write_u8(static_cast<std::uint8_t>(kind));
}
void Unit::write_binary(BinaryWriter& out) const {
    write_kind(out, kind);
}
Decoded<Unit> Unit::read_binary(BinaryReader& in) {
    return Unit{ENGINE_TRY(read_kind<UnitKind>(in, UNIT_KIND_COUNT))};
}
std::expected<Unit, std::string> Unit::read_ron(std::string_view text) {
    return read_wrapper_text<Unit>(text, "Unit", [](Reader& r, Unit& u) -> RonResult<void> {
        u.kind = static_cast<UnitKind>(ENGINE_TRY(r.read_unit_enum(unit_kind_spec())));
        return {};
    });
}

// --- Building, Order, Cargo, Cooldown --------------------------------------------------------

void Building::write_checksum(ChecksumHasher& h) const {
    h.write_u8(static_cast<std::uint8_t>(kind));
    h.write_u32(tile);
    h.write_u8(ground_cost);
    h.write_u32(static_cast<std::uint32_t>(footprint_cost.size()));
    h.write_bytes(footprint_cost);
}
void Building::write_binary(BinaryWriter& out) const {
    write_kind(out, kind);
    out.u32(tile);
    out.u8(ground_cost);
    out.bytes(footprint_cost);
}
Decoded<Building> Building::read_binary(BinaryReader& in) {
    Building b;
    b.kind = ENGINE_TRY(read_kind<BuildingKind>(in, BUILDING_KIND_COUNT));
    b.tile = ENGINE_TRY(in.u32());
    b.ground_cost = ENGINE_TRY(in.u8());
    b.footprint_cost = to_vector(ENGINE_TRY(in.bytes()));
    return b;
}
std::expected<Building, std::string> Building::read_ron(std::string_view text) {
    return read_record_text(text, BUILDING);
}

void Order::write_checksum(ChecksumHasher& h) const {
    write_option(h, goal);
}
void Order::write_binary(BinaryWriter& out) const {
    write_option(out, goal);
}
Decoded<Order> Order::read_binary(BinaryReader& in) {
    return Order{ENGINE_TRY(read_option(in))};
}
std::expected<Order, std::string> Order::read_ron(std::string_view text) {
    return read_record_text(text, ORDER);
}

void Cargo::write_checksum(ChecksumHasher& h) const {
    h.write_u32(amount);
    h.write_bool(heading_home);
}
void Cargo::write_binary(BinaryWriter& out) const {
    out.u32(amount);
    out.boolean(heading_home);
}
Decoded<Cargo> Cargo::read_binary(BinaryReader& in) {
    const std::uint32_t a = ENGINE_TRY(in.u32());
    return Cargo{a, ENGINE_TRY(in.boolean())};
}
std::expected<Cargo, std::string> Cargo::read_ron(std::string_view text) {
    return read_record_text(text, CARGO);
}

void Cooldown::write_checksum(ChecksumHasher& h) const {
    h.write_u32(ticks);
}
void Cooldown::write_binary(BinaryWriter& out) const {
    out.u32(ticks);
}
Decoded<Cooldown> Cooldown::read_binary(BinaryReader& in) {
    return Cooldown{ENGINE_TRY(in.u32())};
}
std::expected<Cooldown, std::string> Cooldown::read_ron(std::string_view text) {
    return read_wrapper_text<Cooldown>(text, "Cooldown",
                                       [](Reader& r, Cooldown& c) { return r.read_into(c.ticks); });
}

// --- Treasury, Field, Shot -------------------------------------------------------------------

void Treasury::write_checksum(ChecksumHasher& h) const {
    h.write_u8(player);
    h.write_u32(credits);
    h.write_u32(harvested);
    h.write_u32(produced);
}
void Treasury::write_binary(BinaryWriter& out) const {
    out.u8(player);
    out.u32(credits);
    out.u32(harvested);
    out.u32(produced);
}
Decoded<Treasury> Treasury::read_binary(BinaryReader& in) {
    Treasury t;
    t.player = ENGINE_TRY(in.u8());
    t.credits = ENGINE_TRY(in.u32());
    t.harvested = ENGINE_TRY(in.u32());
    t.produced = ENGINE_TRY(in.u32());
    return t;
}
std::expected<Treasury, std::string> Treasury::read_ron(std::string_view text) {
    return read_record_text(text, TREASURY);
}

std::uint8_t Field::take(std::uint32_t tile, std::uint8_t wanted) {
    if (tile >= amount.size()) return 0;
    const std::uint8_t taken = std::min(wanted, amount[tile]);
    amount[tile] = static_cast<std::uint8_t>(amount[tile] - taken);
    return taken;
}
std::uint64_t Field::total() const {
    std::uint64_t sum = 0;
    for (std::uint8_t cell : amount) sum += cell;
    return sum;
}
void Field::write_checksum(ChecksumHasher& h) const {
    write_cells(h, width, amount);
}
void Field::write_binary(BinaryWriter& out) const {
    out.u32(width);
    out.bytes(amount);
}
Decoded<Field> Field::read_binary(BinaryReader& in) {
    const std::uint32_t w = ENGINE_TRY(in.u32());
    return Field{w, to_vector(ENGINE_TRY(in.bytes()))};
}
std::expected<Field, std::string> Field::read_ron(std::string_view text) {
    return read_record_text(text, FIELD);
}

void Shot::write_checksum(ChecksumHasher& h) const {
    write_entity(h, shooter);
    write_entity(h, target);
    h.write_u8(static_cast<std::uint8_t>(warhead));
    h.write_i32(base_damage);
    h.write_f32(splash_radius);
    h.write_u32(remaining);
}
void Shot::write_binary(BinaryWriter& out) const {
    write_entity(out, shooter);
    write_entity(out, target);
    write_kind(out, warhead);
    out.i32(base_damage);
    out.f32(splash_radius);
    out.u32(remaining);
}
Decoded<Shot> Shot::read_binary(BinaryReader& in) {
    Shot s;
    s.shooter = ENGINE_TRY(read_entity(in));
    s.target = ENGINE_TRY(read_entity(in));
    s.warhead = ENGINE_TRY(read_kind<Warhead>(in, WARHEAD_COUNT));
    s.base_damage = ENGINE_TRY(in.i32());
    s.splash_radius = ENGINE_TRY(in.f32());
    s.remaining = ENGINE_TRY(in.u32());
    return s;
}
std::expected<Shot, std::string> Shot::read_ron(std::string_view text) {
    return read_record_text(text, SHOT);
}

// --- ProductionQueue, AttackTarget, Stance, Repairing, SalvoState ----------------------------

void ProductionQueue::write_checksum(ChecksumHasher& h) const {
    h.write_u32(static_cast<std::uint32_t>(entries.size()));
    for (const QueueEntry& e : entries) {
        h.write_u8(e.post);
        write_queue_kind_checksum(h, e.kind);
        h.write_u32(e.progress);
        h.write_u32(e.paid);
        h.write_u16(e.akku);
    }
    write_option(h, rally);
}
void ProductionQueue::write_binary(BinaryWriter& out) const {
    out.length(entries.size());
    for (const QueueEntry& e : entries) {
        out.u8(e.post);
        write_queue_kind(out, e.kind);
        out.u32(e.progress);
        out.u32(e.paid);
        out.u32(e.akku);
    }
    write_option(out, rally);
}
Decoded<ProductionQueue> ProductionQueue::read_binary(BinaryReader& in) {
    ProductionQueue q;
    const std::uint64_t count = ENGINE_TRY(in.length());
    q.entries.reserve(in.reserve_for(count, sizeof(QueueEntry)));
    for (std::uint64_t i = 0; i < count; ++i) {
        QueueEntry e;
        e.post = ENGINE_TRY(in.u8());
        e.kind = ENGINE_TRY(read_queue_kind(in));
        e.progress = ENGINE_TRY(in.u32());
        e.paid = ENGINE_TRY(in.u32());
        const std::uint32_t akku = ENGINE_TRY(in.u32());
        if (akku > 0xFFFF) return std::unexpected(engine_ecs::DecodeError::BadVarint);
        e.akku = static_cast<std::uint16_t>(akku);
        q.entries.push_back(e);
    }
    q.rally = ENGINE_TRY(read_option(in));
    return q;
}
std::expected<ProductionQueue, std::string> ProductionQueue::read_ron(std::string_view text) {
    return read_record_text(text, PRODUCTION_QUEUE);
}

void AttackTarget::write_checksum(ChecksumHasher& h) const {
    write_entity(h, entity);
}
void AttackTarget::write_binary(BinaryWriter& out) const {
    write_entity(out, entity);
}
Decoded<AttackTarget> AttackTarget::read_binary(BinaryReader& in) {
    return AttackTarget{ENGINE_TRY(read_entity(in))};
}
std::expected<AttackTarget, std::string> AttackTarget::read_ron(std::string_view text) {
    return read_wrapper_text<AttackTarget>(text, "AttackTarget", [](Reader& r, AttackTarget& a) {
        return engine_ecs::entity_id_record().read(r, a.entity);
    });
}

void Stance::write_checksum(ChecksumHasher& h) const {
    h.write_u8(value);
}
void Stance::write_binary(BinaryWriter& out) const {
    out.u32(value);
}
Decoded<Stance> Stance::read_binary(BinaryReader& in) {
    return Stance{static_cast<Value>(ENGINE_TRY(read_index(in, 4)))};
}
std::expected<Stance, std::string> Stance::read_ron(std::string_view text) {
    return read_text<Stance>(text, [](Reader& r) -> RonResult<Stance> {
        return Stance{static_cast<Value>(ENGINE_TRY(r.read_unit_enum(STANCE)))};
    });
}

void Repairing::write_checksum(ChecksumHasher&) const {}
void Repairing::write_binary(BinaryWriter&) const {}
Decoded<Repairing> Repairing::read_binary(BinaryReader&) {
    return Repairing{};
}
std::expected<Repairing, std::string> Repairing::read_ron(std::string_view text) {
    return read_text<Repairing>(text, [](Reader& r) -> RonResult<Repairing> {
        if (r.lexer().check_ident_continue_at(0)) {
            const std::string name = ENGINE_TRY(r.read_identifier());
            if (name != "Repairing")
                return std::unexpected(r.error("Expected struct " +
                                               platform_ron::identifier_text("Repairing") + " but found " +
                                               platform_ron::identifier_text(name)));
            return Repairing{};
        }
        ENGINE_TRY(r.read_unit());
        return Repairing{};
    });
}

void SalvoState::write_checksum(ChecksumHasher& h) const {
    h.write_u32(left);
}
void SalvoState::write_binary(BinaryWriter& out) const {
    out.u32(left);
}
Decoded<SalvoState> SalvoState::read_binary(BinaryReader& in) {
    return SalvoState{ENGINE_TRY(in.u32())};
}
std::expected<SalvoState, std::string> SalvoState::read_ron(std::string_view text) {
    return read_record_text(text, SALVO_STATE);
}

// --- Docking, Rally, Heights, Flight, CheatFlags ---------------------------------------------

void Docking::write_checksum(ChecksumHasher& h) const {
    h.write_u32(ticks);
    h.write_u32(rest);
}
void Docking::write_binary(BinaryWriter& out) const {
    out.u32(ticks);
    out.u32(rest);
}
Decoded<Docking> Docking::read_binary(BinaryReader& in) {
    const std::uint32_t t = ENGINE_TRY(in.u32());
    return Docking{t, ENGINE_TRY(in.u32())};
}
std::expected<Docking, std::string> Docking::read_ron(std::string_view text) {
    return read_record_text(text, DOCKING);
}

// Always four values, so both variants mix alike.
void Rally::write_checksum(ChecksumHasher& h) const {
    if (const auto* p = std::get_if<Punkt>(&value)) {
        h.write_u8(0);
        h.write_u32(p->tile);
        h.write_u8(0);
        h.write_u8(0);
        return;
    }
    const auto& r = std::get<Richtung>(value);
    h.write_u8(1);
    h.write_u32(0);
    h.write_u8(static_cast<std::uint8_t>(r.dx));
    h.write_u8(static_cast<std::uint8_t>(r.dy));
}
void Rally::write_binary(BinaryWriter& out) const {
    out.u32(static_cast<std::uint32_t>(value.index()));
    if (const auto* p = std::get_if<Punkt>(&value)) return out.u32(p->tile);
    const auto& r = std::get<Richtung>(value);
    out.i8(r.dx);
    out.i8(r.dy);
}
Decoded<Rally> Rally::read_binary(BinaryReader& in) {
    if (ENGINE_TRY(read_index(in, 2)) == 0) return Rally{Punkt{ENGINE_TRY(in.u32())}};
    const std::int8_t dx = ENGINE_TRY(in.i8());
    return Rally{Richtung{dx, ENGINE_TRY(in.i8())}};
}
std::expected<Rally, std::string> Rally::read_ron(std::string_view text) {
    return read_text<Rally>(text, [](Reader& r) -> RonResult<Rally> {
        Rally rally;
        ENGINE_TRY(r.read_enum(RALLY, [&](Reader& vr, std::size_t variant) -> RonResult<void> {
            if (variant == 0) {
                Punkt p;
                ENGINE_TRY(vr.read_newtype_payload([&](Reader& ir) { return ir.read_into(p.tile); }));
                rally.value = p;
                return {};
            }
            Richtung d;
            ENGINE_TRY(RICHTUNG.read_payload(vr, d));
            rally.value = d;
            return {};
        }));
        return rally;
    });
}

void Heights::write_checksum(ChecksumHasher& h) const {
    write_cells(h, width, amount);
}
void Heights::write_binary(BinaryWriter& out) const {
    out.u32(width);
    out.bytes(amount);
}
Decoded<Heights> Heights::read_binary(BinaryReader& in) {
    const std::uint32_t w = ENGINE_TRY(in.u32());
    return Heights{w, to_vector(ENGINE_TRY(in.bytes()))};
}
std::expected<Heights, std::string> Heights::read_ron(std::string_view text) {
    return read_record_text(text, HEIGHTS);
}

void Flight::write_checksum(ChecksumHasher& h) const {
    h.write_u8(static_cast<std::uint8_t>(profile));
    h.write_u8(static_cast<std::uint8_t>(phase));
    h.write_i32(altitude);
    h.write_i32(speed_mt);
    h.write_u32(ammo);
    h.write_u32(rearm);
    h.write_u8(ring);
    write_option(h, mission);
}
void Flight::write_binary(BinaryWriter& out) const {
    write_kind(out, profile);
    write_kind(out, phase);
    out.i32(altitude);
    out.i32(speed_mt);
    out.u32(ammo);
    out.u32(rearm);
    out.u8(ring);
    write_option(out, mission);
}
Decoded<Flight> Flight::read_binary(BinaryReader& in) {
    Flight f;
    f.profile = ENGINE_TRY(read_kind<FlightProfile>(in, 2));
    f.phase = ENGINE_TRY(read_kind<FlightPhase>(in, 6));
    f.altitude = ENGINE_TRY(in.i32());
    f.speed_mt = ENGINE_TRY(in.i32());
    f.ammo = ENGINE_TRY(in.u32());
    f.rearm = ENGINE_TRY(in.u32());
    f.ring = ENGINE_TRY(in.u8());
    f.mission = ENGINE_TRY(read_option(in));
    return f;
}
std::expected<Flight, std::string> Flight::read_ron(std::string_view text) {
    return read_record_text(text, FLIGHT);
}

// Both flags as bytes with tag 1, unlike the flag of `Cargo`.
void CheatFlags::write_checksum(ChecksumHasher& h) const {
    h.write_u8(unlimited_power ? 1 : 0);
    h.write_u8(instant_build ? 1 : 0);
}
void CheatFlags::write_binary(BinaryWriter& out) const {
    out.boolean(unlimited_power);
    out.boolean(instant_build);
}
Decoded<CheatFlags> CheatFlags::read_binary(BinaryReader& in) {
    const bool power = ENGINE_TRY(in.boolean());
    return CheatFlags{power, ENGINE_TRY(in.boolean())};
}
std::expected<CheatFlags, std::string> CheatFlags::read_ron(std::string_view text) {
    return read_record_text(text, CHEAT_FLAGS);
}

// --- registration ----------------------------------------------------------------------------

engine_core::Result<void> register_(engine_ecs::World& world) {
    engine_core::Result<void> result;
    // Stops at the first failure; the types before it stay registered.
    each_component([&]<class T>(const Row<T>&) {
        auto id = world.register_<T>();
        if (!id) result = std::unexpected(std::move(id.error()));
        return id.has_value();
    });
    return result;
}

engine_core::Result<engine_ecs::SnapshotRegistry> snapshot_registry(engine_ecs::World& world) {
    engine_ecs::SnapshotRegistry registry;
    engine_core::Result<void> result;
    each_component([&]<class T>(const Row<T>& row) {
        result = registry.register_serializable<T>(world, row.key);
        return result.has_value();
    });
    if (!result) return std::unexpected(std::move(result.error()));
    return registry;
}

}  // namespace kalmor3d::parts
