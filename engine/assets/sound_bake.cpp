/*
 * Turns WAV files into baked sounds of interleaved 16-bit PCM and reads them back. On the way in,
 * bake_sound loads the source, import_wav walks its chunks, settles the sample format and converts
 * the samples, and write_baked_sound seals the result for writing to disk. On the way out,
 * read_baked_sound opens the sealed data and checks version, length and fields before it returns a
 * sound. Writer and reader share one body layout, a fixed header followed by the samples, and must
 * be changed together. Unsupported sources are refused with BAKE_REFUSED rather than approximated.
 */
#include "engine/assets/sound_bake.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/assets/file_read.hpp"
#include "engine/assets/roots.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Bytes in front of the samples: format tag at 0, channels at 2, sample rate at 4, bits per sample
// at 8, a reserved zero at 10 and the sample count at 12.
constexpr std::size_t SOUND_HEADER = 16;
constexpr std::uint16_t TAG_PCM = 1;
constexpr std::uint16_t TAG_FLOAT = 3;
constexpr std::uint16_t TAG_EXTENSIBLE = 0xFFFE;

using Guid = std::array<std::uint8_t, 16>;
// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT as they lie in the file.
constexpr Guid SUBTYPE_PCM = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr Guid SUBTYPE_FLOAT = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Does no bounds check: the caller must know that four bytes exist at this offset, and the id must
// have four characters, which is why fmt is written with a trailing space.
bool has_id(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view id) {
    return std::memcmp(bytes.data() + at, id.data(), 4) == 0;
}

// The spans are views into the file's bytes and own nothing, so the file must outlive them.
// Separate flags tell an absent chunk from an empty one: a data chunk of zero bytes is valid and
// gives a sound without samples.
struct Chunks {
    std::span<const std::uint8_t> fmt;
    std::span<const std::uint8_t> data;
    bool has_fmt = false;
    bool has_data = false;
};

// Chunks may come in any order and unknown ones are skipped; if fmt or data occurs twice, the last
// one counts. The size in the RIFF header is not consulted, the real length of the file sets the
// limit.
Result<Chunks> walk_riff(std::span<const std::uint8_t> file, std::string_view asset) {
    if (file.size() < 12)
        return std::unexpected(refuse(asset, "a WAV file is at least twelve bytes: RIFF, a size, WAVE"));
    if (!has_id(file, 0, "RIFF"))
        return std::unexpected(refuse(asset, "the file does not begin with RIFF and is not a WAV"));
    if (!has_id(file, 8, "WAVE")) return std::unexpected(refuse(asset, "the RIFF file is not a WAVE"));
    Chunks chunks;
    std::uint64_t at = 12;
    // A chunk header takes eight bytes; a shorter rest at the end of the file is ignored.
    while (at + 8 <= file.size()) {
        const std::uint32_t size = get_u32(file, at + 4);
        const std::uint64_t body = at + 8;
        // body and size are each below 2^33, so their sum cannot wrap.
        const std::uint64_t end = body + size;
        if (end > file.size())
            return std::unexpected(
                refuse(asset, fmt::format("a chunk claims {} bytes but only {} remain in the file", size,
                                          file.size() - body)));
        const auto content = file.subspan(body, size);
        if (has_id(file, at, "fmt ")) {
            chunks.fmt = content;
            chunks.has_fmt = true;
        } else if (has_id(file, at, "data")) {
            chunks.data = content;
            chunks.has_data = true;
        }
        // RIFF pads odd chunks to an even length, and the size does not count the pad byte: a
        // 5-byte chunk at 12 has its body at 20, ends at 25, and the next one starts at 26. If the
        // pad byte is missing at the end of the file, the loop simply ends.
        at = end + (size % 2);
    }
    if (!chunks.has_fmt) return std::unexpected(refuse(asset, "the WAV file holds no fmt chunk"));
    if (!chunks.has_data) return std::unexpected(refuse(asset, "the WAV file holds no data chunk"));
    return chunks;
}

// Any tag other than PCM is handled as float here, so callers must pass one of these two and
// nothing else.
Result<SourceFormat> format_of_tag(std::uint16_t tag, std::uint16_t bits, std::string_view asset) {
    if (tag == TAG_PCM) {
        if (bits == 8) return SourceFormat::Pcm8;
        if (bits == 16) return SourceFormat::Pcm16;
        if (bits == 24) return SourceFormat::Pcm24;
        return std::unexpected(refuse(
            asset, fmt::format("the PCM WAV is {}-bit, only 8-, 16- and 24-bit PCM is accepted", bits)));
    }
    if (bits == 32) return SourceFormat::Float32;
    return std::unexpected(
        refuse(asset, fmt::format("the float WAV is {}-bit, only 32-bit float is accepted", bits)));
}

}  // namespace

std::size_t source_bytes_per_sample(SourceFormat format) {
    switch (format) {
        case SourceFormat::Pcm8:
            return 1;
        case SourceFormat::Pcm16:
            return 2;
        case SourceFormat::Pcm24:
            return 3;
        case SourceFormat::Float32:
            return 4;
    }
    // Reached only for a value outside the enum; a width of 1 keeps the division in decode_samples
    // defined.
    return 1;
}

// Used for sources that cannot be baked. read_baked_sound hides this name behind a local lambda
// that reports corruption instead.
EngineError refuse(std::string_view asset, std::string message) {
    return EngineError(ErrorCode::BAKE_REFUSED, std::move(message))
        .with_asset(std::string(asset))
        .with_hint(
            "the sound backofen accepts PCM in 8, 16 or 24 bit, 32-bit float, and EXTENSIBLE (PCM or IEEE "
            "float), mono or stereo, at any sample rate; a source outside that subset is refused rather "
            "than baked wrong");
}

// Checks the length itself although import_wav has done so, because it can be called on its own. A
// plain tag decides directly; the EXTENSIBLE tag only says that the real format is given by the
// SubFormat GUID further on.
Result<SourceFormat> resolve_source_format(std::span<const std::uint8_t> fmt, std::uint16_t bits_per_sample,
                                           std::string_view asset) {
    if (fmt.size() < 16)
        return std::unexpected(refuse(
            asset, fmt::format("the fmt chunk is {} bytes, a WAV fmt chunk needs at least 16", fmt.size())));
    const std::uint16_t tag = get_u16(fmt, 0);
    if (tag == TAG_PCM || tag == TAG_FLOAT) return format_of_tag(tag, bits_per_sample, asset);
    if (tag == TAG_EXTENSIBLE) {
        if (fmt.size() < 40)
            return std::unexpected(
                refuse(asset, fmt::format("the fmt chunk carries the EXTENSIBLE tag but is {} "
                                          "bytes, an EXTENSIBLE fmt chunk is 40",
                                          fmt.size())));
        // The GUID fills bytes 24 to 39, which is why the chunk had to be at least 40 bytes long.
        const auto guid = fmt.subspan(24, 16);
        if (std::equal(guid.begin(), guid.end(), SUBTYPE_PCM.begin()))
            return format_of_tag(TAG_PCM, bits_per_sample, asset);
        if (std::equal(guid.begin(), guid.end(), SUBTYPE_FLOAT.begin()))
            return format_of_tag(TAG_FLOAT, bits_per_sample, asset);
        return std::unexpected(refuse(asset,
                                      "the EXTENSIBLE SubFormat GUID is neither KSDATAFORMAT_SUBTYPE_PCM "
                                      "nor KSDATAFORMAT_SUBTYPE_IEEE_FLOAT"));
    }
    return std::unexpected(
        refuse(asset, fmt::format("the WAV format tag is {}; only PCM (1), IEEE float (3) and "
                                  "EXTENSIBLE (0xFFFE) are accepted",
                                  tag)));
}

// Produces one output value per source sample, with channels left interleaved. Bytes at the end
// that do not fill a sample are dropped by the division; import_wav rules that case out beforehand
// by insisting on whole frames.
Result<std::vector<std::int16_t>> decode_samples(std::span<const std::uint8_t> data, SourceFormat encoding,
                                                 std::string_view asset) {
    const std::size_t width = source_bytes_per_sample(encoding);
    const std::size_t n = data.size() / width;
    std::vector<std::int16_t> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* v = data.data() + i * width;
        switch (encoding) {
            case SourceFormat::Pcm8:
                // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128
                // becomes 0 and 255 becomes 32512.
                out.push_back(static_cast<std::int16_t>((v[0] - 128) * 256));
                break;
            case SourceFormat::Pcm16:
                // The bytes combine to an int from 0 to 65535, and the cast restores the sign: FF
                // FF gives 65535, which becomes -1.
                out.push_back(static_cast<std::int16_t>(v[0] | (v[1] << 8)));
                break;
            case SourceFormat::Pcm24:
                // Keeps the upper two of three little-endian bytes and drops v[0] without
                // rounding: 0x123456, stored as 56 34 12, becomes 0x1234.
                out.push_back(static_cast<std::int16_t>(v[1] | (v[2] << 8)));
                break;
            case SourceFormat::Float32: {
                float x = 0.0f;
                // Copied rather than read through a float pointer, because the bytes carry no
                // alignment guarantee.
                std::memcpy(&x, v, 4);
                // Has to come before the clamp: a NaN would pass through it, and converting that
                // to an integer is undefined.
                if (!std::isfinite(x))
                    return std::unexpected(refuse(asset,
                                                  "the float WAV holds a non-finite sample (NaN or "
                                                  "infinity); it is refused rather than silently turned "
                                                  "to zero"));
                // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 scales to 32768, one more
                // than 16 bits can hold, so the second clamp brings it down to 32767. Input beyond
                // full scale is clipped, not refused.
                const float scaled = std::round(std::clamp(x, -1.0f, 1.0f) * 32768.0f);
                out.push_back(static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f)));
                break;
            }
        }
    }
    return out;
}

// Checks the header fields before any sample is decoded, so an unusable file is refused without
// the cost of conversion.
Result<BakedSound> import_wav(std::span<const std::uint8_t> file, std::string_view asset) {
    const Chunks chunks = ENGINE_TRY(walk_riff(file, asset));
    const auto fmt_body = chunks.fmt;
    if (fmt_body.size() < 16)
        return std::unexpected(refuse(
            asset,
            fmt::format("the fmt chunk is {} bytes, a WAV fmt chunk needs at least 16", fmt_body.size())));
    const std::uint16_t channels = get_u16(fmt_body, 2);
    if (channels != 1 && channels != 2)
        return std::unexpected(
            refuse(asset, fmt::format("the WAV has {} channels, only mono ({}) or stereo ({}) is accepted",
                                      channels, 1, 2)));
    const std::uint32_t rate = get_u32(fmt_body, 4);
    // A sound with no time base cannot be played at any rate.
    if (rate == 0)
        return std::unexpected(
            refuse(asset, "the WAV has a sample rate of 0 Hz; a sound needs a positive sample rate"));
    const std::uint16_t bits = get_u16(fmt_body, 14);
    const SourceFormat encoding = ENGINE_TRY(resolve_source_format(fmt_body, bits, asset));
    // A frame is one sample for each channel: 24-bit stereo has 3 * 2 = 6 bytes, so 96 data bytes
    // are 16 frames, while 100 bytes are refused.
    const std::size_t frame_bytes = source_bytes_per_sample(encoding) * channels;
    if (chunks.data.size() % frame_bytes != 0)
        return std::unexpected(
            refuse(asset, fmt::format("the data chunk holds {} bytes, not a whole number of "
                                      "{}-channel frames of {} bytes",
                                      chunks.data.size(), channels, frame_bytes)));
    std::vector<std::int16_t> samples = ENGINE_TRY(decode_samples(chunks.data, encoding, asset));
    // Tag and bit depth describe the converted samples, so they are 1 and 16 whatever the source
    // held. The sample rate is carried over; nothing is resampled.
    return BakedSound{1, channels, rate, 16, std::move(samples)};
}

// The order of the puts is the file layout that read_baked_sound picks apart by offset.
Bytes write_baked_sound(const BakedSound& sound) {
    Bytes payload;
    payload.reserve(SOUND_HEADER + sound.samples.size() * 2);
    put_u16(payload, sound.format_tag);
    put_u16(payload, sound.channels);
    put_u32(payload, sound.sample_rate);
    put_u16(payload, sound.bits_per_sample);
    // Reserved; the reader refuses any value but zero.
    put_u16(payload, 0);
    // Counts single samples, not frames: ten stereo frames are stored as 20.
    put_u32(payload, static_cast<std::uint32_t>(sound.samples.size()));
    for (const std::int16_t v : sound.samples) put_u16(payload, static_cast<std::uint16_t>(v));
    return write_sealed(SND0, BAKED_SOUND_VERSION, payload);
}

Result<BakedSound> read_baked_sound(std::span<const std::uint8_t> data, std::string_view asset) {
    SealedReader file =
        ENGINE_TRY(SealedReader::open(data, built_in_key(), SND0, ErrorCode::ASSET_DECRYPT_FAILED, asset));
    // A damaged file is reported as damaged before anything its body says.
    const auto refuse = [&](std::string message) -> Result<BakedSound> {
        ENGINE_TRY(file.finish());
        return std::unexpected(corrupt(asset, std::move(message)));
    };
    // Comes before the body is interpreted, since another version may lay it out differently.
    if (file.version() != BAKED_SOUND_VERSION)
        return refuse(fmt::format("this file is baked sound format version {}, this engine reads {}",
                                  file.version(), BAKED_SOUND_VERSION));
    // Taken before the header is read, so it covers header and samples together.
    const std::size_t body = file.remaining();
    if (body < SOUND_HEADER)
        return refuse(
            fmt::format("a baked sound body is at least {} bytes, this one is {}", SOUND_HEADER, body));
    std::array<std::uint8_t, SOUND_HEADER> head{};
    file.read(head);
    const std::uint16_t reserved = get_u16(head, 10);
    if (reserved != 0) return refuse(fmt::format("the reserved field is {} instead of zero", reserved));
    const std::uint32_t n = get_u32(head, 12);
    // Computed in 64 bits, so even the largest count cannot wrap. Three samples need 16 + 3 * 2 =
    // 22 bytes. The match is required before storage is sized by n, so a false count cannot ask
    // for more memory than the file's own length justifies.
    const std::uint64_t expected = SOUND_HEADER + std::uint64_t{n} * 2;
    if (body != expected)
        return refuse(
            fmt::format("a {}-sample sound is {} body bytes, this file's body is {}", n, expected, body));
    BakedSound sound{get_u16(head, 0), get_u16(head, 2), get_u32(head, 4), get_u16(head, 8), {}};
    // The bake never writes a rate of 0; a reader of it would divide by it.
    if (sound.sample_rate == 0)
        return refuse("the sample rate is 0 Hz; a baked sound has a positive sample rate");
    // The stored samples are little-endian 16-bit values, as a little-endian machine holds them:
    // there they are deciphered straight into the sound's own storage.
    if constexpr (std::endian::native == std::endian::little) {
        file.read_onto(sound.samples, n);
    } else {
        sound.samples.resize(n);
        Bytes block(std::size_t{n} * 2);
        file.read(block);
        for (std::uint32_t i = 0; i < n; ++i)
            sound.samples[i] = static_cast<std::int16_t>(get_u16(block, std::size_t{i} * 2));
    }
    // Can still fail after every field has been read, so the sound is returned only once this has
    // succeeded.
    ENGINE_TRY(file.finish());
    return sound;
}

std::string baked_sound_relative_name(std::string_view asset) {
    return baked_name(asset, BakedKind::Sound);
}

// asset only supplies the output name and the label in errors; the bytes come from source. The
// path is checked before any file is touched, and the conversion is complete before anything is
// written, so a refused source produces no baked file.
Result<BakedFile> bake_sound(const std::filesystem::path& source, std::string_view asset,
                             const std::filesystem::path& out_dir) {
    ENGINE_TRY(checked_relative(asset));
    const auto text = read_whole_file(source, FileKind::BakeSource);
    if (!text)
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 fmt::format("cannot read {}: {}", source.string(), text.error().message()));
    // A view into text, which must stay alive until import_wav has copied the samples out.
    const auto bytes_in = std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    const BakedSound sound = ENGINE_TRY(import_wav(bytes_in, asset));
    std::string baked = baked_sound_relative_name(asset);
    const Bytes bytes = write_baked_sound(sound);
    std::filesystem::path path = ENGINE_TRY(write_baked_file(out_dir, baked, bytes));
    // Moves the name away, so it has to follow write_baked_file, which still needs it.
    BakeEntry entry = ENGINE_TRY(entry_after_bake(source, asset, std::move(baked), BakedKind::Sound, bytes));
    return BakedFile{std::move(entry), std::move(path)};
}

}  // namespace engine_assets
