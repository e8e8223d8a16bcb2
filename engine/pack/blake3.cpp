#include "engine/pack/blake3.hpp"

#include <blake3.h>

#include <algorithm>
#include <iterator>

// The library's own compression function, which its hasher calls for every block.
extern "C" void blake3_compress_in_place(std::uint32_t cv[8], const std::uint8_t block[BLAKE3_BLOCK_LEN],
                                         std::uint8_t block_len, std::uint64_t counter, std::uint8_t flags);

namespace engine_pack {
namespace {

// BLAKE3's initial chaining value and the flags of a message that is one block long.
constexpr std::uint32_t IV[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::uint8_t CHUNK_START = 1, CHUNK_END = 2, ROOT = 8;

}  // namespace

Digest blake3(ByteView bytes) {
    if (bytes.size() > BLAKE3_BLOCK_LEN) return blake3({bytes});
    // A single block is a single compression: a name's hash for every pack read, which through
    // the hasher's set-up, buffering and finish cost about twice as much.
    std::uint32_t cv[8];
    std::copy(std::begin(IV), std::end(IV), cv);
    std::uint8_t block[BLAKE3_BLOCK_LEN] = {};
    std::copy(bytes.begin(), bytes.end(), block);
    blake3_compress_in_place(cv, block, static_cast<std::uint8_t>(bytes.size()), 0,
                             CHUNK_START | CHUNK_END | ROOT);
    Digest out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(cv[i / 4] >> (8 * (i % 4)));
    return out;
}

Digest blake3(std::initializer_list<ByteView> parts) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    for (ByteView part : parts) blake3_hasher_update(&hasher, part.data(), part.size());
    Digest out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

Digest blake3_keyed(const std::array<std::uint8_t, 32>& key, ByteView bytes) {
    blake3_hasher hasher;
    blake3_hasher_init_keyed(&hasher, key.data());
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    Digest out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

struct Blake3Hasher::State {
    blake3_hasher hasher;
};

Blake3Hasher::Blake3Hasher() : state_(std::make_unique<State>()) {
    blake3_hasher_init(&state_->hasher);
}

Blake3Hasher::~Blake3Hasher() = default;

void Blake3Hasher::update(ByteView bytes) {
    blake3_hasher_update(&state_->hasher, bytes.data(), bytes.size());
}

Digest Blake3Hasher::digest() const {
    Digest out;
    blake3_hasher_finalize(&state_->hasher, out.data(), out.size());
    return out;
}

}  // namespace engine_pack
