#include "engine/test_support/temp_dir.hpp"

#include "engine/core/file_read.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace engine_test_support {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
    std::error_code ec;
    const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
    if (ec) throw std::runtime_error("no temporary folder to make a test folder in: " + ec.message());
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the test folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;  // a leftover folder is no reason to fail a test that passed
    fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::read(const fs::path& relative) const {
    return read_whole(path_ / relative);
}

std::string read_whole(const std::filesystem::path& file) {
    // In one read, not character by character: tests read programs of hundreds of megabytes,
    // which a stream iterator takes seconds for in the unoptimised sanitizer build.
    auto bytes = engine_core::read_file(file);
    return bytes ? std::move(*bytes) : std::string();
}

namespace {

// Small files by their bytes, so that a difference shows; large ones (programs) by size and hash.
std::string file_summary(const fs::path& file) {
    auto bytes = engine_core::read_file(file);
    if (!bytes) return "file unreadable: " + bytes.error().message();
    if (bytes->size() <= 4096) return "file " + *bytes;
    return "file of " + std::to_string(bytes->size()) + " bytes hashing to " +
           std::to_string(std::hash<std::string>{}(*bytes));
}

}  // namespace

std::map<std::string, std::string> tree_snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        const fs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(status))
            out[name] = "link " + fs::read_symlink(it->path(), ec).string();
        else if (fs::is_directory(status))
            out[name] = "folder";
        else if (fs::is_regular_file(status))
            out[name] = file_summary(it->path());
        else
            out[name] = "other";
    }
    if (ec) out["(unreadable)"] = ec.message();
    return out;
}

}  // namespace engine_test_support
