#include "engine/assets/cipher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "engine/assets/fingerprint.hpp"
#include "engine/core/checksum.hpp"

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

void apply_keystream(std::span<std::uint8_t> bytes, std::uint64_t state) {
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::uint32_t out = stream_word(state);
        const std::size_t n = std::min<std::size_t>(4, bytes.size() - at);
        for (std::size_t i = 0; i < n; ++i) bytes[at + i] ^= static_cast<std::uint8_t>(out >> (8 * i));
        state = state * MULTIPLIER + INCREMENT;
    }
}

// Deciphers `in` into `out` and returns bytes_checksum of the first `checked` deciphered bytes,
// worked out in the same pass (the length, then the byte run fed as it is deciphered), so the
// stream's arithmetic runs beside the checksum's chain of multiplies instead of in a pass of its
// own. A test holds it to bytes_checksum.
std::uint64_t decipher_checked(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t checked,
                               std::uint64_t state) {
    engine_core::ChecksumHasher hasher;
    hasher.write_u64(checked);
    hasher.begin_bytes(checked);
    std::size_t at = 0;
    for (; at + 4 <= checked; at += 4) {
        const std::uint32_t stream = stream_word(state);
        for (std::size_t i = 0; i < 4; ++i) {
            const auto b =
                static_cast<std::uint8_t>(in[at + i] ^ static_cast<std::uint8_t>(stream >> (8 * i)));
            out[at + i] = b;
            hasher.byte_of_run(b);
        }
        state = state * MULTIPLIER + INCREMENT;
    }
    for (; at < in.size(); at += 4) {
        const std::uint32_t stream = stream_word(state);
        for (std::size_t i = 0; i < 4 && at + i < in.size(); ++i) {
            const auto b =
                static_cast<std::uint8_t>(in[at + i] ^ static_cast<std::uint8_t>(stream >> (8 * i)));
            out[at + i] = b;
            if (at + i < checked) hasher.byte_of_run(b);
        }
        state = state * MULTIPLIER + INCREMENT;
    }
    return hasher.finish();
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

engine_core::Result<Unsealed> read_sealed(std::span<const std::uint8_t> data, SealKey key, Magic magic,
                                          engine_core::ErrorCode decrypt_code, std::string_view asset) {
    return read_sealed_after(data, key, magic, decrypt_code, asset, {});
}

engine_core::Result<Unsealed> read_sealed_after(std::span<const std::uint8_t> data, SealKey key, Magic magic,
                                                engine_core::ErrorCode decrypt_code, std::string_view asset,
                                                std::span<std::uint8_t> head) {
    if (data.size() < SEALED_OVERHEAD)
        return std::unexpected(corrupt(
            asset,
            fmt::format("a baked asset is at least {} bytes, this one is {}", SEALED_OVERHEAD, data.size())));
    Bytes clear(data.size());
    const std::uint64_t computed = decipher_checked(data, clear.data(), data.size() - 8, first_state(key));
    if (!std::equal(magic.begin(), magic.end(), clear.begin()))
        return engine_core::fail(
            engine_core::EngineError(decrypt_code,
                                     "the deciphered bytes do not begin with the expected magic; the key is "
                                     "wrong or the file is not this kind of baked asset")
                .with_asset(std::string(asset))
                .with_hint("a baked asset is deciphered with the key baked into engine-assets; a foreign or "
                           "damaged file does not decode"));
    const std::size_t body = clear.size() - 8;
    const std::uint64_t stored = get_u64(clear, body);
    if (stored != computed)
        return std::unexpected(corrupt(
            asset,
            fmt::format("the file states checksum {:016x} but its bytes give {:016x}", stored, computed)));
    Unsealed out{get_u16(clear, 4), {}, 0};
    // The payload moves to the front of its own storage: a move within memory already touched,
    // where a new vector would be allocated, faulted in and copied.
    std::size_t skip = 6;
    if (body - skip >= head.size()) {
        std::copy_n(clear.begin() + 6, head.size(), head.begin());
        skip += head.size();
        out.head = head.size();
    }
    clear.erase(clear.begin(), clear.begin() + static_cast<std::ptrdiff_t>(skip));
    clear.resize(body - skip);
    out.payload = std::move(clear);
    return out;
}

engine_core::EngineError corrupt(std::string_view asset, std::string message) {
    return engine_core::EngineError(engine_core::ErrorCode::BAKED_ASSET_CORRUPT, std::move(message))
        .with_asset(std::string(asset))
        .with_hint("run engine bake again; a baked file is never edited by hand");
}

}  // namespace engine_assets
