#pragma once
// The keys of the pack formats: each game's content key, derived from its identifier and the
// built-in master secret, and the fixed structure key of pack directories and containers.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/pack/chacha.hpp"

namespace engine_pack::keys {

// The content key of one game: BLAKE3 of the master secret followed by the identifier.
chacha::Key game_key_for(std::string_view game_id);

// The key of every pack directory, its tag and every container body.
const chacha::Key& structure_key();

// The first 8 bytes of every deciphered pack directory.
const std::array<std::uint8_t, 8>& directory_sentinel();

}  // namespace engine_pack::keys
