/*
 * Pins the binary encoding from both sides: a table compares what the writer emits with exact
 * bytes, and a second test feeds hand-made bytes to the reader. The reading cases cover boundary
 * values, each way a varint can fail, and records read back to back from one reader. Changing any
 * expected byte here means that data already written in the old layout reads differently.
 */
#include "engine/ecs/binary.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/ecs/core_codec.hpp"
#include "engine/ecs/entity_codec.hpp"

namespace engine_ecs {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Runs one writing callback on an empty buffer. The writer appends to out by reference, so the
// bytes are there once the callback returns.
ByteVector written(const std::function<void(BinaryWriter&)>& write) {
    ByteVector out;
    BinaryWriter w(out);
    write(w);
    return out;
}

TEST(BinaryEncoding, WritesTheDocumentedBytes) {
    // One row of the table; what is printed when the row fails, since all rows share a single
    // assertion.
    struct Case {
        const char* what;
        std::function<void(BinaryWriter&)> write;
        ByteVector bytes;
    };
    const Case cases[] = {
        {"0", [](BinaryWriter& w) { w.u32(0); }, {0x00}},
        {"127", [](BinaryWriter& w) { w.u32(127); }, {0x7f}},
        {"128", [](BinaryWriter& w) { w.u32(128); }, {0x80, 0x01}},
        {"300", [](BinaryWriter& w) { w.u32(300); }, {0xac, 0x02}},
        {"u32 max", [](BinaryWriter& w) { w.u32(0xffffffffu); }, {0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"u64 max",
         [](BinaryWriter& w) { w.u64(~0ull); },
         {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
        {"-1", [](BinaryWriter& w) { w.i32(-1); }, {0x01}},
        {"2", [](BinaryWriter& w) { w.i32(2); }, {0x04}},
        {"i32 min",
         [](BinaryWriter& w) { w.i32(std::numeric_limits<std::int32_t>::min()); },
         {0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"abc", [](BinaryWriter& w) { w.text("abc"); }, {0x03, 0x61, 0x62, 0x63}},
        {"empty text", [](BinaryWriter& w) { w.text(""); }, {0x00}},
        {"1.0f", [](BinaryWriter& w) { w.f32(1.0f); }, {0x00, 0x00, 0x80, 0x3f}},
        {"true, i8 -2", [](BinaryWriter& w) { w.boolean(true), w.i8(-2); }, {0x01, 0xfe}},
        {"id 300:1",
         [](BinaryWriter& w) {
             // Index 300 splits into 0x2c with the continuation bit, 0xac, and then 2; the
             // generation follows with no separator.
             write_binary(w, EntityId{300, 1});
         },
         {0xac, 0x02, 0x01}},
        {"allocator",
         [](BinaryWriter& w) {
             // Three lists, each behind its count, then a bare number: 02 01 00, then 02 00 01,
             // then 01 00, then 01.
             write_binary(w, AllocatorSnapshot{{1, 0}, {false, true}, {0}, 1});
         },
         {0x02, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x00, 0x01}},
        {"player 7, tick 300",
         [](BinaryWriter& w) { write_player_id(w, 7), write_tick(w, 300); },
         {0x07, 0xac, 0x02}},
        {"players [1, 2]",
         [](BinaryWriter& w) {
             // The count 2 comes first, then one byte for each small id.
             write_player_ids(w, {1, 2});
         },
         {0x02, 0x01, 0x02}},
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.write), c.bytes) << c.what;
}

TEST(BinaryEncoding, ReadsBackAndRefusesMalformedInput) {
    // The reader only views b, which lives until the lambda returns; the decoded integer is
    // returned by value.
    auto u32 = [](ByteVector b) {
        BinaryReader r(b);
        return r.u32();
    };
    EXPECT_EQ(u32({0xff, 0xff, 0xff, 0xff, 0x0f}), 0xffffffffu);
    EXPECT_EQ(u32({0x80, 0x00}), 0u);  // redundant high groups are fine
    // In the fifth byte 0x10 would be bit 32, one past the width.
    EXPECT_EQ(u32({0xff, 0xff, 0xff, 0xff, 0x10}).error(), DecodeError::BadVarint);
    // Refused at the fifth byte, whose 0x80 is above 0x0f; the sixth is not reached.
    EXPECT_EQ(u32({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}).error(), DecodeError::BadVarint);
    EXPECT_EQ(u32({0x80, 0x80}).error(), DecodeError::UnexpectedEnd);
    {
        // The tenth byte starts at bit 63, so a 2 there would be bit 64.
        ByteVector b{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02};
        BinaryReader r(b);
        EXPECT_EQ(r.u64().error(), DecodeError::BadVarint);
    }
    {
        // The prefix promises five bytes and three follow. Position 0 shows that the prefix was
        // given back too.
        ByteVector b{0x05, 'a', 'b', 'c'};
        BinaryReader r(b);
        EXPECT_EQ(r.text().error(), DecodeError::UnexpectedEnd);
        EXPECT_EQ(r.position(), 0u);
    }
    {
        // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
        ByteVector b{0x02, 0xc3, 0x28};
        BinaryReader r(b);
        EXPECT_EQ(r.text().error(), DecodeError::BadUtf8);
    }
    {
        ByteVector b{0x02};
        BinaryReader r(b);
        // Both reads see the same byte, which works only because the refused boolean did not
        // consume it.
        EXPECT_EQ(r.boolean().error(), DecodeError::BadBool);
        EXPECT_EQ(r.option_tag().error(), DecodeError::BadOptionTag);
    }
    {
        ByteVector b{0x01, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x99};  // trailing bytes are not looked at
        BinaryReader r(b);
        EXPECT_EQ(r.i32(), -1);
        EXPECT_EQ(r.i32(), std::numeric_limits<std::int32_t>::min());
    }
    {
        // These bytes are 0x7fc00000, a NaN, the one kind of float that differs from itself.
        ByteVector b{0x00, 0x00, 0xc0, 0x7f};
        BinaryReader r(b);
        auto f = r.f32();
        ASSERT_TRUE(f);
        EXPECT_TRUE(*f != *f);
    }
    {
        // A forged count in a short input fails without reserving for it.
        ByteVector b{0xc0, 0x84, 0x3d, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00};  // 1000000 generations
        BinaryReader r(b);
        // An element takes at least one byte, so a count of 1000000 with ten bytes left cannot be
        // met and nothing is reserved.
        EXPECT_EQ(r.reserve_for(1000000, 4), 0u);
        EXPECT_EQ(read_allocator_snapshot(r).error(), DecodeError::UnexpectedEnd);
    }
    {
        ByteVector b{0x02, 0x01, 0x00, 0x02, 0x00, 0x02, 0x01, 0x00, 0x01};  // a live flag of 2
        BinaryReader r(b);
        EXPECT_EQ(read_allocator_snapshot(r).error(), DecodeError::BadBool);
    }
    {
        // The last three bytes are an entity id; reading it correctly proves that the snapshot
        // stopped exactly at its own end.
        ByteVector b{0x02, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x00, 0x01, 0xac, 0x02, 0x01};
        BinaryReader r(b);
        EXPECT_EQ(read_allocator_snapshot(r), (AllocatorSnapshot{{1, 0}, {false, true}, {0}, 1}));
        EXPECT_EQ(read_entity_id(r), (EntityId{300, 1}));
    }
    {
        // Splits into 07, ac 02, 02 01 02 and 03 01. The last list claims three ids but holds one,
        // so it runs out of input.
        ByteVector b{0x07, 0xac, 0x02, 0x02, 0x01, 0x02, 0x03, 0x01};
        BinaryReader r(b);
        EXPECT_EQ(read_player_id(r), 7);
        EXPECT_EQ(read_tick(r), 300u);
        EXPECT_EQ(read_player_ids(r), (std::vector<engine_core::PlayerId>{1, 2}));
        EXPECT_EQ(read_player_ids(r).error(), DecodeError::UnexpectedEnd);
    }
    EXPECT_EQ(entity_id_json({7, 2}), R"({"index":7,"generation":2})");
}

}  // namespace
}  // namespace engine_ecs
