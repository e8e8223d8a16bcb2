// Pack files come from disk and from update sources: whatever the bytes, the reader gives a pack
// or one error of its own codes, never reads outside the file, and what it accepts reads back
// entry by entry and rebuilds to the same entries. The input is tried twice: as a pack file, and
// as the plain form of one that is enciphered and tagged here, so that the checks behind the
// directory's tag (order, payload ranges and hashes) and the reads behind them are reached too.
//
// Plain form: a flags byte, the entry count, that many 92-byte entry records (as many as the
// input holds), then the payload area. The records' offsets count from the start of the file,
// whose 42-byte header comes before the payload area.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/little_endian.hpp"
#include "engine/pack/keys.hpp"
#include "engine/pack/pack.hpp"

using engine_core::ErrorCode;
using namespace engine_pack;

namespace {

// Flags of the plain form: let the harness fill in the payload hashes, give record i the name
// hash of `entry_name(i)`, sort the records by name hash, damage one byte of the sealed file.
constexpr std::uint8_t HASHES = 1, NAMES = 2, SORTED = 4, DAMAGED = 8;

std::string entry_name(std::size_t i) {
    return "entry/" + std::to_string(i);
}

bool reader_code(ErrorCode code) {
    return code == ErrorCode::RECORD_PARSE_FAILED || code == ErrorCode::ASSET_DECRYPT_FAILED;
}

bool in_file(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
    return offset <= length && size <= length - offset;
}

pack::Bytes seal(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = data[0];
    const std::size_t count = data[1];
    const std::size_t records = std::min(count, (size - 2) / pack::ENTRY_RECORD_SIZE);
    const std::uint8_t* payloads = data + 2 + records * pack::ENTRY_RECORD_SIZE;
    const std::size_t payload_size = static_cast<std::size_t>(data + size - payloads);

    pack::Bytes file;
    engine_core::put_u32(file, pack::MAGIC);
    engine_core::put_u16(file, pack::FORMAT_VERSION);
    engine_core::put_u64(file, pack::game_tag_for("kalmor3d"));
    engine_core::put_u64(file, pack::HEADER_SIZE + payload_size);
    engine_core::put_u64(file, pack::DIRECTORY_OVERHEAD + pack::ENTRY_RECORD_SIZE * records);
    const chacha::Nonce dir_nonce{};
    file.insert(file.end(), dir_nonce.begin(), dir_nonce.end());
    file.insert(file.end(), payloads, payloads + payload_size);

    std::vector<pack::Bytes> recs;
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* r = data + 2 + i * pack::ENTRY_RECORD_SIZE;
        pack::Bytes rec(r, r + pack::ENTRY_RECORD_SIZE);
        if (flags & NAMES) {
            const pack::NameHash hash = pack::name_hash(entry_name(i));
            std::copy(hash.begin(), hash.end(), rec.begin());
        }
        // Only the header and payload area can be hashed: the directory is not written yet.
        const std::uint64_t offset = engine_core::get_le<std::uint64_t>(rec.data() + 32);
        const std::uint64_t length = engine_core::get_le<std::uint64_t>(rec.data() + 40);
        if ((flags & HASHES) && in_file(offset, length, file.size())) {
            const Digest hash = blake3(ByteView(file).subspan(offset, length));
            std::copy(hash.begin(), hash.end(), rec.begin() + 60);
        }
        recs.push_back(std::move(rec));
    }
    if (flags & SORTED)
        std::stable_sort(recs.begin(), recs.end(), [](const pack::Bytes& a, const pack::Bytes& b) {
            return std::lexicographical_compare(a.begin(), a.begin() + 32, b.begin(), b.begin() + 32);
        });

    pack::Bytes dir(keys::directory_sentinel().begin(), keys::directory_sentinel().end());
    engine_core::put_u64(dir, count);
    for (const pack::Bytes& rec : recs) dir.insert(dir.end(), rec.begin(), rec.end());
    const Digest tag = blake3_keyed(keys::structure_key(), dir);
    dir.insert(dir.end(), tag.begin(), tag.end());
    chacha::apply_keystream(keys::structure_key(), 0, dir_nonce, dir);
    file.insert(file.end(), dir.begin(), dir.end());
    if (flags & DAMAGED) file[data[size - 1] * 131u % file.size()] ^= static_cast<std::uint8_t>(flags | 1);
    return file;
}

void check(ByteView file) {
    const chacha::Key key = keys::game_key_for("kalmor3d");
    auto pack = pack::Pack::open(file, key);
    auto raw = pack::read_raw(file);
    if (!pack) {
        if (!reader_code(pack.error().code) || raw) std::abort();
        return;
    }
    if (pack->read("ui/menu.ron") && pack->entries().empty()) std::abort();
    // Keyed reads: an entry's content is its raw payload deciphered, whenever the raw read holds.
    const auto entries = pack->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = entry_name(i);
        auto content = pack->read(name);
        if (!content) {
            const ErrorCode code = content.error().code;
            if (!reader_code(code) && code != ErrorCode::ENTITY_NOT_FOUND) std::abort();
            if (raw && code != ErrorCode::ENTITY_NOT_FOUND) std::abort();
            continue;
        }
        if (!raw) continue;
        const pack::RawEntry* e = raw->entry(pack::name_hash(name));
        if (!e) std::abort();
        pack::Bytes plain = e->payload;
        chacha::apply_keystream(key, 0, e->nonce, plain);
        if (plain != *content) std::abort();
    }
    if (!raw) {
        if (!reader_code(raw.error().code)) std::abort();
        return;
    }
    if (raw->entries.size() != entries.size()) std::abort();
    // A rebuilt pack is always well-formed and holds the same entries.
    const auto rebuilt = pack::assemble_pack(raw->game_tag, raw->entries);
    auto again = pack::read_raw(rebuilt);
    if (!again || again->entries != raw->entries) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(ByteView(data, size));
    if (size >= 2) check(seal(data, size));
    return 0;
}
