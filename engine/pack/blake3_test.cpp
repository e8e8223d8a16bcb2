/*
 * Checks BLAKE3 digests in two ways: against fixed hex strings for plain and keyed hashing, and
 * against each other where two routes must give the same result. The inputs are generated from
 * their index, so a failing length can be rebuilt from the number printed with it. Lengths sit on
 * both sides of 64 bytes, where the plain digest changes from one direct compression to the
 * library's hasher.
 */
#include "engine/pack/blake3.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pack/pack.hpp"

namespace engine_pack {
namespace {

// Digests are compared as text so that a mismatch prints readably; the expected strings must
// therefore match the formatter's spelling exactly, letter case included.
std::string digest_hex(const Digest& d) {
    return pack::name_hash_hex(d);
}

// The published BLAKE3 vectors: input byte i is i % 251; the keyed hashes use the 32 ASCII
// bytes below as key.
TEST(Blake3, MatchesThePublishedVectors) {
    struct Case {
        std::size_t length;
        const char* hash;
        const char* keyed;
    };
    // Lengths 0 and 1 exercise the single-block path, the others the hasher. BLAKE3 splits its
    // input into 1024-byte chunks, so 1024 is the last length that fits one chunk and 1025 the
    // first that needs a tree above them.
    const Case cases[] = {
        {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262",
         "92b2b75604ed3c761f9d6f62392c8a9227ad0ea3f09573e783f1498a4ed60d26"},
        {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213",
         "6d7878dfff2f485635d39013278ae14f1454b8c0a3a2d34bc1ab38228a80c95b"},
        {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11",
         "c951ecdf03288d0fcc96ee3413563d8a6d3589547f2c2fb36d9786470f1b9d6e"},
        {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7",
         "75c46f6f3d9eb4f55ecaaee480db732e6c2105546f1e675003687c31719c7ba4"},
        {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444",
         "357dc55de0c7e382c900fd6e320acc04146be01db6a8ce7210b7189bd664ea69"},
        {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030",
         "9f29700902f7c86e514ddc4df1e3049f258b2472b6dd5267f61bf13983b78dd5"},
        {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995",
         "00df940cd36bb9fa7cbbc3556744e0dbc8191401afe70520ba292ee3ca80abbc"},
        {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b",
         "954a2a75420c8d6547e3ba5b98d963e6fa6491addc8c023189cc519821b4a1f5"},
        {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47",
         "efa53b389ab67c593dba624d898d0f7353ab99e4ac9d42302ee64cbf9939a419"},
        {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085",
         "1c35d1a5811083fd7119f5d5d1ba027b4d01c0c6c49fb6ff2cf75393ea5db4a7"},
    };
    const std::string key_text = "whats the Elvish word for friend";
    std::array<std::uint8_t, 32> key;
    // The copy has no bound of its own: the text must be exactly 32 characters, since a longer one
    // would write past the key and a shorter one would leave bytes unset.
    std::copy(key_text.begin(), key_text.end(), key.begin());
    for (const Case& c : cases) {
        std::vector<std::uint8_t> input(c.length);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i % 251);
        EXPECT_EQ(digest_hex(blake3(input)), c.hash) << c.length;
        EXPECT_EQ(digest_hex(blake3_keyed(key, input)), c.keyed) << c.length;
    }
}

// Up to one block a digest takes a path of its own; around that length it must still agree with
// the hasher that takes bytes piece by piece.
TEST(Blake3, OneBlockOrLessHashesAsTheHasherDoes) {
    // 64 is the last length on the direct path and 65 the first that goes through the hasher.
    // Length 0 compresses a block of nothing but padding.
    for (const std::size_t length : {0, 2, 31, 32, 63, 64, 65, 128}) {
        std::vector<std::uint8_t> input(length);
        // 13 is odd, so the values do not repeat within 256 bytes and a misplaced byte changes the
        // input; i = 20 gives 265, stored as 9.
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 13 + 5);
        Blake3Hasher hasher;
        hasher.update(input);
        EXPECT_EQ(blake3(input), hasher.digest()) << length;
    }
}

TEST(Blake3, PartsHashLikeTheirConcatenation) {
    std::vector<std::uint8_t> input(3000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7);
    const ByteView all(input);
    // The parts are 1, 1500 and 1499 bytes long. The cuts at 1 and 1501 fall inside 64-byte
    // blocks, and the middle part crosses the chunk boundary at 1024, so the hasher has to carry
    // partial blocks from part to part.
    EXPECT_EQ(blake3({all.first(1), all.subspan(1, 1500), all.subspan(1501)}), blake3(all));
}

}  // namespace
}  // namespace engine_pack
