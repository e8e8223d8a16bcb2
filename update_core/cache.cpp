#include "update_core/cache.hpp"

#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"
#include "update_core/journal.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::fail;
using platform_ron::Reader;
using platform_ron::required;

const platform_ron::Record<FileEntry>& file_entry_record() {
    static const platform_ron::Record<FileEntry> record{"FileEntry",
                                                        {
                                                            required("path", &FileEntry::path),
                                                            required("size", &FileEntry::size),
                                                            required("blake3", &FileEntry::blake3),
                                                        }};
    return record;
}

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

engine_core::EngineError refusal(std::string_view path, std::string_view reason) {
    return engine_core::EngineError(
        ErrorCode::UPDATE_PATH_ESCAPE,
        "refusing the update path " + engine_core::quoted(path) + ": " + std::string(reason));
}

// Whether `inner`, with every link that exists resolved, still lies below the resolved root.
bool resolves_inside(const fs::path& root, const fs::path& inner) {
    std::error_code ec;
    const fs::path real_root = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path real_inner = fs::weakly_canonical(inner, ec);
    if (ec) return false;
    const fs::path rel = real_inner.lexically_relative(real_root);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// The components of a path the rule accepted.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        parts.push_back(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

constexpr std::string_view WORKING_ENDINGS[] = {".update-download", ".old-update", ".rebuild-temp"};

}  // namespace

std::optional<std::string_view> manifest_path_problem(std::string_view path) {
    if (path.empty()) return "it is empty";
    if (path.find('\\') != std::string_view::npos) return "it contains a backslash";
    if (path.front() == '/') return "it is absolute";
    if (path.find(':') != std::string_view::npos) return "it contains a drive or scheme prefix";
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return "it contains a NUL or control character";
    // No name of the release's own could be served under it, nor be created for it.
    if (!engine_core::is_valid_utf8(path)) return "it is not valid UTF-8";
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return "it contains an empty, '.' or '..' component";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return reserved_name_problem(path);
}

std::optional<std::string_view> reserved_name_problem(std::string_view path) {
    // The updater's own record of what it applied is never a released file.
    if (path == CACHE_FILE_NAME) return "it names the updater's own cache";
    if (path == JOURNAL_FILE_NAME) return "it names the updaters' own journal of a swap";
    if (path == TEMP_FOLDER_NAME || path.starts_with(std::string(TEMP_FOLDER_NAME) + "/"))
        return "it lies in the updaters' own temporary folder .update-temp";
    for (std::string_view part : components(path))
        for (std::string_view ending : WORKING_ENDINGS)
            if (part.ends_with(ending)) {
                if (ending == ".update-download")
                    return "it ends in .update-download, the updaters' staging name";
                if (ending == ".old-update") return "it ends in .old-update, the updaters' side-file name";
                return "it ends in .rebuild-temp, the name of a pack being rebuilt";
            }
    return std::nullopt;
}

fs::path cache_path(const fs::path& root) {
    return root / CACHE_FILE_NAME;
}

Result<std::string> manifest_identity(const Manifest& manifest) {
    std::string payload = ENGINE_TRY(engine_pack::manifest::signature_payload(manifest));
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(payload));
}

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
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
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

std::optional<std::string> installation_path_problem(const fs::path& root, std::string_view path) {
    if (auto problem = manifest_path_problem(path)) return std::string(*problem);
    fs::path joined = root;
    const std::vector<std::string_view> parts = components(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined /= std::string(parts[i]);
        // A folder of the path that is a link would take the file somewhere the release does not
        // name, inside the installation or out of it.
        std::error_code ec;
        if (i + 1 < parts.size() && fs::is_symlink(fs::symlink_status(joined, ec)))
            return "it leads through the symbolic link " +
                   engine_core::quoted(fs::path(joined).lexically_relative(root).generic_string()) +
                   " in the installation";
    }
    if (!resolves_inside(root, joined))
        return std::string("it leads through a symbolic link out of the installation");
    return std::nullopt;
}

Result<fs::path> safe_join(const fs::path& root, std::string_view path) {
    if (auto problem = installation_path_problem(root, path)) return std::unexpected(refusal(path, *problem));
    fs::path joined = root;
    for (std::string_view part : components(path)) joined /= std::string(part);
    return joined;
}

LocalHashes rebuild_local_hashes(const fs::path& root, const Manifest& manifest) {
    LocalHashes map;
    for (const FileEntry& f : manifest.files) {
        auto target = safe_join(root, f.path);
        if (!target) continue;
        auto bytes = engine_core::read_file(*target);
        if (!bytes) continue;
        map[f.path] = engine_pack::manifest::hash_bytes(engine_pack::as_bytes(*bytes));
    }
    return map;
}

}  // namespace update_core
