/*
 * Decodes values from the front of a byte view, moving a shared position forward only when a read
 * succeeds. Integers go through one varint routine whose limits depend on the width, and lengths
 * for byte lists and texts build on it. Failures come back as DecodeError values, which ENGINE_TRY
 * passes up to the caller.
 */
#include "engine/ecs/binary.hpp"

#include "engine/core/text.hpp"

namespace engine_ecs {

// The return after the switch answers for a value outside the named enumerators, which a cast
// could produce.
std::string_view describe(DecodeError error) {
    switch (error) {
        case DecodeError::UnexpectedEnd: return "Hit the end of buffer, expected more data";
        case DecodeError::BadVarint: return "A varint did not terminate within the bytes its width allows";
        case DecodeError::BadBool: return "Found a bool that wasn't 0 or 1";
        case DecodeError::BadUtf8: return "Tried to parse invalid utf-8";
        case DecodeError::BadOptionTag: return "Found an Option discriminant that wasn't 0 or 1";
        case DecodeError::Value: return "The bytes do not form a valid value of the expected type";
    }
    return "The bytes do not form a valid value of the expected type";
}

// Each byte gives seven bits, lowest group first: 0xac 0x02 is 44 + (2 << 7) = 300. The local
// cursor is stored in pos_ only at the terminating byte, so an error leaves the reader where it
// was.
Result<std::uint64_t, DecodeError> BinaryReader::varint(int max_bytes, std::uint8_t last_max) {
    std::uint64_t value = 0;
    std::size_t p = pos_;
    for (int i = 0; i < max_bytes; ++i) {
        if (p >= data_.size()) return std::unexpected(DecodeError::UnexpectedEnd);
        const std::uint8_t byte = data_[p++];
        // The final allowed byte may carry only the bits that still fit. For u32 the fifth byte
        // starts at bit 28, so it may be at most 0x0f; for u64 the tenth holds bit 63 alone. The
        // same test refuses a continuation bit there.
        if (i == max_bytes - 1 && byte > last_max) return std::unexpected(DecodeError::BadVarint);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            pos_ = p;
            return value;
        }
    }
    return std::unexpected(DecodeError::BadVarint);
}

Result<std::uint8_t, DecodeError> BinaryReader::u8() {
    if (remaining() < 1) return std::unexpected(DecodeError::UnexpectedEnd);
    return data_[pos_++];
}

Result<std::int8_t, DecodeError> BinaryReader::i8() {
    auto b = ENGINE_TRY(u8());
    return static_cast<std::int8_t>(b);
}

Result<std::uint32_t, DecodeError> BinaryReader::u32() {
    auto v = ENGINE_TRY(varint(5, 0x0f));
    return static_cast<std::uint32_t>(v);
}

Result<std::uint64_t, DecodeError> BinaryReader::u64() { return varint(10, 0x01); }

Result<std::int32_t, DecodeError> BinaryReader::i32() {
    auto v = ENGINE_TRY(u32());
    // Undoes the zigzag: the low bit selects an all-ones or all-zero mask. 1 becomes 0 ^
    // 0xffffffff = -1, and 4 becomes 2.
    return static_cast<std::int32_t>((v >> 1) ^ (0u - (v & 1u)));
}

Result<float, DecodeError> BinaryReader::f32() {
    if (remaining() < 4) return std::unexpected(DecodeError::UnexpectedEnd);
    std::uint32_t bits = 0;
    // Building the bits with shifts gives the same result on any host byte order: 00 00 80 3f
    // becomes 0x3f800000, which is 1.0f.
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

Result<bool, DecodeError> BinaryReader::boolean() {
    if (remaining() < 1) return std::unexpected(DecodeError::UnexpectedEnd);
    // The byte is looked at before pos_ moves, so a refused value stays unread.
    const std::uint8_t b = data_[pos_];
    if (b > 1) return std::unexpected(DecodeError::BadBool);
    ++pos_;
    return b == 1;
}

Result<bool, DecodeError> BinaryReader::option_tag() {
    if (remaining() < 1) return std::unexpected(DecodeError::UnexpectedEnd);
    const std::uint8_t b = data_[pos_];
    if (b > 1) return std::unexpected(DecodeError::BadOptionTag);
    ++pos_;
    return b == 1;
}

Result<std::span<const std::uint8_t>, DecodeError> BinaryReader::bytes() {
    const std::size_t start = pos_;
    auto n = ENGINE_TRY(length());
    // The 64-bit length is compared before it is narrowed to size_t. On failure the length prefix
    // has already been consumed, hence the return to start.
    if (n > remaining()) {
        pos_ = start;
        return std::unexpected(DecodeError::UnexpectedEnd);
    }
    auto out = data_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return out;
}

Result<std::string_view, DecodeError> BinaryReader::text() {
    const std::size_t start = pos_;
    auto b = ENGINE_TRY(bytes());
    std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
    if (!engine_core::is_valid_utf8(s)) {
        // bytes() succeeded and moved past prefix and contents, so both are given back here.
        pos_ = start;
        return std::unexpected(DecodeError::BadUtf8);
    }
    return s;
}

}  // namespace engine_ecs
