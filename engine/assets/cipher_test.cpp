/*
 * Seals small payloads with write_sealed, damages the bytes or changes the key, and reads them
 * back through read_sealed, read_sealed_after and SealedReader. The byte positions used in the
 * tests follow one layout: offsets 0 to 3 hold the magic, 4 and 5 the version, the payload starts
 * at 6, and the last eight bytes are the checksum. That position decides which error a damaged
 * byte gives. The helpers build byte vectors and fix the reader's arguments, so the matchers can
 * expect one error code and one asset name.
 */
#include "engine/assets/cipher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/core/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_assets {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::MessageContains;
using ::testing::AllOf;

const std::string BAKE_HINT = "run engine bake again; a baked file is never edited by hand";

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Two digits make one byte, so "f0db" gives 0xf0 and 0xdb; the `i + 1` bound drops a last digit
// that has no partner.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The checksum message prints its sums without the two characters to_hex64 puts in front, so they
// are cut off here.
std::string hex16(std::uint64_t v) {
    return engine_core::to_hex64(v).substr(2);
}

// Expects an image under the built-in key unless a test passes another one; a refusal therefore
// carries IMAGE_DECRYPT_FAILED or BAKED_ASSET_CORRUPT and the asset "ui/a.image".
auto read_img(std::span<const std::uint8_t> data, SealKey key = built_in_key()) {
    return read_sealed(data, key, IMG0, ErrorCode::IMAGE_DECRYPT_FAILED, "ui/a.image");
}

// The keystream's constants decide whether any file baked so far still opens; these bytes were
// computed apart from this code, from the generator's description.
TEST(Cipher, SealedBytesArePinnedAndNothingIsInClear) {
    // An empty payload leaves the 14 bytes of overhead. Its first six bytes equal those of the
    // "abc" file below, because magic, version and keystream are the same; from offset 6 on, one
    // holds the checksum and the other the payload.
    EXPECT_EQ(write_sealed(IMG0, 1, {}), from_hex("f0dbde52f2aaa5d92481728978c8"));
    const Bytes abc = write_sealed(IMG0, 1, bytes_of("abc"));
    EXPECT_EQ(abc, from_hex("f0dbde52f2aa7ac6adf5ad977d5e35b923"));
    EXPECT_EQ(write_sealed(IMG0, 1, bytes_of("abc")), abc);
    EXPECT_FALSE(std::equal(IMG0.begin(), IMG0.end(), abc.begin()));
}

TEST(Cipher, RoundTripsEveryLengthAndVersion) {
    // Lengths around the four-byte steps of the stream, so the last output is used in part.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 64u, 1001u}) {
        Bytes payload(n);
        // Neighbouring bytes differ (7, 38, 69, ...), so a byte that is lost, repeated or moved
        // shows in the comparison.
        for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(i * 31 + 7);
        // The two bytes of 0xbeef differ, so a version read in the wrong byte order would not
        // compare equal.
        const Bytes sealed = write_sealed(SND0, 0xbeef, payload);
        ASSERT_EQ(sealed.size(), n + SEALED_OVERHEAD);
        auto file = read_sealed(sealed, built_in_key(), SND0, ErrorCode::ASSET_DECRYPT_FAILED, "a.sound");
        ASSERT_TRUE(file.has_value()) << n;
        EXPECT_EQ(file->version, 0xbeef);
        EXPECT_EQ(file->payload, payload);
        EXPECT_EQ(file->head, 0u);

        // With a head of three bytes: taken off the front when there are three, else untouched.
        std::array<std::uint8_t, 3> head{9, 9, 9};
        auto split =
            read_sealed_after(sealed, built_in_key(), SND0, ErrorCode::ASSET_DECRYPT_FAILED, "a.sound", head);
        ASSERT_TRUE(split.has_value()) << n;
        // The head is filled completely or not at all: n = 2 leaves the 9s in place and both bytes
        // in the payload, n = 3 fills the head and leaves the payload empty.
        const std::size_t taken = n >= 3 ? 3 : 0;
        EXPECT_EQ(split->head, taken) << n;
        EXPECT_EQ(split->payload, Bytes(payload.begin() + static_cast<std::ptrdiff_t>(taken), payload.end()));
        const Bytes front = taken == 3 ? Bytes(payload.begin(), payload.begin() + 3) : Bytes{9, 9, 9};
        EXPECT_EQ(Bytes(head.begin(), head.end()), front) << n;
    }
}

// The reader hands out the payload in pieces of any length, across the stream's four-byte words,
// and finds damage anywhere, the stored checksum included, only at the end.
TEST(Cipher, TheReaderTakesThePayloadInPiecesAndChecksItAtTheEnd) {
    Bytes payload(1001);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 131 + 3);
    const Bytes sealed = write_sealed(SND0, 7, payload);
    // Also runs on damaged files, so damage must lie at offset 6 or later: a changed magic would
    // already fail in open, and a changed version would break the expectation of 7.
    const auto read_in_pieces = [&](const Bytes& file) {
        auto reader =
            SealedReader::open(file, built_in_key(), SND0, ErrorCode::ASSET_DECRYPT_FAILED, "a.sound");
        EXPECT_TRUE(reader.has_value());
        EXPECT_EQ(reader->version(), 7);
        Bytes got;
        // Pieces of 1, 3, 7, 15 and so on up to 255 bytes take 502 bytes, and the last one is cut
        // from 511 to the 499 that remain. Counted from the start of the file they begin at 6, 7,
        // 10, 17, 32, ..., which covers all four positions within a four-byte word.
        for (std::size_t piece = 1; reader->remaining() > 0; piece = piece * 2 + 1) {
            Bytes part(std::min(piece, reader->remaining()));
            reader->read(part);
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got.size(), payload.size());
        return std::pair{got, reader->finish()};
    };
    const auto [whole, whole_end] = read_in_pieces(sealed);
    EXPECT_EQ(whole, payload);
    EXPECT_TRUE(whole_end.has_value());
    // The first payload byte, one in the middle, the last payload byte (1006 of 1015) and the last
    // byte of the stored checksum.
    for (const std::size_t at : {std::size_t{6}, std::size_t{500}, sealed.size() - 9, sealed.size() - 1}) {
        Bytes damaged = sealed;
        damaged[at] ^= 0x04;
        const auto [got, end] = read_in_pieces(damaged);
        EXPECT_THAT(end, AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT),
                               MessageContains("the file states checksum"), HasAsset("a.sound")))
            << "byte " << at;
    }
    // Unread bytes are checked all the same.
    Bytes damaged = sealed;
    // The read below takes offsets 6 to 15, so the changed byte is reached when finish runs the
    // checksum over the rest.
    damaged[700] ^= 0x04;
    auto reader =
        SealedReader::open(damaged, built_in_key(), SND0, ErrorCode::ASSET_DECRYPT_FAILED, "a.sound");
    ASSERT_TRUE(reader.has_value());
    Bytes front(10);
    reader->read(front);
    EXPECT_THAT(reader->finish(), FailsWith(ErrorCode::BAKED_ASSET_CORRUPT));
}

// Thirteen bytes are one less than SEALED_OVERHEAD. The length is checked before the magic, so a
// file of zeros is reported as corrupt and not as a decrypt failure.
TEST(Cipher, RefusesShortFilesBeforeDeciphering) {
    EXPECT_THAT(read_img(Bytes(13, 0)), AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT,
                                                        "a baked asset is at least 14 bytes, this one is 13"),
                                              HasAsset("ui/a.image"), HasHint(BAKE_HINT)));
    EXPECT_THAT(read_img({}), FailsWith(ErrorCode::BAKED_ASSET_CORRUPT));
}

TEST(Cipher, AnotherMagicOrKeyIsTheFormatsDecryptError) {
    const auto wrong_magic = AllOf(
        FailsWith(ErrorCode::IMAGE_DECRYPT_FAILED,
                  "the deciphered bytes do not begin with the expected magic; the key is wrong or the file "
                  "is not this kind of baked asset"),
        HasAsset("ui/a.image"),
        HasHint("a baked asset is deciphered with the key baked into engine-assets; a foreign or damaged "
                "file does not decode"));
    // This file is whole and its key is right; the other magic alone brings the decrypt error.
    EXPECT_THAT(read_img(write_sealed(SND0, 1, bytes_of("pcm"))), wrong_magic);
    const Bytes img = write_sealed(IMG0, 1, bytes_of("pixels"));
    const SealKey built_in = built_in_key();
    // One changed bit in one half changes the exclusive or, and with it the keystream, so the
    // magic no longer comes out as IMG0.
    EXPECT_THAT(read_img(img, SealKey{built_in.first, built_in.second ^ 1}), wrong_magic);
    // Only the exclusive or of the halves seeds the stream.
    const std::uint64_t flip = 0x0123456789abcdefull;
    // The same flip in both halves cancels out: (a ^ f) ^ (b ^ f) is a ^ b.
    EXPECT_TRUE(read_img(img, SealKey{built_in.first ^ flip, built_in.second ^ flip}).has_value());
}

TEST(Cipher, EveryDamagedByteIsFound) {
    const Bytes payload = bytes_of("twelve bytes");
    const Bytes sealed = write_sealed(IMG0, 1, payload);
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        Bytes damaged = sealed;
        damaged[at] ^= 0x10;
        const auto file = read_img(damaged);
        // The magic is compared before the checksum, so offsets 0 to 3 give the format's own
        // error. Offsets 4 to 25, which are version, payload and stored checksum, give the
        // checksum error.
        const ErrorCode expected = at < 4 ? ErrorCode::IMAGE_DECRYPT_FAILED : ErrorCode::BAKED_ASSET_CORRUPT;
        EXPECT_THAT(file, FailsWith(expected)) << "byte " << at;
    }
    // The message names both sums: here the payload's first byte changed, the stored sum did not.
    Bytes damaged = sealed;
    // The keystream is combined by exclusive or, so a bit flipped in the sealed byte flips the
    // same bit of the clear byte: the 't' (0x74) of "twelve" is read as 'u' (0x75).
    damaged[6] ^= 0x01;
    // The checksum is taken over the clear magic, version and payload, here 4 + 2 + 12 = 18 bytes,
    // so both sums in the message can be computed from a copy built by hand.
    Bytes clear_before(IMG0.begin(), IMG0.end());
    put_u16(clear_before, 1);
    clear_before.insert(clear_before.end(), payload.begin(), payload.end());
    Bytes clear_after = clear_before;
    clear_after[6] ^= 0x01;
    EXPECT_THAT(read_img(damaged),
                AllOf(HasMessage("the file states checksum " + hex16(bytes_checksum(clear_before)) +
                                 " but its bytes give " + hex16(bytes_checksum(clear_after))),
                      HasHint(BAKE_HINT)));
}

TEST(Cipher, CorruptCarriesAssetAndAdvice) {
    const engine_core::EngineError e = corrupt("maps/a.terrain", "broken");
    EXPECT_EQ(e.code, ErrorCode::BAKED_ASSET_CORRUPT);
    EXPECT_EQ(e.message, "broken");
    EXPECT_EQ(e.asset, "maps/a.terrain");
    EXPECT_EQ(e.hint, BAKE_HINT);
    EXPECT_FALSE(e.file.has_value());
}

}  // namespace
}  // namespace engine_assets
