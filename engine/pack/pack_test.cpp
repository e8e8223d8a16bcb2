/*
 * Builds packs in memory with write_pack or assemble_pack and reads them back through Pack::open,
 * read_header_and_directory and read_raw, comparing contents, layout and exact error messages.
 * Header fields are addressed by raw offset: format version at 4, game tag at 6, directory offset
 * at 14, directory length at 22, directory nonce from 30 to 41, and payloads from 42 on. A change
 * of layout must therefore be carried into these numbers as well. Opening a pack checks the header
 * and directory, while payload damage shows only when the payload is read.
 */
#include "engine/pack/pack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pack/keys.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_pack::pack {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;

Bytes bytes_from(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Reads eight bytes, lowest first: starting at offset + 7 shifts that byte to the top. Bytes 01 02
// followed by six zeros give 0x0201, or 513. There is no bounds check, so offset + 7 must lie
// inside the file.
std::uint64_t u64_at(const Bytes& file, std::size_t offset) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | file[offset + static_cast<std::size_t>(i)];
    return v;
}
// Inverse of u64_at, used to forge header fields. The cast keeps the low eight bits of each
// shifted value, so the lowest byte lands at offset.
void set_u64_at(Bytes& file, std::size_t offset, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) file[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

const chacha::Key KALMOR_KEY = keys::game_key_for("kalmor3d");

// Three entries given out of name-hash order.
std::vector<PlainEntry> sample_entries() {
    // The content sizes 10, 3000 and 0 add up to the 3010 payload bytes the layout test counts on.
    // The empty entry adds a directory record but no payload bytes.
    return {{"ui/menu.ron", bytes_from("Hallo Welt")},
            {"sprites/tank.png", Bytes(3000, 0xab)},
            {"maps/empty.txt", Bytes{}}};
}

// The game tag is the first eight digest bytes taken lowest first, which is why c7 d9 ... 85 c2
// appears reversed as 0xc285242d528ed9c7.
TEST(PackKeys, DerivedValuesOfWorkedInputs) {
    // Reference digests from b3sum.
    EXPECT_EQ(name_hash_hex(name_hash("ui/menu.ron")),
              "299b58ce8f96fa50aad415d5f978dfd83d3c8dad7b26e22894fb3d3bf860decf");
    // BLAKE3("kalmor3d") starts c7 d9 8e 52 2d 24 85 c2.
    EXPECT_EQ(game_tag_for("kalmor3d"), 0xc285242d528ed9c7u);
    // BLAKE3("ui/menu.ron" "Hallo Welt"), first 12 bytes.
    const chacha::Nonce nonce = payload_nonce(as_bytes("ui/menu.ron"), as_bytes("Hallo Welt"));
    // Two hex digits stand for one byte, so 24 digits cover the 12 nonce bytes. The name and the
    // content are hashed as one run, name first.
    EXPECT_EQ(name_hash_hex(blake3({as_bytes("ui/menu.ron"), as_bytes("Hallo Welt")})).substr(0, 24),
              "7b838998db023bcb5a2deadc");
    EXPECT_EQ(
        std::vector<std::uint8_t>(nonce.begin(), nonce.end()),
        (std::vector<std::uint8_t>{0x7b, 0x83, 0x89, 0x98, 0xdb, 0x02, 0x3b, 0xcb, 0x5a, 0x2d, 0xea, 0xdc}));
    // The nonce has to follow the content too: with the same key, new content under an old name
    // would otherwise be enciphered with the same keystream.
    EXPECT_NE(payload_nonce(as_bytes("a"), as_bytes("x")), payload_nonce(as_bytes("a"), as_bytes("y")));

    EXPECT_EQ(keys::game_key_for("kalmor3d"), KALMOR_KEY);
    EXPECT_NE(keys::game_key_for("kalmor3d"), keys::game_key_for("kalmor4d"));
    // Names are hashed as given, with no folding of case and no path clean-up, so a lookup must
    // spell the name just as the writer did.
    EXPECT_NE(name_hash("UI/menu.ron"), name_hash("ui/menu.ron"));
    EXPECT_NE(name_hash("./ui/menu.ron"), name_hash("ui/menu.ron"));
}

// The built-in secrets must never change: packs written by one deliverable are read by all.
TEST(PackKeys, APackOfFixedInputIsTheSameFileForever) {
    const std::vector<PlainEntry> entries = {{"ui/menu.ron", bytes_from("Hallo Welt")}};
    // The digest covers the whole file, so a change to the key derivation, the nonces, the record
    // layout or the entry order shows up here, even if writer and reader still agree with each
    // other.
    EXPECT_EQ(name_hash_hex(blake3(write_pack("kalmor3d", entries))),
              "3e546ec7bad08168774cddedd28a411d14b971ed9edbafce325a6c4a6f7e9311");
}

TEST(PackKeys, NameHashTextRoundTripsAndRefusesBadText) {
    const NameHash h = name_hash("x");
    EXPECT_EQ(name_hash_from_hex(name_hash_hex(h)), h);
    EXPECT_EQ(name_hash_hex(NameHash{}), std::string(64, '0'));
    std::string upper = name_hash_hex(h);
    // toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name_hash_from_hex(upper), h);

    // The length is checked before the digits, and this message reports the length found.
    EXPECT_THAT(name_hash_from_hex(std::string(63, 'a')),
                FailsWith(ErrorCode::RECORD_PARSE_FAILED, "a name hash must be 64 hex digits, got 63"));
    // Each of these is exactly 64 bytes long, so it gets past the length check and fails on its
    // characters: a letter just past f, a sign that a lenient number parser might accept, and a
    // two-byte UTF-8 character after 62 zeros.
    for (std::string bad :
         {std::string(63, 'a') + "g", "+" + std::string(63, '0'), std::string(62, '0') + "\xc3\xa4"}) {
        EXPECT_THAT(name_hash_from_hex(bad),
                    FailsWith(ErrorCode::RECORD_PARSE_FAILED, "a name hash is not valid lowercase hex"))
            << bad;
    }
}

TEST(Pack, EmptyPackIsNinetyBytesAndHoldsNothing) {
    const Bytes file = write_pack("kalmor3d", {});
    // 42 header bytes plus 48 bytes of directory overhead, with no records and no payloads.
    EXPECT_EQ(file.size(), 90u);
    auto pack = Pack::open(file, KALMOR_KEY);
    ASSERT_TRUE(pack.has_value());
    EXPECT_TRUE(pack->entries().empty());
    EXPECT_THAT(pack->read("a"),
                FailsWith(ErrorCode::ENTITY_NOT_FOUND, "der Eintrag a ist in diesem Paket nicht enthalten"));
}

TEST(Pack, WrittenEntriesReadBackSortedByNameHash) {
    const auto entries = sample_entries();
    const Bytes file = write_pack("kalmor3d", entries);
    EXPECT_EQ(u64_at(file, 6), game_tag_for("kalmor3d"));
    EXPECT_EQ(u64_at(file, 14), HEADER_SIZE + 3000 + 10);  // directory right after the payloads
    // The empty entry has a record like the others, so there are three records for two non-empty
    // payloads.
    EXPECT_EQ(u64_at(file, 22), DIRECTORY_OVERHEAD + 3 * ENTRY_RECORD_SIZE);
    EXPECT_EQ(file.size(), HEADER_SIZE + 3010 + DIRECTORY_OVERHEAD + 3 * ENTRY_RECORD_SIZE);

    auto pack = Pack::open(file, KALMOR_KEY);
    ASSERT_TRUE(pack.has_value()) << pack.error().to_string();
    for (const auto& [name, content] : entries) EXPECT_EQ(pack->read(name), content) << name;

    auto dir = read_header_and_directory(file);
    ASSERT_TRUE(dir.has_value());
    ASSERT_EQ(dir->entries.size(), 3u);
    // Payloads lie without gaps in directory order, not in the order given, so a running sum from
    // the header's end predicts each offset. The empty entry leaves the sum unchanged and shares
    // its offset with whatever follows it.
    std::uint64_t offset = HEADER_SIZE;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            // Strictly less holds because the three names differ; a repeated name would give two
            // equal hashes.
            EXPECT_LT(dir->entries[i - 1].name_hash, dir->entries[i].name_hash);
        }
        EXPECT_EQ(dir->entries[i].payload_offset, offset);
        offset += dir->entries[i].payload_size;
        EXPECT_EQ(pack->entries()[i], (EntryInfo{dir->entries[i].name_hash, dir->entries[i].payload_size}));
    }
    // Enciphered: the plain text does not appear in the file.
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find("Hallo Welt"), std::string::npos);
}

TEST(Pack, SameEntriesGiveTheSameFileAndRawReassemblyIsExact) {
    const Bytes file = write_pack("kalmor3d", sample_entries());
    // Equal input gives equal bytes because the nonces are derived from the input and not drawn at
    // random.
    EXPECT_EQ(write_pack("kalmor3d", sample_entries()), file);
    auto raw = read_raw(file);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->game_tag, game_tag_for("kalmor3d"));
    ASSERT_NE(raw->entry(name_hash("ui/menu.ron")), nullptr);
    // The stored payload is as long as the plain text "Hallo Welt": enciphering adds no bytes.
    EXPECT_EQ(raw->entry(name_hash("ui/menu.ron"))->payload.size(), 10u);
    EXPECT_EQ(raw->entry(name_hash("missing")), nullptr);
    // Neither read_raw nor assemble_pack is given a game key, so a pack can be taken apart and put
    // together again without deciphering its payloads.
    EXPECT_EQ(assemble_pack(raw->game_tag, raw->entries), file);
}

TEST(Pack, RepeatedNameKeepsBothAndReadsTheLaterOne) {
    const std::vector<PlainEntry> entries = {
        {"a", bytes_from("first")}, {"b", bytes_from("b")}, {"a", bytes_from("second")}};
    auto pack = Pack::open(write_pack("kalmor3d", entries), KALMOR_KEY);
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->entries().size(), 3u);
    // Both "a" entries have the same name hash, so the hash alone can't pick one. Sorting by hash
    // must not lose which of them was given last.
    EXPECT_EQ(pack->read("a"), bytes_from("second"));
}

// Lookups go by the hashes' first bits and bytes, so hashes that share them must still be told
// apart, and hashes at either end of the range found.
TEST(Pack, FindsEveryHashAmongHashesOfOneBeginning) {
    // Makes a hash of 32 bytes 0x42 with the byte at one position replaced, so `at` sets how long
    // a beginning it shares with the others.
    const auto hash = [](std::size_t at, std::uint8_t b) {
        NameHash h{};
        h.fill(0x42);
        h[at] = b;
        return h;
    };
    // Positions 31 and 8 leave the first eight bytes equal, position 7 changes the last of those
    // eight, and position 0 spreads hashes from 0x00 to 0xff with a pair on both sides of the top
    // bit, 0x7f and 0x80.
    std::vector<RawEntry> raw;
    for (const NameHash& h : {hash(31, 1), hash(8, 0), hash(31, 7), hash(7, 0x43), hash(0, 0x41), hash(0, 0),
                              hash(0, 0xff), hash(0, 0x80), hash(0, 0x7f)})
        raw.push_back(RawEntry{bytes_from("x"), h, {}, {}});
    // A tag of 0 is enough here, since only the directory is consulted and no payload is read.
    auto pack = Pack::open(assemble_pack(0, raw), KALMOR_KEY);
    ASSERT_TRUE(pack.has_value());
    for (const RawEntry& e : raw) EXPECT_TRUE(pack->contains(e.name_hash)) << name_hash_hex(e.name_hash);
    // The absent hashes sit right beside present ones: last byte 3 falls between 1 and 7, 9 lies
    // after 7, and first bytes 1 and 0xfe are next to the two ends.
    for (const NameHash& h :
         {hash(31, 0), hash(31, 3), hash(31, 9), hash(9, 0), hash(7, 0x41), hash(0, 1), hash(0, 0xfe)})
        EXPECT_FALSE(pack->contains(h)) << name_hash_hex(h);
}

// Records crowd together or leave gaps around their places in the lookup table: in packs of many
// sizes each entry is still found with its own content and listed in directory order, and names
// that are not there are not found.
TEST(Pack, PacksOfManySizesFindEachEntryAndNoOther) {
    for (const std::size_t count : {1, 2, 3, 7, 64, 300}) {
        std::vector<PlainEntry> entries;
        for (std::size_t i = 0; i < count; ++i)
            entries.push_back({"e" + std::to_string(i), bytes_from(std::to_string(i))});
        const Bytes file = write_pack("kalmor3d", entries);
        auto pack = Pack::open(file, KALMOR_KEY);
        ASSERT_TRUE(pack.has_value()) << count;
        for (const auto& [name, content] : entries)
            EXPECT_EQ(pack->read(name), content) << count << " " << name;
        // Probes the next hundred names of the same pattern, for count 3 those from e3 to e102,
        // none of which was written.
        for (std::size_t i = count; i < count + 100; ++i)
            EXPECT_FALSE(pack->contains(name_hash("e" + std::to_string(i)))) << count << " e" << i;
        auto dir = read_header_and_directory(file);
        ASSERT_TRUE(dir.has_value());
        std::vector<EntryInfo> listed;
        for (const DirectoryEntry& e : dir->entries) listed.push_back({e.name_hash, e.payload_size});
        EXPECT_EQ(pack->entries(), listed) << count;
    }
}

TEST(Pack, ShortForeignOrOldFilesAreRefusedByTheHeaderChecks) {
    const Bytes good = write_pack("kalmor3d", sample_entries());
    Bytes old = good;
    old[4] = 1;
    Bytes outside = good;
    // One more than the true length makes the directory end one byte past the file.
    set_u64_at(outside, 22, u64_at(good, 22) + 1);
    Bytes wrapping = good;
    // The offset becomes 2^64 - 11. Adding the directory length wraps round to a small number, so
    // a range check that simply compared offset plus length with the file size would let it
    // through.
    set_u64_at(wrapping, 14, ~std::uint64_t{0} - 10);
    // The header is complete at 42 bytes, but its directory offset still points behind the
    // payloads that were cut off.
    Bytes header_only(good.begin(), good.begin() + 42);
    struct Case {
        Bytes file;
        ErrorCode code;
        const char* message;
    };
    // The cases follow the order of the checks: length, magic, version, directory range. The SKM
    // sample is padded to 64 bytes so that it passes the length check and fails on its magic.
    const Case cases[] = {
        {Bytes(good.begin(), good.begin() + 41), ErrorCode::RECORD_PARSE_FAILED,
         "die Datei ist zu kurz fuer einen SK2-Kopf"},
        {bytes_from("SKM\x01" + std::string(60, '\0')), ErrorCode::RECORD_PARSE_FAILED,
         "kein SK2-Paket: das Magic am Dateianfang fehlt"},
        {old, ErrorCode::RECORD_PARSE_FAILED,
         "unbekannte SK2-Format-Version 1, erwartet 2; ein aelteres Paket muss neu gebaut werden"},
        {outside, ErrorCode::RECORD_PARSE_FAILED, "der Verzeichnis-Bereich liegt ausserhalb der Datei"},
        {wrapping, ErrorCode::RECORD_PARSE_FAILED, "der Verzeichnis-Bereich liegt ausserhalb der Datei"},
        {header_only, ErrorCode::RECORD_PARSE_FAILED, "der Verzeichnis-Bereich liegt ausserhalb der Datei"},
    };
    // The three ways into a pack must refuse a bad header alike, with the same code and message.
    for (const Case& c : cases) {
        EXPECT_THAT(read_header_and_directory(c.file), FailsWith(c.code, c.message)) << c.message;
        EXPECT_THAT(Pack::open(c.file, KALMOR_KEY), FailsWith(c.code, c.message));
        EXPECT_THAT(read_raw(c.file), FailsWith(c.code, c.message));
    }
}

TEST(Pack, AFlippedByteInTheDirectoryOrItsNonceIsRefused) {
    const Bytes good = write_pack("kalmor3d", sample_entries());
    const std::size_t dir = u64_at(good, 14);
    const std::string sentinel =
        "der Verzeichnis-Sentinel stimmt nicht: falscher STRUCT_KEY oder beschaedigt";
    const std::string mac =
        "der Verzeichnis-MAC stimmt nicht: eine Nonce, ein Offset oder eine Laenge im Verzeichnis wurde "
        "veraendert oder das Paket ist beschaedigt";
    // These twelve bytes are the directory nonce. Changing one gives another keystream, so the
    // sentinel, the first thing compared, no longer matches.
    for (std::size_t i = 30; i < 42; ++i) {
        Bytes bad = good;
        bad[i] ^= 0x01;
        EXPECT_THAT(Pack::open(bad, KALMOR_KEY), FailsWith(ErrorCode::ASSET_DECRYPT_FAILED, sentinel)) << i;
    }
    // A flipped bit in stream-enciphered data changes only the same bit of the plain text, so the
    // position decides which check fails: the first 8 bytes hold the sentinel, the next 8 the
    // entry count, and the rest is covered by the MAC. The count is compared with the length
    // before the MAC is looked at.
    for (std::size_t i = dir; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0x80;
        const auto result = Pack::open(bad, KALMOR_KEY);
        const std::string expected = i < dir + 8 ? sentinel
                                     : i < dir + 16
                                         ? "die Eintragszahl des Verzeichnisses passt nicht zu seiner Laenge"
                                         : mac;
        EXPECT_THAT(result, FailsWith(ErrorCode::ASSET_DECRYPT_FAILED, expected)) << i;
    }
}

TEST(Pack, ADamagedPayloadFailsOnlyItsOwnEntry) {
    Bytes file = write_pack("kalmor3d", sample_entries());
    auto dir = read_header_and_directory(file);
    ASSERT_TRUE(dir.has_value());
    const DirectoryEntry& tank = *std::find_if(dir->entries.begin(), dir->entries.end(), [](const auto& e) {
        return e.name_hash == name_hash("sprites/tank.png");
    });
    // 1234 lies inside the 3000-byte payload, so no neighbouring entry is touched.
    file[tank.payload_offset + 1234] ^= 0x04;
    auto pack = Pack::open(file, KALMOR_KEY);
    // Opening succeeds because payload hashes are not checked until an entry is read.
    ASSERT_TRUE(pack.has_value());
    EXPECT_THAT(
        pack->read("sprites/tank.png"),
        FailsWith(
            ErrorCode::ASSET_DECRYPT_FAILED,
            "der Nutzlast-Hash von sprites/tank.png stimmt nicht: beschaedigtes oder veraendertes Paket"));
    EXPECT_EQ(pack->read("ui/menu.ron"), bytes_from("Hallo Welt"));
    // read_raw returns the entries together, so one bad payload refuses the whole pack. Its
    // message gives no name.
    EXPECT_THAT(read_raw(file),
                FailsWith(ErrorCode::ASSET_DECRYPT_FAILED,
                          "ein Nutzlast-Hash stimmt nicht: beschaedigtes oder veraendertes Paket"));
}

// One buffer carried from entry to entry takes each entry's size, larger or smaller than the
// last, and keeps what it held when a read fails.
TEST(Pack, ReadIntoOneBufferGivesEachEntryAndKeepsItOnAFailure) {
    Bytes file = write_pack("kalmor3d", sample_entries());
    auto dir = read_header_and_directory(file);
    ASSERT_TRUE(dir.has_value());
    for (const DirectoryEntry& e : dir->entries)
        if (e.name_hash == name_hash("ui/menu.ron")) file[e.payload_offset] ^= 0x01;
    auto pack = Pack::open(file, KALMOR_KEY);
    ASSERT_TRUE(pack.has_value());
    // Larger than any entry, so the first read has to shrink it to 3000 bytes and the next one to
    // 0. The read after the loop then grows it again.
    Bytes buffer(5000, 0x11);
    for (const auto& [name, content] : sample_entries()) {
        if (name == "ui/menu.ron") continue;
        ASSERT_TRUE(pack->read_into(name, buffer).has_value()) << name;
        EXPECT_EQ(buffer, content) << name;
    }
    ASSERT_TRUE(pack->read_into("sprites/tank.png", buffer).has_value());
    EXPECT_THAT(
        pack->read_into("ui/menu.ron", buffer),
        FailsWith(ErrorCode::ASSET_DECRYPT_FAILED,
                  "der Nutzlast-Hash von ui/menu.ron stimmt nicht: beschaedigtes oder veraendertes Paket"));
    EXPECT_THAT(
        pack->read_into("missing", buffer),
        FailsWith(ErrorCode::ENTITY_NOT_FOUND, "der Eintrag missing ist in diesem Paket nicht enthalten"));
    // Still the tank content from the last good read: neither the failed hash check nor the
    // missing name touched the buffer.
    EXPECT_EQ(buffer, Bytes(3000, 0xab));
}

// The directory moved to right after the header, its payload cut away: the tag still holds, the
// payload record points past the end.
TEST(Pack, APayloadPastTheEndOpensButDoesNotRead) {
    const std::vector<PlainEntry> entries = {{"big", Bytes(1000, 7)}};
    const Bytes good = write_pack("kalmor3d", entries);
    const auto dir = good.begin() + static_cast<std::ptrdiff_t>(u64_at(good, 14));
    Bytes cut(42 + static_cast<std::size_t>(good.end() - dir));
    // The inner copy returns the position just after the header, which is where the outer copy
    // then puts the directory.
    std::copy(dir, good.end(), std::copy(good.begin(), good.begin() + 42, cut.begin()));
    set_u64_at(cut, 14, 42);
    auto pack = Pack::open(cut, KALMOR_KEY);
    ASSERT_TRUE(pack.has_value()) << pack.error().to_string();
    // The record still claims bytes 42 to 1042, more than the shortened file has, and this is
    // noticed on reading and not on opening.
    EXPECT_THAT(pack->read("big"),
                FailsWith(ErrorCode::RECORD_PARSE_FAILED, "eine Nutzlast liegt ausserhalb der Datei"));
    EXPECT_THAT(read_raw(cut),
                FailsWith(ErrorCode::RECORD_PARSE_FAILED, "eine Nutzlast liegt ausserhalb der Datei"));
}

TEST(Pack, AnotherGamesKeyReadsBytesThatAreNotTheContent) {
    auto pack = Pack::open(write_pack("kalmor3d", sample_entries()), keys::game_key_for("other"));
    // Opening doesn't depend on the game key, and the payload hash matches whichever key is given.
    // A wrong key therefore shows up as wrong content and not as an error.
    ASSERT_TRUE(pack.has_value());
    auto content = pack->read("ui/menu.ron");
    ASSERT_TRUE(content.has_value());
    EXPECT_NE(*content, bytes_from("Hallo Welt"));
}

}  // namespace
}  // namespace engine_pack::pack
