/*
 * Pins the stored forms of the demo components to literal ids, names, bytes and texts, so that a
 * changed field order, encoding or registration order makes a test fail. The block and RON tables
 * go through the entries of a snapshot registry, each case in a new world, which checks the read
 * functions together with the names that lead to them. The checksum table calls write_checksum
 * directly and compares with a separate hash computed here. The last test carries a Target through
 * a full save and load.
 */
#include "engine/sim/demo/components.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/sim/demo/skirmish.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_sim::demo {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using ::testing::AllOf;

using Bytes = std::vector<std::uint8_t>;
using engine_core::ChecksumHasher;
using engine_core::ErrorCode;
using engine_ecs::DecodeError;

// Spelled out instead of built from REGISTRY_NAME, so that renaming a type or moving it in the
// order is noticed. The position in the list is the expected id.
const std::vector<std::string_view> MANIFEST = {
    "engine_sim::demo::Position", "engine_sim::demo::Velocity",    "engine_sim::demo::Health",
    "engine_sim::demo::Team",     "engine_sim::demo::Lifetime",    "engine_sim::demo::Cooldown",
    "engine_sim::demo::Target",   "engine_sim::demo::Destination", "engine_sim::demo::Held",
};
// Runs parallel to MANIFEST: the same index means the same type, as with Team at 3 in both.
const std::vector<std::string_view> SNAPSHOT_NAMES = {"sim.position", "sim.velocity",    "sim.health",
                                                      "sim.team",     "sim.lifetime",    "sim.cooldown",
                                                      "sim.target",   "sim.destination", "sim.held"};

// The type must already be registered, since value() unwraps the lookup; the last member is the
// plain number inside the id.
template <class T>
std::uint16_t id_of(const engine_ecs::World& w) {
    return w.registry().id_of<T>().value().value;
}

// Asks for the types in registration order, so a correctly filled world yields 0 to 8.
std::vector<std::uint16_t> ids(const engine_ecs::World& w) {
    return {id_of<Position>(w), id_of<Velocity>(w), id_of<Health>(w),      id_of<Team>(w), id_of<Lifetime>(w),
            id_of<Cooldown>(w), id_of<Target>(w),   id_of<Destination>(w), id_of<Held>(w)};
}

TEST(DemoComponents, RegistrationFixesIdsManifestAndSnapshotNames) {
    const std::vector<std::uint16_t> in_order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    engine_ecs::World w;
    ASSERT_TRUE(register_components(w));
    EXPECT_EQ(ids(w), in_order);
    EXPECT_EQ(w.registry().names(), MANIFEST);
    // A second registration has to succeed and add nothing: the list still holds nine names.
    ASSERT_TRUE(register_components(w));
    EXPECT_EQ(w.registry().names(), MANIFEST);

    // The world knows the types by now, so building the registry must reuse their ids.
    auto registry = snapshot_registry(w);
    ASSERT_TRUE(registry);
    EXPECT_EQ(ids(w), in_order);
    std::vector<std::string_view> names;
    for (const auto& entry : registry->entries()) {
        names.push_back(entry.name);
        // The name has just been added, so size minus one is this entry's own index: 0 for the
        // first, 8 for the last.
        EXPECT_EQ(entry.id.value, names.size() - 1);
        // Without a rewriter a Target's entity id is loaded exactly as it was saved.
        EXPECT_FALSE(entry.rewriter);
    }
    EXPECT_EQ(names, SNAPSHOT_NAMES);

    // Here register_components is never called. The snapshot registry alone must produce the same
    // ids and manifest, so it makes no difference which of the two functions reaches a world
    // first.
    engine_ecs::World fresh;
    ASSERT_TRUE(snapshot_registry(fresh));
    EXPECT_EQ(ids(fresh), in_order);
    EXPECT_EQ(fresh.registry().names(), MANIFEST);
}

TEST(DemoComponents, RegistrationStopsAtTheTypeLimit) {
    // With 56 foreign types Held is the 65th; with 58 Target is, and the types after it are not tried.
    static const engine_ecs::ComponentType FILLER[58] = {};
    struct Case {
        std::size_t fillers;
        std::size_t registered;  // demo types that got an id
    };
    // The limit is 64 types: 55 fillers leave room for all nine, 56 for eight and 58 for six.
    for (const Case c : {Case{55, 9}, Case{56, 8}, Case{58, 6}}) {
        SCOPED_TRACE(c.fillers);
        engine_ecs::World w;
        for (std::size_t i = 0; i < c.fillers; ++i) ASSERT_TRUE(w.registry().register_type(FILLER[i]));
        auto r = register_components(w);
        EXPECT_EQ(bool(r), c.registered == 9);
        if (!r) {
            EXPECT_THAT(r, FailsWith(ErrorCode::TOO_MANY_COMPONENT_TYPES));
        }
        // The total shows that a failed call keeps the types it had already added and tries none
        // after the failing one.
        EXPECT_EQ(w.registry().size(), c.fillers + c.registered);
        // Held is registered last and so has an id only when all nine fit; Destination is the
        // eighth and needs room for eight.
        EXPECT_EQ(bool(w.registry().id_of<Held>()), c.registered == 9);
        EXPECT_EQ(bool(w.registry().id_of<Destination>()), c.registered >= 8);
    }
}

// Every type through the registry's own block writer and reader, so the names and the entries
// are checked with the bytes.
struct BlockCase {
    std::string_view name;
    // Inserts the component under test. Hiding its type behind a function lets a single table hold
    // cases for different components.
    std::function<void(engine_ecs::World&, engine_ecs::EntityId)> put;
    // Used twice: as the expected output of the writer and as the input of the reader.
    Bytes bytes;
};

// Writes each component to a block, compares the bytes, reads them into a second entity and writes
// that one out again.
TEST(DemoComponents, CompactBlocksMatchTheirBytes) {
    // Floats are four bytes, lowest first: 1.0 is 3F800000 and appears as 00 00 80 3F. Signed
    // integers are zigzag varints: 300 becomes 600, whose low seven bits with the continuation bit
    // give D8 and whose rest gives 04. The largest and smallest int32 become 4294967294 and
    // 4294967295, five bytes each. Unsigned integers skip the zigzag step, so 200 is C8 01.
    const std::vector<BlockCase> cases = {
        {"sim.position",
         [](auto& w, auto e) {
             (void)w.insert(e, Position{{1.0f, -2.0f}});
         },
         {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"sim.velocity",
         [](auto& w, auto e) {
             (void)w.insert(e, Velocity{{1.0f, -2.0f}});
         },
         {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"sim.destination",
         [](auto& w, auto e) {
             (void)w.insert(e, Destination{{1.0f, -2.0f}});
         },
         {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
        {"sim.health",
         [](auto& w, auto e) {
             (void)w.insert(e, Health{-1, 30});
         },
         {0x01, 0x3C}},
        {"sim.health",
         [](auto& w, auto e) {
             (void)w.insert(e, Health{300, 300});
         },
         {0xD8, 0x04, 0xD8, 0x04}},
        {"sim.health",
         [](auto& w, auto e) {
             (void)w.insert(e, Health{2147483647, std::numeric_limits<std::int32_t>::min()});
         },
         {0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"sim.team", [](auto& w, auto e) { (void)w.insert(e, Team{1}); }, {0x01}},
        {"sim.lifetime", [](auto& w, auto e) { (void)w.insert(e, Lifetime{90}); }, {0x5A}},
        {"sim.lifetime", [](auto& w, auto e) { (void)w.insert(e, Lifetime{200}); }, {0xC8, 0x01}},
        {"sim.cooldown",
         [](auto& w, auto e) { (void)w.insert(e, Cooldown{4294967295u}); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"sim.target",
         [](auto& w, auto e) {
             (void)w.insert(e, Target{{5, 2}});
         },
         {0x05, 0x02}},
        {"sim.held", [](auto& w, auto e) { (void)w.insert(e, Held{}); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_ecs::World w;
        auto registry = snapshot_registry(w);
        ASSERT_TRUE(registry);
        const auto* entry = registry->find(c.name);
        ASSERT_NE(entry, nullptr);
        // Only a receives the component. That leaves b free to show first that serializing an
        // absent component fails, and then to take the block.
        const auto a = w.spawn(), b = w.spawn();
        c.put(w, a);
        Bytes out;
        ASSERT_TRUE(entry->serialize(w, a, out));
        EXPECT_EQ(out, c.bytes);
        EXPECT_FALSE(entry->serialize(w, b, out));

        // Read back into another entity, with a trailing byte that must be ignored.
        Bytes block = c.bytes;
        block.push_back(0x00);
        ASSERT_TRUE(entry->deserialize(w, b, block, entry->name));
        // Comparing bytes again, instead of component values, lets one check serve all types. The
        // added 00 must not come back; for Held it was the entire block.
        Bytes again;
        ASSERT_TRUE(entry->serialize(w, b, again));
        EXPECT_EQ(again, c.bytes);
    }
}

// A block that is too short or malformed must be reported under its component's name and leave the
// entity as it was.
TEST(DemoComponents, BrokenBlocksFailWithTheDecoderError) {
    struct Case {
        std::string_view name;
        Bytes block;
        DecodeError error;
    };
    // The position lacks the last byte of y, the health block holds -1 but no max, and the target
    // has an index without a generation. In the cooldown four bytes supply 28 bits, so the fifth
    // may add only four more, at most 0F; 10 would set a 33rd bit.
    const std::vector<Case> cases = {
        {"sim.position", {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00}, DecodeError::UnexpectedEnd},
        {"sim.team", {}, DecodeError::UnexpectedEnd},
        {"sim.health", {0x01}, DecodeError::UnexpectedEnd},
        {"sim.lifetime", {}, DecodeError::UnexpectedEnd},
        {"sim.cooldown", {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, DecodeError::BadVarint},
        {"sim.target", {0x05}, DecodeError::UnexpectedEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_ecs::World w;
        auto registry = snapshot_registry(w);
        ASSERT_TRUE(registry);
        const auto e = w.spawn();
        auto r = registry->find(c.name)->deserialize(w, e, c.block, c.name);
        ASSERT_THAT(r, FailsWith(ErrorCode::INVALID_ARGUMENT));
        // The error must carry both the component's name in quotes and the decoder's own
        // description, so that the message alone tells which block failed and why.
        std::string quoted_name = "\"";
        quoted_name += c.name;
        quoted_name += '"';
        EXPECT_THAT(r, AllOf(MessageContains(quoted_name), MessageContains(engine_ecs::describe(c.error))));
        // An empty mask shows that nothing was inserted, not even a default component.
        EXPECT_EQ(w.entity_mask(e)->bits, 0u);
    }
    // Held reads no bytes, so an empty block is complete for it and it has no failing case in the
    // table above.
    engine_ecs::BinaryReader empty(std::span<const std::uint8_t>{});
    EXPECT_TRUE(Held::read_binary(empty));
}

// The value an accepted text gives, in the state report's words; nothing for a refusal.
struct RonCase {
    std::string_view name;
    std::string_view text;
    std::optional<std::string> value;
};

std::string show(const engine_ecs::World& w, engine_ecs::EntityId e) {
    auto f = [](float v) { return std::to_string(v); };
    if (auto* c = w.get<Position>(e)) return "pos " + f(c->value.x) + " " + f(c->value.y);
    if (auto* c = w.get<Velocity>(e)) return "vel " + f(c->value.x) + " " + f(c->value.y);
    if (auto* c = w.get<Destination>(e)) return "dest " + f(c->value.x) + " " + f(c->value.y);
    if (auto* c = w.get<Health>(e))
        return "health " + std::to_string(c->current) + " " + std::to_string(c->max);
    if (auto* c = w.get<Team>(e)) return "team " + std::to_string(c->value);
    if (auto* c = w.get<Lifetime>(e)) return "lifetime " + std::to_string(c->remaining);
    if (auto* c = w.get<Cooldown>(e)) return "cooldown " + std::to_string(c->remaining);
    if (auto* c = w.get<Target>(e)) return "target " + engine_ecs::to_text(c->entity);
    if (w.get<Held>(e)) return "held";
    return "nothing";
}

// Feeds prefab texts through insert_from_ron and compares the component that arrives, or checks
// that a refusal leaves none.
TEST(DemoComponents, RonValuesReadAsTheirForms) {
    // The type name may be left out but must match when given; spaces, comments and trailing
    // commas are allowed. The number cases sit just past the edge of their types: 256 for the
    // byte, 2147483648 for int32 and 4294967296 for uint32.
    const std::vector<RonCase> cases = {
        {"sim.position", "Position((1.5, -2.0))", "pos 1.500000 -2.000000"},
        {"sim.position", "((1.5, -2.0))", "pos 1.500000 -2.000000"},
        {"sim.position", " /* c */ Position( ( 1.5 , -2 , ) , ) // end", "pos 1.500000 -2.000000"},
        {"sim.position", "(1.5, -2.0)", std::nullopt},
        {"sim.position", "Velocity((1.5, -2.0))", std::nullopt},
        {"sim.position", "((1.5, -2.0)) 3", std::nullopt},
        {"sim.velocity", "Velocity((0.25, 4))", "vel 0.250000 4.000000"},
        {"sim.destination", "Destination((-12.0, 12.0))", "dest -12.000000 12.000000"},
        {"sim.team", "Team(1)", "team 1"},
        {"sim.team", "(255)", "team 255"},
        {"sim.team", "1", std::nullopt},
        {"sim.team", "Team(256)", std::nullopt},
        {"sim.health", "Health(current: 30, max: 30)", "health 30 30"},
        {"sim.health", "(max: 30, current: 12)", "health 12 30"},
        {"sim.health", "Health(current: 5)", std::nullopt},
        {"sim.health", "(current: 5, max: 9, armour: 2)", "health 5 9"},
        {"sim.health", "(current: 5, current: 6, max: 9)", std::nullopt},
        {"sim.health", "Health(current: -4, max: 3)", "health -4 3"},
        {"sim.health", "(current: 2147483648, max: 3)", std::nullopt},
        {"sim.lifetime", "Lifetime(remaining: 90)", "lifetime 90"},
        {"sim.cooldown", "(remaining: 25)", "cooldown 25"},
        {"sim.cooldown", "(remaining: 4294967296)", std::nullopt},
        {"sim.cooldown", "(remaining: -1)", std::nullopt},
        {"sim.target", "Target(entity: (index: 4, generation: 0))", "target 4:0"},
        {"sim.target", "(entity: (generation: 7, index: 1))", "target 1:7"},
        {"sim.target", "(entity: (index: 4))", std::nullopt},
        {"sim.held", "Held", "held"},
        {"sim.held", "()", "held"},
        {"sim.held", "Held()", std::nullopt},
        {"sim.held", "Team", std::nullopt},
    };
    for (const auto& c : cases) {
        // Several cases share a component name, so the trace includes the text to tell them apart.
        SCOPED_TRACE(std::string(c.name) + " " + std::string(c.text));
        engine_ecs::World w;
        auto registry = snapshot_registry(w);
        ASSERT_TRUE(registry);
        const auto e = w.spawn();
        auto r = registry->insert_from_ron(w, e, c.name, c.text);
        if (c.value) {
            ASSERT_TRUE(r);
            EXPECT_EQ(show(w, e), *c.value);
        } else {
            // Only the registry's lead-in is compared here; the reader's own words follow after
            // the colon and are tested separately below.
            EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT),
                                 MessageContains("a prefab value for \"" + std::string(c.name) +
                                                 "\" is not valid RON: ")));
            EXPECT_EQ(show(w, e), "nothing");
        }
    }
}

// Calls read_ron directly to see the reader's error without the text the registry puts before it.
TEST(DemoComponents, RonErrorsNameTheExpectedType) {
    // With both fields absent the error must name a missing one, `current`, as well as the type.
    auto missing = Health::read_ron("()");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().to_string().find("`current`"), std::string::npos)
        << missing.error().to_string();
    EXPECT_NE(missing.error().to_string().find("`Health`"), std::string::npos) << missing.error().to_string();
    // The single pair of parentheses is taken for the wrapper, so 1.5 stands where the inner pair
    // should open.
    auto bare = Position::read_ron("(1.5, -2.0)");
    ASSERT_FALSE(bare);
    EXPECT_NE(bare.error().to_string().find("`Position`"), std::string::npos) << bare.error().to_string();
    // Non-finite numbers are accepted as they are. The check needs isnan because a NaN never
    // equals itself, which also makes such a Position unequal to its own copy.
    auto nan = Position::read_ron("((NaN, inf))");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->value.x));
    EXPECT_TRUE(std::isinf(nan->value.y));
}

// FNV-1a over the bytes, then the value count folded in as the hasher's finish does.
std::uint64_t fnv(const Bytes& bytes, std::uint64_t values) {
    // Unsigned arithmetic wraps at 64 bits, which the hash relies on at each multiplication.
    std::uint64_t s = ChecksumHasher::OFFSET_BASIS;
    for (std::uint8_t b : bytes) s = (s ^ b) * ChecksumHasher::PRIME;
    // The count goes in as eight bytes, lowest first: a count of 2 folds 02 and then seven zero
    // bytes.
    for (int i = 0; i < 8; ++i) s = (s ^ ((values >> (8 * i)) & 0xff)) * ChecksumHasher::PRIME;
    return s;
}

// Every value enters the checksum behind a tag byte for its type and at full width, unlike in the
// compact blocks: Cooldown 25 is 03 19 00 00 00 here but a single byte there. A changed type or
// field order therefore changes the sum.
TEST(DemoComponents, ChecksumContributionsFoldTheirTaggedBytes) {
    struct Case {
        std::string_view what;
        std::function<void(ChecksumHasher&)> write;
        Bytes bytes;
        // Number of write calls on the hasher, not of bytes: two for a vector, one for a Team.
        std::uint64_t values;
        // How many of those values were NaN; they are still hashed and still included in the
        // count.
        std::uint32_t nans;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"team 3", [](auto& h) { Team{3}.write_checksum(h); }, {0x01, 0x03}, 1, 0},
        {"held", [](auto& h) { Held{}.write_checksum(h); }, {0x00, 0x01}, 1, 0},
        {"position nan",
         [&](auto& h) {
             // The NaN is expected as the bits 7FC00000, so its bytes run 00 00 C0 7F after the
             // tag.
             Position{{nan, 1.0f}}.write_checksum(h);
         },
         {0x06, 0x00, 0x00, 0xC0, 0x7F, 0x06, 0x00, 0x00, 0x80, 0x3F},
         2,
         1},
        {"destination",
         [](auto& h) {
             Destination{{1.0f, -2.0f}}.write_checksum(h);
         },
         {0x06, 0x00, 0x00, 0x80, 0x3F, 0x06, 0x00, 0x00, 0x00, 0xC0},
         2,
         0},
        {"health",
         [](auto& h) {
             // -1 appears as four FF bytes, plain two's complement without the zigzag step.
             Health{-1, 30}.write_checksum(h);
         },
         {0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x1E, 0x00, 0x00, 0x00},
         2,
         0},
        {"cooldown", [](auto& h) { Cooldown{25}.write_checksum(h); }, {0x03, 0x19, 0x00, 0x00, 0x00}, 1, 0},
        {"target",
         [](auto& h) {
             // The entity id counts as two values, index before generation, each behind its own
             // tag.
             Target{{5, 2}}.write_checksum(h);
         },
         {0x03, 0x05, 0x00, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00},
         2,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChecksumHasher h;
        c.write(h);
        EXPECT_EQ(h.finish(), fnv(c.bytes, c.values));
        // Read after finish, which must leave both counters as they were.
        EXPECT_EQ(h.count(), c.values);
        EXPECT_EQ(h.nan_count(), c.nans);
    }
}

// A saved Target must still name the same entity after loading, and the projectile that carries it
// must keep its own id.
TEST(DemoComponents, TargetSurvivesAFullSaveAndLoad) {
    auto world = skirmish(*engine_core::TickRate::new_(60), 7);
    ASSERT_TRUE(world);
    (void)world->ecs.despawn({2, 0});
    const auto projectile = world->ecs.spawn();  // reuses index 2 under generation 1
    ASSERT_TRUE(world->ecs.insert(projectile, Target{{5, 0}}));
    auto registry = snapshot_registry(world->ecs);
    ASSERT_TRUE(registry);
    auto bytes = save_full(*world, *registry);
    ASSERT_TRUE(bytes) << bytes.error().message;

    // Both arguments differ from those of the saved world and the test spawns nothing here, so the
    // Target found below has to come from the bytes.
    World loaded(*engine_core::TickRate::new_(30), 0);
    // The loading side needs a registry made for its own world.
    auto fresh = snapshot_registry(loaded.ecs);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(load_full(loaded, *fresh, *bytes));
    // Looking up the old id works only if both index and generation of the projectile were
    // restored.
    ASSERT_NE(loaded.ecs.get<Target>(projectile), nullptr);
    EXPECT_EQ(loaded.ecs.get<Target>(projectile)->entity, (EntityId{5, 0}));
    // Slot 2 was freed under generation 0, so the reused id must be 2:1. This confirms that the
    // save covered a slot with a raised generation.
    EXPECT_EQ(projectile, (EntityId{2, 1}));
}

}  // namespace
}  // namespace engine_sim::demo
