#include "engine/core/atomic_write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace engine_core {

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view bytes) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    const auto give_up = [&](int err, bool close_fd) {
        if (close_fd) ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(std::error_code(err, std::generic_category()));
    };
    // mkstemp makes the file private; a replaced file keeps the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return give_up(errno, true);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(errno, true);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return give_up(errno, true);
    if (::close(fd) != 0) return give_up(errno, false);
    if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(errno, false);
    return {};
}

}  // namespace engine_core
