#include "engine/assets/cipher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/assets/fingerprint.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/fault.hpp"

namespace engine_assets {

namespace {

// The keystream's constants. Changing any of them makes every sealed file baked so far
// unreadable, so they live here and nowhere else.
constexpr std::uint64_t MULTIPLIER = 0x5851f42d4c957f2dull;
constexpr std::uint64_t SEED_ADDEND = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t INCREMENT = 0xda3e39cb94b95bdbull;

// The built-in key's halves, kept apart so the key never stands in the binary as one value.
constexpr std::uint64_t KEY_FIRST = 0x6b3a9d17e4c25f81ull;
constexpr std::uint64_t KEY_SECOND = 0x92d4e07b31a86c5dull;

// The writer starts where the built-in key's first state is.
constexpr std::uint64_t WRITER_STATE = 0xf2c50f9c31bbbdc1ull;
static_assert(WRITER_STATE == (KEY_FIRST ^ KEY_SECOND) * MULTIPLIER + SEED_ADDEND);

constexpr std::uint64_t first_state(SealKey key) {
    return (key.first ^ key.second) * MULTIPLIER + SEED_ADDEND;
}

// XSH-RR output of a 64-bit LCG state: four bytes of stream per step.
constexpr std::uint32_t stream_word(std::uint64_t state) {
    const auto x = static_cast<std::uint32_t>(((state >> 45) ^ (state >> 27)) & 0xffffffffu);
    return std::rotr(x, static_cast<int>(state >> 59));
}

constexpr std::uint64_t next_state(std::uint64_t state) {
    return state * MULTIPLIER + INCREMENT;
}

void apply_keystream(std::span<std::uint8_t> bytes, std::uint64_t state) {
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::uint32_t out = stream_word(state);
        const std::size_t n = std::min<std::size_t>(4, bytes.size() - at);
        for (std::size_t i = 0; i < n; ++i) bytes[at + i] ^= static_cast<std::uint8_t>(out >> (8 * i));
        state = next_state(state);
    }
}

// Deciphers `n` bytes of `data` from offset `pos` on, where `state` is the keystream state of the
// word `pos` lies in, into `out` (when Store) and into the checksum (when Mix); moves `pos` and
// `state` past them. The stream's arithmetic and the stores run beside the checksum's chain of
// multiplies, which sets the pace. Works on copies of the state and the hasher, so that they stay
// in registers across the stores.
template <bool Store, bool Mix>
void decipher_run(const std::uint8_t* data, std::uint8_t* out, std::size_t n, std::size_t& pos,
                  std::uint64_t& state_io, engine_core::ChecksumHasher& hasher_io) {
    engine_core::ChecksumHasher hasher = hasher_io;
    std::uint64_t state = state_io;
    std::size_t p = pos;
    const auto one_byte = [&] {
        const auto b = static_cast<std::uint8_t>(data[p] ^ (stream_word(state) >> (8 * (p & 3))));
        if constexpr (Store) *out++ = b;
        if constexpr (Mix) hasher.byte_of_run(b);
        if ((++p & 3) == 0) state = next_state(state);
    };
    for (; n > 0 && (p & 3) != 0; --n) one_byte();
    for (; n >= 4; n -= 4, p += 4) {
        const std::uint8_t* in = data + p;
        // Little-endian on every machine: byte i takes the stream word's byte i.
        const std::uint32_t word = (std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 |
                                    std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24) ^
                                   stream_word(state);
        state = next_state(state);
        const std::array<std::uint8_t, 4> b{
            static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
        if constexpr (Store) {
            std::memcpy(out, b.data(), 4);
            out += 4;
        }
        if constexpr (Mix)
            for (const std::uint8_t v : b) hasher.byte_of_run(v);
    }
    for (; n > 0; --n) one_byte();
    pos = p;
    state_io = state;
    hasher_io = hasher;
}

}  // namespace

SealKey built_in_key() {
    // volatile: the halves are combined at run time, not folded into one constant.
    volatile std::uint64_t first = KEY_FIRST;
    volatile std::uint64_t second = KEY_SECOND;
    return SealKey{first, second};
}

std::uint64_t bytes_checksum(std::span<const std::uint8_t> bytes) {
    return content_checksum(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes write_sealed(Magic magic, std::uint16_t version, std::span<const std::uint8_t> payload) {
    Bytes out(magic.begin(), magic.end());
    out.reserve(payload.size() + SEALED_OVERHEAD);
    put_u16(out, version);
    out.insert(out.end(), payload.begin(), payload.end());
    put_u64(out, bytes_checksum(out));
    apply_keystream(out, WRITER_STATE);
    return out;
}

SealedReader::SealedReader(std::span<const std::uint8_t> data, std::uint64_t state, std::string_view asset)
    : data_(data), asset_(asset), body_end_(data.size() - 8), state_(state) {
    hasher_.write_u64(body_end_);
    hasher_.begin_bytes(body_end_);
}

engine_core::Result<SealedReader> SealedReader::open(std::span<const std::uint8_t> data, SealKey key,
                                                     Magic magic, engine_core::ErrorCode decrypt_code,
                                                     std::string_view asset) {
    if (data.size() < SEALED_OVERHEAD)
        return std::unexpected(corrupt(
            asset,
            fmt::format("a baked asset is at least {} bytes, this one is {}", SEALED_OVERHEAD, data.size())));
    SealedReader reader(data, first_state(key), asset);
    std::array<std::uint8_t, 6> front{};
    reader.advance(front.data(), front.size());
    if (!std::equal(magic.begin(), magic.end(), front.begin()))
        return engine_core::fail(
            engine_core::EngineError(decrypt_code,
                                     "the deciphered bytes do not begin with the expected magic; the key is "
                                     "wrong or the file is not this kind of baked asset")
                .with_asset(std::string(asset))
                .with_hint("a baked asset is deciphered with the key baked into engine-assets; a foreign or "
                           "damaged file does not decode"));
    reader.version_ = get_u16(front, 4);
    return reader;
}

void SealedReader::advance(std::uint8_t* out, std::size_t n) {
    if (n > remaining())
        engine_core::fault(fmt::format("a sealed file read wants {} bytes, {} remain", n, remaining()));
    if (out)
        decipher_run<true, true>(data_.data(), out, n, pos_, state_, hasher_);
    else
        decipher_run<false, true>(data_.data(), nullptr, n, pos_, state_, hasher_);
}

void SealedReader::read(std::span<std::uint8_t> out) {
    if (!out.empty()) advance(out.data(), out.size());
}

engine_core::Result<void> SealedReader::finish() {
    if (pos_ > body_end_) engine_core::fault("a sealed file is finished once");
    advance(nullptr, body_end_ - pos_);
    std::array<std::uint8_t, 8> stored_bytes{};
    decipher_run<true, false>(data_.data(), stored_bytes.data(), stored_bytes.size(), pos_, state_, hasher_);
    const std::uint64_t stored = get_u64(stored_bytes, 0);
    const std::uint64_t computed = hasher_.finish();
    if (stored != computed)
        return std::unexpected(corrupt(
            asset_,
            fmt::format("the file states checksum {:016x} but its bytes give {:016x}", stored, computed)));
    return {};
}

engine_core::Result<Unsealed> read_sealed(std::span<const std::uint8_t> data, SealKey key, Magic magic,
                                          engine_core::ErrorCode decrypt_code, std::string_view asset) {
    return read_sealed_after(data, key, magic, decrypt_code, asset, {});
}

engine_core::Result<Unsealed> read_sealed_after(std::span<const std::uint8_t> data, SealKey key, Magic magic,
                                                engine_core::ErrorCode decrypt_code, std::string_view asset,
                                                std::span<std::uint8_t> head) {
    SealedReader file = ENGINE_TRY(SealedReader::open(data, key, magic, decrypt_code, asset));
    Unsealed out{file.version(), {}, 0};
    // The head goes to the caller only once the file has proved whole.
    Bytes front;
    if (file.remaining() >= head.size()) {
        front.resize(head.size());
        file.read(front);
        out.head = head.size();
    }
    out.payload.resize(file.remaining());
    file.read(out.payload);
    ENGINE_TRY(file.finish());
    std::copy(front.begin(), front.end(), head.begin());
    return out;
}

engine_core::EngineError corrupt(std::string_view asset, std::string message) {
    return engine_core::EngineError(engine_core::ErrorCode::BAKED_ASSET_CORRUPT, std::move(message))
        .with_asset(std::string(asset))
        .with_hint("run engine bake again; a baked file is never edited by hand");
}

}  // namespace engine_assets
