#pragma once
// The determinism fingerprint: tagged FNV-1a 64 over typed values, and its "0x" text form.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"

namespace engine_core {

class ChecksumHasher {
public:
    static constexpr std::uint64_t OFFSET_BASIS = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t PRIME = 0x100000001b3ull;

    ChecksumHasher() = default;

    void write_bool(bool v) { begin(0), mix(v ? 1 : 0); }
    void write_u8(std::uint8_t v) { begin(1), mix(v); }
    void write_u16(std::uint16_t v) { begin(2), mix_le(v, 2); }
    void write_u32(std::uint32_t v) { begin(3), mix_le(v, 4); }
    void write_u64(std::uint64_t v) { begin(4), mix_le(v, 8); }
    void write_i32(std::int32_t v) { begin(5), mix_le(static_cast<std::uint32_t>(v), 4); }
    // Every NaN is counted and mixed as the canonical quiet NaN; -0.0 keeps its sign.
    void write_f32(float v) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        if (v != v) {
            ++nan_count_;
            bits = 0x7fc00000u;
        }
        begin(6), mix_le(bits, 4);
    }
    void write_bytes(std::span<const std::uint8_t> bytes) {
        begin_bytes(bytes.size());
        for (std::uint8_t b : bytes) byte_of_run(b);
    }
    // write_bytes in pieces, for a reader that produces the bytes as it goes: the run's whole
    // length first, then exactly that many bytes in order.
    void begin_bytes(std::uint64_t size) { begin(7), mix_le(size, 8); }
    void byte_of_run(std::uint8_t b) { mix(b); }
    void write_bytes(std::string_view bytes) {
        write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    // The fingerprint so far; the hasher is unchanged, so writing may go on.
    std::uint64_t finish() const {
        std::uint64_t s = state_;
        for (int i = 0; i < 8; ++i) s = (s ^ ((count_ >> (8 * i)) & 0xff)) * PRIME;
        return s;
    }

    std::uint64_t count() const { return count_; }
    std::uint32_t nan_count() const { return nan_count_; }

private:
    void begin(std::uint8_t tag) {
        ++count_;
        mix(tag);
    }
    void mix(std::uint8_t b) { state_ = (state_ ^ b) * PRIME; }
    void mix_le(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) mix(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    std::uint64_t state_ = OFFSET_BASIS;
    std::uint64_t count_ = 0;
    std::uint32_t nan_count_ = 0;
};

// "0x" and exactly 16 lower-case hex digits.
std::string to_hex64(std::uint64_t value);
// Exactly 18 characters: "0x" (lower-case x) and 16 hex digits of either case.
Result<std::uint64_t> from_hex64(std::string_view text);

struct Checksum {
    std::uint64_t value = 0;

    std::string to_hex() const { return to_hex64(value); }
    static Result<Checksum> from_hex(std::string_view text);

    auto operator<=>(const Checksum&) const = default;
};

}  // namespace engine_core
