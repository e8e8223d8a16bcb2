#pragma once
// The sealed file: the container of every enciphered baked format. A four-byte magic, a 16-bit
// payload version, the payload and a 64-bit checksum, the whole of it combined with a keystream.
//
//     auto bytes = write_sealed(IMG0, 1, payload);
//     auto file = ENGINE_TRY(read_sealed(bytes, built_in_key(), IMG0,
//                                        ErrorCode::IMAGE_DECRYPT_FAILED, "sprites/tank.image"));
//
// The keystream only obscures: its key ships inside every engine, so anyone can open a sealed
// file. It keeps baked assets from being casually lifted or edited; authenticity comes from the
// signed release manifests, never from this.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/little_endian.hpp"

namespace engine_assets {

using Magic = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;

inline constexpr Magic IMG0 = {'I', 'M', 'G', '0'};
inline constexpr Magic SND0 = {'S', 'N', 'D', '0'};
inline constexpr Magic MDL0 = {'M', 'D', 'L', '0'};
inline constexpr Magic UPX0 = {'U', 'P', 'X', '0'};

// Magic, version and checksum around the payload.
inline constexpr std::size_t SEALED_OVERHEAD = 14;

// Only the exclusive or of the two halves seeds the keystream.
struct SealKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

// The key every shipped reader passes, put together from its two halves on each call.
SealKey built_in_key();

struct Unsealed {
    std::uint16_t version = 0;
    Bytes payload;
    // How many of the payload's first bytes went to the caller's head instead (see
    // read_sealed_after): all it asked for, or none when the payload is shorter.
    std::size_t head = 0;
};

// Cannot fail; the same payload always seals to the same bytes.
Bytes write_sealed(Magic magic, std::uint16_t version, std::span<const std::uint8_t> payload);

// Deciphers a copy (`data` stays as it is) and checks it: too short or a checksum that does not
// match is BAKED_ASSET_CORRUPT; a magic other than `magic` is `decrypt_code`, since it means a
// wrong key or another kind of file. `asset` names the file in every error. The version is
// left to the format's reader. The payload is deciphered straight into its own vector of its
// exact size (see SealedReader).
engine_core::Result<Unsealed> read_sealed(std::span<const std::uint8_t> data, SealKey key, Magic magic,
                                          engine_core::ErrorCode decrypt_code, std::string_view asset);
// As read_sealed, with the payload's first head.size() bytes put in `head` and left out of the
// payload, so a format whose body is one block behind a fixed header takes the block as it is.
// A payload shorter than `head` stays whole and `head` is not touched (Unsealed::head is 0).
engine_core::Result<Unsealed> read_sealed_after(std::span<const std::uint8_t> data, SealKey key, Magic magic,
                                                engine_core::ErrorCode decrypt_code, std::string_view asset,
                                                std::span<std::uint8_t> head);

// A sealed file read in one pass: each part of the payload is deciphered and checksummed
// straight into the place the caller has for it, and the checksum is compared at the end. A
// format reader that finds a fault before the end calls `finish` before it reports its own
// error, so a damaged file is reported as damaged, as read_sealed reports it.
class SealedReader {
public:
    // The length and magic checks of read_sealed, with its errors; reads the version.
    static engine_core::Result<SealedReader> open(std::span<const std::uint8_t> data, SealKey key,
                                                  Magic magic, engine_core::ErrorCode decrypt_code,
                                                  std::string_view asset);

    std::uint16_t version() const { return version_; }
    std::string_view asset() const { return asset_; }
    // Payload bytes not read yet.
    std::size_t remaining() const { return pos_ < body_end_ ? body_end_ - pos_ : 0; }
    // Deciphers the next out.size() payload bytes into `out`; stops the program when fewer remain.
    void read(std::span<std::uint8_t> out);
    // Appends the next `count` values of T, stored as this machine holds them, to `out`: a piece
    // at a time, each piece made and filled while it is in the cache, where sizing the vector at
    // once would write all of its memory one more time. Stops the program when fewer remain.
    template <class T>
    void read_onto(std::vector<T>& out, std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (count > remaining() / sizeof(T))
            engine_core::fault("a sealed file read wants more values than the file holds");
        out.reserve(out.size() + count);
        constexpr std::size_t PIECE = std::max<std::size_t>(1, (std::size_t{1} << 16) / sizeof(T));
        while (count > 0) {
            const std::size_t n = std::min(count, PIECE);
            const std::size_t at = out.size();
            out.resize(at + n);
            read(std::span(reinterpret_cast<std::uint8_t*>(out.data() + at), n * sizeof(T)));
            count -= n;
        }
    }
    // Runs the checksum over the unread rest and compares it with the stored one: a mismatch is
    // BAKED_ASSET_CORRUPT, as in read_sealed.
    engine_core::Result<void> finish();

private:
    SealedReader(std::span<const std::uint8_t> data, std::uint64_t state, std::string_view asset);
    // Deciphers `n` bytes from pos_ into `out` (nullptr: checksummed only).
    void advance(std::uint8_t* out, std::size_t n);

    std::span<const std::uint8_t> data_;
    std::string_view asset_;
    std::size_t pos_ = 0;
    std::size_t body_end_ = 0;
    // The keystream state of the word pos_ lies in.
    std::uint64_t state_ = 0;
    engine_core::ChecksumHasher hasher_;
    std::uint16_t version_ = 0;
};

// How every reader of baked files reports a damaged one: BAKED_ASSET_CORRUPT with the asset
// and the advice to bake again.
engine_core::EngineError corrupt(std::string_view asset, std::string message);

// The checksum of bytes as every baked file and file checksum takes it: the length, then the
// bytes (the same rule as a fingerprint's content checksum).
std::uint64_t bytes_checksum(std::span<const std::uint8_t> bytes);

// The baked formats' writers and readers share the core's little-endian helpers.
using engine_core::get_u16;
using engine_core::get_u32;
using engine_core::get_u64;
using engine_core::put_u16;
using engine_core::put_u32;
using engine_core::put_u64;

}  // namespace engine_assets
