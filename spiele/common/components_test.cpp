/*
 * Fixes the binary, checksum and text forms of the `Computer` and `Explosion` components byte by
 * byte, and the lookups that read the computer players from a world. Two small templates run a
 * value through its own writers, and the results are compared with bytes or hasher calls written
 * out by hand. A change of field order or integer width therefore fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"

namespace common {
namespace {

using Bytes = std::vector<std::uint8_t>;
using computer::Computer;
using explosion::Explosion;

template <class T>
Bytes block(const T& value) {
    Bytes out;
    engine_ecs::BinaryWriter w(out);
    value.write_binary(w);
    return out;
}

template <class T>
std::uint64_t checksum(const T& value) {
    engine_core::ChecksumHasher h;
    value.write_checksum(h);
    return h.finish();
}

TEST(Computer, BlockChecksumAndText) {
    const Computer c{{1}, {2}};
    // Each list is its length followed by its values: one player, 1, then one level, 2.
    EXPECT_EQ(block(c), (Bytes{0x01, 0x01, 0x01, 0x02}));
    // The checksum takes list lengths as 32-bit values, unlike the single length byte in the block
    // above.
    engine_core::ChecksumHasher h;
    h.write_u32(1);
    h.write_u8(1);
    h.write_u32(1);
    h.write_u8(2);
    EXPECT_EQ(checksum(c), h.finish());

    const Bytes bytes = block(c);
    engine_ecs::BinaryReader in(bytes);
    EXPECT_EQ(Computer::read_binary(in), c);
    EXPECT_EQ(Computer::read_ron("(players: [1], levels: [2])"), c);
    // Field order is free, the type name may be present, and an unknown field is skipped.
    EXPECT_EQ(Computer::read_ron("Computer(levels: [2], players: [1], note: \"x\")"), c);

    auto missing = Computer::read_ron("(players: [1])");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().to_string().find("`levels`"), std::string::npos) << missing.error().to_string();
    EXPECT_FALSE(Computer::read_ron("(players: [256], levels: [])"));
    // Announces two players but holds one.
    const Bytes cut = {0x02, 0x01};
    engine_ecs::BinaryReader short_in(cut);
    EXPECT_FALSE(Computer::read_binary(short_in));
}

TEST(Computer, LevelsAndLookups) {
    using computer::Computer;
    EXPECT_EQ(Computer::with_difficulties({1}, {}).levels, (std::vector<std::uint8_t>{1}));
    // Surplus levels are dropped, and missing ones become 1.
    EXPECT_EQ(Computer::with_difficulties({1, 2}, {2, 0, 2}).levels, (std::vector<std::uint8_t>{2, 0}));
    EXPECT_EQ(Computer::new_({3, 4}).levels, (std::vector<std::uint8_t>{1, 1}));

    engine_ecs::World world;
    ASSERT_TRUE(world.register_<Computer>().has_value());
    EXPECT_TRUE(computer::computer_players(world).empty());
    EXPECT_EQ(computer::computer_level(world, 1), 1);
    const auto first = world.spawn();
    ASSERT_TRUE(world.insert(first, Computer::with_difficulties({1, 1}, {2, 0})).has_value());
    const auto second = world.spawn();
    ASSERT_TRUE(world.insert(second, Computer::with_difficulties({5}, {0})).has_value());
    EXPECT_EQ(computer::computer_entity(world), first);
    EXPECT_EQ(computer::computer_level(world, 1), 2);  // the first listing counts
    EXPECT_EQ(computer::computer_level(world, 5), 1);  // only the first holder is read
    const std::vector<std::uint8_t> three = {1, 2, 3};
    // Replaces the players only. The levels stay {2, 0}, so player 3 at index 2 has none and gets
    // 1.
    computer::set_computer_players(world, three);
    EXPECT_EQ(computer::computer_players(world), three);
    EXPECT_EQ(computer::computer_level(world, 3), 1);
}

TEST(Explosion, BlockChecksumAndText) {
    // Seven bits per byte, lowest first: 300 is 2 * 128 + 44, giving 0x2C with the continuation
    // bit, 0xAC, then 0x02.
    EXPECT_EQ(block(Explosion{300}), (Bytes{0xAC, 0x02}));
    engine_core::ChecksumHasher h;
    h.write_u64(100);
    EXPECT_EQ(checksum(Explosion{100}), h.finish());
    EXPECT_EQ(Explosion::read_ron("(started: 120)"), Explosion{120});
    EXPECT_FALSE(Explosion::read_ron("Explosion()"));
    EXPECT_FALSE(Explosion::read_ron("(started: 1, started: 2)"));
}

}  // namespace
}  // namespace common
