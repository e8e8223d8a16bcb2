#include "engine/pack/chacha.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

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

// The same stream as libsodium's IETF ChaCha20 for any first counter, length and nonce: the
// counter sits in front of the nonce, and lengths cross the implementations' wide-block steps.
TEST(ChaCha, IsTheStreamOfAnotherImplementation) {
    ASSERT_GE(sodium_init(), 0);
    struct Case {
        std::uint32_t counter;
        std::size_t length;
    };
    const Case cases[] = {
        {0, 1},          {0, 255},          {0, 256},   {0, 513},           {1, 4096 + 17},
        {7, 100'003},    {0x01020304, 640}, {0, 26843}, {0xfffffff0, 1024}, {0xffffffff, 64},
        {0xfffffffe, 65}};
    for (const Case& c : cases) {
        Nonce nonce;
        std::iota(nonce.begin(), nonce.end(), static_cast<std::uint8_t>(c.length));
        std::vector<std::uint8_t> data(c.length);
        std::iota(data.begin(), data.end(), std::uint8_t{5});
        std::vector<std::uint8_t> expected = data;
        crypto_stream_chacha20_ietf_xor_ic(expected.data(), expected.data(), expected.size(), nonce.data(),
                                           c.counter, counting_key().data());
        std::vector<std::uint8_t> copy(c.length);
        apply_keystream(counting_key(), c.counter, nonce, data, copy);
        EXPECT_EQ(copy, expected) << c.counter << " " << c.length;
        apply_keystream(counting_key(), c.counter, nonce, data);
        EXPECT_EQ(data, expected) << c.counter << " " << c.length;
    }
}

// A message that would run the 32-bit counter past its last block is refused, not wrapped or
// carried into the nonce.
TEST(ChaCha, StopsAMessageBeyondTheLastCounter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::uint8_t> data(65);
    EXPECT_DEATH(apply_keystream(counting_key(), 0xffffffff, Nonce{}, data), "past the last block counter");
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
