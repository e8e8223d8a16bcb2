#include "engine/assets/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "engine/core/file_read.hpp"

namespace engine_assets {
namespace {

// Reads `fd` to its end, in one read for a regular file of known length, and closes it.
std::expected<std::string, std::error_code> read_and_close(int fd, const struct stat* st) {
    const bool sized = st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0;
    auto bytes = engine_core::read_to_end(fd, sized ? static_cast<std::size_t>(st->st_size) : 0);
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
