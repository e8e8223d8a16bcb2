#pragma once
// Content fingerprints of file lists, and a watcher that polls a fixed list of candidate paths.
// Change is judged by content only, never by time stamps, so a printed fingerprint can be
// compared with a fresh one in a later run.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_assets {

struct FingerprintEntry {
    std::filesystem::path path;
    std::uint64_t checksum = 0;

    bool operator==(const FingerprintEntry&) const = default;
};

// The checksum of one file's content: its length, then its bytes.
std::uint64_t content_checksum(std::string_view bytes);

// Equal as paths: component by component, so "a//b", "a/./b" and "a/b/" all name "a/b".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

class Fingerprint {
public:
    // IO_READ_FAILED for the first path that cannot be read, a missing one or one that is no
    // regular file (a folder, FIFO, device or socket) included.
    static engine_core::Result<Fingerprint> of_files(std::span<const std::filesystem::path> paths);
    // Paths that do not exist or are no regular file are left out; any other read failure is
    // IO_READ_FAILED.
    static engine_core::Result<Fingerprint> of_candidates(std::span<const std::filesystem::path> paths);
    static Fingerprint over(std::vector<FingerprintEntry> files);

    const std::vector<FingerprintEntry>& files() const { return files_; }
    // Depends on the paths as written, their order and the files' contents.
    std::uint64_t combined() const { return combined_; }
    std::string to_hex() const;

    // Paths that appeared or changed (in this fingerprint's order), then paths that vanished
    // (in the earlier one's order).
    std::vector<std::filesystem::path> changed_since(const Fingerprint& earlier) const;

    bool operator==(const Fingerprint&) const = default;

private:
    Fingerprint(std::vector<FingerprintEntry> files, std::uint64_t combined)
        : files_(std::move(files)), combined_(combined) {}

    std::vector<FingerprintEntry> files_;
    std::uint64_t combined_ = 0;
};

// Polls its candidates only when asked; nothing runs in the background.
class Watcher {
public:
    static engine_core::Result<Watcher> new_(std::vector<std::filesystem::path> candidates);

    const std::vector<std::filesystem::path>& candidates() const { return candidates_; }
    const Fingerprint& last() const { return last_; }

    // The paths changed since the last poll; a failing poll keeps the earlier state.
    engine_core::Result<std::vector<std::filesystem::path>> changed();
    // Puts back a copy of `last` taken before a change the owner could not act on, so the next
    // poll reports that change again.
    void restore(Fingerprint earlier) { last_ = std::move(earlier); }

private:
    Watcher(std::vector<std::filesystem::path> candidates, Fingerprint last)
        : candidates_(std::move(candidates)), last_(std::move(last)) {}

    std::vector<std::filesystem::path> candidates_;
    Fingerprint last_;
};

}  // namespace engine_assets
