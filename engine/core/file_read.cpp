#include "engine/core/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace engine_core {
namespace {

constexpr std::size_t UNKNOWN_LENGTH_START = 64 * 1024;

struct FdClose {
    int fd;
    ~FdClose() { ::close(fd); }
};

std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

}  // namespace

Result<std::string, std::error_code> read_to_end(int fd, std::size_t expected) {
    // One byte beyond the expected length, so the read that fills the file's bytes is not the
    // one that has to find out whether more follow.
    std::string bytes(expected > 0 ? expected + 1 : UNKNOWN_LENGTH_START, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    const FdClose closer{fd};
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    return read_to_end(fd, sized ? static_cast<std::size_t>(st.st_size) : 0);
}

}  // namespace engine_core
