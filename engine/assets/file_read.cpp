#include "engine/assets/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace engine_assets {
namespace {

// Reads `fd` to its end and closes it.
std::expected<std::string, std::error_code> read_and_close(int fd, const struct stat* st) {
    std::string bytes;
    if (st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st->st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::error_code ec(errno, std::system_category());
            ::close(fd);
            return std::unexpected(ec);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat st {};
    return read_and_close(fd, ::fstat(fd, &st) == 0 ? &st : nullptr);
}

std::expected<std::optional<std::string>, std::error_code> read_regular_file(
    const std::filesystem::path& path) {
    // Without O_NONBLOCK the open itself waits for a FIFO's writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A socket (or a device with no driver) cannot be opened at all.
    if (fd < 0 && errno == ENXIO) return std::nullopt;
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const std::error_code ec(errno, std::system_category());
        ::close(fd);
        return std::unexpected(ec);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return read_and_close(fd, &st);
}

}  // namespace engine_assets
