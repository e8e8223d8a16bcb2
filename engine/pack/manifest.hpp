#pragma once
// The release manifest: versions, compatibility hash, update source, build stamp, every released
// file and pack entry with size and BLAKE3 hash, three texts carried whole, and an Ed25519
// signature over the manifest's canonical text (written with the signature set to None).
//
//     auto signed_copy = engine_pack::manifest::sign_manifest(manifest, seed_hex);
//     auto text = signed_copy->to_ron();
//     auto read = engine_pack::manifest::Manifest::from_ron(*text);
//     auto ok = verify_manifest_keyed(*read, RELEASE_KEY, SignatureRule::Required);
//
// Formatting, key order and comments of a read text do not matter to the signature: it is
// checked over the text written anew.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack/blake3.hpp"
#include "engine/pack/error.hpp"

namespace engine_pack::manifest {

struct FileEntry {
    std::string path;  // relative to the installation folder, "/" between components
    std::uint64_t size = 0;
    std::string blake3;  // hash_bytes of the file
    bool operator==(const FileEntry&) const = default;
};

struct PackEntry {
    std::string pack;
    std::string name_hash;   // 64 lowercase hex digits
    std::uint64_t size = 0;  // of the enciphered payload
    std::string blake3;      // hash_bytes of the enciphered payload
    bool operator==(const PackEntry&) const = default;
};

struct Manifest {
    std::string engine_version;
    std::string game_version;
    std::uint64_t build_compat_hash = 0;
    std::string source;
    std::uint64_t built_at = 0;
    std::vector<FileEntry> files;
    std::vector<PackEntry> pack_entries;
    std::optional<std::string> launcher_config;
    std::optional<std::string> plugins_manifest;
    std::optional<std::string> background_png;  // base64
    std::optional<std::string> signature;       // 128 lowercase hex digits

    // The canonical text: fields in this order, empty ones left out where allowed, "\n" line
    // breaks, four-space indentation, no record names, no line break at the end.
    PackResult<std::string> to_ron() const;
    static PackResult<Manifest> from_ron(std::string_view text);

    // The first file whose path equals `path` byte for byte, or null.
    const FileEntry* entry(std::string_view path) const;
    // Every pack entry of `pack`, in manifest order; valid while the manifest lives.
    std::vector<const PackEntry*> pack_entries_for(std::string_view pack) const;

    bool operator==(const Manifest&) const = default;
};

// BLAKE3 of the bytes as 64 lowercase hex digits.
std::string hash_bytes(ByteView bytes);
// A digest written as `hash_bytes` writes it, for bytes hashed piece by piece.
std::string digest_text(const Digest& digest);
// RFC 4648 with padding, no line breaks.
std::string base64_encode(ByteView bytes);
// Ignores space, tab, line feed, form feed and carriage return anywhere.
PackResult<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The text that is signed: the canonical text with `signature` None.
PackResult<std::string> signature_payload(const Manifest& manifest);
// A copy signed with the 32-byte Ed25519 seed given as 64 hex digits.
PackResult<Manifest> sign_manifest(const Manifest& manifest, std::string_view seed_hex);
// Strict Ed25519 verification against the public key given as 64 hex digits.
PackResult<void> verify_signature(const Manifest& manifest, std::string_view public_key_hex);

// Whether an unsigned manifest may pass `verify_manifest_keyed`. Everything that acts on a
// manifest requires the signature; only tools that ask for it take `Optional`.
enum class SignatureRule : bool { Optional, Required };

// With `Optional` nothing is checked; with `Required` the signature must verify against the key.
PackResult<void> verify_manifest_keyed(const Manifest& manifest,
                                       std::optional<std::string_view> public_key_hex, SignatureRule rule);

}  // namespace engine_pack::manifest
