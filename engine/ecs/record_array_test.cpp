#include "engine/ecs/record_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace engine_ecs {
namespace {

// Growing one record at a time passes from the C allocator's blocks to mapped pages and on
// through remapping; every record written on the way is still there.
TEST(RecordArray, KeepsEveryRecordAcrossEachKindOfGrowth) {
    RecordArray<std::uint64_t> a;
    constexpr std::size_t N = 3 * detail::MAPPED_BLOCK / sizeof(std::uint64_t);
    std::size_t fresh = 0;
    for (std::size_t i = 0; i < N; ++i) {
        a.extend_to(i + 1);
        fresh += a[i] == 0;
        a[i] = i * 0x9e3779b97f4a7c15ull;
    }
    EXPECT_EQ(fresh, N);
    RecordArray<std::uint64_t> b = std::move(a);
    EXPECT_EQ(a.size(), 0u);
    ASSERT_EQ(b.size(), N);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < N; ++i) wrong += b[i] != i * 0x9e3779b97f4a7c15ull;
    EXPECT_EQ(wrong, 0u);
    b.extend_to(N);
    EXPECT_EQ(b.size(), N);
}

TEST(RecordArray, GrowBlockKeepsTheUsedBytesOnEveryPath) {
    // small to small, small to mapped, mapped to mapped (in place)
    const std::size_t steps[] = {100, 5000, detail::MAPPED_BLOCK + 1, 4 * detail::MAPPED_BLOCK + 7};
    void* block = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    for (const std::size_t wanted : steps) {
        void* const before = block;
        block = detail::grow_block(block, used, capacity, wanted);
        // Moving a large block's pages makes some machines rebuild the page tables of every table.
        if (capacity >= detail::MAPPED_BLOCK) {
            EXPECT_EQ(block, before) << "a mapped block grows in place";
        }
        auto* bytes = static_cast<unsigned char*>(block);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < used; ++i) wrong += bytes[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(wrong, 0u) << wanted;
        for (std::size_t i = used; i < wanted; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
        used = capacity = wanted;
    }
    detail::free_block(block, capacity);
}

// Inserting and removing at the front, in the middle and at the end, across the first growth,
// leaves the same records as a vector given the same calls.
TEST(RecordArray, InsertEraseAndTruncateMatchAVector) {
    RecordArray<std::uint32_t> a;
    std::vector<std::uint32_t> want;
    for (std::uint32_t i = 0; i < 40; ++i) {
        const std::size_t at = i % 3 == 0 ? 0 : i % 3 == 1 ? want.size() / 2 : want.size();
        a.insert_at(at, i);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    for (int k = 0; k < 3; ++k) {
        const std::size_t at = k == 0 ? 0 : k == 1 ? 17 : want.size() - 1;
        a.erase_at(at);
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), want);
    a.truncate(5);
    a.push_back(99);
    want.resize(5);
    want.push_back(99);
    EXPECT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), want);
}

}  // namespace
}  // namespace engine_ecs
