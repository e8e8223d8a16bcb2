#include "engine/app/fatal_report.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

// The fault hook can run inside a signal handler, on a thread whose heap lock is held: the
// places to write are prepared at install, and the hook works on fixed buffers and plain system
// calls only. `report_fatal` shares the writing but runs on the main thread.

namespace engine_app {

const std::string_view FATAL_REPORT_EXPLANATION =
    "Please send this whole file with your report. If no window appeared at all, it may not tell the "
    "whole story: SDL2 and OpenGL stop the program instead of returning an error when the machine has "
    "no usable graphics adapter, and such a stop is written here by the fault hook, starting with the "
    "word \"panic\" instead of an error code.";

namespace {

namespace fs = std::filesystem;

// Text of bounded size; what does not fit is cut off.
template <std::size_t N>
class FixedText {
public:
    void clear() {
        size_ = 0;
        data_[0] = '\0';
    }
    void append(std::string_view s) {
        const std::size_t n = std::min(s.size(), N - 1 - size_);
        for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = s[i];
        size_ += n;
        data_[size_] = '\0';
    }
    void append_number(std::uint64_t v) {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        append(std::string_view(digits + sizeof digits - n, n));
    }
    const char* c_str() const { return data_.data(); }
    std::string_view view() const { return {data_.data(), size_}; }

private:
    std::array<char, N> data_{};
    std::size_t size_ = 0;
};

using PathText = FixedText<PATH_MAX + 1100>;

constexpr std::string_view SUFFIX = "-fehler";

struct Place {
    fs::path dir;
    bool shared = false;  // the temporary directory
};

struct Places {
    std::string stem;  // invalid UTF-8 replaced
    std::vector<Place> list;
};

std::string readable(std::string_view bytes) {
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (engine_core::decode_utf8(bytes, pos))
            out.append(bytes.substr(start, pos - start));
        else
            out.append("\xef\xbf\xbd");
    }
    return out;
}

Places find_places() {
    Places places;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return places;
    places.stem = readable(exe.stem().string());
    if (places.stem.empty()) return places;
    if (exe.has_parent_path()) places.list.push_back({exe.parent_path(), false});
    const fs::path temp = fs::temp_directory_path(ec);
    if (!ec) places.list.push_back({temp, true});
    return places;
}

bool write_all(int fd, std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Eight bytes that nobody can foresee, as hex; the clock and process id stand in when the
// system's random source refuses, since the exclusive create alone keeps the write safe.
void append_random_hex(PathText& out) {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        static std::atomic<std::uint64_t> counter{0};
        v = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
            (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15u);
    }
    char hex[16];
    for (int i = 15; i >= 0; --i, v >>= 4) hex[i] = "0123456789abcdef"[v & 0xf];
    out.append(std::string_view(hex, sizeof hex));
}

// Replaces the report in `dir`, or in the shared directory creates a fresh one; `path` then
// names the file. Never follows a link planted under the name, and a FIFO there fails at once
// instead of blocking.
bool write_report_in(std::string_view dir, bool shared, std::string_view stem, std::string_view text,
                     PathText& path) {
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        path.clear();
        path.append(dir);
        path.append("/");
        path.append(stem);
        path.append(SUFFIX);
        if (shared) {
            path.append("-");
            append_random_hex(path);
            path.append(".txt");
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) return false;
        } else {
            path.append(".txt");
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0644);
            if (fd < 0) return false;
        }
    }
    if (fd < 0) return false;
    const bool ok = write_all(fd, text);
    return ::close(fd) == 0 && ok;
}

// Prepared at install for the hook; plain buffers, so they outlive static destruction.
FixedText<1024> g_stem;
std::array<PathText, 2> g_dirs;
std::array<bool, 2> g_shared{};
std::size_t g_place_count = 0;
std::atomic<engine_core::FaultHook> g_previous{nullptr};

void panic_hook(const engine_core::FaultInfo& fault) {
    FixedText<8192> text;
    text.append("panic: fault at ");
    text.append(fault.file);
    text.append(":");
    text.append_number(fault.line);
    text.append(":");
    text.append_number(fault.column);
    text.append(": ");
    text.append(fault.message.value_or("<non-string panic payload>"));
    text.append("\n\n");
    text.append(FATAL_REPORT_EXPLANATION);
    text.append("\n");
    PathText path;
    for (std::size_t i = 0; i < g_place_count; ++i) {
        if (!write_report_in(g_dirs[i].view(), g_shared[i], g_stem.view(), text.view(), path)) continue;
        // A fresh name in the temporary directory is known to nobody else.
        if (g_shared[i]) {
            FixedText<PATH_MAX + 1200> said;
            said.append("the fault report was written to ");
            said.append(path.view());
            said.append("\n");
            (void)write_all(STDERR_FILENO, said.view());
        }
        break;
    }
    if (engine_core::FaultHook previous = g_previous.load()) previous(fault);
}

void print_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void install_panic_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        const Places places = find_places();
        g_stem.append(places.stem);
        for (const Place& place : places.list) {
            if (g_place_count == g_dirs.size()) break;
            g_dirs[g_place_count].append(place.dir.string());
            g_shared[g_place_count] = place.shared;
            ++g_place_count;
        }
        g_previous.store(engine_core::set_fault_hook(panic_hook));
        engine_core::route_fatal_events_to_fault_hook();
    });
}

void report_fatal(const engine_core::EngineError& error) {
    const std::string text = error.to_json() + "\n\n" + std::string(FATAL_REPORT_EXPLANATION) + "\n";
    const Places places = find_places();
    PathText path;
    for (const Place& place : places.list) {
        if (write_report_in(place.dir.string(), place.shared, places.stem, text, path)) {
            print_stderr(text + "\nwritten to " + std::string(path.view()) + "\n");
            return;
        }
    }
    print_stderr(text + "\nnowhere to write this down, so it stands here only\n");
}

std::vector<fs::path> error_file_candidates() {
    const Places places = find_places();
    std::vector<fs::path> out;
    for (const Place& place : places.list)
        out.push_back(place.dir / (places.stem + std::string(SUFFIX) + (place.shared ? "-*.txt" : ".txt")));
    return out;
}

}  // namespace engine_app
