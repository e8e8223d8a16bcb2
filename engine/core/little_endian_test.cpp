#include "engine/core/little_endian.hpp"

#include <gtest/gtest.h>

namespace engine_core {
namespace {

TEST(LittleEndian, LowByteFirstBothWays) {
    std::vector<std::uint8_t> out;
    put_u16(out, 0x0102);
    put_u32(out, 0x03040506u);
    put_u64(out, 0x0708090a0b0c0d0eull);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 1, 6, 5, 4, 3, 0x0e, 0x0d, 0x0c, 0x0b, 0x0a, 9, 8, 7}));
    EXPECT_EQ(get_u16(out, 0), 0x0102);
    EXPECT_EQ(get_u32(out, 2), 0x03040506u);
    EXPECT_EQ(get_u64(out, 6), 0x0708090a0b0c0d0eull);
    // Every bit of the widest value survives, the top bit included.
    out.clear();
    put_u64(out, 0x8000000000000001ull);
    EXPECT_EQ(get_u64(out, 0), 0x8000000000000001ull);
}

}  // namespace
}  // namespace engine_core
