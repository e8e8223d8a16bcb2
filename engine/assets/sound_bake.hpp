#pragma once
// Baked sounds: a RIFF/WAVE source in the accepted subset (PCM of 8, 16 or 24 bits, 32-bit
// float, or EXTENSIBLE carrying either; mono or stereo; any positive rate) turned into signed
// 16-bit PCM at its own rate and channel count, sealed under "SND0", version 1. Everything else
// is refused with a message that names the offence rather than baked into something wrong.
//
//     auto file = ENGINE_TRY(bake_sound(source_dir / "audio/boom.wav", "audio/boom.wav", out_dir));
//     auto sound = ENGINE_TRY(read_baked_sound(bytes, "audio/boom.sound"));

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/core/error.hpp"

namespace engine_assets {

inline constexpr std::uint16_t BAKED_SOUND_VERSION = 1;

struct BakedSound {
    std::uint16_t format_tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 44100;
    std::uint16_t bits_per_sample = 16;
    // Interleaved by channel, left first.
    std::vector<std::int16_t> samples;

    bool operator==(const BakedSound&) const = default;
};

// The sample encoding of an accepted source.
enum class SourceFormat : std::uint8_t { Pcm8, Pcm16, Pcm24, Float32 };

std::size_t source_bytes_per_sample(SourceFormat format);

// BAKE_REFUSED with the asset and the hint that states the accepted subset.
engine_core::EngineError refuse(std::string_view asset, std::string message);

engine_core::Result<SourceFormat> resolve_source_format(std::span<const std::uint8_t> fmt,
                                                        std::uint16_t bits_per_sample,
                                                        std::string_view asset);

// Every value on its own, channels staying interleaved; a trailing partial value is ignored.
engine_core::Result<std::vector<std::int16_t>> decode_samples(std::span<const std::uint8_t> data,
                                                              SourceFormat encoding, std::string_view asset);

// A whole WAV file's bytes to the sound the bake seals. No chunk is taken before its size is
// checked against the file.
engine_core::Result<BakedSound> import_wav(std::span<const std::uint8_t> file, std::string_view asset);

// Cannot fail.
Bytes write_baked_sound(const BakedSound& sound);

// A wrong magic is ASSET_DECRYPT_FAILED, every other defect BAKED_ASSET_CORRUPT naming `asset`.
// No sample memory is taken before the body's length matches its count.
engine_core::Result<BakedSound> read_baked_sound(std::span<const std::uint8_t> data, std::string_view asset);

// audio/boom.wav gives audio/boom.sound.
std::string baked_sound_relative_name(std::string_view asset);

// Bakes the WAV at `source`, known to the manifest as `asset`, into `out_dir`. A refused source
// writes nothing.
engine_core::Result<BakedFile> bake_sound(const std::filesystem::path& source, std::string_view asset,
                                          const std::filesystem::path& out_dir);

}  // namespace engine_assets
