// The three built-in values of the pack formats, kept here and nowhere else. They only obscure
// content from casual reading: anyone with this program can recover them. Authenticity comes
// from the release manifest's Ed25519 signature alone. Every deliverable must carry the same
// values, or it cannot read the packs and containers of the others. Never print or log them.

#include "engine/pack/keys.hpp"

#include <sodium.h>

#include "engine/pack/blake3.hpp"

namespace engine_pack::keys {
namespace {

// The master secret XORed with the stream of `mask_stream`; it never lies in the program whole.
constexpr std::array<std::uint8_t, 32> SCRAMBLED_MASTER = {
    0x09, 0xf1, 0x97, 0x9b, 0x7d, 0xef, 0x49, 0x68, 0xe8, 0xbe, 0x90, 0xd3, 0xc7, 0xe4, 0xd8, 0x60,
    0xa4, 0x88, 0x8e, 0xcc, 0x44, 0x4e, 0x6b, 0xfd, 0xc6, 0x7c, 0x6e, 0x8f, 0x7f, 0xf1, 0x3c, 0x23,
};

constexpr chacha::Key STRUCT_KEY = {
    0x3e, 0x82, 0x25, 0x17, 0x27, 0x0e, 0x29, 0xe7, 0x59, 0xd1, 0xe5, 0x65, 0x27, 0xb8, 0xcd, 0x2b,
    0xa4, 0x01, 0x7d, 0x94, 0xa3, 0x4c, 0x22, 0xdf, 0xe3, 0xf7, 0x42, 0xb8, 0xb1, 0xec, 0xa0, 0x4a,
};

constexpr std::array<std::uint8_t, 8> SENTINEL = {'T', 'V', 'X', 'D', 'I', 'R', 0, 0};

// Rebuilds the master secret into `out`. The volatile reads keep the compiler from folding the
// result into one plain constant.
void rebuild_master(std::array<std::uint8_t, 32>& out) {
    const volatile std::uint8_t* scrambled = SCRAMBLED_MASTER.data();
    std::uint32_t state = 0x6d2b79f5u;
    for (std::size_t i = 0; i < out.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<std::uint8_t>(scrambled[i] ^ (state >> 24));
    }
}

}  // namespace

chacha::Key game_key_for(std::string_view game_id) {
    std::array<std::uint8_t, 32> master;
    rebuild_master(master);
    const Digest key = blake3({master, as_bytes(game_id)});
    sodium_memzero(master.data(), master.size());
    return key;
}

const chacha::Key& structure_key() {
    return STRUCT_KEY;
}

const std::array<std::uint8_t, 8>& directory_sentinel() {
    return SENTINEL;
}

}  // namespace engine_pack::keys
