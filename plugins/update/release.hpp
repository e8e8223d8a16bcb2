#pragma once
// The release packer: a release folder turned into the signed bootstrap `start.skm` that the
// updates consume. Every loose file is listed with its size and BLAKE3 hash; the launcher
// configuration, the plug-in list and the background picture are folded into the manifest
// instead; one pack may be split into the entry blobs that the pack-entry update fetches.
//
//     ReleaseOptions options{.source = "https://updates.example/kalmor", .engine_version = "0.1.0",
//                            .game_version = "1.2.0", .release_dir = dir, .game = "kalmor3d",
//                            .signing_seed = seed_from_the_callers_key_file, .built_at = stamp};
//     auto summary = pack_release(options);
//
// A tool for release builds: nothing in the plug-in's subcommands calls it, and the signing
// seed always comes from the caller.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack/manifest.hpp"
#include "plugins/update/error.hpp"

namespace update_plugin {

struct ReleaseOptions {
    std::string source;
    std::string engine_version;
    std::string game_version;
    std::filesystem::path release_dir;
    std::string game;                                  // whose pack game tag a split pack must carry
    std::string signing_seed;                          // the 32-byte Ed25519 seed as 64 hex digits
    std::optional<std::string> pack;                   // manifest path of the pack to split
    std::uint64_t built_at = 0;                        // larger than every earlier release's
    std::optional<std::filesystem::path> entries_out;  // published as "eintraege/"
};

struct ReleaseSummary {
    std::vector<std::string> folded;  // of "launcher.ron", "plugins/plugins.ron", "background.png"
    std::uint64_t pack_entries = 0;
    std::uint64_t files = 0;
    bool operator==(const ReleaseSummary&) const = default;
};

UpdateResult<ReleaseSummary> pack_release(const ReleaseOptions& options);

// The file's text, none when it is missing; RECORD_PARSE_FAILED when it is not UTF-8.
UpdateResult<std::optional<std::string>> read_optional_text(const std::filesystem::path& folder,
                                                            std::string_view name);
std::filesystem::path join_pack(const std::filesystem::path& base, std::string_view path);

// Every file below the folder in byte order of its path, with these versions and hash; no
// source, signature, texts or pack entries, build stamp 0.
UpdateResult<engine_pack::manifest::Manifest> manifest_for_dir(const std::filesystem::path& folder,
                                                               std::string_view engine_version,
                                                               std::string_view game_version,
                                                               std::uint64_t compat_hash);
// Appends every file below `folder` with its path relative to `root`; links and ".update-temp"
// folders are skipped, and so is the top-level "manifest.ron". A path that the updates would
// refuse (`validate_manifest_path`: bytes that are not UTF-8 among others) fails the walk.
UpdateResult<void> walk_dir(const std::filesystem::path& root, const std::filesystem::path& folder,
                            std::vector<engine_pack::manifest::FileEntry>& files);
// The files a release lists as loose files: all but the folded, the bootstrap, the version and
// source files and the split pack.
std::vector<engine_pack::manifest::FileEntry> loose_package_files(
    std::vector<engine_pack::manifest::FileEntry> files, const std::optional<std::string>& pack);

}  // namespace update_plugin
