#include "engine/core/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "engine/core/error.hpp"

namespace engine_core {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::error_code> system_error(int err) {
    return std::unexpected(std::error_code(err, std::generic_category()));
}

// The path a chain of symbolic links starting at `path` ends at; `path` itself when it is none.
std::expected<fs::path, std::error_code> follow_links(const fs::path& path) {
    fs::path at = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return system_error(errno);
        link.resize(static_cast<std::size_t>(n));
        at = link.starts_with('/') ? fs::path(link) : at.parent_path() / link;
    }
    return system_error(ELOOP);
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Devices, FIFOs and sockets cannot be renamed over; they take the bytes like any plain write.
std::expected<void, std::error_code> write_in_place(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return system_error(errno);
    auto written = write_all(fd, bytes);
    if (::close(fd) != 0 && written) return system_error(errno);
    return written;
}

std::expected<void, std::error_code> replace(const fs::path& path, std::string_view bytes, unsigned mode) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // Created with `mode` so the umask applies as it would to any new file; the name only has to be
    // unique among the writers of this folder, and a clash just takes the next number.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = (folder / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++)))
                   .string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) return system_error(errno);
    }
    if (fd < 0) return system_error(EEXIST);
    const auto give_up = [&](int err, bool close_fd) {
        if (close_fd) ::close(fd);
        ::unlink(temp.c_str());
        return system_error(err);
    };
    if (auto written = write_all(fd, bytes); !written) return give_up(written.error().value(), true);
    if (::fsync(fd) != 0) return give_up(errno, true);
    if (::close(fd) != 0) return give_up(errno, false);
    if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(errno, false);
    return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const fs::path& path, std::string_view bytes,
                                                           unsigned mode) {
    struct stat seen {};
    const bool exists = ::stat(path.c_str(), &seen) == 0;
    if (exists && !S_ISREG(seen.st_mode)) return write_in_place(path, bytes);
    auto target = ENGINE_TRY(follow_links(path));
    if (!exists) return replace(target, bytes, mode);
    // A link's text need not name the file it opens (/proc/self/fd/1 of a deleted file reads
    // "… (deleted)"); only a path to that very file can be renamed over.
    struct stat found {};
    if (::lstat(target.c_str(), &found) != 0 || found.st_dev != seen.st_dev || found.st_ino != seen.st_ino)
        return write_in_place(path, bytes);
    return replace(target, bytes, mode);
}

}  // namespace engine_core
