#pragma once
// BLAKE3 as the pack library uses it: plain and keyed 32-byte digests, over one run of bytes or
// over several fed one after the other into one hasher.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

namespace engine_pack {

using Digest = std::array<std::uint8_t, 32>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The digest of the parts fed in order (equal to the digest of their concatenation).
Digest blake3(std::initializer_list<ByteView> parts);
Digest blake3(ByteView bytes);
// Keyed mode with a 32-byte key.
Digest blake3_keyed(const std::array<std::uint8_t, 32>& key, ByteView bytes);

// The plain digest of bytes that arrive piece by piece (a download on its way to disk).
class Blake3Hasher {
public:
    Blake3Hasher();
    ~Blake3Hasher();
    Blake3Hasher(const Blake3Hasher&) = delete;
    Blake3Hasher& operator=(const Blake3Hasher&) = delete;

    void update(ByteView bytes);
    // Of everything fed so far; feeding may go on.
    Digest digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine_pack
