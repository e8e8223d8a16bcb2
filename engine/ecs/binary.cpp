#include "engine/ecs/binary.hpp"

#include "engine/core/text.hpp"

namespace engine_ecs {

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

Decoded<std::uint64_t> BinaryReader::varint(int max_bytes, std::uint8_t last_max) {
    std::uint64_t value = 0;
    std::size_t p = pos_;
    for (int i = 0; i < max_bytes; ++i) {
        if (p >= data_.size()) return std::unexpected(DecodeError::UnexpectedEnd);
        const std::uint8_t byte = data_[p++];
        if (i == max_bytes - 1 && byte > last_max) return std::unexpected(DecodeError::BadVarint);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            pos_ = p;
            return value;
        }
    }
    return std::unexpected(DecodeError::BadVarint);
}

Decoded<std::uint8_t> BinaryReader::u8() {
    if (remaining() < 1) return std::unexpected(DecodeError::UnexpectedEnd);
    return data_[pos_++];
}

Decoded<std::int8_t> BinaryReader::i8() {
    auto b = u8();
    if (!b) return std::unexpected(b.error());
    return static_cast<std::int8_t>(*b);
}

Decoded<std::uint32_t> BinaryReader::u32() {
    auto v = varint(5, 0x0f);
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint32_t>(*v);
}

Decoded<std::uint64_t> BinaryReader::u64() { return varint(10, 0x01); }

Decoded<std::int32_t> BinaryReader::i32() {
    auto v = u32();
    if (!v) return std::unexpected(v.error());
    return static_cast<std::int32_t>((*v >> 1) ^ (0u - (*v & 1u)));
}

Decoded<float> BinaryReader::f32() {
    if (remaining() < 4) return std::unexpected(DecodeError::UnexpectedEnd);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

Decoded<bool> BinaryReader::boolean() {
    if (remaining() < 1) return std::unexpected(DecodeError::UnexpectedEnd);
    const std::uint8_t b = data_[pos_];
    if (b > 1) return std::unexpected(DecodeError::BadBool);
    ++pos_;
    return b == 1;
}

Decoded<bool> BinaryReader::option_tag() {
    if (remaining() < 1) return std::unexpected(DecodeError::UnexpectedEnd);
    const std::uint8_t b = data_[pos_];
    if (b > 1) return std::unexpected(DecodeError::BadOptionTag);
    ++pos_;
    return b == 1;
}

Decoded<std::span<const std::uint8_t>> BinaryReader::bytes() {
    const std::size_t start = pos_;
    auto n = length();
    if (!n) return std::unexpected(n.error());
    if (*n > remaining()) {
        pos_ = start;
        return std::unexpected(DecodeError::UnexpectedEnd);
    }
    auto out = data_.subspan(pos_, static_cast<std::size_t>(*n));
    pos_ += static_cast<std::size_t>(*n);
    return out;
}

Decoded<std::string_view> BinaryReader::text() {
    const std::size_t start = pos_;
    auto b = bytes();
    if (!b) return std::unexpected(b.error());
    std::string_view s(reinterpret_cast<const char*>(b->data()), b->size());
    if (!engine_core::is_valid_utf8(s)) {
        pos_ = start;
        return std::unexpected(DecodeError::BadUtf8);
    }
    return s;
}

}  // namespace engine_ecs
