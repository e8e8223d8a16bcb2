#pragma once
// The update core: brings an installation folder to the state a signed release `Manifest`
// describes, by the one update entry of every road (road.hpp). It checks the release signature
// before anything else, refuses releases older than the installed one, works out which files
// differ, fetches them through a `FileFetcher`, checks every download against the manifest's
// BLAKE3 hash, stages each file beside its target and swaps it in by rename, writes back the
// files folded into the manifest and `start.skm`, and records the applied release in
// `.update-cache.ron` last. This header holds the pieces every road uses; the roads themselves
// run through `run_update` (road.hpp).
//
// An interrupted download leaves the installation as it was; a process killed while the staged
// files are swapped in leaves the swap's journal, and the next update (or any holder of the
// installation, `hold_installation`) first brings the installation back to one whole release.
// No HTTPS, no screens: callers supply the fetcher.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/manifest.hpp"
#include "update_core/cache.hpp"

namespace update_core {

struct TrustConfig {
    // The Ed25519 release key as 64 hex digits.
    std::optional<std::string> public_key;
    bool require_signature = true;

    // The release key this build was configured with, signature required.
    static TrustConfig production();
};

// The release key compiled in (the CMake cache variable TALVEX_RELEASE_PUBLIC_KEY).
std::string_view release_public_key();
// The project's own release key, the variable's default.
std::string_view project_release_key();
// A packaging build (TALVEX_PACKAGING) refuses to run with any other key than the project's:
// INVALID_ARGUMENT then. Other builds always pass.
Result<void> check_release_key_for_packaging();

// The one build-stamp rule of both updaters: an older remote release is refused, and so is an
// equal stamp on a release that differs from the installed one.
Result<void> check_build_stamp(std::uint64_t remote, std::uint64_t installed, bool same_release);

// The most a fetched release document (`start.skm`, `manifest.ron`) may hold: one small file of
// the manifest's text, a few hundred bytes a released file, and the background picture. A
// server that sends more is refused at this many bytes and one, not after a gigabyte.
inline constexpr std::uint64_t RELEASE_DOCUMENT_LIMIT = std::uint64_t{4} << 20;

struct DeltaFile {
    std::string path;
    std::string blake3;
    std::uint64_t size = 0;
    bool operator==(const DeltaFile&) const = default;
};

struct DeltaPlan {
    std::vector<DeltaFile> files;   // in manifest order
    std::uint64_t total_bytes = 0;  // saturates at the u64 maximum
    bool operator==(const DeltaPlan&) const = default;
};

enum class Phase : std::uint8_t { Downloading, Placing, Done, Failed };

struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    Phase phase = Phase::Downloading;
    bool operator==(const Progress&) const = default;
};

using ProgressCallback = std::function<void(const Progress&)>;

// Takes a piece of a download; an error ends the download with it.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

class FileFetcher {
public:
    virtual ~FileFetcher() = default;
    // Hands the bytes of the released file at the manifest path to `sink` as they arrive, and
    // passes a sink error on unchanged. `declared` is the size the manifest gives: no more than
    // that and one byte need ever be read.
    virtual Result<void> fetch(std::string_view path, std::uint64_t declared, const ByteSink& sink) = 0;
    // The files to be fetched next, in order, the first of them the next `fetch`: a fetcher may
    // ask for them ahead, so that each is on its way while the one before it is taken in. Only a
    // hint: a `fetch` of any other file is answered all the same. By default nothing is done.
    virtual void fetch_ahead(std::span<const DeltaFile> upcoming) { (void)upcoming; }
};

// Passes at most `declared` bytes on to `inner`; the first byte past them is refused
// (UPDATE_HASH_MISMATCH, naming the path), so nothing beyond what the signed manifest declares
// is ever taken in.
ByteSink bounded_sink(std::string_view path, std::uint64_t declared, ByteSink inner);

// The permission bits a file new to the installation is staged with, less the umask: the game
// program's are executable, every other file's not (`FILE_MODE`). A file that replaces one keeps
// the bits of the one it replaces (`replace_in_place`). `game_program` is the game program's
// manifest path; empty names none.
inline constexpr unsigned FILE_MODE = 0666;
inline constexpr unsigned PROGRAM_MODE = 0777;
unsigned new_file_mode(std::string_view path, std::string_view game_program);

// A staging file written piece by piece. An entry already at the path (a link too) is replaced,
// and `finish` closes it. The flush to the disk is left to the swap (`ReleaseApply::commit`),
// which flushes every staged file at once before its first rename; a file of at least
// `EARLY_WRITE_BYTES` is started on its way to the disk when it is finished. Closed when it goes.
class StagingFile {
public:
    static constexpr std::uint64_t EARLY_WRITE_BYTES = std::uint64_t{1} << 20;

    static std::expected<StagingFile, std::error_code> create(const std::filesystem::path& path,
                                                              unsigned mode = FILE_MODE);
    StagingFile(StagingFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}
    StagingFile& operator=(StagingFile&&) = delete;
    ~StagingFile();

    std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::error_code> finish();

private:
    explicit StagingFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;  // written so far
};

// One released file fetched into its staging file as it arrives, hashed on the way and bounded
// by its declared size; the BLAKE3 text of what arrived. The staging file is removed when the
// download fails, and left for the caller to check and place when it succeeds.
Result<std::string> download_to_staging(FileFetcher& fetcher, std::string_view path, std::uint64_t declared,
                                        const std::filesystem::path& staging, unsigned mode = FILE_MODE);

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

// A whole staging file through `StagingFile`.
std::expected<void, std::error_code> write_staged_file(const std::filesystem::path& path,
                                                       const std::vector<std::uint8_t>& bytes);

// The target's folder, file name followed by ".update-download".
std::filesystem::path staging_path(const std::filesystem::path& target);

}  // namespace update_core
