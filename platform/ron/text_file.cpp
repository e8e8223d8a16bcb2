#include "platform/ron/text_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

namespace platform_ron {
namespace {

// The mappings held at once, for the bus-error handler; a file past them is read instead.
constexpr int SLOTS = 32;

struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> bytes{0};
    std::atomic<bool> cut{false};
    // What fstat said when the file was opened: length, times, identity.
    struct stat st {};
};
Slot slots[SLOTS];

struct sigaction previous_bus {};
std::mutex install_mutex;

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

void on_bus_error(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : slots) {
        const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at - begin >= s.bytes.load(std::memory_order_relaxed)) continue;
        // A page of a mapped text past the file's new end: zeros stand in for it, and the
        // read is marked as made from a cut file.
        const std::uintptr_t page = at & ~(std::uintptr_t{page_size()} - 1);
        if (::mmap(reinterpret_cast<void*>(page), page_size(), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            s.cut.store(true, std::memory_order_relaxed);
            return;
        }
        break;
    }
    // Not ours: what was there before decides.
    if (previous_bus.sa_flags & SA_SIGINFO) {
        previous_bus.sa_sigaction(sig, info, context);
        return;
    }
    if (previous_bus.sa_handler != SIG_DFL && previous_bus.sa_handler != SIG_IGN) {
        previous_bus.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Put in (again) whenever another handler has taken the signal since, which is then the one
// called for faults outside mapped texts.
void install_bus_handler() {
    const std::lock_guard lock(install_mutex);
    struct sigaction now {};
    ::sigaction(SIGBUS, nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_bus_error) return;
    struct sigaction sa {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &previous_bus);
}

int take_slot() {
    for (int i = 0; i < SLOTS; ++i) {
        std::uintptr_t free = 0;
        // A taken slot holds an address; 1 marks one taken but not yet filled.
        if (slots[i].begin.compare_exchange_strong(free, 1)) return i;
    }
    return -1;
}

bool same_times(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

engine_core::Result<TextFile, std::error_code> TextFile::open(const std::filesystem::path& path,
                                                              std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(last_error());
    TextFile file;
    file.fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    // Refused as read_file refuses them, from the descriptor already open.
    if (S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(EISDIR, std::system_category()));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::error_code(EINVAL, std::system_category()));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return std::unexpected(std::error_code(EFBIG, std::system_category()));
    // A small file, or one past the mappings held at once, is read.
    const int slot = size < MAP_FROM_BYTES ? -1 : take_slot();
    if (slot < 0) {
        auto bytes = engine_core::read_to_end(fd, static_cast<std::size_t>(size), limit);
        if (!bytes) return std::unexpected(bytes.error());
        ::close(std::exchange(file.fd_, -1));
        file.copy_ = std::move(*bytes);
        file.data_ = file.copy_.c_str();
        file.size_ = file.copy_.size();
        return file;
    }
    file.slot_ = slot;
    // Zero pages a page beyond the text, then the file over their start: a byte read past the
    // text's end finds a zero, as in a string.
    const std::size_t page = page_size();
    const auto length = static_cast<std::size_t>(size);
    file.map_bytes_ = (length / page + 1) * page;
    file.map_ = ::mmap(nullptr, file.map_bytes_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (file.map_ == MAP_FAILED) {
        file.map_ = nullptr;
        return std::unexpected(last_error());
    }
    slots[slot].st = st;
    slots[slot].cut.store(false, std::memory_order_relaxed);
    slots[slot].bytes.store(file.map_bytes_, std::memory_order_relaxed);
    install_bus_handler();
    slots[slot].begin.store(reinterpret_cast<std::uintptr_t>(file.map_), std::memory_order_release);
    if (::mmap(file.map_, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED)
        return std::unexpected(last_error());
    // Read ahead of the reader, and pages it has passed are the first to go under pressure.
    ::madvise(file.map_, length, MADV_SEQUENTIAL);
    file.data_ = static_cast<const char*>(file.map_);
    file.size_ = length;
    return file;
}

TextFile::TextFile(TextFile&& other) noexcept {
    *this = std::move(other);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this == &other) return *this;
    close();
    copy_ = std::move(other.copy_);
    data_ = other.mapped() ? other.data_ : copy_.c_str();
    size_ = other.size_;
    map_ = std::exchange(other.map_, nullptr);
    map_bytes_ = std::exchange(other.map_bytes_, 0);
    slot_ = std::exchange(other.slot_, -1);
    fd_ = std::exchange(other.fd_, -1);
    other.data_ = "";
    other.size_ = 0;
    return *this;
}

TextFile::~TextFile() {
    close();
}

void TextFile::close() {
    if (map_ != nullptr) ::munmap(map_, map_bytes_);
    // The slot goes after the pages: a fault in between finds no mapping to mend, and none can
    // happen, as nothing reads the text any more.
    if (slot_ >= 0) {
        slots[slot_].bytes.store(0, std::memory_order_relaxed);
        slots[slot_].begin.store(0, std::memory_order_release);
    }
    if (fd_ >= 0) ::close(fd_);
    map_ = nullptr;
    slot_ = -1;
    fd_ = -1;
}

void TextFile::release_before(std::size_t offset) {
    if (mapped()) release_mapped_text(slot_, data_, 0, std::min(offset, size_));
}

int mapped_text_slot(const char* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (int i = 0; i < SLOTS; ++i) {
        const std::uintptr_t begin = slots[i].begin.load(std::memory_order_acquire);
        if (begin > 1 && at >= begin && at - begin < slots[i].bytes.load(std::memory_order_relaxed)) return i;
    }
    return -1;
}

void release_mapped_text(int slot, const char* base, std::size_t from, std::size_t to) {
    const Slot& s = slots[slot];
    const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
    const std::size_t bytes = s.bytes.load(std::memory_order_relaxed);
    const auto at = [&](std::size_t offset) -> std::size_t {
        const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(base) + offset;
        return p <= begin ? 0 : std::min<std::size_t>(p - begin, bytes);
    };
    if (begin <= 1) return;
    // Whole pages only: the one `from` is in was handed back already, or holds text before it.
    const std::size_t page = page_size();
    const std::size_t first = (at(from) + page - 1) / page * page, last = at(to) / page * page;
    if (last > first) ::madvise(reinterpret_cast<char*>(begin) + first, last - first, MADV_DONTNEED);
}

bool TextFile::changed() const {
    if (!mapped()) return false;
    const Slot& s = slots[slot_];
    if (s.cut.load(std::memory_order_relaxed)) return true;
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return true;
    return now.st_size != s.st.st_size || now.st_ino != s.st.st_ino || now.st_dev != s.st.st_dev ||
           !same_times(now.st_mtim, s.st.st_mtim) || !same_times(now.st_ctim, s.st.st_ctim);
}

}  // namespace platform_ron
