/*
 * Checks the transform components through a real World and SnapshotRegistry: the matrix formula,
 * the binary and RON forms, and the derivation of world matrices from parent chains. The hierarchy
 * tests spawn entities, give them local transforms and parents, run the derivation and read the
 * results back from the world. Their transforms only shift along x and scale uniformly, so element
 * 12 of a column-major matrix, the x translation, is enough to tell whether a chain was composed
 * correctly. Several expected messages contain literal ids, so the order of spawns in those tests
 * matters.
 */
#include "engine/ecs/transform.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ecs/snapshot.hpp"
#include "engine/ecs/world.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_ecs::transform {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::MessageContains;
using engine_test_support::MessageThat;
using ::testing::AllOf;
using ::testing::StartsWith;

using engine_core::ChecksumHasher;
using engine_core::ErrorCode;
using ByteVector = std::vector<std::uint8_t>;

// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN equal itself, neither of which float
// comparison does.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(Transform, LocalMatrixFollowsTheExactFormula) {
    struct Case {
        LocalTransform local;
        Mat4 matrix;
    };
    // In the last case z = 2 and w = 0, so the x and y diagonal elements are 1 - 2*z*z = 1 - 8 =
    // -7, while the z diagonal has no z term and stays 1. A unit quaternion could never give -7.
    const Case cases[] = {
        {{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, IDENTITY},
        {{{1, 2, 3}, {0, 0, 0, 1}, {2, 2, 2}}, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
        // Not normalised: the quaternion's length shows.
        {{{0, 0, 0}, {0, 0, 2, 0}, {1, 1, 1}}, {-7, 0, 0, 0, 0, -7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.local.matrix(), c.matrix);
}

TEST(Transform, BinaryBlocksHaveTheirFixedSizes) {
    const LocalTransform local{{1, -2.5f, 3}, {0, 0.5f, 0, 1}, {1, 2, 3}};
    ByteVector block;
    BinaryWriter w(block);
    local.write_binary(w);
    // Ten floats of four bytes: three for translation, four for rotation and three for scale.
    ASSERT_EQ(block.size(), 40u);
    // One byte short must fail, the exact size must read, and one byte too many must also read,
    // because a component takes only its own bytes and leaves the rest in the reader.
    for (std::size_t size : {39u, 40u, 41u}) {
        ByteVector b = block;
        b.resize(size, 0x7f);
        BinaryReader r(b);
        auto read = LocalTransform::read_binary(r);
        if (size < 40) {
            EXPECT_EQ(read.error(), DecodeError::UnexpectedEnd);
        } else {
            EXPECT_EQ(read, local) << size;
        }
    }

    ByteVector parent;
    BinaryWriter pw(parent);
    Parent{{300, 0}}.write_binary(pw);
    // The index is a varint of seven bits per byte, low bits first: 300 = 2*128 + 44, so 44 with
    // the continuation bit gives 0xac, then 0x02. Generation 0 takes the single byte 0x00.
    EXPECT_EQ(parent, (ByteVector{0xac, 0x02, 0x00}));
    // The first four bytes supply 28 bits, so the fifth may only add bits 28 to 31. Its 0x10 would
    // set bit 32, which does not fit the 32-bit index.
    ByteVector wide{0xff, 0xff, 0xff, 0xff, 0x10, 0x00};
    BinaryReader wr(wide);
    EXPECT_EQ(Parent::read_binary(wr).error(), DecodeError::BadVarint);

    WorldTransform m{IDENTITY};
    std::uint32_t payload = 0x7fc01234u;
    // Copied in as raw bits to plant a NaN with a payload. Together with the negative zero below,
    // it shows that the binary form keeps exact bits and not just equal values.
    std::memcpy(&m.m[5], &payload, 4);
    m.m[6] = -0.0f;
    ByteVector mb;
    BinaryWriter mw(mb);
    m.write_binary(mw);
    ASSERT_EQ(mb.size(), 64u);
    BinaryReader short_reader{std::span(mb).first(63)};
    EXPECT_EQ(WorldTransform::read_binary(short_reader).error(), DecodeError::UnexpectedEnd);
    BinaryReader full(mb);
    auto back = WorldTransform::read_binary(full);
    ASSERT_TRUE(back);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(back->m[i]), bits(m.m[i]));

    // A Parent must hash exactly like the bare id it holds, adding no tag of its own.
    ChecksumHasher from_parent, from_id;
    Parent{{4, 2}}.write_checksum(from_parent);
    EntityId{4, 2}.write_checksum(from_id);
    EXPECT_EQ(from_parent.finish(), from_id.finish());
}

// A fresh world with the three transform components registered. Ids therefore start at 0:0 and
// count up in spawn order.
struct Hierarchy {
    World world;
    SnapshotRegistry registry;
    Hierarchy() { EXPECT_TRUE(register_transform_hierarchy(world, registry)); }
    EntityId holder(LocalTransform t, std::optional<EntityId> parent = std::nullopt) {
        EntityId e = world.spawn();
        EXPECT_TRUE(world.insert(e, t));
        if (parent) {
            EXPECT_TRUE(world.insert(e, Parent{*parent}));
        }
        return e;
    }
};

// The rotation is the identity quaternion, so along a chain only x offsets and scales combine.
LocalTransform moved(float x, float scale = 1) {
    return {{x, 0, 0}, {0, 0, 0, 1}, {scale, scale, scale}};
}

TEST(TransformHierarchy, RegistersInOrderAndComposesChains) {
    Hierarchy h;
    EXPECT_EQ(h.world.registry().names(),
              (std::vector<std::string_view>{"engine_ecs::transform::LocalTransform",
                                             "engine_ecs::transform::Parent",
                                             "engine_ecs::transform::WorldTransform"}));
    // The grandchild comes first in the holder list: it sits in the archetype with Parent.
    EntityId root = h.world.spawn();
    EntityId child = h.world.spawn();
    EntityId grandchild = h.holder(moved(1), child);
    ASSERT_TRUE(h.world.insert(root, moved(10, 2)));
    ASSERT_TRUE(h.world.insert(child, moved(5)));
    ASSERT_TRUE(h.world.insert(child, Parent{root}));
    EXPECT_EQ(h.world.entities_with(*h.world.mask_of<LocalTransform>()).front(), root);
    ASSERT_TRUE(derive_world_transforms(h.world));
    // The root's scale of 2 stretches the offsets below it: the child lands at 10 + 2*5 = 20 and
    // the grandchild at 20 + 2*1 = 22. The grandchild's own scale is 1, so the 2 in its m[0] is
    // inherited.
    EXPECT_EQ(h.world.get<WorldTransform>(root)->m[12], 10.f);
    EXPECT_EQ(h.world.get<WorldTransform>(child)->m[12], 20.f);
    EXPECT_EQ(h.world.get<WorldTransform>(grandchild)->m[12], 22.f);
    EXPECT_EQ(h.world.get<WorldTransform>(grandchild)->m[0], 2.f);

    // A second derivation over unchanged inputs must leave the same checksum, so the result may
    // not depend on the WorldTransform values that are already stored.
    ChecksumHasher first, second;
    h.world.write_checksum(first);
    ASSERT_TRUE(derive_world_transforms(h.world));
    h.world.write_checksum(second);
    EXPECT_EQ(first.finish(), second.finish());

    // A parent without LocalTransform makes its child a root.
    EntityId plain = h.world.spawn();
    EntityId orphan = h.holder(moved(3), plain);
    ASSERT_TRUE(derive_world_transforms(h.world));
    EXPECT_EQ(h.world.get<WorldTransform>(orphan)->m[12], 3.f);
}

TEST(TransformHierarchy, RefusesDanglingParentsAndLoopsWritingNothing) {
    {
        Hierarchy h;
        EntityId gone = h.world.spawn();
        // This root is valid by itself. It is here so that the emptiness check below proves that
        // one bad parent elsewhere keeps even good entities from being written.
        h.holder(moved(1));
        EntityId child = h.holder(moved(1), gone);
        ASSERT_TRUE(h.world.despawn(gone));
        auto r = derive_world_transforms(h.world);
        EXPECT_THAT(
            r,
            AllOf(
                HasMessage(
                    "entity " + to_text(child) +
                    " has a Parent pointing at 0:0, which is not live; a dangling parent cannot be composed"),
                HasHint("a Parent must name a live entity; clear it or spawn the parent first")));
        EXPECT_TRUE(h.world.collect1<WorldTransform>().empty());
    }
    {
        Hierarchy h;
        EntityId a = h.holder(moved(1));
        EntityId b = h.holder(moved(1), a);
        // a is 0:0 and b is 1:0, and each now names the other as its parent. The entity below,
        // 2:0, is its own parent and forms a second loop; the message names 1:0, so the error
        // comes from the first.
        ASSERT_TRUE(h.world.insert(a, Parent{b}));
        EntityId self = h.holder(moved(1));
        ASSERT_TRUE(h.world.insert(self, Parent{self}));
        auto r = derive_world_transforms(h.world);
        EXPECT_THAT(r, AllOf(HasMessage("the transform hierarchy has a cycle through entity 1:0; a world "
                                        "transform cannot be derived from a parent that descends from it"),
                             HasHint("a parent chain must be a tree, never a loop")));
        EXPECT_TRUE(h.world.collect1<WorldTransform>().empty());
    }
    {
        World w;
        // WorldTransform is left unregistered on purpose. With no holders there is nothing to
        // write and the call succeeds; the first holder makes the missing registration matter.
        ASSERT_TRUE(w.register_<LocalTransform>());
        EXPECT_TRUE(derive_world_transforms(w));  // no holders
        ASSERT_TRUE(w.insert(w.spawn(), moved(1)));
        auto r = derive_world_transforms(w);
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::COMPONENT_NOT_REGISTERED),
                             MessageContains("engine_ecs::transform::WorldTransform")));
    }
}

TEST(TransformHierarchy, DerivesAChainOfAHundredThousandWithoutRecursion) {
    Hierarchy h;
    constexpr int N = 100000;
    std::vector<EntityId> ids;
    // Each entity is the parent of the one before it, so the walk starts at the deep end. Every
    // entity is filled right after its spawn, so rows only ever append, and holds its
    // WorldTransform already, so the derivation overwrites in place.
    for (int i = 0; i < N; ++i) {
        ids.push_back(h.world.spawn());
        ASSERT_TRUE(h.world.insert(ids[i], moved(1)));
        ASSERT_TRUE(h.world.insert(ids[i], WorldTransform{IDENTITY}));
        if (i + 1 < N) {
            // Names the next entity before it is spawned. This works because a fresh world hands
            // out indices in sequence with generation 0, and by the time of the derivation the
            // named entity exists.
            ASSERT_TRUE(h.world.insert(ids[i], Parent{EntityId{static_cast<std::uint32_t>(i + 1), 0}}));
        }
    }
    ASSERT_TRUE(derive_world_transforms(h.world));
    // Entity 0 lies below N - 1 ancestors, and with its own step that makes N steps of 1. The sum
    // 100000 is under 2^24, so the float additions are exact. The last entity has no parent and
    // stays at 1.
    EXPECT_EQ(h.world.get<WorldTransform>(ids[0])->m[12], float(N));
    EXPECT_EQ(h.world.get<WorldTransform>(ids[N - 1])->m[12], 1.f);
}

}  // namespace
}  // namespace engine_ecs::transform

namespace engine_ecs::transform {
namespace {

TEST(TransformRon, ReadsTheTextFormsAndNamesWhatIsWrong) {
    const LocalTransform want{{1, 0, -2.5f}, {0, 0, 0, 1}, {1, 1, 1}};
    struct Case {
        std::string_view text;
        std::string_view error_part;  // empty: reads as `want`
    };
    // The accepted forms show that the struct name may be omitted, fields may come in any order,
    // unknown fields are skipped, and trailing commas and comments are allowed. The part "railing"
    // matches the word with a capital or a small first letter.
    const Case cases[] = {
        {"LocalTransform(translation: (1.0, 0.0, -2.5), rotation: (0.0, 0.0, 0.0, 1.0), scale: (1.0, 1.0, "
         "1.0))",
         ""},
        {"(scale: (1, 1, 1), translation: (1, 0, -2.5), rotation: (0, 0, 0, 1),)", ""},
        {"(translation: (1, 0, -2.5), rotation: (0, 0, 0, 1), scale: (1, 1, 1), extra: [1, {\"a\": (2)}])",
         ""},
        {"  /* c */ (translation: (1, 0, -2.5), rotation: (0, 0, 0, 1), scale: (1, 1, 1)) // tail\n", ""},
        {"(translation: (1, 0, -2.5))", "rotation"},
        {"Transform(translation: (1, 0, -2.5), rotation: (0, 0, 0, 1), scale: (1, 1, 1))", "LocalTransform"},
        {"(translation: (1, 0), rotation: (0, 0, 0, 1), scale: (1, 1, 1))", "an array of length 3"},
        {"(translation: [1, 0, -2.5], rotation: (0, 0, 0, 1), scale: (1, 1, 1))", "("},
        {"(translation: (1, 0, -2.5), rotation: (0, 0, 0, 1), scale: (1, 1, 1)) (1)", "railing"},
    };
    for (const Case& c : cases) {
        auto t = LocalTransform::read_ron(c.text);
        if (c.error_part.empty()) {
            ASSERT_TRUE(t) << c.text << ": " << t.error().to_string();
            EXPECT_EQ(*t, want);
        } else {
            ASSERT_FALSE(t) << c.text;
            EXPECT_NE(t.error().to_string().find(c.error_part), std::string::npos) << t.error().to_string();
            EXPECT_NE(t.error().to_string().find(':'), std::string::npos);
        }
    }
    EXPECT_EQ(Parent::read_ron("Parent((index: 4, generation: 0))").value().id, (EntityId{4, 0}));
    // With unwrap_newtypes enabled, the Parent wrapper is dropped and the entity id is written
    // directly.
    EXPECT_EQ(Parent::read_ron("#![enable(unwrap_newtypes)] EntityId(index: 4, generation: 1)").value().id,
              (EntityId{4, 1}));
    auto fifteen = WorldTransform::read_ron("WorldTransform((1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0))");
    ASSERT_FALSE(fifteen);
    EXPECT_NE(fifteen.error().to_string().find("15"), std::string::npos) << fifteen.error().to_string();
    EXPECT_EQ(WorldTransform::read_ron("((1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1,))").value().m, IDENTITY);

    // Nesting past the limit is only reachable through a skipped field.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    std::string shallow = std::string(20, '[') + std::string(20, ']');
    const std::string base = "(translation: (1, 0, -2.5), rotation: (0, 0, 0, 1), scale: (1, 1, 1), extra: ";
    // The skipped field's value is still parsed, so its depth counts: 200 nested lists are refused
    // while 20 pass.
    EXPECT_FALSE(LocalTransform::read_ron(base + deep + ")"));
    EXPECT_TRUE(LocalTransform::read_ron(base + shallow + ")"));
}

TEST(TransformRon, PrefabValuesGoThroughTheRegistry) {
    World w;
    SnapshotRegistry r;
    ASSERT_TRUE(register_transform_hierarchy(w, r));
    EntityId e = w.spawn();
    // The world holds one entity, so 9:0 names nothing alive. Inserting a Parent does not check
    // its target; derive_world_transforms is where a dangling parent is refused.
    ASSERT_TRUE(r.insert_from_ron(w, e, "parent", "Parent((index: 9, generation: 0))"));
    EXPECT_EQ(w.get<Parent>(e)->id, (EntityId{9, 0}));
    auto trailing = r.insert_from_ron(
        w, e, "local_transform",
        "(translation: (1, 0, 0), rotation: (0, 0, 0, 1), scale: (1, 1, 1)) (translation: (1, 0, 0))");
    ASSERT_THAT(trailing, FailsWith(ErrorCode::INVALID_ARGUMENT));
    EXPECT_THAT(trailing,
                MessageThat(StartsWith("a prefab value for \"local_transform\" is not valid RON: ")))
        << trailing.error().message;
    EXPECT_THAT(trailing, HasHint("write the component's value as RON matching its type"));
    // The first of the two values was complete, yet nothing was inserted: the text after it
    // rejects the whole input.
    EXPECT_EQ(w.get<LocalTransform>(e), nullptr);
    // The same text was accepted above, so this failure is down to the entity id alone.
    EXPECT_THAT(r.insert_from_ron(w, EntityId{5, 5}, "parent", "Parent((index: 9, generation: 0))"),
                FailsWith(ErrorCode::ENTITY_NOT_FOUND));
}

}  // namespace
}  // namespace engine_ecs::transform
