#pragma once
// ChaCha20 (the IETF form: 96-bit nonce, 32-bit block counter). Every message of the pack formats
// starts at block 0 and carries no Poly1305 tag; BLAKE3 checks integrity instead.

#include <array>
#include <cstdint>
#include <span>

namespace engine_pack::chacha {

using Key = std::array<std::uint8_t, 32>;
using Nonce = std::array<std::uint8_t, 12>;
using Block = std::array<std::uint8_t, 64>;

// One 64-byte keystream block.
Block block(const Key& key, std::uint32_t counter, const Nonce& nonce);

// XORs `data` in place with the keystream that starts at block `counter`: the same call
// enciphers and deciphers. The message must stay within the 2^32 blocks the counter can name.
void apply_keystream(const Key& key, std::uint32_t counter, const Nonce& nonce, std::span<std::uint8_t> data);
// The same from `in` into `out`, which has its size: a copy is deciphered in one pass over it.
void apply_keystream(const Key& key, std::uint32_t counter, const Nonce& nonce,
                     std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace engine_pack::chacha
