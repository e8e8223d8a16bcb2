/*
 * Turns a release folder into a signed `start.skm` and, on request, splits one pack into blobs.
 * `pack_release` drives the rest: it reads the pack and the three foldable files, lets
 * `manifest_for_dir` collect and sort what `walk_dir` finds, drops the paths `loose_package_files`
 * rules out, then signs and writes. The first failure ends the run and is returned to the caller.
 * Everything is gathered in memory, and the first write comes only after signing and encoding have
 * succeeded.
 */
#include "plugins/update/release.hpp"

#include <algorithm>
#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/fs.hpp"
#include "engine/pack/pack.hpp"
#include "engine/pack/skm.hpp"
#include "plugins/update/file_set.hpp"
#include "plugins/update/source.hpp"
#include "update_core/lock.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
namespace manifest_ns = engine_pack::manifest;
namespace pack_ns = engine_pack::pack;
using manifest_ns::FileEntry;
using manifest_ns::Manifest;
using manifest_ns::PackEntry;

// Compared with the whole manifest path, so a `sub/version.txt` is still listed. `start.skm` has
// to be here because it is written into the release folder itself, and a second run would
// otherwise list the previous one.
constexpr std::string_view NEVER_LISTED[] = {"start.skm",      "launcher.ron", "plugins/plugins.ron",
                                             "background.png", "version.txt",  "update-quelle.txt"};

bool missing(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory;
}

// The components of the relative path joined with "/", their bytes as they are on disk.
std::string manifest_path_of(const fs::path& relative) {
    std::string out;
    for (const fs::path& part : relative) {
        if (!out.empty()) out += "/";
        out += part.string();
    }
    return out;
}

}  // namespace

fs::path join_pack(const fs::path& base, std::string_view path) {
    return join_relative(base, path);
}

// Keeps three outcomes apart: absence is a success holding no value, a read failure or invalid
// UTF-8 is an error, and anything else is the text. An empty file counts as present, so
// `pack_release` still reports it as folded.
UpdateResult<std::optional<std::string>> read_optional_text(const fs::path& folder, std::string_view name) {
    const fs::path path = join_pack(folder, name);
    auto text = engine_core::read_file(path);
    if (!text) {
        if (missing(text.error())) return std::optional<std::string>();
        return update_fail(
            ErrorCode::IO_READ_FAILED,
            "cannot read " + path.string() + " to fold into start.skm: " + text.error().message());
    }
    if (!engine_core::is_valid_utf8(*text))
        return update_fail(ErrorCode::RECORD_PARSE_FAILED,
                           path.string() + " is not valid UTF-8 and cannot be folded into start.skm");
    return std::optional<std::string>(std::move(*text));
}

// Goes depth first; `root` stays the same through the recursion so that paths from any depth are
// relative to the release folder. Entries arrive in the unspecified order of the directory
// iterator, and a failure leaves those already appended in `files`, so use the vector only on
// success.
UpdateResult<void> walk_dir(const fs::path& root, const fs::path& folder, std::vector<FileEntry>& files) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return update_fail(ErrorCode::IO_READ_FAILED, "cannot read " + folder.string() + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        std::error_code status_error;
        // Examines the entry itself without following it; with `fs::status` a link would pass for
        // its target and the skip below would not match.
        const fs::file_status status = fs::symlink_status(path, status_error);
        if (status_error)
            return update_fail(ErrorCode::IO_READ_FAILED,
                               "cannot read an entry of " + folder.string() + ": " + status_error.message());
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            // The folder name alone is tested, at every depth, while the two file names below are
            // compared with the whole path: `sub/.update-temp` is skipped, `sub/manifest.ron` is
            // listed.
            if (path.filename() == update_core::TEMP_FOLDER_NAME) continue;
            ENGINE_TRY(walk_dir(root, path, files));
            continue;
        }
        const std::string manifest_path = manifest_path_of(path.lexically_relative(root));
        // The lock file a game run from the folder left is no part of any release.
        if (manifest_path == MANIFEST_FILE_NAME || manifest_path == update_core::LOCK_FILE_NAME) continue;
        // Listed under a name no installation fetches (no UTF-8, a colon, ...), the file would be
        // signed and never arrive: the release is refused instead.
        ENGINE_TRY(validate_manifest_path(manifest_path));
        // The pack's name rule refuses C1 controls as well; the rest it shares with the line above.
        if (engine_pack::fs::entry_name_fault(manifest_path))
            return update_fail(ErrorCode::UPDATE_PATH_ESCAPE,
                               "manifest path " + engine_core::quoted(manifest_path) +
                                   " is rejected: it contains a NUL or control character");
        auto bytes = engine_core::read_file(path);
        if (!bytes)
            return update_fail(ErrorCode::IO_READ_FAILED,
                               "cannot read " + path.string() + ": " + bytes.error().message());
        files.push_back(
            FileEntry{manifest_path, bytes->size(), manifest_ns::hash_bytes(engine_pack::as_bytes(*bytes))});
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops just as it
    // does after the last entry. Without this check a folder read halfway would give a shorter
    // list and no error.
    if (ec)
        return update_fail(ErrorCode::IO_READ_FAILED,
                           "cannot read an entry of " + folder.string() + ": " + ec.message());
    return {};
}

UpdateResult<Manifest> manifest_for_dir(const fs::path& folder, std::string_view engine_version,
                                        std::string_view game_version, std::uint64_t compat_hash) {
    Manifest manifest;
    manifest.engine_version = std::string(engine_version);
    manifest.game_version = std::string(game_version);
    manifest.build_compat_hash = compat_hash;
    ENGINE_TRY(walk_dir(folder, folder, manifest.files));
    // Makes the order independent of the file system. `std::string` compares bytes as unsigned
    // values, so `Zeta.txt` (Z is 0x5A) comes before `alpha.txt` (a is 0x61).
    std::sort(manifest.files.begin(), manifest.files.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    return manifest;
}

std::vector<FileEntry> loose_package_files(std::vector<FileEntry> files,
                                           const std::optional<std::string>& pack) {
    // `std::erase_if` keeps the order of what remains, so a sorted list stays sorted. The split
    // pack is matched by exact spelling; with no pack chosen, a pack in the folder stays an
    // ordinary loose file.
    std::erase_if(files, [&](const FileEntry& f) {
        return std::find(std::begin(NEVER_LISTED), std::end(NEVER_LISTED), f.path) !=
                   std::end(NEVER_LISTED) ||
               (pack && f.path == *pack);
    });
    return files;
}

UpdateResult<ReleaseSummary> pack_release(const ReleaseOptions& options) {
    if (options.pack && !options.entries_out)
        return update_fail(ErrorCode::INVALID_ARGUMENT, "--entries-out is required together with --pack");

    std::vector<PackEntry> pack_entries;
    std::vector<std::pair<std::string, Bytes>> blobs;  // payload hash, nonce and payload
    if (options.pack) {
        const std::string& pack = *options.pack;
        // Checked before the path is joined to the release folder for reading and later to
        // `entries_out` for writing, so that `../game.sk2` reaches neither.
        ENGINE_TRY(validate_manifest_path(pack));
        const fs::path path = join_pack(options.release_dir, pack);
        auto bytes = engine_core::read_file(path);
        if (!bytes)
            return update_fail(ErrorCode::IO_READ_FAILED, "cannot read the pack " + pack + " at " +
                                                              path.string() + ": " + bytes.error().message());
        const pack_ns::RawPack raw = ENGINE_TRY(pack_ns::read_raw(engine_pack::as_bytes(*bytes)));
        if (pack_ns::game_tag_for(options.game) != raw.game_tag)
            return update_fail(ErrorCode::INVALID_ARGUMENT,
                               "the pack " + pack + " carries a different game tag than --game " +
                                   engine_core::quoted(options.game) + "; --pack points at the wrong pack");
        for (const pack_ns::RawEntry& entry : raw.entries) {
            // Hash and size cover the payload alone, whereas the blob starts with the nonce. A
            // blob is therefore longer than its listed size by the nonce's length, and hashing a
            // whole blob does not give its name.
            const std::string blake3 = manifest_ns::hash_bytes(entry.payload);
            pack_entries.push_back(
                PackEntry{pack, pack_ns::name_hash_hex(entry.name_hash), entry.payload.size(), blake3});
            Bytes blob(entry.nonce.begin(), entry.nonce.end());
            blob.insert(blob.end(), entry.payload.begin(), entry.payload.end());
            blobs.emplace_back(blake3, std::move(blob));
        }
    }

    ReleaseSummary summary;
    const auto launcher = ENGINE_TRY(read_optional_text(options.release_dir, "launcher.ron"));
    const auto plugins = ENGINE_TRY(read_optional_text(options.release_dir, "plugins/plugins.ron"));
    std::optional<std::string> background;
    // Read apart from the two texts because a PNG is binary: it starts with byte 0x89, which
    // `read_optional_text` would refuse as invalid UTF-8. Base64 lets it travel as text.
    const fs::path background_path = join_pack(options.release_dir, "background.png");
    if (auto png = engine_core::read_file(background_path)) {
        background = manifest_ns::base64_encode(engine_pack::as_bytes(*png));
    } else if (!missing(png.error())) {
        return update_fail(
            ErrorCode::IO_READ_FAILED,
            "cannot read " + background_path.string() + " to fold into start.skm: " + png.error().message());
    }
    if (launcher) summary.folded.push_back("launcher.ron");
    if (plugins) summary.folded.push_back("plugins/plugins.ron");
    if (background) summary.folded.push_back("background.png");

    // Only the file list is taken from this manifest, hence the blank versions and hash. The walk
    // covers folded files and an earlier `start.skm` too; they are read and hashed before being
    // dropped.
    Manifest listed = ENGINE_TRY(manifest_for_dir(options.release_dir, "", "", 0));
    Manifest manifest;
    manifest.engine_version = options.engine_version;
    manifest.game_version = options.game_version;
    manifest.source = options.source;
    manifest.files = loose_package_files(std::move(listed.files), options.pack);
    manifest.pack_entries = pack_entries;
    manifest.launcher_config = launcher;
    manifest.plugins_manifest = plugins;
    manifest.background_png = background;
    manifest.build_compat_hash = 0;
    manifest.built_at = options.built_at;
    // Every field has to be set before this point, as changing signed text afterwards makes the
    // signature fail. `manifest` itself stays unsigned and serves only for the file count below.
    const Manifest signed_manifest = ENGINE_TRY(manifest_ns::sign_manifest(manifest, options.signing_seed));
    const Bytes skm = ENGINE_TRY(engine_pack::skm::write_skm(signed_manifest));
    ENGINE_TRY(write_file(options.release_dir / BOOTSTRAP_FILE_NAME, skm));

    // The pack's path becomes a folder: blobs of `data/game.sk2` land in `data/game.sk2/` below
    // `entries_out`, each named by its payload hash.
    if (options.pack && options.entries_out)
        for (const auto& [blake3, blob] : blobs)
            ENGINE_TRY(write_file(join_pack(*options.entries_out, *options.pack) / blake3, blob));

    summary.pack_entries = pack_entries.size();
    summary.files = manifest.files.size();
    return summary;
}

}  // namespace update_plugin
