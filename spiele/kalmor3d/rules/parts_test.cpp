/*
 * Pins how the match components are stored and hashed: their ids and keys, binary blocks, checksum
 * contributions and RON text. Small helpers turn a value into bytes, bytes into a value, or a
 * value into a hash, and the tests compare the results with literals, so a changed field order or
 * width shows up as a mismatch. The last tests run the same components through a world: they save
 * it, load it into a second one, compare the checksums, and insert components from text by key.
 * The worlds are local to their tests, and their types are registered, directly or by building the
 * snapshot registry, before components go in.
 */
#include "spiele/kalmor3d/rules/parts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/test_support/error_matchers.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"

namespace kalmor3d::parts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using common::computer::Computer;
using common::explosion::Explosion;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using ::testing::AllOf;

// The writer appends to `out` through a reference, so the block is the component's own bytes with
// no key, id or length in front.
template <class T>
Bytes block(const T& value) {
    Bytes out;
    BinaryWriter w(out);
    value.write_binary(w);
    return out;
}

// Passes the reader's outcome on as it is, so a test can compare it with a value or ask it for its
// `error()`. `T` must be named at the call, since the bytes do not tell which type they hold.
template <class T>
Decoded<T> decode(const Bytes& bytes) {
    BinaryReader in(bytes);
    return T::read_binary(in);
}

// Starts from a fresh hasher, so the result covers this one value and can be compared with a
// sequence built by `hashed`.
template <class T>
std::uint64_t checksum(const T& value) {
    ChecksumHasher h;
    value.write_checksum(h);
    return h.finish();
}

// The expected side of a checksum test: `mix` spells out the raw writes in order. The hash matches
// `checksum` when the component makes the same writes with the same widths.
std::uint64_t hashed(const std::function<void(ChecksumHasher&)>& mix) {
    ChecksumHasher h;
    mix(h);
    return h.finish();
}

// Takes the float encoding from the writer itself, so the position case tests the field order and
// the lack of extra bytes, not the float format.
Bytes f32_bytes(float v) {
    Bytes out;
    BinaryWriter(out).f32(v);
    return out;
}

// The types that shipped, as snapshots and saved matches name them: they never move, so a new
// type only ever lengthens these lists.
const std::vector<std::string_view> PINNED_MANIFEST = {
    "kalmor3d::parts::Position",     "kalmor3d::parts::Owner",
    "kalmor3d::parts::Health",       "kalmor3d::parts::Unit",
    "kalmor3d::parts::Building",     "kalmor3d::parts::Order",
    "kalmor3d::parts::Cargo",        "kalmor3d::parts::Cooldown",
    "kalmor3d::parts::Treasury",     "kalmor3d::parts::Field",
    "kalmor3d::parts::Shot",         "common::computer::Computer",
    "common::explosion::Explosion",  "kalmor3d::parts::ProductionQueue",
    "kalmor3d::parts::AttackTarget", "kalmor3d::parts::Stance",
    "kalmor3d::parts::Repairing",    "kalmor3d::parts::SalvoState",
    "kalmor3d::parts::Docking",      "kalmor3d::parts::Rally",
    "kalmor3d::parts::Heights",      "kalmor3d::parts::Flight",
    "kalmor3d::parts::CheatFlags",
};
// Runs parallel to `PINNED_MANIFEST`: entry n of both lists belongs to the same type. The key need
// not follow the type name; entry 21 is `k3d.hoehen` here and `Heights` there.
const std::vector<std::string_view> PINNED_KEYS = {
    "k3d.position",      "k3d.owner",
    "k3d.health",        "k3d.unit",
    "k3d.building",      "k3d.order",
    "k3d.cargo",         "k3d.cooldown",
    "k3d.treasury",      "k3d.field",
    "k3d.shot",          "k3d.computer",
    "k3d.explosion",     "k3d.production_queue",
    "k3d.attack_target", "k3d.stance",
    "k3d.repairing",     "k3d.salvo_state",
    "k3d.docking",       "k3d.rally",
    "k3d.hoehen",        "k3d.flight",
    "k3d.cheat_flags",
};

// The size test has to come first: `std::equal` gets only the start of `list` and would read past
// its end if `list` were shorter than `prefix`.
bool starts_with(const std::vector<std::string_view>& list, const std::vector<std::string_view>& prefix) {
    return list.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

// Checks the list, the world's ids and the snapshot registry against each other. The pinned lists
// are compared as prefixes, so a type added at the end passes while a moved, renamed or removed
// one fails.
TEST(Parts, RegistrationFixesIdsManifestAndKeys) {
    std::vector<std::string_view> manifest;
    std::vector<std::string_view> set_keys;
    // The visitor must return true: `each_component` stops at the first false, and both lists
    // would then come out short.
    each_component([&]<class T>(const Row<T>& row) {
        manifest.push_back(T::REGISTRY_NAME);
        set_keys.push_back(row.key);
        return true;
    });
    EXPECT_TRUE(starts_with(manifest, PINNED_MANIFEST));
    EXPECT_TRUE(starts_with(set_keys, PINNED_KEYS));

    engine_ecs::World w;
    ASSERT_TRUE(register_(w));
    EXPECT_EQ(w.registry().names(), manifest);
    // Ids count up from 0 in row order, so `Position` is 0, `Owner` is 1 and `CheatFlags`, the
    // 23rd row, is 22.
    std::uint16_t id = 0;
    each_component([&]<class T>(const Row<T>&) {
        EXPECT_EQ(w.registry().id_of<T>()->value, id++) << T::REGISTRY_NAME;
        return true;
    });
    // The same world is registered a second time, and building the snapshot registry goes over the
    // types once more. The names compared below must still be the manifest, with nothing appended
    // twice.
    ASSERT_TRUE(register_(w));
    auto registry = snapshot_registry(w);
    ASSERT_TRUE(registry);
    EXPECT_EQ(w.registry().names(), manifest);
    std::vector<std::string_view> keys;
    for (const auto& e : registry->entries()) keys.push_back(e.name);
    EXPECT_EQ(keys, set_keys);
    // The key is looked up exactly as its row spells it. The type is called `Heights`, yet
    // `k3d.heights` finds nothing.
    ASSERT_NE(registry->find("k3d.hoehen"), nullptr);
    EXPECT_EQ(registry->find("k3d.hoehen")->id, *w.registry().id_of<Heights>());
    EXPECT_EQ(registry->find("k3d.heights"), nullptr);

    // No `register_` call here: building the snapshot registry alone must leave a new world with
    // the full manifest in the right order.
    engine_ecs::World fresh;
    ASSERT_TRUE(snapshot_registry(fresh));
    EXPECT_EQ(fresh.registry().names(), manifest);
}

TEST(Parts, ValueTypes) {
    // The spellings follow no single rule: `light_tank` has an underscore, `heavytank` and
    // `rocketsoldier` have none. They cannot be derived from the enumerator, so each is pinned as
    // it stands.
    EXPECT_EQ(name(UnitKind::LightTank), "light_tank");
    EXPECT_EQ(name(UnitKind::HeavyTank), "heavytank");
    EXPECT_EQ(name(UnitKind::RocketSoldier), "rocketsoldier");
    EXPECT_EQ(warhead_name(Warhead::Explosive), "Explosive");
    EXPECT_EQ(Unit::read_ron("Unit(Rifleman)"), Unit{UnitKind::Rifleman});
    // In text a kind is a bare enumerator name; neither a quoted lower-case name nor the numeric
    // value is accepted.
    EXPECT_FALSE(Unit::read_ron("Unit(\"rifleman\")"));
    EXPECT_FALSE(Unit::read_ron("Unit(0)"));
    auto unknown = Unit::read_ron("(Panzer)");
    // Asserted, not expected, because the next check reads `error()`, which a successful result
    // does not have.
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().to_string().find("`Rifleman`, `Tank`"), std::string::npos)
        << unknown.error().to_string();
    // `Quiet` is the last stance, with value 3, so 4 is the first byte out of range. The reader
    // must refuse it rather than cast it into the enum.
    EXPECT_EQ(decode<Stance>({3}), Stance{Stance::Quiet});
    EXPECT_EQ(decode<Stance>({4}).error(), engine_ecs::DecodeError::Value);
    EXPECT_EQ(decode<Unit>({13}).error(), engine_ecs::DecodeError::Value);
}

// The blocks the layouts give, and that each reads back to its value.
TEST(Parts, BinaryBlocks) {
    // A position is x and then y as two plain floats, eight bytes in all, with no count or tag
    // between them.
    auto pos = f32_bytes(3.0f);
    const auto y = f32_bytes(7.0f);
    pos.insert(pos.end(), y.begin(), y.end());
    // The numbers are chosen to show both varint lengths: 62 and 40 fit in one byte, 200 needs two
    // (0xC8 0x01).
    const QueueEntry rifleman{1, UnitKind::Rifleman, 62, 200, 40};
    // `reads_back` is a plain bool worked out while the row is built, because the rows decode to
    // different types and could not share a typed field.
    struct Case {
        std::string name;
        Bytes actual;
        Bytes expected;
        bool reads_back;
    };
    // Unsigned numbers are varints of seven bits a byte, lowest first: 300 is 2 * 128 + 44, so
    // 0xAC 0x02. Signed ones are zigzag coded before that: -5 becomes 9, and 100 becomes 200, so
    // 0xC8 0x01. The `dx` and `dy` of a direction are single raw bytes instead, with -1 as 0xFF.
    // Lists start with their count, optionals with a 0 or 1 tag.
    const std::vector<Case> cases = {
        {"position", block(Position{3, 7}), pos, decode<Position>(pos) == Position{3, 7}},
        {"owner", block(Owner{1}), {1}, decode<Owner>({1}) == Owner{1}},
        {"health", block(Health{-5, 100}), {9, 200, 1}, decode<Health>({9, 200, 1}) == Health{-5, 100}},
        {"order none", block(Order{}), {0}, decode<Order>({0}) == Order{}},
        {"order 0", block(Order{0}), {1, 0}, decode<Order>({1, 0}) == Order{0}},
        {"building",
         block(Building{BuildingKind::Barracks, 300, 1, {1, 1, 1, 1}}),
         {0x02, 0xAC, 0x02, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01},
         decode<Building>({0x02, 0xAC, 0x02, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01}) ==
             Building{BuildingKind::Barracks, 300, 1, {1, 1, 1, 1}}},
        {"empty footprint", block(Building{BuildingKind::Base, 0, 2, {}}), {0, 0, 2, 0}, true},
        {"empty queue", block(ProductionQueue{}), {0, 0}, true},
        {"queue rally",
         block(ProductionQueue{{}, 5}),
         {0, 1, 5},
         decode<ProductionQueue>({0, 1, 5}) == ProductionQueue{{}, 5}},
        {"queue entry",
         block(ProductionQueue{{rifleman}, {}}),
         {0x01, 0x01, 0x01, 0x00, 0x3E, 0xC8, 0x01, 0x28, 0x00},
         decode<ProductionQueue>({0x01, 0x01, 0x01, 0x00, 0x3E, 0xC8, 0x01, 0x28, 0x00}) ==
             ProductionQueue{{rifleman}, {}}},
        {"punkt",
         block(Rally{Punkt{300}}),
         {0x00, 0xAC, 0x02},
         decode<Rally>({0x00, 0xAC, 0x02}) == Rally{Punkt{300}}},
        {"richtung",
         block(Rally{Richtung{-1, 2}}),
         {0x01, 0xFF, 0x02},
         decode<Rally>({0x01, 0xFF, 0x02}) == Rally{Richtung{-1, 2}}},
        {"repairing", block(Repairing{}), {}, decode<Repairing>({}).has_value()},
        {"treasury",
         block(Treasury{1, 1500, 0, 3}),
         {0x01, 0xDC, 0x0B, 0x00, 0x03},
         decode<Treasury>({0x01, 0xDC, 0x0B, 0x00, 0x03}) == Treasury{1, 1500, 0, 3}},
        {"field",
         block(Field{2, {0, 12, 5, 1}}),
         {0x02, 0x04, 0x00, 0x0C, 0x05, 0x01},
         decode<Field>({0x02, 0x04, 0x00, 0x0C, 0x05, 0x01}) == Field{2, {0, 12, 5, 1}}},
        {"heights", block(Heights{2, {0, 12, 5, 1}}), {0x02, 0x04, 0x00, 0x0C, 0x05, 0x01}, true},
        {"cargo", block(Cargo{8, true}), {0x08, 0x01}, decode<Cargo>({8, 1}) == Cargo{8, true}},
        {"docking",
         block(Docking{12, 300}),
         {0x0C, 0xAC, 0x02},
         decode<Docking>({0x0C, 0xAC, 0x02}) == Docking{12, 300}},
        {"cheat flags",
         block(CheatFlags{true, false}),
         {0x01, 0x00},
         decode<CheatFlags>({1, 0}) == CheatFlags{true, false}},
        {"attack target",
         block(AttackTarget{{7, 2}}),
         {7, 2},
         decode<AttackTarget>({7, 2}) == AttackTarget{{7, 2}}},
        {"computer", block(Computer{{1}, {2}}), {1, 1, 1, 2}, true},
    };
    // The loop expects and does not assert, so one wrong block does not hide the rest; the case
    // name tells which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
        EXPECT_TRUE(c.reads_back) << c.name;
    }
    // RocketTurret building entry and Artillery unit entry: variant byte, then kind byte.
    const Bytes kinds = block(
        ProductionQueue{{{0, BuildingKind::RocketTurret, 0, 0, 0}, {2, UnitKind::Artillery, 0, 0, 0}}, {}});
    // Reads as count 2; post 0, building tag 0, kind 8 and three zeros; post 2, unit tag 1, kind
    // 12 and three zeros; then 0 for no rally. The tag is needed because the kind numbers of units
    // and buildings overlap.
    EXPECT_EQ(kinds, (Bytes{2, 0, 0, 8, 0, 0, 0, 2, 1, 12, 0, 0, 0, 0}));
}

TEST(Parts, MalformedBlocksAreDecodingFailures) {
    using engine_ecs::DecodeError;
    // The amount 8 is fine; the 2 stands where a bool must be 0 or 1.
    EXPECT_EQ(decode<Cargo>({8, 2}).error(), DecodeError::BadBool);
    EXPECT_EQ(decode<CheatFlags>({1, 7}).error(), DecodeError::BadBool);
    // An optional's tag is 0 or 1. A bad one has an error of its own, while the unknown variant
    // tag 2 in the next line counts as a bad value.
    EXPECT_EQ(decode<Order>({2, 0}).error(), DecodeError::BadOptionTag);
    EXPECT_EQ(decode<Rally>({2, 0}).error(), DecodeError::Value);
    // One entry with post 0, then kind tag 2, where only 0 for a building and 1 for a unit exist.
    // The block below has a valid tag but building kind 9, one past `RocketTurret`.
    EXPECT_EQ(decode<ProductionQueue>({1, 0, 2, 0}).error(), DecodeError::Value);
    EXPECT_EQ(decode<ProductionQueue>({1, 0, 0, 9, 0, 0, 0, 0}).error(), DecodeError::Value);
    EXPECT_EQ(decode<Building>({9, 0, 0, 0}).error(), DecodeError::Value);
    // Three bytes cannot fill the first four-byte float.
    EXPECT_EQ(decode<Position>({0, 0, 0}).error(), DecodeError::UnexpectedEnd);
    // Width 2 and a count of 5 cells, but a single cell follows: the count is not trusted beyond
    // the bytes that are there.
    EXPECT_EQ(decode<Field>({2, 5, 1}).error(), DecodeError::UnexpectedEnd);
    // Four bytes carry 28 bits, so the 0x10 in the fifth would set bit 32, one more than a 32-bit
    // field holds. The value is refused, not cut down to 0.
    EXPECT_EQ(decode<Cooldown>({0x80, 0x80, 0x80, 0x80, 0x10}).error(), DecodeError::BadVarint);
    // Profile 0 is valid; phase 6 is one past `Rearming`, which is 5. The block also ends there,
    // but the bad value is what gets reported.
    EXPECT_EQ(decode<Flight>({0, 6}).error(), DecodeError::Value);
}

// Contributions use fixed-width writes, unlike the varints of the binary block. The order and
// width of the writes are both part of the checksum, so a change to either makes the same state
// hash differently.
TEST(Parts, ChecksumContributions) {
    struct Case {
        const char* name;
        std::uint64_t contribution;
        std::function<void(ChecksumHasher&)> expected;
    };
    const Case cases[] = {
        {"Position", checksum(Position{3, 7}),
         [](ChecksumHasher& h) {
             h.write_f32(3);
             h.write_f32(7);
         }},
        {"an empty Order", checksum(Order{}),
         [](ChecksumHasher& h) {
             // An empty optional still writes its value slot as 0 after the tag. Every order thus
             // mixes in the same number of bytes, and the tag alone tells no goal from goal 0.
             h.write_u8(0);
             h.write_u32(0);
         }},
        {"Cargo", checksum(Cargo{8, true}),
         [](ChecksumHasher& h) {
             h.write_u32(8);
             h.write_bool(true);
         }},
        {"CheatFlags, as bytes", checksum(CheatFlags{true, false}),
         [](ChecksumHasher& h) {
             // The flags go in as `write_u8`, while the bool in `Cargo` uses `write_bool`. The two
             // hash differently, as the pairs below show, so they cannot be swapped.
             h.write_u8(1);
             h.write_u8(0);
         }},
        {"Field", checksum(Field{2, {0, 12, 5, 1}}),
         [](ChecksumHasher& h) {
             h.write_u32(2);
             // The cell count goes in before the cells, after the width.
             h.write_u32(4);
             const Bytes cells{0, 12, 5, 1};
             h.write_bytes(cells);
         }},
        {"Rally, a direction", checksum(Rally{Richtung{-1, 2}}),
         [](ChecksumHasher& h) {
             // Tag 1 for a direction, then the tile slot it does not use as 0, then dx and dy as
             // bytes, where -1 becomes 0xFF.
             h.write_u8(1);
             h.write_u32(0);
             h.write_u8(0xFF);
             h.write_u8(2);
         }},
        {"ProductionQueue", checksum(ProductionQueue{{{1, UnitKind::Rifleman, 62, 200, 40}}, 5}),
         [](ChecksumHasher& h) {
             // Entry count, then the entry: post 1, tag 1 for a unit, kind 0, progress, paid, and
             // `akku` as 16 bits. The rally comes last as tag and tile.
             h.write_u32(1);
             h.write_u8(1);
             h.write_u8(1);
             h.write_u8(0);
             h.write_u32(62);
             h.write_u32(200);
             h.write_u16(40);
             h.write_u8(1);
             h.write_u32(5);
         }},
        {"Shot", checksum(Shot{{1, 2}, {3, 4}, Warhead::Rocket, -7, 1.5f, 6}),
         [](ChecksumHasher& h) {
             // Each entity id contributes its index and then its generation, so a reused index
             // with a new generation changes the hash.
             h.write_u32(1);
             h.write_u32(2);
             h.write_u32(3);
             h.write_u32(4);
             h.write_u8(2);
             h.write_i32(-7);
             h.write_f32(1.5f);
             h.write_u32(6);
         }},
        {"Flight", checksum(Flight{FlightProfile::FixedWing, FlightPhase::Rearming, 48, -400, 6, 90, 3, 77}),
         [](ChecksumHasher& h) {
             h.write_u8(1);
             h.write_u8(5);
             h.write_i32(48);
             h.write_i32(-400);
             h.write_u32(6);
             h.write_u32(90);
             h.write_u8(3);
             h.write_u8(1);
             h.write_u32(77);
         }},
        {"Repairing, nothing", checksum(Repairing{}), [](ChecksumHasher&) {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.contribution, hashed(c.expected)) << c.name;

    // Values the contributions keep apart, and one pair they take as one.
    struct Pair {
        // Holds finished hashes, so the two sides of a pair may come from different types or from
        // raw writes.
        const char* name;
        std::uint64_t a;
        std::uint64_t b;
        bool equal;
    };
    // The last pair is meant to be equal: a contribution holds no trace of its type, so `Field`
    // and `Heights` with the same width and cells hash alike.
    const Pair pairs[] = {
        {"an Order with a goal and one without", checksum(Order{0}), checksum(Order{}), false},
        {"CheatFlags as bytes, not as bools", checksum(CheatFlags{true, false}),
         hashed([](ChecksumHasher& h) {
             h.write_bool(true);
             h.write_bool(false);
         }),
         false},
        {"a Building's size in its order", checksum(Building{BuildingKind::Base, 0, 1, {1, 2}}),
         checksum(Building{BuildingKind::Base, 0, 1, {2, 1}}), false},
        {"a Rally point and a Rally direction", checksum(Rally{Punkt{0}}), checksum(Rally{Richtung{0, 0}}),
         false},
        {"a Field and Heights of the same cells", checksum(Field{2, {0, 12, 5, 1}}),
         checksum(Heights{2, {0, 12, 5, 1}}), true},
    };
    for (const auto& p : pairs) EXPECT_EQ(p.a == p.b, p.equal) << p.name;
}

TEST(Parts, FieldTakeAndTotal) {
    // The checks build on each other, since `take` lowers the stored amount: the total of 0 + 12 +
    // 5 + 1 = 18 has to be read before the first call.
    Field f{2, {0, 12, 5, 1}};
    EXPECT_EQ(f.total(), 18u);
    EXPECT_EQ(f.take(1, 5), 5);
    EXPECT_EQ(f.amount[1], 7);
    // Nine are wanted but the tile holds 5, so 5 come back and the tile stops at 0 instead of
    // wrapping around.
    EXPECT_EQ(f.take(2, 9), 5);
    EXPECT_EQ(f.amount[2], 0);
    // Four tiles have the numbers 0 to 3, so tile 4 is the first past the end; it gives 0 and
    // leaves the cells as they were.
    EXPECT_EQ(f.take(4, 1), 0);
    EXPECT_EQ(f.amount, (Bytes{0, 7, 0, 1}));
    EXPECT_EQ(Field{}.total(), 0u);
}

TEST(Parts, TextForms) {
    // The outer parentheses belong to the record and the inner ones to the pair of coordinates, so
    // both are needed even when the name is left out.
    EXPECT_EQ(Position::read_ron("Position((3.0, 7.0))"), (Position{3, 7}));
    EXPECT_EQ(Position::read_ron("((3.0, 7.0))"), (Position{3, 7}));
    EXPECT_EQ(Owner::read_ron("Owner(255)"), Owner{255});
    // 256 does not fit the 8-bit player and is an error, not player 0.
    EXPECT_FALSE(Owner::read_ron("Owner(256)"));
    EXPECT_EQ(Cooldown::read_ron("(12)"), Cooldown{12});
    EXPECT_EQ(AttackTarget::read_ron("AttackTarget((index: 4, generation: 1))"), (AttackTarget{{4, 1}}));
    // Named fields may come in any order, and the nested id may carry its record name.
    EXPECT_EQ(AttackTarget::read_ron("(EntityId(generation: 1, index: 4))"), (AttackTarget{{4, 1}}));
    EXPECT_EQ(Stance::read_ron("Attack"), Stance{Stance::Attack});
    EXPECT_FALSE(Stance::read_ron("2"));
    // A type without fields can be written as its bare name or as empty parentheses.
    EXPECT_TRUE(Repairing::read_ron("Repairing"));
    EXPECT_TRUE(Repairing::read_ron("()"));
    EXPECT_EQ(Health::read_ron("Health(current: 5, max: 9)"), (Health{5, 9}));
    EXPECT_EQ(Health::read_ron("(current: 5, max: 9, extra: [1, 2],)"), (Health{5, 9}));
    // A repeated field is an error; neither the first nor the last value wins.
    EXPECT_FALSE(Health::read_ron("Health(current: 5, current: 6, max: 9)"));
    // A record name may be left out, but one that is given must match the type's name in text.
    EXPECT_FALSE(Health::read_ron("Leben(current: 5, max: 9)"));
    // `goal` is optional, so leaving it out gives an empty order. When it is present it must be
    // wrapped in `Some`, and a bare 3 is refused.
    EXPECT_EQ(Order::read_ron("Order()"), Order{});
    EXPECT_EQ(Order::read_ron("Order(goal: Some(3))"), Order{3});
    EXPECT_FALSE(Order::read_ron("Order(goal: 3)"));
    EXPECT_EQ(Building::read_ron(
                  "Building(kind: Barracks, tile: 300, ground_cost: 1, footprint_cost: [1, 1, 1, 1])"),
              (Building{BuildingKind::Barracks, 300, 1, {1, 1, 1, 1}}));
    EXPECT_EQ(ProductionQueue::read_ron("ProductionQueue(entries: [QueueEntry(post: 1, kind: Unit(Rifleman), "
                                        "progress: 0, paid: 0, akku: 0)], "
                                        "rally: Some(300))"),
              (ProductionQueue{{{1, UnitKind::Rifleman, 0, 0, 0}}, 300}));
    EXPECT_EQ(ProductionQueue::read_ron(
                  "ProductionQueue(entries: [(post: 0, kind: Building(PowerPlant), progress: 1, "
                  "paid: 2, akku: 3)])"),
              (ProductionQueue{{{0, BuildingKind::PowerPlant, 1, 2, 3}}, {}}));
    // The variant's own name comes first, with no `Rally` around it, since that name decides which
    // alternative is read.
    EXPECT_EQ(Rally::read_ron("Punkt(300)"), Rally{Punkt{300}});
    EXPECT_EQ(Rally::read_ron("Richtung(dx: -1, dy: 2)"), (Rally{Richtung{-1, 2}}));
    auto bad_rally = Rally::read_ron("Ziel(3)");
    ASSERT_FALSE(bad_rally);
    EXPECT_NE(bad_rally.error().to_string().find("`Punkt` or `Richtung`"), std::string::npos)
        << bad_rally.error().to_string();
    EXPECT_EQ(Treasury::read_ron("Treasury(player: 0, credits: 1500, harvested: 0, produced: 0)"),
              (Treasury{0, 1500, 0, 0}));
    EXPECT_EQ(Field::read_ron("Field(width: 2, amount: [0, 12, 5, 1])"), (Field{2, {0, 12, 5, 1}}));
    EXPECT_EQ(Heights::read_ron("Hoehen(width: 2, amount: [1, 2])"), (Heights{2, {1, 2}}));
    // In text the type goes by `Hoehen` alone; the C++ name is refused like any other wrong name.
    EXPECT_FALSE(Heights::read_ron("Heights(width: 2, amount: [1, 2])"));
    EXPECT_EQ(Cargo::read_ron("Cargo(amount: 8, heading_home: true)"), (Cargo{8, true}));
    EXPECT_EQ(Docking::read_ron("Docking(ticks: 12, rest: 300)"), (Docking{12, 300}));
    EXPECT_EQ(CheatFlags::read_ron("CheatFlags(unlimited_power: true, instant_build: false)"),
              (CheatFlags{true, false}));
    EXPECT_EQ(SalvoState::read_ron("SalvoState(left: 2)"), SalvoState{2});
    EXPECT_EQ(
        Shot::read_ron("Shot(shooter: (index: 1, generation: 0), target: (index: 2, generation: 0), warhead: "
                       "Flame, base_damage: -3, splash_radius: 0.5, remaining: 6)"),
        (Shot{{1, 0}, {2, 0}, Warhead::Flame, -3, 0.5f, 6}));
    // The same text as the accepted shot above except for the warhead, so the number in place of a
    // name is what makes it fail.
    EXPECT_FALSE(
        Shot::read_ron("Shot(shooter: (index: 1, generation: 0), target: (index: 2, generation: 0), warhead: "
                       "4, base_damage: -3, splash_radius: 0.5, remaining: 6)"));
    // `mission` is left out and reads as empty.
    EXPECT_EQ(
        Flight::read_ron("Flight(profile: FixedWing, phase: Cruising, altitude: 48, speed_mt: 8000, ammo: 6, "
                         "rearm: 0, ring: 2)"),
        (Flight{FlightProfile::FixedWing, FlightPhase::Cruising, 48, 8000, 6, 0, 2, {}}));
    // The whole text must be used up: a complete record followed by anything more is an error.
    EXPECT_FALSE(Health::read_ron("Health(current: 1, max: 2) x"));

    // A missing required field is named.
    const std::vector<std::pair<std::string, std::string>> missing = {
        {Treasury::read_ron("Treasury(player: 0, credits: 1, harvested: 0)").error().to_string(),
         "`produced`"},
        {ProductionQueue::read_ron("(entries: [(post: 1, kind: Unit(Tank), progress: 0, paid: 0)])")
             .error()
             .to_string(),
         "`akku`"},
        {Flight::read_ron(
             "Flight(profile: Hover, phase: Launching, altitude: 0, speed_mt: 0, ammo: 6, rearm: 0)")
             .error()
             .to_string(),
         "`ring`"},
    };
    for (const auto& [error, field_name] : missing)
        EXPECT_NE(error.find(field_name), std::string::npos) << error;
}

// A world holding every component, and an entity with every type of the set at its defaults,
// saves, loads into a fresh world and checksums alike.
TEST(Parts, WorldWithEveryComponentSavesAndLoadsWithEqualChecksum) {
    engine_ecs::World w;
    // Building the registry also registers the component types in `w`, so the inserts below need
    // no separate `register_`.
    auto registry = snapshot_registry(w);
    ASSERT_TRUE(registry);
    // All three exist before the first insert because components refer to entities: `a` targets
    // `b`, and the shot on `b` names both.
    const EntityId a = w.spawn();
    const EntityId b = w.spawn();
    const EntityId c = w.spawn();
    ASSERT_TRUE(w.insert(a, Position{3.5f, -2}));
    ASSERT_TRUE(w.insert(a, Owner{1}));
    ASSERT_TRUE(w.insert(a, Health{-5, 100}));
    ASSERT_TRUE(w.insert(a, Unit{UnitKind::Airplane}));
    ASSERT_TRUE(w.insert(a, Order{42}));
    ASSERT_TRUE(w.insert(a, Cargo{3, false}));
    ASSERT_TRUE(w.insert(a, Cooldown{9}));
    ASSERT_TRUE(w.insert(a, AttackTarget{b}));
    ASSERT_TRUE(w.insert(a, Stance{Stance::Hold}));
    ASSERT_TRUE(w.insert(a, SalvoState{2}));
    ASSERT_TRUE(w.insert(a, Docking{12, 300}));
    ASSERT_TRUE(w.insert(a, Flight{FlightProfile::FixedWing, FlightPhase::Attacking, 48, 8000, 5, 0, 7, 99}));
    ASSERT_TRUE(w.insert(b, Building{BuildingKind::WarFactory, 77, 2, {1, 2, 1, 2, 1, 2, 1, 2, 1}}));
    ASSERT_TRUE(w.insert(b, Rally{Richtung{-1, 3}}));
    ASSERT_TRUE(w.insert(b, Repairing{}));
    ASSERT_TRUE(w.insert(b, Shot{a, b, Warhead::Cannon, 45, 1.2f, 6}));
    ASSERT_TRUE(w.insert(c, Treasury{0, 1500, 8, 2}));
    ASSERT_TRUE(
        w.insert(c, ProductionQueue{{{1, UnitKind::Tank, 3, 9, 50}, {0, BuildingKind::Radar, 0, 0, 0}}, 12}));
    ASSERT_TRUE(w.insert(c, CheatFlags{false, true}));
    ASSERT_TRUE(w.insert(c, Field{2, {0, 12, 5, 1}}));
    ASSERT_TRUE(w.insert(c, Heights{2, {64, 76, 88, 255}}));
    ASSERT_TRUE(w.insert(c, Computer{{1}, {2}}));
    ASSERT_TRUE(w.insert(c, Explosion{120}));
    // The last entity takes its components from the list itself, so a newly added type is saved
    // and loaded here without a line of its own.
    const EntityId d = w.spawn();
    each_component([&]<class T>(const Row<T>&) {
        EXPECT_TRUE(w.insert(d, T{})) << T::REGISTRY_NAME;
        return true;
    });

    auto bytes = registry->serialize_world(w);
    ASSERT_TRUE(bytes);
    engine_ecs::World loaded;
    // Ids belong to a world, so the receiving world gets its own registry instead of sharing the
    // first one.
    auto loaded_registry = snapshot_registry(loaded);
    ASSERT_TRUE(loaded_registry);
    ASSERT_TRUE(loaded_registry->deserialize_world(loaded, *bytes));

    ChecksumHasher before;
    ChecksumHasher after;
    const auto counts = w.write_checksum(before);
    // This call also fills `after`, so it has to run before the hashes are compared.
    EXPECT_EQ(loaded.write_checksum(after), counts);
    EXPECT_EQ(after.finish(), before.finish());
    // The ids from the first world are used on the loaded one, which works only because entity ids
    // survive save and load.
    EXPECT_EQ(*loaded.get<Flight>(a), *w.get<Flight>(a));
    EXPECT_EQ(*loaded.get<ProductionQueue>(c), *w.get<ProductionQueue>(c));
    // Saving the loaded world again must give the same bytes, which also catches differences that
    // the checksum would not cover.
    EXPECT_EQ(loaded_registry->serialize_world(loaded), bytes);

    // The marker changes the world checksum through the entity's component set alone.
    ChecksumHasher without;
    // Only `b` loses its marker; `d` still has one. `Repairing` adds nothing of its own to the
    // hash, so the difference comes from which components `b` has.
    ASSERT_TRUE(w.remove<Repairing>(b));
    w.write_checksum(without);
    EXPECT_NE(without.finish(), before.finish());
}

TEST(Parts, TextReachesTheWorldThroughTheRegistry) {
    engine_ecs::World w;
    auto registry = snapshot_registry(w);
    ASSERT_TRUE(registry);
    const EntityId e = w.spawn();
    // The key selects the type and the text must then use that type's name in text, here `Hoehen`
    // for both.
    ASSERT_TRUE(registry->insert_from_ron(w, e, "k3d.hoehen", "Hoehen(width: 1, amount: [7])"));
    EXPECT_EQ(*w.get<Heights>(e), (Heights{1, {7}}));
    ASSERT_TRUE(registry->insert_from_ron(w, e, "k3d.repairing", "()"));
    // The marker has no fields to compare, so its presence is the whole check.
    EXPECT_NE(w.get<Repairing>(e), nullptr);
    // `credits` is the first required field missing after `player`, and the message names it. The
    // parse failure arrives as `INVALID_ARGUMENT` with that text kept.
    EXPECT_THAT(registry->insert_from_ron(w, e, "k3d.treasury", "Treasury(player: 0)"),
                AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT), MessageContains("`credits`")));
}

}  // namespace
}  // namespace kalmor3d::parts
