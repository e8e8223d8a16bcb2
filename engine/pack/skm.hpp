#pragma once
// The .skm container: one release manifest as RON text, enciphered with the structure key.
// Layout: magic "SKM\x01", a 12-byte nonce (BLAKE3 of "skm" and the text), then the body to the
// end of the file. It hides the text from casual reading; only the manifest's signature says
// whether the manifest is genuine.

#include <cstdint>
#include <vector>

#include "engine/pack/blake3.hpp"
#include "engine/pack/error.hpp"
#include "engine/pack/manifest.hpp"

namespace engine_pack::skm {

inline constexpr std::uint32_t MAGIC = 0x014D4B53;
inline constexpr std::size_t HEADER_SIZE = 16;

struct Bootstrap {
    manifest::Manifest manifest;
};

// The same manifest always gives the same bytes.
PackResult<std::vector<std::uint8_t>> write_skm(const manifest::Manifest& manifest);
PackResult<Bootstrap> read_skm(ByteView file);

}  // namespace engine_pack::skm
