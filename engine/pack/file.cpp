/*
 * Reads whole files through POSIX calls and hands writes to the engine's atomic writer, turning
 * failures of either into a pack error that names the path and the reason.
 */
#include "engine/pack/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "engine/core/atomic_write.hpp"

namespace engine_pack {
namespace {

using engine_core::ErrorCode;

std::string system_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

}  // namespace

PackResult<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    const auto failed = [&](int err) {
        // ENOTDIR counts as absence too: for "a/b" it means that "a" exists but is no directory.
        const ErrorCode code =
            err == ENOENT || err == ENOTDIR ? ErrorCode::ENTITY_NOT_FOUND : ErrorCode::IO_READ_FAILED;
        return pack_fail(code, "cannot read " + path.string() + ": " + system_text(err));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno, and the message must give the reason
            // of the failed read.
            const int err = errno;
            ::close(fd);
            return failed(err);
        }
        // Zero is the end of the file, so an empty file succeeds with an empty vector.
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return bytes;
}

PackResult<void> write_file(const std::filesystem::path& path, ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = engine_core::write_file_atomically(path, text); !written)
        return pack_fail(ErrorCode::IO_WRITE_FAILED,
                         "cannot write " + path.string() + ": " + written.error().message());
    return {};
}

}  // namespace engine_pack
