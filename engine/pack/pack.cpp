/*
 * Writes and reads .sk2 packs. When writing, entries are enciphered or taken over as they are,
 * then sorted by name hash and laid out behind the header, with the enciphered directory at the
 * end. When reading, the header and directory are checked first, and both the keyless reader and
 * the opened pack build on that result. Payload ranges and hashes are checked only when a payload
 * is fetched. An opened pack spreads its directory over a table in which a lookup starts near the
 * right place and scans forward, relying on the sorted order.
 */
#include "engine/pack/pack.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/little_endian.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/keys.hpp"

namespace engine_pack::pack {
namespace {

using engine_core::ErrorCode;

using engine_core::put_u16;
using engine_core::put_u32;
using engine_core::put_u64;

// Appends the raw bytes without a length, so the reader has to know the size of each field from
// the format.
template <std::size_t N>
void put(Bytes& out, const std::array<std::uint8_t, N>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads eight bytes without any bounds check; callers make sure beforehand that they are there.
std::uint64_t get_u64(const std::uint8_t* p) {
    return engine_core::get_le<std::uint64_t>(p);
}
template <std::size_t N>
std::array<std::uint8_t, N> get(const std::uint8_t* p) {
    std::array<std::uint8_t, N> out;
    // Copying instead of casting the pointer means that fields may lie at unaligned offsets, as
    // the nonce at byte 30 of the header does.
    std::memcpy(out.data(), p, N);
    return out;
}

// Gives -1 for any other character, so the sign must be tested before the value is shifted.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether [offset, offset + size) lies inside a file of `length` bytes, without overflow.
bool in_file(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
    // Adding first could wrap: with offset 100 and size 2^64 - 1 the sum is 99 and would seem to
    // fit a file of 200 bytes. Here the size is compared with 200 - 100 instead and refused. An
    // empty range right at the end of the file is accepted.
    return offset <= length && size <= length - offset;
}

chacha::Nonce directory_nonce(std::span<const Built> sorted) {
    Bytes input = {'d', 'i', 'r'};
    input.reserve(3 + 32 * sorted.size());
    for (const Built& b : sorted) put(input, b.name_hash);
    const Digest d = blake3(input);
    return get<12>(d.data());
}

// The last entry whose hash equals `hash`, by the upper-half binary search.
template <class T, class HashOf>
const T* find_last(std::span<const T> sorted, const NameHash& hash, HashOf hash_of) {
    // The search gives the first entry greater than the hash, so a match can only be the one
    // before it. Among hashes A, B, B, C a search for B stops at C and steps back to the second B.
    // If the hash is missing, the step back lands on a smaller one and the final comparison
    // refuses it. The entries must be sorted.
    auto it = std::upper_bound(sorted.begin(), sorted.end(), hash,
                               [&](const NameHash& h, const T& e) { return h < hash_of(e); });
    if (it == sorted.begin()) return nullptr;
    --it;
    return hash_of(*it) == hash ? &*it : nullptr;
}

// Ordered as the hashes' bytes are.
std::uint64_t hash_prefix(const NameHash& hash) {
    std::uint64_t p = 0;
    // The first byte ends up as the highest one, so comparing two prefixes as numbers agrees with
    // comparing the arrays. A little-endian read would break that, and with it the table in Pack.
    for (std::size_t i = 0; i < 8; ++i) p = p << 8 | hash[i];
    return p;
}

}  // namespace

NameHash name_hash(std::string_view name) {
    return blake3(as_bytes(name));
}

std::string name_hash_hex(const NameHash& hash) {
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : hash) engine_core::append_hex_byte(out, b);
    return out;
}

PackResult<NameHash> name_hash_from_hex(std::string_view text) {
    // The length is settled first because the loop reads up to index 63 without further checks.
    if (text.size() != 64)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED,
                         "a name hash must be 64 hex digits, got " + std::to_string(text.size()));
    NameHash out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hex_digit_value(text[2 * i]);
        const int lo = hex_digit_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "a name hash is not valid lowercase hex");
        // For "af" this is 10 << 4 | 15, which is 175.
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::uint64_t game_tag_for(std::string_view game_id) {
    // The temporary digest lives until the end of this statement, so reading through its pointer
    // is valid.
    return get_u64(blake3(as_bytes(game_id)).data());
}

chacha::Nonce payload_nonce(ByteView name, ByteView content) {
    return get<12>(blake3({name, content}).data());
}

// Each payload starts at block 0 of its own keystream, chosen by the entry's nonce. The directory
// stores that nonce, so a reader can decipher an entry without knowing the others.
Bytes write_pack(std::string_view game_id, std::span<const PlainEntry> entries) {
    const chacha::Key key = keys::game_key_for(game_id);
    std::vector<Built> built;
    built.reserve(entries.size());
    for (const auto& [name, content] : entries) {
        Built b;
        b.nonce = payload_nonce(as_bytes(name), content);
        b.payload = content;
        chacha::apply_keystream(key, 0, b.nonce, b.payload);
        // Must follow the enciphering: readers compare this hash with the bytes as they lie in the
        // file, before deciphering, and read_raw does so without a key.
        b.payload_hash = blake3(b.payload);
        b.name_hash = name_hash(name);
        built.push_back(std::move(b));
    }
    return serialize_pack(game_tag_for(game_id), std::move(built));
}

// The payloads are already enciphered, so each nonce has to be carried over unchanged; with
// another one the content could not be recovered. A payload hash in the input is ignored.
Bytes assemble_pack(std::uint64_t game_tag, std::span<const RawEntry> entries) {
    std::vector<Built> built;
    built.reserve(entries.size());
    for (const RawEntry& raw : entries) {
        Built b;
        b.payload = raw.payload;
        b.name_hash = raw.name_hash;
        b.nonce = raw.nonce;
        b.payload_hash = blake3(b.payload);
        built.push_back(std::move(b));
    }
    return serialize_pack(game_tag, std::move(built));
}

Bytes serialize_pack(std::uint64_t game_tag, std::vector<Built> entries) {
    // The reader refuses descending hashes, and both lookups depend on the order. Stability
    // matters for duplicates: entries with equal hashes keep the order they were given in, and
    // lookups then find the one given last.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Built& a, const Built& b) { return a.name_hash < b.name_hash; });
    std::uint64_t payload_bytes = 0;
    for (const Built& b : entries) payload_bytes += b.payload.size();
    // For two entries this is 48 + 92 * 2 = 232 bytes. A record has 32 + 8 + 8 + 12 + 32 = 92
    // bytes, and the fields written below must add up to exactly that.
    const std::uint64_t dir_length = DIRECTORY_OVERHEAD + ENTRY_RECORD_SIZE * entries.size();

    Bytes dir;
    dir.reserve(dir_length);
    put(dir, keys::directory_sentinel());
    put_u64(dir, entries.size());
    // Payloads lie back to back behind the header. With sizes 10 and 5 the offsets are 42 and 52,
    // and the directory starts at 57. The payload loop further down must run in the same order, or
    // the offsets would point to other entries.
    std::uint64_t offset = HEADER_SIZE;
    for (const Built& b : entries) {
        put(dir, b.name_hash);
        put_u64(dir, offset);
        put_u64(dir, b.payload.size());
        put(dir, b.nonce);
        put(dir, b.payload_hash);
        offset += b.payload.size();
    }
    // The tag is computed before it is appended, so it covers the sentinel, the count and the
    // records in plain form, but not itself.
    put(dir, blake3_keyed(keys::structure_key(), dir));
    const chacha::Nonce dir_nonce = directory_nonce(entries);
    // Comes after the tag, so that the tag is enciphered too; the reader undoes the two steps in
    // reverse order.
    chacha::apply_keystream(keys::structure_key(), 0, dir_nonce, dir);

    Bytes out;
    out.reserve(HEADER_SIZE + payload_bytes + dir_length);
    // The field positions are 0, 4, 6, 14, 22 and 30, with the header ending at 42.
    // read_header_and_directory uses the same numbers, so both have to change together.
    put_u32(out, MAGIC);
    put_u16(out, FORMAT_VERSION);
    put_u64(out, game_tag);
    put_u64(out, HEADER_SIZE + payload_bytes);
    put_u64(out, dir_length);
    put(out, dir_nonce);
    for (const Built& b : entries) out.insert(out.end(), b.payload.begin(), b.payload.end());
    out.insert(out.end(), dir.begin(), dir.end());
    return out;
}

// The checks build on one another: each makes the next read valid. Payload ranges are not looked
// at here, so whoever uses an entry's offset and size has to check them against the file.
PackResult<HeaderAndDirectory> read_header_and_directory(ByteView file) {
    if (file.size() < HEADER_SIZE)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "die Datei ist zu kurz fuer einen SK2-Kopf");
    const std::uint8_t* h = file.data();
    // Each byte is widened before the shift, because a byte above 127 shifted by 24 does not fit
    // into a signed int.
    const std::uint32_t magic = static_cast<std::uint32_t>(h[0]) | static_cast<std::uint32_t>(h[1]) << 8 |
                                static_cast<std::uint32_t>(h[2]) << 16 |
                                static_cast<std::uint32_t>(h[3]) << 24;
    if (magic != MAGIC)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "kein SK2-Paket: das Magic am Dateianfang fehlt");
    const std::uint16_t version = static_cast<std::uint16_t>(h[4] | h[5] << 8);
    if (version != FORMAT_VERSION)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED,
                         "unbekannte SK2-Format-Version " + std::to_string(version) + ", erwartet " +
                             std::to_string(FORMAT_VERSION) + "; ein aelteres Paket muss neu gebaut werden");
    HeaderAndDirectory out;
    out.game_tag = get_u64(h + 6);
    const std::uint64_t dir_offset = get_u64(h + 14);
    const std::uint64_t dir_length = get_u64(h + 22);
    const chacha::Nonce dir_nonce = get<12>(h + 30);
    // Has to come before the copy below, whose iterators would otherwise point outside the file.
    if (!in_file(dir_offset, dir_length, file.size()))
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED,
                         "der Verzeichnis-Bereich liegt ausserhalb der Datei");

    // Bounded by the file's size, checked just above.
    Bytes dir(file.begin() + static_cast<std::ptrdiff_t>(dir_offset),
              file.begin() + static_cast<std::ptrdiff_t>(dir_offset + dir_length));
    // With at least 48 bytes, the sentinel, the count at offset 8 and the closing tag can be read
    // without further checks.
    if (dir.size() < DIRECTORY_OVERHEAD)
        return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED, "das entschluesselte Verzeichnis ist zu kurz");
    // The cipher combines the data with its keystream by XOR, so the same call enciphers and
    // deciphers.
    chacha::apply_keystream(keys::structure_key(), 0, dir_nonce, dir);
    if (!std::equal(keys::directory_sentinel().begin(), keys::directory_sentinel().end(), dir.begin()))
        return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED,
                         "der Verzeichnis-Sentinel stimmt nicht: falscher STRUCT_KEY oder beschaedigt");
    const std::uint64_t count = get_u64(dir.data() + 8);
    // The division keeps the product from wrapping. Without it a count of 2^62 would pass in an
    // empty 48-byte directory, since 92 * 2^62 is a multiple of 2^64 and becomes 0.
    if (count > (UINT64_MAX - DIRECTORY_OVERHEAD) / ENTRY_RECORD_SIZE ||
        dir.size() != DIRECTORY_OVERHEAD + ENTRY_RECORD_SIZE * count)
        return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED,
                         "die Eintragszahl des Verzeichnisses passt nicht zu seiner Laenge");
    // The tag covers everything before its own 32 bytes. With one entry the directory has 140
    // bytes and the tag covers 108 of them. It is compared before any record is parsed.
    const std::size_t body = dir.size() - 32;
    const Digest tag = blake3_keyed(keys::structure_key(), ByteView(dir.data(), body));
    if (!std::equal(tag.begin(), tag.end(), dir.begin() + static_cast<std::ptrdiff_t>(body)))
        return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED,
                         "der Verzeichnis-MAC stimmt nicht: eine Nonce, ein Offset oder eine Laenge im "
                         "Verzeichnis wurde veraendert oder das Paket ist beschaedigt");

    // The count has been matched against the real length, so the reservation stays in proportion
    // to the file.
    out.entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Records start after the 8-byte sentinel and the 8-byte count. The offsets 0, 32, 40, 48
        // and 60 below follow the order in which serialize_pack writes the fields.
        const std::uint8_t* r = dir.data() + 16 + ENTRY_RECORD_SIZE * i;
        DirectoryEntry e;
        e.name_hash = get<32>(r);
        e.payload_offset = get_u64(r + 32);
        e.payload_size = get_u64(r + 40);
        e.nonce = get<12>(r + 48);
        e.payload_hash = get<32>(r + 60);
        // Equal neighbours are allowed, because the writer keeps duplicates. A smaller hash after
        // a greater one is refused, as both lookups would miss entries in an unsorted directory.
        if (!out.entries.empty() && out.entries.back().name_hash > e.name_hash)
            return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED,
                             "das Verzeichnis ist nicht nach Namens-Hash sortiert: beschaedigtes oder "
                             "manipuliertes Paket");
        out.entries.push_back(e);
    }
    return out;
}

PackResult<RawPack> read_raw(ByteView file) {
    HeaderAndDirectory hd = ENGINE_TRY(read_header_and_directory(file));
    RawPack out;
    out.game_tag = hd.game_tag;
    out.entries.reserve(hd.entries.size());
    for (const DirectoryEntry& e : hd.entries) {
        // Must come before subspan, which is undefined for a range outside the file. One bad
        // payload makes the whole call fail, unlike Pack, which reports it only when that entry is
        // read.
        if (!in_file(e.payload_offset, e.payload_size, file.size()))
            return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "eine Nutzlast liegt ausserhalb der Datei");
        const ByteView payload = file.subspan(e.payload_offset, e.payload_size);
        if (blake3(payload) != e.payload_hash)
            return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED,
                             "ein Nutzlast-Hash stimmt nicht: beschaedigtes oder veraendertes Paket");
        // The values are given by position and must follow the field order of Built. The payload
        // is copied, so the result does not depend on the file's memory.
        out.entries.push_back(
            RawEntry{Bytes(payload.begin(), payload.end()), e.name_hash, e.payload_hash, e.nonce});
    }
    return out;
}

const RawEntry* RawPack::entry(const NameHash& hash) const {
    // The pointer leads into the entries vector and becomes invalid when that vector is changed or
    // destroyed.
    return find_last(std::span<const RawEntry>(entries), hash, [](const RawEntry& e) { return e.name_hash; });
}

PackResult<Pack> Pack::open(ByteView file, const chacha::Key& key) {
    // Only the header and the directory are checked at this point. A damaged payload does not keep
    // the pack from opening and shows up when its entry is read.
    HeaderAndDirectory hd = ENGINE_TRY(read_header_and_directory(file));
    return Pack(Bytes(file.begin(), file.end()), hd.entries, key);
}

Pack::Pack(Bytes file, const std::vector<DirectoryEntry>& directory, const chacha::Key& key)
    : file_(std::move(file)),
      homes_(std::min(2 * std::uint64_t{directory.size()}, std::uint64_t{1} << 32)),
      key_(key) {
    // Half the homes stay free, so records rarely lie far from theirs. At most 2^32 of them, so
    // that scaling a prefix cannot overflow.
    slots_.reserve(homes_ + 1);
    for (const DirectoryEntry& e : directory) {
        // With two entries there are four homes. Prefixes starting 0x40000000 and 0x50000000 both
        // scale to home 1, so the first record goes to slot 1 after one gap, and the second to
        // slot 2, right behind it. No record ever lands before its home, which find relies on.
        const std::size_t home = home_of(hash_prefix(e.name_hash));
        if (slots_.size() < home) slots_.resize(home);
        slots_.push_back(
            Slot{e.name_hash, e.payload_offset, e.payload_size, e.nonce, e.payload_hash, /*real=*/true});
    }
    // Runs backwards so that a run of several gaps takes over the record behind it, one slot at a
    // time. The last slot is always real, as the table ends with a record. Tables of zero or one
    // slot skip the loop.
    for (std::size_t i = slots_.size(); i-- > 1;)
        if (!slots_[i - 1].real) {
            slots_[i - 1] = slots_[i];
            slots_[i - 1].real = false;
        }
}

std::size_t Pack::home_of(std::uint64_t prefix) const {
    // The prefix's top half scaled to the homes: monotone, so homes keep the directory's order.
    return static_cast<std::size_t>((prefix >> 32) * homes_ >> 32);
}

const Pack::Slot* Pack::find(const NameHash& hash) const {
    const std::uint64_t prefix = hash_prefix(hash);
    // Every record that could match lies from the home slot on, before the first greater hash;
    // the last equal one is real, since a gap repeats a record after it.
    const Slot* found = nullptr;
    // Smaller hashes pushed here from earlier homes are passed over. In an empty pack the loop
    // does not run and the result is null.
    for (std::size_t i = home_of(prefix); i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        const std::uint64_t p = hash_prefix(s.name_hash);
        // The eight-byte prefixes settle nearly all comparisons; the full hashes are compared only
        // when the prefixes are equal.
        if (p > prefix || (p == prefix && s.name_hash > hash)) break;
        if (p == prefix && s.name_hash == hash) found = &s;
    }
    return found;
}

bool Pack::contains(const NameHash& hash) const {
    // Looks at the directory alone, so a true result does not mean that the payload is intact.
    return find(hash) != nullptr;
}

PackResult<Bytes> Pack::read(std::string_view name) const {
    Bytes content;
    ENGINE_TRY(read_into(name, content));
    return content;
}

PackResult<void> Pack::read_into(std::string_view name, Bytes& content) const {
    const Slot* found = find(name_hash(name));
    if (!found)
        return pack_fail(ErrorCode::ENTITY_NOT_FOUND,
                         "der Eintrag " + std::string(name) + " ist in diesem Paket nicht enthalten");
    // The whole record at once: its later fields lie on another cache line, which would otherwise
    // be fetched from memory only after the payload's hash, a second wait on the critical path.
    const Slot e = *found;
    // Opening did not check this range, and subspan would be undefined outside the file.
    if (!in_file(e.payload_offset, e.payload_size, file_.size()))
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "eine Nutzlast liegt ausserhalb der Datei");
    const ByteView payload = ByteView(file_).subspan(e.payload_offset, e.payload_size);
    // Hashed where it lies, then deciphered from there into the caller's buffer: the payload is
    // fetched from memory once, by the hash, and the cipher reads it again from the nearest cache.
    if (blake3(payload) != e.payload_hash)
        return pack_fail(ErrorCode::ASSET_DECRYPT_FAILED,
                         "der Nutzlast-Hash von " + std::string(name) +
                             " stimmt nicht: beschaedigtes oder veraendertes Paket");
    // The first change to the caller's buffer, placed after all checks so that a failure leaves it
    // untouched. The size must be set before the cipher writes into it.
    content.resize(payload.size());
    chacha::apply_keystream(key_, 0, e.nonce, payload, content);
    return {};
}

std::vector<EntryInfo> Pack::entries() const {
    std::vector<EntryInfo> out;
    // There are two homes for each entry, so half of them is the entry count, unless the limit of
    // 2^32 homes applies.
    out.reserve(homes_ / 2);
    for (const Slot& s : slots_)
        if (s.real) out.push_back({s.name_hash, s.payload_size});
    return out;
}

}  // namespace engine_pack::pack
