#include "engine/pack/chacha.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace engine_pack::chacha {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Key counting_key() {
    Key key;
    std::iota(key.begin(), key.end(), std::uint8_t{0});
    return key;
}

TEST(ChaCha, BlockMatchesRfc8439) {
    // Section 2.3.2: key 00..1f, counter 1, nonce 00:00:00:09:00:00:00:4a:00:00:00:00.
    const Nonce nonce = {0, 0, 0, 9, 0, 0, 0, 0x4a, 0, 0, 0, 0};
    EXPECT_EQ(hex(block(counting_key(), 1, nonce)),
              "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
    // Appendix A.1, test vector 1: all zero, counter 0.
    EXPECT_EQ(hex(block(Key{}, 0, Nonce{})),
              "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
              "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
}

// The keystream is the blocks from the first counter on, cut to the message's length.
TEST(ChaCha, KeystreamIsConsecutiveBlocks) {
    const Nonce nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 200u}) {
        std::vector<std::uint8_t> data(length, 0);
        apply_keystream(counting_key(), 7, nonce, data);
        std::vector<std::uint8_t> expected;
        for (std::uint32_t i = 0; expected.size() < length; ++i) {
            const Block b = block(counting_key(), 7 + i, nonce);
            expected.insert(expected.end(), b.begin(), b.end());
        }
        expected.resize(length);
        EXPECT_EQ(data, expected) << length;
    }
}

TEST(ChaCha, ApplyingTwiceGivesTheBytesBack) {
    std::vector<std::uint8_t> data(1000);
    std::iota(data.begin(), data.end(), std::uint8_t{3});
    const auto original = data;
    apply_keystream(counting_key(), 0, Nonce{}, data);
    EXPECT_NE(data, original);
    apply_keystream(counting_key(), 0, Nonce{}, data);
    EXPECT_EQ(data, original);
}

}  // namespace
}  // namespace engine_pack::chacha
