#include "engine/assets/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/core/file_read.hpp"

namespace engine_assets {
namespace {

constexpr std::size_t MIB = 1024 * 1024;

struct KindLimit {
    std::size_t bytes;
    const char* what;  // "larger than the 16 MiB {what} may hold"
};

KindLimit limit_of(FileKind kind) {
    switch (kind) {
        case FileKind::Scene:
            return {16 * MIB, "a scene"};
        case FileKind::TextMap:
            return {64 * MIB, "a text map"};
        case FileKind::BakeManifest:
            return {64 * MIB, "a bake manifest"};
        case FileKind::Model:
            return {256 * MIB, "a GLB model"};
        case FileKind::Baked:
            return {256 * MIB, "a baked file"};
        case FileKind::BakeSource:
            break;
    }
    return {256 * MIB, "a source file"};
}

// Reads `fd` to its end, in one read for a regular file of known length, and closes it.
std::expected<std::string, std::error_code> read_and_close(int fd, const struct stat* st) {
    const bool sized = st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0;
    auto bytes = engine_core::read_to_end(fd, sized ? static_cast<std::size_t>(st->st_size) : 0);
    ::close(fd);
    return bytes;
}

}  // namespace

std::size_t size_limit(FileKind kind) {
    return limit_of(kind).bytes;
}

std::string ReadFailure::message() const {
    const KindLimit limit = limit_of(kind);
    return engine_core::read_error_text(error, limit.bytes, limit.what);
}

engine_core::Result<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                              FileKind kind) {
    auto bytes = engine_core::read_file(path, size_limit(kind));
    if (!bytes) return std::unexpected(ReadFailure{bytes.error(), kind});
    return std::move(*bytes);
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
