#include "engine/core/pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace engine_core {
namespace {

// The advice only changes how pages come in: every byte of the block and of its neighbours stays
// what it was, wherever the block starts and ends.
TEST(Pages, AdviceLeavesEveryByteAsItWas) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    struct Case {
        std::size_t offset, length;
    };
    for (const Case& c :
         {Case{0, 8 * MIB}, Case{16, 8 * MIB - 64}, Case{4097, 5 * MIB + 3}, Case{100, 300}}) {
        std::vector<unsigned char> bytes(9 * MIB);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
        ask_huge_pages(bytes.data() + c.offset, c.length);
        populate_pages(bytes.data() + c.offset, c.length);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            wrong += bytes[i] != static_cast<unsigned char>(i * 7 + 3);
        EXPECT_EQ(wrong, 0u) << c.offset << "+" << c.length;
    }
}

}  // namespace
}  // namespace engine_core
