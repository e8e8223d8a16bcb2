#pragma once
// The check the component fuzz targets share: a value that reads, from a snapshot block or from
// RON text, writes a block that reads back to the same bytes, and a block never reads past its
// own end.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ecs/binary.hpp"

namespace fuzz_support {

template <class T>
void check_block(const T& value) {
    std::vector<std::uint8_t> bytes;
    engine_ecs::BinaryWriter out(bytes);
    value.write_binary(out);
    engine_ecs::BinaryReader in(bytes);
    auto again = T::read_binary(in);
    if (!again || in.remaining() != 0) std::abort();
    std::vector<std::uint8_t> rewritten;
    engine_ecs::BinaryWriter out2(rewritten);
    again->write_binary(out2);
    if (rewritten != bytes) std::abort();
}

template <class T>
void exercise(std::span<const std::uint8_t> data) {
    engine_ecs::BinaryReader in(data);
    auto value = T::read_binary(in);
    if (in.position() > data.size()) std::abort();
    if (value) check_block(*value);
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    auto parsed = T::read_ron(text);
    if (parsed) check_block(*parsed);
}

}  // namespace fuzz_support
