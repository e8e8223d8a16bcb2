#pragma once
// The fuzz targets' throwaway folders: files written whole, and a folder's tree compared before
// and after a call.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"

namespace fuzz_support {

using Tree = std::map<std::string, std::string>;

// The bytes at the path, its folders made; a failure ends the run.
inline void write(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    if (!engine_core::write_file_atomically(path, bytes)) std::abort();
}

// Every entry below the folder, links not followed: "link" and its target, "folder", "file" and
// its bytes, or "other" (a FIFO, a socket).
inline Tree tree_of(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    Tree out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_symlink(status))
            out[name] = "link " + fs::read_symlink(it->path(), ec).string();
        else if (fs::is_directory(status))
            out[name] = "folder";
        else if (fs::is_regular_file(status))
            out[name] = "file " + engine_core::read_file(it->path()).value_or("?");
        else
            out[name] = "other";
    }
    return out;
}

}  // namespace fuzz_support
