#include "engine/ecs/record_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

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
    // small to small, small to mapped, mapped to mapped
    const std::size_t steps[] = {100, 5000, detail::MAPPED_BLOCK + 1, 4 * detail::MAPPED_BLOCK + 7};
    void* block = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    for (const std::size_t wanted : steps) {
        block = detail::grow_block(block, used, capacity, wanted);
        auto* bytes = static_cast<unsigned char*>(block);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < used; ++i) wrong += bytes[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(wrong, 0u) << wanted;
        for (std::size_t i = used; i < wanted; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
        used = capacity = wanted;
    }
    detail::free_block(block, capacity);
}

}  // namespace
}  // namespace engine_ecs
