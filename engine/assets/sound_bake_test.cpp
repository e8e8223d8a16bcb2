/*
 * Builds small WAV files in memory, byte by byte, and pins down what importing, sealing, reading
 * back and baking to disk make of them. Chunk bodies are wrapped in an id and a size and then
 * joined behind a RIFF header, so a test can spoil one field and leave the rest well formed.
 * Decoded values are compared as exact integers, refusals by error code and, where one is given,
 * by message. The damage test for baked files opens a good one, alters its payload and seals it
 * again, so the altered field is reached instead of a checksum error.
 */
#include "engine/assets/sound_bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using ::testing::AllOf;
using ::testing::ElementsAre;

void put_id(Bytes& out, std::string_view id) {
    out.insert(out.end(), id.begin(), id.end());
}

// The size counts the body alone, without the eight bytes of id and size. No pad byte is added
// after an odd body, so a test that puts another chunk behind one has to append it.
Bytes chunk(std::string_view id, const Bytes& body) {
    Bytes out;
    put_id(out, id);
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The plain 16-byte form. The byte rate and block size are derived from the other fields: stereo
// 16-bit at 22050 Hz gives 88200 and 4. A width that is no multiple of eight is rounded down, so
// 12 bits count as one byte here.
Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    put_u16(b, tag);
    put_u16(b, channels);
    put_u32(b, rate);
    put_u32(b, rate * channels * (bits / 8));
    put_u16(b, static_cast<std::uint16_t>(channels * (bits / 8)));
    put_u16(b, bits);
    return b;
}

// The 40-byte EXTENSIBLE form with the SubFormat GUID whose first byte is `subtype`.
Bytes extensible_body(std::uint16_t channels, std::uint16_t bits, std::uint8_t subtype) {
    Bytes b = fmt_body(0xFFFE, channels, 44100, bits);
    // The size of what follows it: 2 + 4 + 16 = 22 bytes, which brings the body to 16 + 2 + 22 =
    // 40.
    put_u16(b, 22);
    put_u16(b, bits);
    put_u32(b, 0);
    const std::uint8_t guid[16] = {subtype, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), std::begin(guid), std::end(guid));
    return b;
}

Bytes wav(const std::vector<Bytes>& chunks) {
    Bytes body;
    put_id(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    put_id(out, "RIFF");
    // The RIFF size covers WAVE and the chunks but not the eight bytes before them, so a file
    // without chunks states 4 and is 12 bytes long.
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes pcm16(std::initializer_list<std::int16_t> values) {
    Bytes b;
    for (const std::int16_t v : values) put_u16(b, static_cast<std::uint16_t>(v));
    // The cast keeps the two's complement bits, so -1 is stored as FF FF.
    return b;
}

Bytes floats(std::initializer_list<float> values) {
    Bytes b;
    for (const float v : values) {
        std::uint32_t bits = 0;
        // Copies the bit pattern; a conversion to an integer would turn 0.5 into 0 and lose NaN
        // and infinity.
        std::memcpy(&bits, &v, 4);
        put_u32(b, bits);
    }
    return b;
}

// Built from a range and not from a pointer, so zero bytes inside the WAV do not end the string
// early.
std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Binary mode and the unformatted iterator keep line ends and whitespace bytes as they are. A file
// that cannot be opened gives empty bytes, not an error, so a caller sees it as a failed
// comparison.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

TEST(SoundBakeTest, Mono16BitBakesToTheDocumentedPayload) {
    const Bytes file = wav({chunk("fmt ", fmt_body(1, 1, 44100, 16)), chunk("data", pcm16({1, -1, 256}))});
    const BakedSound sound = import_wav(file, "a.wav").value();
    const Unsealed sealed = read_sealed(write_baked_sound(sound), built_in_key(), SND0,
                                        ErrorCode::ASSET_DECRYPT_FAILED, "a.sound")
                                .value();
    EXPECT_EQ(sealed.version, 1);
    // A 16-byte header, then the samples, low byte first: tag 1, channels 1, rate 44100 (0xAC44),
    // 16 bits, a zero reserved field and the count 3. The three samples add 6 bytes, 22 in all.
    // Changing any of this changes the format that already baked files use.
    EXPECT_THAT(sealed.payload,
                ElementsAre(0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03,
                            0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x01));
}

TEST(SoundBakeTest, DecodesEachSourceEncoding) {
    // 8-bit WAV samples are unsigned around 0x80: (255 - 128) * 256 = 32512 and (0 - 128) * 256 =
    // -32768.
    const Bytes eight = {0x80, 0xFF, 0x00};
    EXPECT_THAT(decode_samples(eight, SourceFormat::Pcm8, "a").value(), ElementsAre(0, 32512, -32768));
    // The upper 16 bits of each 24-bit value remain, 0x7FFFFF becoming 0x7FFF. The last two bytes
    // make no whole value and yield no sample.
    const Bytes twenty_four = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x12, 0x34};
    EXPECT_THAT(decode_samples(twenty_four, SourceFormat::Pcm24, "a").value(), ElementsAre(-32768, 32767));
    // Floats are scaled by 32768 and clamped, so 1.0 and 2.0 both end at 32767 while -1.0 reaches
    // -32768. The last two scale to 0.5 and -0.5 and show that halves round away from zero.
    EXPECT_THAT(decode_samples(floats({1.0f, -1.0f, 0.5f, 2.0f, 1.0f / 65536.0f, -1.0f / 65536.0f}),
                               SourceFormat::Float32, "a")
                    .value(),
                ElementsAre(32767, -32768, 16384, 32767, 1, -1));
    // The valid value in front does not help: one non-finite sample refuses the whole buffer.
    EXPECT_THAT(decode_samples(floats({0.25f, NAN}), SourceFormat::Float32, "a.wav"),
                FailsWith(ErrorCode::BAKE_REFUSED,
                          "the float WAV holds a non-finite sample (NaN or infinity); it is "
                          "refused rather than silently turned to zero"));
    EXPECT_THAT(decode_samples(floats({INFINITY}), SourceFormat::Float32, "a.wav"),
                FailsWith(ErrorCode::BAKE_REFUSED));
}

TEST(SoundBakeTest, MalformedWavsAreRefusedByName) {
    const Bytes mono16 = fmt_body(1, 1, 44100, 16);
    Bytes short_fmt = mono16;
    // Cuts off the last two bytes, which hold the bit depth.
    short_fmt.resize(14);
    Bytes extensible_short = fmt_body(0xFFFE, 1, 44100, 16);
    // An extension size of zero makes the body 18 bytes, a legal length for other tags but too
    // short for the EXTENSIBLE one.
    put_u16(extensible_short, 0);
    Bytes truncated = wav({chunk("fmt ", mono16), chunk("data", pcm16({1, 2}))});
    // The data chunk still claims 4 bytes while 3 are left. The RIFF size is now one too high as
    // well, yet the message expected is the one about the chunk.
    truncated.pop_back();
    Bytes not_riff = wav({});
    not_riff[0] = 'X';
    Bytes not_wave = wav({});
    // WAVE starts at offset 8, after RIFF and the four size bytes.
    not_wave[8] = 'X';
    struct Case {
        Bytes file;
        std::string message;
    };
    // Where a file has two defects, the message fixes which check comes first: the one without
    // chunks lacks both fmt and data and must be refused for fmt. Several cases carry an empty
    // data chunk so that the missing-data refusal cannot hide the fmt defect under test.
    const std::vector<Case> cases = {
        {Bytes{'R', 'I', 'F', 'F'}, "a WAV file is at least twelve bytes: RIFF, a size, WAVE"},
        {not_riff, "the file does not begin with RIFF and is not a WAV"},
        {not_wave, "the RIFF file is not a WAVE"},
        {wav({}), "the WAV file holds no fmt chunk"},
        {wav({chunk("fmt ", mono16)}), "the WAV file holds no data chunk"},
        {truncated, "a chunk claims 4 bytes but only 3 remain in the file"},
        {wav({chunk("fmt ", short_fmt), chunk("data", {})}),
         "the fmt chunk is 14 bytes, a WAV fmt chunk needs at least 16"},
        {wav({chunk("fmt ", fmt_body(1, 3, 44100, 16)), chunk("data", {})}),
         "the WAV has 3 channels, only mono (1) or stereo (2) is accepted"},
        {wav({chunk("fmt ", fmt_body(1, 0, 44100, 16)), chunk("data", {})}),
         "the WAV has 0 channels, only mono (1) or stereo (2) is accepted"},
        {wav({chunk("fmt ", fmt_body(1, 2, 44100, 16)), chunk("data", pcm16({1, 2, 3}))}),
         "the data chunk holds 6 bytes, not a whole number of 2-channel frames of 4 bytes"},
        {wav({chunk("fmt ", fmt_body(1, 1, 44100, 12)), chunk("data", {})}),
         "the PCM WAV is 12-bit, only 8-, 16- and 24-bit PCM is accepted"},
        {wav({chunk("fmt ", fmt_body(3, 1, 44100, 64)), chunk("data", {})}),
         "the float WAV is 64-bit, only 32-bit float is accepted"},
        {wav({chunk("fmt ", fmt_body(2, 1, 44100, 16)), chunk("data", {})}),
         "the WAV format tag is 2; only PCM (1), IEEE float (3) and EXTENSIBLE (0xFFFE) are accepted"},
        {wav({chunk("fmt ", extensible_short), chunk("data", {})}),
         "the fmt chunk carries the EXTENSIBLE tag but is 18 bytes, an EXTENSIBLE fmt chunk is 40"},
        {wav({chunk("fmt ", extensible_body(1, 16, 0x02)), chunk("data", {})}),
         "the EXTENSIBLE SubFormat GUID is neither KSDATAFORMAT_SUBTYPE_PCM nor "
         "KSDATAFORMAT_SUBTYPE_IEEE_FLOAT"},
        {wav({chunk("fmt ", fmt_body(1, 1, 0, 16)), chunk("data", pcm16({1}))}),
         "the WAV has a sample rate of 0 Hz; a sound needs a positive sample rate"},
    };
    for (const Case& c : cases) {
        const auto result = import_wav(c.file, "audio/bad.wav");
        EXPECT_THAT(result, FailsWith(ErrorCode::BAKE_REFUSED, c.message)) << c.message;
        // EXPECT_THAT does not stop the test, and error() may not be called on a result that holds
        // a value.
        if (!result) {
            EXPECT_EQ(result.error().asset, "audio/bad.wav");
            EXPECT_THAT(result.error().hint.value_or(""),
                        ::testing::StartsWith("the sound backofen accepts PCM"));
        }
    }
}

TEST(SoundBakeTest, WalksPastOtherChunksAndTheirPadByte) {
    // The stated size stays 3 although four bytes follow. The importer has to step 8 + 3 + 1 = 12
    // bytes to land on the fmt id; without the pad step it would read the id one byte too early.
    Bytes list = chunk("LIST", {'a', 'b', 'c'});
    list.push_back(0);  // the pad byte of an odd size
    const Bytes file = wav({list, chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", {0x80, 0x81, 0x7F})});
    const BakedSound sound = import_wav(file, "a.wav").value();
    EXPECT_EQ(sound.sample_rate, 8000u);
    EXPECT_THAT(sound.samples, ElementsAre(0, 256, -256));
    // A missing pad byte at the very end is accepted, and a later data chunk replaces an earlier one.
    const Bytes late =
        wav({chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", {0x00, 0x00}), chunk("data", {0x81})});
    // The first data chunk alone would give -32768 twice. A single 256 proves that the chunks are
    // neither joined nor resolved in favour of the first.
    EXPECT_THAT(import_wav(late, "a.wav").value().samples, ElementsAre(256));
}

TEST(SoundBakeTest, ExtensibleCarriesPcmOrFloat) {
    // The three data bytes are 0x400000, whose upper 16 bits are 0x4000 = 16384.
    const Bytes pcm24 = wav({chunk("fmt ", extensible_body(1, 24, 0x01)), chunk("data", {0x00, 0x00, 0x40})});
    EXPECT_THAT(import_wav(pcm24, "a.wav").value().samples, ElementsAre(16384));
    // One stereo frame of two floats, 8 bytes in all; the samples stay interleaved, left first.
    const Bytes f32 =
        wav({chunk("fmt ", extensible_body(2, 32, 0x03)), chunk("data", floats({0.5f, -0.5f}))});
    const BakedSound sound = import_wav(f32, "a.wav").value();
    EXPECT_EQ(sound.channels, 2);
    EXPECT_THAT(sound.samples, ElementsAre(16384, -16384));
}

TEST(SoundBakeTest, BakedNames) {
    EXPECT_EQ(baked_sound_relative_name("audio/boom.wav"), "audio/boom.sound");
    EXPECT_EQ(baked_sound_relative_name("noext"), "noext.sound");
    // The dot opens the file name and so starts no extension; the suffix is appended and nothing
    // is cut.
    EXPECT_EQ(baked_sound_relative_name("audio/.hidden"), "audio/.hidden.sound");
    EXPECT_EQ(baked_sound_relative_name("set.1/boom"), "set.sound");
}

TEST(SoundBakeTest, SixteenBitAndFloatWavsRoundTripThroughTheBake) {
    const TempDir dir;
    const auto a =
        dir.write("in/audio/voice.wav", text_of(wav({chunk("fmt ", fmt_body(1, 2, 22050, 16)),
                                                     chunk("data", pcm16({100, -100, 32767, -32768}))})));
    const auto b =
        dir.write("in/audio/tone.wav", text_of(wav({chunk("fmt ", fmt_body(3, 1, 48000, 32)),
                                                    chunk("data", floats({0.25f, -0.75f, 0.0f}))})));
    const auto out = dir.path() / "out";
    const BakedFile first = bake_sound(a, "audio/voice.wav", out).value();
    EXPECT_EQ(first.entry.baked, "audio/voice.sound");
    EXPECT_EQ(first.entry.kind, BakedKind::Sound);
    // The asset's own folder is kept below the output directory, which does not exist before this
    // first bake.
    EXPECT_EQ(first.path, out / "audio/voice.sound");
    EXPECT_EQ(first.entry.source_checksum, engine_core::to_hex64(file_checksum(a).value()));
    const Bytes baked = read_file(first.path);
    // Taken over the sealed file as it lies on disk, not over the payload inside it.
    EXPECT_EQ(first.entry.baked_checksum, engine_core::to_hex64(bytes_checksum(baked)));
    EXPECT_EQ(read_baked_sound(baked, "audio/voice.sound").value(),
              (BakedSound{1, 2, 22050, 16, {100, -100, 32767, -32768}}));

    const BakedFile second = bake_sound(b, "audio/tone.wav", out).value();
    // The baked header describes the output, not the source: a float WAV with tag 3 and 32 bits
    // becomes tag 1 and 16 bits. The values are 0.25 * 32768 = 8192 and -0.75 * 32768 = -24576.
    EXPECT_EQ(read_baked_sound(read_file(second.path), "audio/tone.sound").value(),
              (BakedSound{1, 1, 48000, 16, {8192, -24576, 0}}));

    // Baking again gives the same bytes and checksums.
    EXPECT_EQ(bake_sound(a, "audio/voice.wav", out).value().entry, first.entry);
    EXPECT_EQ(read_file(first.path), baked);
}

TEST(SoundBakeTest, BakeFailuresWriteNothing) {
    const TempDir dir;
    EXPECT_THAT(bake_sound(dir.path() / "missing.wav", "missing.wav", dir.path() / "out"),
                FailsWith(ErrorCode::IO_READ_FAILED));
    // Twelve bytes with both ids in place but no chunks, so the file can be read and the refusal
    // comes from the importer.
    const auto bad = dir.write("bad.wav", "RIFF....WAVE");
    EXPECT_THAT(bake_sound(bad, "bad.wav", dir.path() / "out"), FailsWith(ErrorCode::BAKE_REFUSED));
    // Even the directory must be absent, so it may be created only after the source has been read
    // and accepted.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

// Sealing afresh gives the altered payload a matching checksum; patching the sealed bytes directly
// would stop at the checksum and never test the field.
Bytes seal_payload(std::uint16_t version, Bytes payload) {
    return write_sealed(SND0, version, payload);
}

TEST(BakedSoundTest, DamagedFilesAreRefused) {
    const Bytes good = write_baked_sound(BakedSound{1, 1, 44100, 16, {5, 6}});
    Unsealed u = read_sealed(good, built_in_key(), SND0, ErrorCode::ASSET_DECRYPT_FAILED, "a").value();
    Bytes reserved = u.payload;
    // The reserved field follows the tag (2 bytes), channels (2), rate (4) and bit depth (2),
    // hence offset 10.
    reserved[10] = 1;
    // One byte less than the header, so the reader must refuse before it looks at the sample
    // count.
    Bytes short_body(u.payload.begin(), u.payload.begin() + 15);
    Bytes long_body = u.payload;
    // Two samples need 16 + 2 * 2 = 20 bytes. A single extra byte is refused too, so the length
    // has to match exactly and not merely suffice.
    long_body.push_back(0);
    Bytes zero_rate = u.payload;
    std::fill(zero_rate.begin() + 4, zero_rate.begin() + 8, 0);
    struct Case {
        Bytes file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {seal_payload(2, u.payload), "this file is baked sound format version 2, this engine reads 1"},
        {seal_payload(1, short_body), "a baked sound body is at least 16 bytes, this one is 15"},
        {seal_payload(1, reserved), "the reserved field is 1 instead of zero"},
        {seal_payload(1, long_body), "a 2-sample sound is 20 body bytes, this file's body is 21"},
        {seal_payload(1, zero_rate), "the sample rate is 0 Hz; a baked sound has a positive sample rate"},
    };
    for (const Case& c : cases) {
        const auto result = read_baked_sound(c.file, "audio/x.sound");
        EXPECT_THAT(result, FailsWith(ErrorCode::BAKED_ASSET_CORRUPT, c.message)) << c.message;
        if (!result) {
            EXPECT_EQ(result.error().asset, "audio/x.sound");
        }
        // Damaged as well, the file is reported as damaged before anything its body says.
        Bytes damaged = c.file;
        // One flipped bit near the end. The version 2 file must also give the checksum message, so
        // the checksum is compared before the version is judged.
        damaged[damaged.size() - 9] ^= 1;
        EXPECT_THAT(
            read_baked_sound(damaged, "audio/x.sound"),
            AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT), MessageContains("the file states checksum")))
            << c.message;
    }
    // The payload and version are valid and the magic alone differs, which has an error code of
    // its own, apart from corruption.
    EXPECT_THAT(read_baked_sound(write_sealed(IMG0, 1, u.payload), "audio/x.sound"),
                FailsWith(ErrorCode::ASSET_DECRYPT_FAILED));
}

}  // namespace
}  // namespace engine_assets
