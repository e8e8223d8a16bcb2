/*
 * Turns a release manifest into a small record of what was applied, stores that record as RON text
 * and reads it back. Reading and writing go through the same record descriptions, so both
 * directions agree on the field names. The path-to-hash maps come either from a stored record,
 * without touching the installed files, or from hashing those files afresh.
 */
#include "update_core/cache.hpp"

#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::fail;
using platform_ron::Reader;
using platform_ron::required;

// The quoted names are the ones in the stored text, so renaming one here also changes what is
// expected of caches already on disk.
const platform_ron::Record<FileEntry>& file_entry_record() {
    static const platform_ron::Record<FileEntry> record{"FileEntry",
                                                        {
                                                            required("path", &FileEntry::path),
                                                            required("size", &FileEntry::size),
                                                            required("blake3", &FileEntry::blake3),
                                                        }};
    return record;
}

// The entry record is a function-local static that is complete before this one and outlives it, so
// the list may refer to it.
const platform_ron::Record<AppliedCache>& applied_cache_record() {
    static const platform_ron::Record<AppliedCache> record{
        "AppliedCache",
        {
            required("identity", &AppliedCache::identity),
            required("built_at", &AppliedCache::built_at),
            required("files", &AppliedCache::files, platform_ron::list_of(file_entry_record())),
        }};
    return record;
}

}  // namespace

fs::path cache_path(const fs::path& root) {
    return root / CACHE_FILE_NAME;
}

Result<std::string> manifest_identity(const Manifest& manifest) {
    std::string payload = ENGINE_TRY(engine_pack::manifest::signature_payload(manifest));
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(payload));
}

// The hashes are copied from the manifest and no installed file is read, so the result describes
// an installation only once that release is in place.
Result<AppliedCache> AppliedCache::from_manifest(const Manifest& manifest) {
    AppliedCache cache;
    cache.identity = ENGINE_TRY(manifest_identity(manifest));
    cache.built_at = manifest.built_at;
    cache.files = manifest.files;
    return cache;
}

std::optional<AppliedCache> AppliedCache::load(const fs::path& path) {
    auto text = engine_core::read_file(path);
    if (!text || !engine_core::is_valid_utf8(*text)) return std::nullopt;
    return from_ron(*text);
}

std::optional<AppliedCache> AppliedCache::from_ron(std::string_view text) {
    auto cache = platform_ron::read_document<AppliedCache>(
        text, [](Reader& r) { return applied_cache_record().read(r); });
    if (!cache) return std::nullopt;
    return std::move(*cache);
}

std::string AppliedCache::to_ron() const {
    platform_ron::Writer w(platform_ron::pretty("\n", false));
    applied_cache_record().write(w, *this);
    auto text = w.finish();
    // Texts and numbers only, three levels deep: nothing the writer can refuse.
    if (!text) engine_core::fault("the update cache could not be written: " + text.error().message());
    return std::move(*text);
}

Result<void> AppliedCache::save(const fs::path& path) const {
    // A bare file name has no parent path, and so no folder to make.
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // The error code decides, not the return value: `create_directories` also returns false
        // when the folder is already there.
        if (ec)
            return fail(ErrorCode::IO_WRITE_FAILED,
                        "cannot create " + path.parent_path().string() + ": " + ec.message());
    }
    if (auto written = engine_core::write_file_atomically(path, to_ron()); !written)
        return fail(ErrorCode::IO_WRITE_FAILED,
                    "cannot write " + path.string() + ": " + written.error().message());
    return {};
}

LocalHashes AppliedCache::local_hashes() const {
    LocalHashes map;
    for (const FileEntry& f : files) map[f.path] = f.blake3;
    return map;
}

LocalHashes rebuild_local_hashes(const fs::path& root, const Manifest& manifest) {
    PathChecker paths(root);
    return rebuild_local_hashes(paths, manifest);
}

LocalHashes rebuild_local_hashes(PathChecker& paths, const Manifest& manifest) {
    LocalHashes map;
    for (const FileEntry& f : manifest.files) {
        auto target = paths.join(f.path);
        if (!target) continue;
        auto bytes = engine_core::read_file(*target);
        if (!bytes) continue;
        // The key is the manifest's path, not the joined one, so lookups work as with
        // `local_hashes`. The hash is of the bytes on disk and may differ from `f.blake3`. With
        // a.txt and b.txt listed and only a.txt installed, the map holds a.txt alone.
        map[f.path] = engine_pack::manifest::hash_bytes(engine_pack::as_bytes(*bytes));
    }
    return map;
}

}  // namespace update_core
