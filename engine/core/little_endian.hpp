#pragma once
// Little-endian integers appended to and read from byte buffers: the byte order of every baked,
// packed and sealed file. Readers check the length first; these do not.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine_core {

template <class T>
void put_le(std::vector<std::uint8_t>& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    put_le(out, v);
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_le(out, v);
}
inline void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put_le(out, v);
}

template <class T>
T get_le(const std::uint8_t* p) {
    T v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
    return v;
}
inline std::uint16_t get_u16(std::span<const std::uint8_t> in, std::size_t at) {
    return get_le<std::uint16_t>(in.data() + at);
}
inline std::uint32_t get_u32(std::span<const std::uint8_t> in, std::size_t at) {
    return get_le<std::uint32_t>(in.data() + at);
}
inline std::uint64_t get_u64(std::span<const std::uint8_t> in, std::size_t at) {
    return get_le<std::uint64_t>(in.data() + at);
}

}  // namespace engine_core
