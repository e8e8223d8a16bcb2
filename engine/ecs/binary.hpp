#pragma once
// The compact binary encoding of snapshots and component blocks: unsigned integers as 7-bit
// little-endian varints, signed ones zigzagged, floats as their little-endian bit patterns,
// texts and lists behind their varint length, records as their fields back to back. Nothing
// names, tags or versions a value: writer and reader walk the same layout.

#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_ecs {

// The one word by which messages name this encoding.
inline constexpr std::string_view BINARY_ENCODING_NAME = "binary";

enum class DecodeError : std::uint8_t {
    UnexpectedEnd,
    BadVarint,
    BadBool,
    BadUtf8,
    BadOptionTag,
    Value,
};

// The failure's text as messages carry it after their colon.
std::string_view describe(DecodeError error);

using engine_core::Result;

// A list reserves at most this much element storage up front, so a forged count costs little.
inline constexpr std::size_t MAX_LIST_RESERVE_BYTES = 1u << 20;

class BinaryWriter {
public:
    explicit BinaryWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void i8(std::int8_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) { varint(v); }
    void u64(std::uint64_t v) { varint(v); }
    void length(std::uint64_t n) { varint(n); }
    void i32(std::int32_t v) {
        varint((static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31));
    }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    void boolean(bool v) { out_.push_back(v ? 1 : 0); }
    void text(std::string_view s) {
        length(s.size());
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void bytes(std::span<const std::uint8_t> b) {
        length(b.size());
        out_.insert(out_.end(), b.begin(), b.end());
    }
    std::vector<std::uint8_t>& buffer() { return out_; }

private:
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    std::vector<std::uint8_t>& out_;
};

// Reads from the front of a byte view; a failed read leaves the position where it was.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> data) : data_(data) {}

    Result<std::uint8_t, DecodeError> u8();
    Result<std::int8_t, DecodeError> i8();
    Result<std::uint32_t, DecodeError> u32();
    Result<std::uint64_t, DecodeError> u64();
    Result<std::uint64_t, DecodeError> length() { return u64(); }
    Result<std::int32_t, DecodeError> i32();
    Result<float, DecodeError> f32();
    Result<bool, DecodeError> boolean();
    // 0 absent, 1 present; other tags are refused.
    Result<bool, DecodeError> option_tag();
    // A text's bytes, checked as UTF-8; the view points into the input.
    Result<std::string_view, DecodeError> text();
    // A byte list; the view points into the input.
    Result<std::span<const std::uint8_t>, DecodeError> bytes();

    std::size_t remaining() const { return data_.size() - pos_; }
    std::size_t position() const { return pos_; }

    // How many elements of `element_size` bytes a list of `count` may reserve before reading.
    std::size_t reserve_for(std::uint64_t count, std::size_t element_size) const {
        if (count > remaining()) return 0;
        const std::size_t cap = MAX_LIST_RESERVE_BYTES / (element_size ? element_size : 1);
        return static_cast<std::size_t>(count < cap ? count : cap);
    }

private:
    Result<std::uint64_t, DecodeError> varint(int max_bytes, std::uint8_t last_max);
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace engine_ecs
