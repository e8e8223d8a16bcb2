#include "engine/pack/blake3.hpp"

#include <blake3.h>

namespace engine_pack {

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
