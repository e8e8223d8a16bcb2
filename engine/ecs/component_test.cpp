/*
 * Checks that ids follow registration order within one registry, that the type limit refuses a
 * newcomer without disturbing what is registered, and that a mask lists its bits in ascending
 * order. The component types come from the fixture header, whose numbered fillers bring a registry
 * up to its limit.
 */
#include "engine/ecs/component.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "engine/ecs/components_fixture_test.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_ecs {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using ::testing::AllOf;

using namespace engine_ecs::testing;

// The comma fold runs left to right, so in an empty registry Filler<n> gets id n.
template <int... N>
void register_fillers(ComponentRegistry& r, std::integer_sequence<int, N...>) {
    (r.register_<Filler<N>>(), ...);
}

TEST(ComponentRegistry, GivesIdsInRegistrationOrderAndFindsRepeats) {
    ComponentRegistry a, b;
    EXPECT_EQ(a.id_of<Pos>(), std::nullopt);
    EXPECT_EQ(a.register_<Pos>(), ComponentId{0});
    EXPECT_EQ(a.register_<Vel>(), ComponentId{1});
    EXPECT_EQ(a.register_<Pos>(), ComponentId{0});
    EXPECT_EQ(a.names(), (std::vector<std::string_view>{"test::parts::Pos", "test::parts::Vel"}));
    EXPECT_EQ(a.id_of<Vel>(), ComponentId{1});
    EXPECT_EQ(a.id_of<Hp>(), std::nullopt);

    // The opposite order gives the same types other ids, so an id means nothing outside its own
    // registry.
    b.register_<Vel>();
    b.register_<Pos>();
    EXPECT_EQ(b.id_of<Pos>(), ComponentId{1});
    EXPECT_NE(a.names(), b.names());
}

TEST(ComponentRegistry, RefusesThe65thTypeButStillFindsRegisteredOnes) {
    ComponentRegistry r;
    // Fillers 0 to 62 take ids 0 to 62, which leaves exactly one id, 63, for Pos.
    register_fillers(r, std::make_integer_sequence<int, 63>{});
    EXPECT_EQ(r.register_<Pos>(), ComponentId{63});
    EXPECT_EQ(r.size(), 64u);
    EXPECT_EQ(r.register_<Filler<5>>(), ComponentId{5});
    EXPECT_EQ(r.register_<Pos>(), ComponentId{63});

    auto refused = r.register_<Vel>();
    EXPECT_THAT(refused,
                AllOf(FailsWith(engine_core::ErrorCode::TOO_MANY_COMPONENT_TYPES,
                                "a world may hold at most 64 component types, and 64 are already registered; "
                                "test::parts::Vel does not fit"),
                      HasHint("the archetype mask is a u64; merge components rather than widening it")));
    // A refusal must leave no trace: neither the size nor the lookup may show Vel.
    EXPECT_EQ(r.size(), 64u);
    EXPECT_EQ(r.id_of<Vel>(), std::nullopt);
    EXPECT_EQ(r.names()[12], "test::Filler12");
}

TEST(ComponentMask, ListsSetBitsAscendingInDebugForm) {
    EXPECT_EQ(debug_text(ComponentMask{0}.ids()), "[]");
    // Bits 0, 5 and 63 cover both ends of the 64-bit mask.
    EXPECT_EQ(debug_text(ComponentMask{(1ull << 63) | (1ull << 5) | 1ull}.ids()),
              "[ComponentId(0), ComponentId(5), ComponentId(63)]");
    auto all = ComponentMask{~0ull}.ids();
    ASSERT_EQ(all.size(), 64u);
    for (std::uint16_t i = 0; i < 64; ++i) EXPECT_EQ(all[i], ComponentId{i});
}

}  // namespace
}  // namespace engine_ecs
