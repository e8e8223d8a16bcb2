/*
 * Reduces a list of files to one checksum per file and a combined one, and compares two such lists
 * by path and content. of_files and of_candidates share one reading loop and differ in how they
 * treat a missing file; Fingerprint::over then combines the entries. A Watcher keeps the last
 * fingerprint, takes a fresh one on each poll and reports the difference.
 */
#include "engine/assets/fingerprint.hpp"

#include <fmt/format.h>
#include <cerrno>

#include "engine/core/checksum.hpp"
#include "engine/core/file_read.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
namespace fs = std::filesystem;

namespace {

// The first failure ends the whole call, so no partial fingerprint gets out. Entries keep the
// order of `paths`, and a path given twice is read twice and gives two entries.
Result<Fingerprint> fingerprint(std::span<const fs::path> paths, bool skip_missing) {
    std::vector<FingerprintEntry> files;
    files.reserve(paths.size());
    for (const fs::path& path : paths) {
        // Only a regular file is read: a folder, FIFO, device or socket at a watched name fails
        // without a read, so a FIFO cannot hold the poll nor a device feed it for good.
        auto bytes = engine_core::read_file(path);
        if (!bytes) {
            // A missing folder on the way means the file does not exist either.
            const int err = bytes.error().value();
            if (skip_missing && (err == ENOENT || err == ENOTDIR)) continue;
            return engine_core::fail(EngineError(
                ErrorCode::IO_READ_FAILED,
                fmt::format("cannot read {} for its fingerprint: {}", path.string(),
                            engine_core::read_error_text(bytes.error(), engine_core::NO_SIZE_LIMIT, ""))));
        }
        files.push_back(FingerprintEntry{path, content_checksum(*bytes)});
    }
    return Fingerprint::over(std::move(files));
}

// Components as a path names them: empty ones and "." steps after the first vanish.
std::vector<std::string_view> components(const std::string& text) {
    std::vector<std::string_view> out;
    const std::string_view s = text;
    if (!s.empty() && s[0] == '/') out.push_back("/");
    std::size_t pos = 0;
    bool first = true;
    // The bound is `<=` so that the piece after the last slash is looked at too; it is empty for
    // "a/" and is dropped. An empty text gives no components.
    while (pos <= s.size()) {
        std::size_t end = s.find('/', pos);
        if (end == std::string_view::npos) end = s.size();
        const std::string_view c = s.substr(pos, end - pos);
        // A leading "." stays, so "./a" gives ".", "a" and differs from "a", while "././a" equals
        // "./a". After a root slash `out` is no longer empty, so "/./a" gives "/", "a".
        if (!c.empty() && (c != "." || (first && out.empty()))) out.push_back(c);
        if (!c.empty()) first = false;
        pos = end + 1;
    }
    return out;
}

}  // namespace

std::uint64_t content_checksum(std::string_view bytes) {
    engine_core::ChecksumHasher h;
    // With the length first, contents that differ in size feed the hasher different input from the
    // start.
    h.write_u64(bytes.size());
    h.write_bytes(bytes);
    return h.finish();
}

bool same_path(const fs::path& a, const fs::path& b) {
    return components(a.native()) == components(b.native());
}

Result<Fingerprint> Fingerprint::of_files(std::span<const fs::path> paths) {
    return fingerprint(paths, false);
}

Result<Fingerprint> Fingerprint::of_candidates(std::span<const fs::path> paths) {
    return fingerprint(paths, true);
}

// The count, and the length before each path, mark where every part ends, so different lists
// cannot feed the hasher the same bytes. Changing this order changes every fingerprint printed
// earlier.
Fingerprint Fingerprint::over(std::vector<FingerprintEntry> files) {
    engine_core::ChecksumHasher h;
    h.write_u64(files.size());
    for (const FingerprintEntry& e : files) {
        const std::string& text = e.path.native();
        h.write_u64(text.size());
        h.write_bytes(text);
        h.write_u64(e.checksum);
    }
    const std::uint64_t combined = h.finish();
    return Fingerprint(std::move(files), combined);
}

std::string Fingerprint::to_hex() const {
    return engine_core::to_hex64(combined_);
}

// Paths are matched with same_path, so another spelling of a path is no change even though
// combined() differs. Each lookup is a linear scan that stops at the first match; a path listed
// twice is reported twice.
std::vector<fs::path> Fingerprint::changed_since(const Fingerprint& earlier) const {
    const auto find = [](const std::vector<FingerprintEntry>& in,
                         const fs::path& p) -> const FingerprintEntry* {
        for (const FingerprintEntry& e : in)
            if (same_path(e.path, p)) return &e;
        return nullptr;
    };
    std::vector<fs::path> out;
    for (const FingerprintEntry& e : files_) {
        const FingerprintEntry* before = find(earlier.files_, e.path);
        if (before == nullptr || before->checksum != e.checksum) out.push_back(e.path);
    }
    for (const FingerprintEntry& e : earlier.files_)
        if (find(files_, e.path) == nullptr) out.push_back(e.path);
    return out;
}

Result<Watcher> Watcher::new_(std::vector<fs::path> candidates) {
    // Taken before `candidates` is moved into the watcher, and the starting state for the first
    // poll.
    auto first = ENGINE_TRY(Fingerprint::of_candidates(candidates));
    return Watcher(std::move(candidates), std::move(first));
}

Result<std::vector<fs::path>> Watcher::changed() {
    // A failed read returns here, before last_ is touched, so the next successful poll still
    // reports what changed meanwhile.
    auto now = ENGINE_TRY(Fingerprint::of_candidates(candidates_));
    // The comparison needs the old last_, so it must come before the assignment.
    std::vector<fs::path> changes = now.changed_since(last_);
    last_ = std::move(now);
    return changes;
}

}  // namespace engine_assets
