#include "engine/core/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/pages.hpp"

namespace engine_core {
namespace {

constexpr std::size_t UNKNOWN_LENGTH_START = 64 * 1024;
constexpr std::size_t LARGE_BUFFER = std::size_t{4} << 20;

struct FdClose {
    int fd;
    ~FdClose() { ::close(fd); }
};

std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

std::error_code error_of(int code) {
    return std::error_code(code, std::system_category());
}

// Makes `bytes` `size` long without filling what it adds: the reads write it, and zeroing a
// large buffer first would touch every page of it twice. The length is the one asked for, not
// the one handed to the callback, which this standard library may round up to its capacity.
void grow_unfilled(std::string& bytes, std::size_t size) {
    bytes.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
}

// A large buffer about to be filled asks for huge pages and has its pages put in with one call:
// faulting in a 50 MB text 4 KiB at a time costs more than reading it.
void prepare_pages(std::string& bytes) {
    if (bytes.size() < LARGE_BUFFER) return;
    ask_huge_pages(bytes.data(), bytes.size());
    populate_pages(bytes.data(), bytes.size());
}

constexpr std::size_t PAGE = 4096;
constexpr std::size_t BOUNCE_BYTES = 256 * 1024;

// Where a large buffer's reads land before they are copied into it. The allocator puts a large
// block 16 bytes past a page's start, so a read straight into it puts each byte 16 bytes past
// its place in the file's page: the loads of the kernel's copy then run just ahead of its stores
// in the processor's 4 KiB address check, and the copy takes three times as long as one at
// another distance. A chunk half a page away from both the file's pages and the buffer's is
// copied twice at full speed instead, the second time from the cache.
class Bounce {
public:
    explicit Bounce(bool wanted) : store_(wanted ? new char[BOUNCE_BYTES + PAGE] : nullptr) {}
    // Up to `n` bytes of `fd` into `to`, as read(2) counts them.
    ssize_t read(int fd, char* to, std::size_t n) const {
        if (!store_) return ::read(fd, to, n);
        const auto distance =
            reinterpret_cast<std::uintptr_t>(to) + PAGE / 2 - reinterpret_cast<std::uintptr_t>(store_.get());
        char* chunk = store_.get() + distance % PAGE;
        const ssize_t got = ::read(fd, chunk, std::min(n, BOUNCE_BYTES));
        if (got > 0) std::memcpy(to, chunk, static_cast<std::size_t>(got));
        return got;
    }

private:
    std::unique_ptr<char[]> store_;
};

}  // namespace

Result<std::string, std::error_code> read_to_end(int fd, std::size_t expected, std::size_t limit) {
    // Reading one byte beyond the limit tells a file of exactly `limit` bytes from a longer one.
    const std::size_t most = limit == NO_SIZE_LIMIT ? limit : limit + 1;
    // One byte beyond the expected length, so the read that fills the file's bytes is not the
    // one that has to find out whether more follow.
    const std::size_t start = expected > 0 && expected < most ? expected + 1 : UNKNOWN_LENGTH_START;
    std::string bytes;
    grow_unfilled(bytes, std::min(start, most));
    prepare_pages(bytes);
    const Bounce bounce(bytes.size() >= LARGE_BUFFER);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == most) return std::unexpected(error_of(EFBIG));
            grow_unfilled(bytes, bytes.size() > most / 2 ? most : bytes.size() * 2);
        }
        const ssize_t n = bounce.read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > limit) return std::unexpected(error_of(EFBIG));
    bytes.resize(filled);
    return bytes;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path, std::size_t limit) {
    // Without O_NONBLOCK the open itself would wait for a FIFO's writer; a regular file reads
    // the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(last_error());
    const FdClose closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    if (S_ISDIR(st.st_mode)) return std::unexpected(error_of(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(error_of(EINVAL));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return std::unexpected(error_of(EFBIG));
    return read_to_end(fd, static_cast<std::size_t>(size), limit);
}

std::string read_error_text(const std::error_code& error, std::size_t limit, std::string_view what) {
    // A socket cannot even be opened for reading.
    if (error.value() == EINVAL || error.value() == ENXIO) return "not a regular file";
    if (error.value() != EFBIG) return error.message();
    constexpr std::size_t MIB = 1024 * 1024;
    const std::string size =
        limit % MIB == 0 ? std::to_string(limit / MIB) + " MiB" : std::to_string(limit) + " bytes";
    return "larger than the " + size + " " + std::string(what) + " may hold";
}

}  // namespace engine_core
