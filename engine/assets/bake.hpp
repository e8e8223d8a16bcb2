#pragma once
// A bake directory's list of baked files, `manifest.ron`: for each source the baked file made
// from it, its kind and the checksums of both, so a loader can find the bake of a source and
// tell when the source has changed since. Also the file checksum and naming rule every bake
// shares, and the one careful write every bake uses.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_assets {

enum class BakedKind : std::uint8_t { Terrain, Image, Sound, Model };

// "Terrain" ... "Model", as the manifest writes a kind.
std::string_view baked_kind_name(BakedKind kind);
// The baked file's ending: "terrain", "image", "sound", "model".
std::string_view baked_ending(BakedKind kind);

struct BakeEntry {
    // Relative to the bake input directory, "/"-separated.
    std::string source;
    // Relative to the bake directory.
    std::string baked;
    BakedKind kind = BakedKind::Terrain;
    // Checksum text ("0x" and 16 lower-case hex digits) of the whole file.
    std::string source_checksum;
    std::string baked_checksum;

    bool operator==(const BakeEntry&) const = default;
};

// What each bake function gives: the manifest entry and the full path of the file written.
struct BakedFile {
    BakeEntry entry;
    std::filesystem::path path;
};

inline constexpr std::uint32_t BAKE_MANIFEST_FORMAT = 1;
inline constexpr std::string_view BAKE_MANIFEST_FILE = "manifest.ron";

struct BakeManifest {
    std::uint32_t format = BAKE_MANIFEST_FORMAT;
    std::vector<BakeEntry> entries;

    // Format 1, the entries sorted by source in byte order (stable).
    static BakeManifest new_(std::vector<BakeEntry> entries);
    // The directory's manifest.ron with its entries in file order. Nothing is cached.
    static engine_core::Result<BakeManifest> load(const std::filesystem::path& bake_dir);
    // Reads a manifest text; `path` names it in the messages.
    static engine_core::Result<BakeManifest> parse(std::string_view text, const std::filesystem::path& path);

    // The first entry whose source is exactly `source`.
    const BakeEntry* entry_for(std::string_view source) const;

    // The text the bake writes: pretty RON with record names, CRLF lines and a final bare LF.
    std::string to_text() const;
    // Replaces `bake_dir`/manifest.ron with to_text atomically, as a regular file only.
    engine_core::Result<void> save(const std::filesystem::path& bake_dir) const;

    bool operator==(const BakeManifest&) const = default;
};

// The whole file's checksum: its length, then its bytes. IO_READ_FAILED when it cannot be read.
engine_core::Result<std::uint64_t> file_checksum(const std::filesystem::path& path);

// The source name without its last extension, "." and the kind's ending: maps/duel.map gives
// maps/duel.terrain. A "." that starts the name or follows a "/" is not an extension.
std::string baked_name(std::string_view source, BakedKind kind);
std::string baked_relative_name(std::string_view source);

// Writes one bake's output: `baked_relative` is checked as a confined relative name first
// (ASSET_PATH_ESCAPES_ROOT otherwise), then missing folders are made and the file is replaced
// atomically, so an interrupted bake never leaves a torn file under the real name. Only regular
// files are written: a link or a special file in the output folder is refused, never written
// through (`engine_core::write_output_file`). Gives the written file's path.
engine_core::Result<std::filesystem::path> write_baked_file(const std::filesystem::path& out_dir,
                                                            std::string_view baked_relative,
                                                            std::span<const std::uint8_t> bytes);

// The entry of a finished bake of `source` from `source_path` into `baked` with `bytes`.
engine_core::Result<BakeEntry> entry_after_bake(const std::filesystem::path& source_path,
                                                std::string_view source, std::string baked, BakedKind kind,
                                                std::span<const std::uint8_t> bytes);

}  // namespace engine_assets
