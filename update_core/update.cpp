#include "update_core/update.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "engine/core/file_read.hpp"
#include "engine/core/file_replace.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/blake3.hpp"
#include "engine/pack/skm.hpp"
#include "update_core/apply.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/journal.hpp"
#include "update_core/plan.hpp"
#include "update_core/road.hpp"

#ifndef TALVEX_RELEASE_PUBLIC_KEY
#error "the build passes the release key as TALVEX_RELEASE_PUBLIC_KEY"
#endif
#ifndef TALVEX_PROJECT_RELEASE_KEY
#error "the build passes the project's own release key as TALVEX_PROJECT_RELEASE_KEY"
#endif

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::fail;
namespace manifest_ns = engine_pack::manifest;

struct FoldedFile {
    std::string path;
    std::string bytes;
};

constexpr std::string_view LAUNCHER_FILE = "launcher.ron";
constexpr std::string_view PLUGIN_LIST_FILE = "plugins/plugins.ron";
constexpr std::string_view BACKGROUND_FILE = "background.png";
constexpr std::string_view BOOTSTRAP_FILE = "start.skm";

// Where the files a release carries inside its manifest, and its bootstrap, are written back.
std::vector<std::string> folded_paths(const Manifest& manifest) {
    std::vector<std::string> out;
    if (manifest.launcher_config) out.emplace_back(LAUNCHER_FILE);
    if (manifest.plugins_manifest) out.emplace_back(PLUGIN_LIST_FILE);
    if (manifest.background_png) out.emplace_back(BACKGROUND_FILE);
    out.emplace_back(BOOTSTRAP_FILE);
    return out;
}

// The files a release carries inside its manifest, and its bootstrap, as they are written back.
Result<std::vector<FoldedFile>> folded_files(const Manifest& manifest) {
    std::vector<FoldedFile> out;
    if (manifest.launcher_config) out.push_back({std::string(LAUNCHER_FILE), *manifest.launcher_config});
    if (manifest.plugins_manifest) out.push_back({std::string(PLUGIN_LIST_FILE), *manifest.plugins_manifest});
    if (manifest.background_png) {
        auto png = manifest_ns::base64_decode(*manifest.background_png);
        if (!png)
            return fail(ErrorCode::RECORD_PARSE_FAILED,
                        "the release's background picture is not valid Base64: " + png.error().message);
        out.push_back({std::string(BACKGROUND_FILE), std::string(png->begin(), png->end())});
    }
    auto skm = engine_pack::skm::write_skm(manifest);
    if (!skm) return std::unexpected(engine_core::EngineError(skm.error()));
    out.push_back({std::string(BOOTSTRAP_FILE), std::string(skm->begin(), skm->end())});
    return out;
}

// The launcher's road: nothing is removed, packs are left to the update plug-in, and the release's
// own documents are written after its files.
PlanRules launcher_rules(const Manifest& manifest) {
    PlanRules rules;
    rules.writes = folded_paths(manifest);
    return rules;
}

// The release manifest inside the installed `start.skm`; nothing when it is missing or damaged.
std::optional<Manifest> installed_release(const fs::path& root) {
    auto bytes = engine_core::read_file(root / BOOTSTRAP_FILE);
    if (!bytes) return std::nullopt;
    auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes));
    if (!boot) return std::nullopt;
    return std::move(boot->manifest);
}

}  // namespace

TrustConfig TrustConfig::production() {
    return TrustConfig{std::string(release_public_key()), true};
}

std::string_view release_public_key() {
    return TALVEX_RELEASE_PUBLIC_KEY;
}

std::string_view project_release_key() {
    return TALVEX_PROJECT_RELEASE_KEY;
}

Result<void> check_release_key_for_packaging() {
#ifdef TALVEX_PACKAGING
    if (release_public_key() != project_release_key())
        return fail(ErrorCode::INVALID_ARGUMENT,
                    "this packaging build trusts the release key " + std::string(release_public_key()) +
                        ", not the project's own; rebuild it with the project's key");
#endif
    return {};
}

Result<void> check_build_stamp(std::uint64_t remote, std::uint64_t installed, bool same_release) {
    if (remote < installed)
        return fail(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                    "refusing a rollback: the remote build stamp " + std::to_string(remote) +
                        " is older than the installed " + std::to_string(installed));
    if (remote == installed && !same_release)
        return fail(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                    "refusing a rollback: the remote build stamp " + std::to_string(remote) +
                        " is not newer than the installed " + std::to_string(installed) +
                        ", yet it names another release");
    return {};
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

namespace {

std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

}  // namespace

unsigned new_file_mode(std::string_view path, std::string_view game_program) {
    return !game_program.empty() && path == game_program ? PROGRAM_MODE : FILE_MODE;
}

std::expected<StagingFile, std::error_code> StagingFile::create(const fs::path& path, unsigned mode) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    // The updates sweep their working names away first, so the name is nearly always free; an
    // entry there (a link or a folder too) is removed only when it is found.
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST) {
        std::error_code ec;
        fs::remove(path, ec);
        fd = ::open(path.c_str(), flags, mode);
    }
    if (fd < 0) return std::unexpected(last_error());
    return StagingFile(fd);
}

StagingFile::~StagingFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> StagingFile::write(std::span<const std::uint8_t> bytes) {
    if (auto injected = fault_hook::at(fault_hook::Point::Write, {})) return std::unexpected(*injected);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        written += static_cast<std::size_t>(n);
    }
    size_ += written;
    return {};
}

std::expected<void, std::error_code> StagingFile::finish() {
    const int fd = std::exchange(fd_, -1);
    // A large file goes to the disk now, while the next ones arrive, so that the flush before the
    // swap mostly finds it written already. Only a hint: the flush is what counts. Small files are
    // left to that one flush, which writes them together.
    if (size_ >= EARLY_WRITE_BYTES) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> write_staged_file(const fs::path& path,
                                                       const std::vector<std::uint8_t>& bytes) {
    auto file = StagingFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto w = file->write(bytes); !w) return w;
    return file->finish();
}

ByteSink bounded_sink(std::string_view path, std::uint64_t declared, ByteSink inner) {
    return [path = std::string(path), declared, inner = std::move(inner),
            taken = std::uint64_t{0}](std::span<const std::uint8_t> piece) mutable -> Result<void> {
        if (piece.size() > declared - taken)
            return fail(ErrorCode::UPDATE_HASH_MISMATCH,
                        "the fetched bytes for " + engine_core::quoted(path) + " run past the " +
                            std::to_string(declared) + " bytes the manifest declares; refusing them");
        taken += piece.size();
        if (auto injected = fault_hook::at(fault_hook::Point::Fetch, path))
            return fail(ErrorCode::IO_READ_FAILED,
                        "the fetch of " + engine_core::quoted(path) + " was cut off: " + injected->message());
        return inner(piece);
    };
}

Result<std::string> download_to_staging(FileFetcher& fetcher, std::string_view path, std::uint64_t declared,
                                        const fs::path& staging, unsigned mode) {
    const auto cannot_stage = [&](const std::error_code& ec) {
        return engine_core::EngineError(ErrorCode::IO_WRITE_FAILED,
                                        "cannot stage " + staging.string() + ": " + ec.message());
    };
    const auto given_up = [&](engine_core::EngineError error) -> Result<std::string> {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return std::unexpected(std::move(error));
    };
    auto file = StagingFile::create(staging, mode);
    if (!file) return given_up(cannot_stage(file.error()));
    engine_pack::Blake3Hasher hasher;
    auto fetched =
        fetcher.fetch(path, declared,
                      bounded_sink(path, declared, [&](std::span<const std::uint8_t> piece) -> Result<void> {
                          if (auto w = file->write(piece); !w)
                              return std::unexpected(cannot_stage(w.error()));
                          hasher.update(piece);
                          return {};
                      }));
    if (!fetched) return given_up(std::move(fetched.error()));
    if (auto done = file->finish(); !done) return given_up(cannot_stage(done.error()));
    return manifest_ns::digest_text(hasher.digest());
}

fs::path staging_path(const fs::path& target) {
    fs::path name = target.filename();
    return target.parent_path() / (name.string() + ".update-download");
}

PlanRules LauncherSource::rules(const Manifest& release) const {
    return launcher_rules(release);
}

Result<InstalledRelease> LauncherSource::installed() {
    InstalledRelease in;
    if (auto cache = AppliedCache::load(cache_path(root_))) {
        in.hashes = cache->local_hashes();
        in.stamp = InstalledRelease::Stamp{cache->built_at, cache->identity};
        in.applied = cache->identity;
        return in;
    }
    // No cache (as every shipped package starts): the installed bootstrap names the release
    // in place, so an older one is refused before the first apply too.
    in.hash_installed_files = true;
    if (auto installed = installed_release(root_))
        in.stamp = InstalledRelease::Stamp{installed->built_at, manifest_identity(*installed).value_or("")};
    return in;
}

Result<std::vector<RecordFile>> LauncherSource::records(const ReleaseDocument& document) {
    std::vector<RecordFile> records;
    for (FoldedFile& f : ENGINE_TRY(folded_files(document.manifest)))
        records.push_back({f.path, std::move(f.bytes), "cannot write " + (root_ / f.path).string()});
    // The cache last of all, so that until then the next attempt starts from the previous release.
    const AppliedCache cache = ENGINE_TRY(AppliedCache::from_manifest(document.manifest));
    records.push_back(
        {std::string(CACHE_FILE_NAME), cache.to_ron(), "cannot write " + cache_path(root_).string()});
    return records;
}

Road launcher_road(LauncherSource& source, const TrustConfig& trust, std::string game_program) {
    // A release whose files are all in place still gets its bootstrap, texts and cache, or it
    // would be found new on every start.
    RoadOptions options;
    options.rollback = RollbackRule::Stamp;
    options.record_unchanged = true;
    options.game_program = std::move(game_program);
    return Road(source, trust, std::move(options));
}

}  // namespace update_core
