#pragma once
// The .sk2 pack archive: named entries, each enciphered with its game's key and addressed only
// by the BLAKE3 hash of its name, behind a directory enciphered with the structure key and
// closed by a keyed BLAKE3 tag.
//
//     auto bytes = engine_pack::pack::write_pack("kalmor3d", {{"ui/menu.ron", content}});
//     auto pack = engine_pack::pack::Pack::open(bytes, engine_pack::keys::game_key_for("kalmor3d"));
//     auto menu = pack->read("ui/menu.ron");  // the content again, or a PackError
//
// Layout (little-endian): a 42-byte header (magic "SK2\x01", version 2, game tag, directory
// offset and length, directory nonce), the enciphered payloads in ascending name-hash order,
// then the directory: sentinel, entry count, 92-byte entry records and the 32-byte tag.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/pack/blake3.hpp"
#include "engine/pack/chacha.hpp"
#include "engine/pack/error.hpp"

namespace engine_pack::pack {

using Bytes = std::vector<std::uint8_t>;
using NameHash = Digest;

inline constexpr std::uint32_t MAGIC = 0x01324B53;
inline constexpr std::uint16_t FORMAT_VERSION = 2;
inline constexpr std::size_t HEADER_SIZE = 42;
inline constexpr std::size_t ENTRY_RECORD_SIZE = 92;
// Sentinel and count before the records, tag after them.
inline constexpr std::size_t DIRECTORY_OVERHEAD = 48;

// The name's UTF-8 bytes exactly as given: no case folding, trimming or separator rewriting.
NameHash name_hash(std::string_view name);
// 64 lowercase hex digits in byte order.
std::string name_hash_hex(const NameHash& hash);
PackResult<NameHash> name_hash_from_hex(std::string_view text);
// The first 8 bytes of the identifier's BLAKE3 digest, little-endian.
std::uint64_t game_tag_for(std::string_view game_id);
// A function of name and plain content, so a changed content never reuses a keystream.
chacha::Nonce payload_nonce(ByteView name, ByteView content);

struct DirectoryEntry {
    NameHash name_hash{};
    std::uint64_t payload_offset = 0;
    std::uint64_t payload_size = 0;
    chacha::Nonce nonce{};
    Digest payload_hash{};
    bool operator==(const DirectoryEntry&) const = default;
};

struct EntryInfo {
    NameHash name_hash{};
    std::uint64_t size = 0;
    bool operator==(const EntryInfo&) const = default;
};

// An entry ready to be written; `RawEntry` is the same read back without a key.
struct Built {
    Bytes payload;
    NameHash name_hash{};
    Digest payload_hash{};
    chacha::Nonce nonce{};
    bool operator==(const Built&) const = default;
};
using RawEntry = Built;

struct HeaderAndDirectory {
    std::uint64_t game_tag = 0;
    std::vector<DirectoryEntry> entries;
};

struct RawPack {
    std::vector<RawEntry> entries;  // directory order
    std::uint64_t game_tag = 0;

    // The entry with this name hash (the last of equal ones), or none.
    const RawEntry* entry(const NameHash& hash) const;
};

// One (name, plain content) pair for `write_pack`.
using PlainEntry = std::pair<std::string, Bytes>;

// Enciphers every entry afresh with the key derived from `game_id`.
Bytes write_pack(std::string_view game_id, std::span<const PlainEntry> entries);
// Rebuilds a pack from enciphered entries, without any key; payload hashes are computed anew.
Bytes assemble_pack(std::uint64_t game_tag, std::span<const RawEntry> entries);
// Sorts the entries by name hash (stable) and writes the whole file.
Bytes serialize_pack(std::uint64_t game_tag, std::vector<Built> entries);

// Checks the header and the directory (range, sentinel, count, tag, order) and gives them.
PackResult<HeaderAndDirectory> read_header_and_directory(ByteView file);
// Reads every payload enciphered, checking its range and hash.
PackResult<RawPack> read_raw(ByteView file);

// An opened pack; immutable, so any number of threads may read it at once.
class Pack {
public:
    // Keeps a copy of the file. The key cannot be checked here: the directory does not use it.
    static PackResult<Pack> open(ByteView file, const chacha::Key& key);

    // The deciphered content of the entry with this exact name.
    PackResult<Bytes> read(std::string_view name) const;
    // The same into `content`, which takes the entry's size: a buffer reused from entry to entry
    // keeps its memory. On a failure `content` is left as it was.
    PackResult<void> read_into(std::string_view name, Bytes& content) const;
    std::vector<EntryInfo> entries() const;
    // Whether an entry has this name hash.
    bool contains(const NameHash& hash) const;

private:
    // A directory record in the lookup table; `real` is false for the gaps, which repeat the
    // next record so that the table's hashes never decrease.
    struct Slot {
        NameHash name_hash{};
        std::uint64_t payload_offset = 0;
        std::uint64_t payload_size = 0;
        chacha::Nonce nonce{};
        Digest payload_hash{};
        bool real = false;
    };

    Pack(Bytes file, const std::vector<DirectoryEntry>& directory, const chacha::Key& key);
    const Slot* find(const NameHash& hash) const;
    std::size_t home_of(std::uint64_t prefix) const;

    Bytes file_;
    // The records in directory order, each at its home slot (its hash's place in the range of
    // hashes, scaled to twice the entry count) or just after the records before it. A lookup
    // reads from the home slot on, mostly one or two records side by side: one fetch from
    // memory while payloads stream past, where a table of bucket starts took two.
    std::vector<Slot> slots_;
    std::uint64_t homes_ = 0;
    chacha::Key key_;
};

}  // namespace engine_pack::pack
