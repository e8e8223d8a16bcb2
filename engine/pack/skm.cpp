/*
 * Turns a manifest into an enciphered container and back. Writing serialises the manifest, derives
 * the nonce from that text and enciphers the body; reading undoes this in reverse, checking size,
 * magic and UTF-8 before the parser sees the text. Both directions must use the same structure key
 * and start the keystream at counter 0.
 */
#include "engine/pack/skm.hpp"

#include <algorithm>
#include <string_view>

#include "engine/core/text.hpp"
#include "engine/pack/chacha.hpp"
#include "engine/pack/keys.hpp"

namespace engine_pack::skm {

using engine_core::ErrorCode;

PackResult<std::vector<std::uint8_t>> write_skm(const manifest::Manifest& manifest) {
    const std::string text = ENGINE_TRY(manifest.to_ron());
    const Digest digest = blake3({as_bytes("skm"), as_bytes(text)});
    chacha::Nonce nonce;
    std::copy_n(digest.begin(), nonce.size(), nonce.begin());
    std::vector<std::uint8_t> out;
    out.reserve(HEADER_SIZE + text.size());
    // Lowest byte first, so 0x014D4B53 comes out as 53 4B 4D 01, "SKM\x01".
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(MAGIC >> (8 * i)));
    out.insert(out.end(), nonce.begin(), nonce.end());
    out.insert(out.end(), text.begin(), text.end());
    // Only the body is enciphered, as the reader needs the nonce in the clear.
    chacha::apply_keystream(keys::structure_key(), 0, nonce, std::span(out).subspan(HEADER_SIZE));
    return out;
}

PackResult<Bootstrap> read_skm(ByteView file) {
    // Must come before the indexed reads below. Exactly 16 bytes pass and give an empty text,
    // which is left to the parser.
    if (file.size() < HEADER_SIZE)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "die Datei ist zu kurz für einen SKM-Kopf");
    std::uint32_t magic = 0;
    for (int i = 3; i >= 0; --i) magic = magic << 8 | file[static_cast<std::size_t>(i)];
    if (magic != MAGIC)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "kein SKM: das Magic am Dateianfang fehlt");
    chacha::Nonce nonce;
    std::copy_n(file.begin() + 4, nonce.size(), nonce.begin());
    std::string text(file.begin() + HEADER_SIZE, file.end());
    // Applying the same keystream a second time restores the text.
    chacha::apply_keystream(keys::structure_key(), 0, nonce,
                            std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (!engine_core::is_valid_utf8(text))
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "der dekodierte SKM-Inhalt ist kein gültiger Text");
    return Bootstrap{ENGINE_TRY(manifest::Manifest::from_ron(text))};
}

}  // namespace engine_pack::skm
