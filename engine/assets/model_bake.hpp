#pragma once
// Baked models: a ModelData written field by field into a flat little-endian payload, sealed
// under "MDL0". Written as version 4; versions 2 to 4 are read, older ones giving the fields
// they lack empty or default values. Also the model bake of a GLB source and the lookup of a
// baked model through its bake directory's manifest.
//
// The payload has no names, offsets or padding: each list is a 32-bit count and its elements,
// each optional part a one-byte tag (0 absent, 1 present) and the part. The reader checks every
// count against the bytes that remain before it allocates, so a damaged count cannot ask for
// more memory than the file could fill.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets/bake.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"

namespace engine_assets {

inline constexpr std::uint16_t BAKED_MODEL_VERSION = 4;
inline constexpr std::uint16_t OLDEST_BAKED_MODEL_VERSION = 2;

// The payload cursor of one read, over the sealed file as it is deciphered: every operation
// checks the bytes it needs first, and every failure is BAKED_ASSET_CORRUPT naming `asset`.
// Lists are deciphered straight into their own storage.
class Reader {
public:
    Reader(SealedReader& file, std::string_view asset, std::uint16_t version)
        : file_(file), asset_(asset), version_(version) {}

    std::uint16_t version() const { return version_; }
    std::size_t remaining() const { return file_.remaining(); }
    engine_core::EngineError corrupt(std::string message) const;

    engine_core::Result<std::uint8_t> u8();
    engine_core::Result<std::uint16_t> u16();
    engine_core::Result<std::uint32_t> u32();
    engine_core::Result<float> f32();
    // A count n whose n * `min_size` bytes must remain after it.
    engine_core::Result<std::size_t> count(std::size_t min_size);
    engine_core::Result<std::vector<float>> f32_run();
    engine_core::Result<std::vector<Vec3>> vec3_run();
    engine_core::Result<std::vector<Vec4>> vec4_run();
    engine_core::Result<std::optional<std::size_t>> opt_index();
    // Exactly out.size() bytes, into `out`.
    engine_core::Result<void> read(std::span<std::uint8_t> out);
    // Exactly `n` bytes, checked against what remains before they are allocated.
    engine_core::Result<Bytes> block(std::uint64_t n);
    // `n` values of T as this machine holds them, checked the same way (see
    // SealedReader::read_onto).
    template <class T>
    engine_core::Result<std::vector<T>> values(std::size_t n) {
        ENGINE_TRY(need(std::uint64_t{n} * sizeof(T)));
        std::vector<T> out;
        file_.read_onto(out, n);
        return out;
    }

private:
    engine_core::Result<void> need(std::uint64_t n) const;

    SealedReader& file_;
    std::string_view asset_;
    std::uint16_t version_;
};

// The sealed file, version 4. A model with a list or index beyond 32 bits cannot be written
// and is a fault: no bake can make one from a file that fits in memory.
Bytes write_baked_model(const ModelData& model);

// A wrong magic is ASSET_DECRYPT_FAILED; every other defect BAKED_ASSET_CORRUPT naming `asset`.
engine_core::Result<ModelData> read_baked_model(std::span<const std::uint8_t> data, std::string_view asset);
engine_core::Result<ModelData> read_baked_model_with_key(std::span<const std::uint8_t> data,
                                                         std::string_view asset, SealKey key);

// units/tank.glb gives units/tank.model.
std::string baked_model_relative_name(std::string_view relative);

// Imports the GLB at `source_path` and writes its baked model into `out_dir` under the baked
// name of `relative`. A source the importer refuses is BAKE_REFUSED and writes nothing.
engine_core::Result<BakedFile> bake_model(const std::filesystem::path& source_path, std::string_view relative,
                                          const std::filesystem::path& out_dir);

// The baked model of source `relative` through `bake_dir`'s manifest. With `source_path`, a
// source whose checksum differs from the manifest's is BAKED_ASSET_STALE.
engine_core::Result<ModelData> load_baked_model_from_manifest(
    const std::filesystem::path& bake_dir, std::string_view relative,
    const std::optional<std::filesystem::path>& source_path = std::nullopt);

}  // namespace engine_assets
