#include "engine/pack/chacha.hpp"

#include <sodium.h>

namespace engine_pack::chacha {
namespace {

// libsodium picks its fastest ChaCha20 code in sodium_init; before that it runs the reference one.
void ensure_sodium() {
    static const int ready = sodium_init();
    (void)ready;
}

}  // namespace

Block block(const Key& key, std::uint32_t counter, const Nonce& nonce) {
    Block out{};
    apply_keystream(key, counter, nonce, out);
    return out;
}

void apply_keystream(const Key& key, std::uint32_t counter, const Nonce& nonce,
                     std::span<std::uint8_t> data) {
    if (data.empty()) return;
    ensure_sodium();
    crypto_stream_chacha20_ietf_xor_ic(data.data(), data.data(), data.size(), nonce.data(), counter,
                                       key.data());
}

}  // namespace engine_pack::chacha
