#pragma once
// The applied-files cache `.update-cache.ron`: what the launcher last applied to an installation
// (the release's identity, its build stamp and its file list), so that a later update refuses
// older releases and plans without hashing every installed file; and `rebuild_local_hashes`, the
// installed files hashed when there is no cache. The path rule (`safe_join`) is in paths.hpp.
//
//     auto cache = AppliedCache::load(cache_path(root));  // nothing: missing or damaged
//     LocalHashes local = cache ? cache->local_hashes() : rebuild_local_hashes(root, manifest);
//
// A damaged or half-written cache counts as no cache at all.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/manifest.hpp"
#include "update_core/paths.hpp"

namespace update_core {

using engine_core::Result;
using engine_pack::manifest::FileEntry;
using engine_pack::manifest::Manifest;

// Manifest path to the BLAKE3 hex text of the installed file.
using LocalHashes = std::map<std::string, std::string>;

inline constexpr std::string_view CACHE_FILE_NAME = ".update-cache.ron";
// The update plug-in's folder for the downloads of one update.
inline constexpr std::string_view TEMP_FOLDER_NAME = ".update-temp";

// `root` joined with ".update-cache.ron".
std::filesystem::path cache_path(const std::filesystem::path& root);

// The BLAKE3 of the manifest's signature payload as 64 lower-case hex digits: two manifests
// that differ only in their signature are the same release.
Result<std::string> manifest_identity(const Manifest& manifest);

struct AppliedCache {
    std::string identity;
    std::uint64_t built_at = 0;
    std::vector<FileEntry> files;

    static Result<AppliedCache> from_manifest(const Manifest& manifest);
    // Nothing when the file is missing, unreadable, not UTF-8 or not a cache record.
    static std::optional<AppliedCache> load(const std::filesystem::path& path);
    static std::optional<AppliedCache> from_ron(std::string_view text);

    // Pretty RON, "\n" line ends, a comma after every field and element.
    std::string to_ron() const;
    // Replaces the file atomically (its folder made first), so an interrupted write leaves the
    // previous cache, never a cut one.
    Result<void> save(const std::filesystem::path& path) const;

    // Path to hash; a later entry for the same path wins.
    LocalHashes local_hashes() const;

    bool operator==(const AppliedCache&) const = default;
};

// The hash of every manifest file that exists and reads, by manifest path; refused paths and
// missing files are left out. Only the listed files are read.
LocalHashes rebuild_local_hashes(const std::filesystem::path& root, const Manifest& manifest);
// The same through a checker the plan then uses too.
LocalHashes rebuild_local_hashes(PathChecker& paths, const Manifest& manifest);

}  // namespace update_core
