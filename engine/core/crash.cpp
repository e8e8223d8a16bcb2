#include "engine/core/crash.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

// A fatal signal can arrive while the heap or a stream is locked by the very thread it stops, so
// everything the report does on that path works on fixed buffers and plain system calls only;
// the parts that need the heap (file names from the executable's path) are prepared at install.

namespace engine_core {
namespace {

// Text of bounded size on the stack; what does not fit is cut off.
template <std::size_t N>
class FixedText {
public:
    void append(std::string_view s) {
        const std::size_t n = std::min(s.size(), N - 1 - size_);
        for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = s[i];
        size_ += n;
        data_[size_] = '\0';
    }
    const char* c_str() const { return data_.data(); }
    std::string_view view() const { return {data_.data(), size_}; }

private:
    std::array<char, N> data_{};
    std::size_t size_ = 0;
};

// Writes straight to a descriptor and remembers whether every byte got there.
struct FdSink {
    int fd;
    bool ok = true;

    void append(std::string_view s) {
        for (std::size_t done = 0; ok && done < s.size();) {
            const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += static_cast<std::size_t>(n);
        }
    }
};

// `v` in decimal, padded on the left with `fill` to `width` characters.
template <class Out>
void append_number(Out& out, std::uint64_t v, std::size_t width = 0, char fill = '0') {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width && n < sizeof digits) digits[sizeof digits - 1 - n++] = fill;
    out.append(std::string_view(digits + sizeof digits - n, n));
}

// Invalid UTF-8 in a file or thread name becomes U+FFFD.
template <class Out>
void append_readable(Out& out, std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (decode_utf8(bytes, pos))
            out.append(bytes.substr(start, pos - start));
        else
            out.append("\xef\xbf\xbd");
    }
}

template <class Out>
void append_utc(Out& out, std::uint64_t unix_seconds) {
    // Days to civil date: eras of 400 years starting on 0000-03-01.
    const std::uint64_t days = unix_seconds / 86400;
    const std::uint64_t rest = unix_seconds % 86400;
    const std::uint64_t z = days + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z - era * 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    append_number(out, year, 4);
    out.append("-");
    append_number(out, month, 2);
    out.append("-");
    append_number(out, day, 2);
    out.append(" ");
    append_number(out, rest / 3600, 2);
    out.append(":");
    append_number(out, rest % 3600 / 60, 2);
    out.append(":");
    append_number(out, rest % 60, 2);
    out.append(" UTC");
}

// Everything of the report up to and including the "backtrace:" line.
template <class Out>
void append_report_head(Out& out, std::string_view version, std::uint64_t unix_seconds,
                        std::string_view thread, std::string_view location, std::string_view message) {
    out.append("engine crash report\nversion: ");
    out.append(version);
    out.append("\ntime: ");
    append_utc(out, unix_seconds);
    out.append(" (");
    append_number(out, unix_seconds);
    out.append(" s since the unix epoch)\nthread: ");
    out.append(thread);
    out.append("\nlocation: ");
    out.append(location);
    out.append("\nmessage: ");
    out.append(message);
    out.append("\n\nbacktrace:\n");
}

template <class Out>
void append_thread_name(Out& out) {
    if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) {
        out.append("main");
        return;
    }
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name) != 0 || name[0] == '\0') {
        out.append("<unnamed>");
        return;
    }
    // A thread that never named itself carries the process's name.
    char process[17] = {};
    if (const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC); fd >= 0) {
        const ssize_t n = ::read(fd, process, sizeof process - 1);
        ::close(fd);
        if (n > 0 && process[n - 1] == '\n') process[n - 1] = '\0';
    }
    if (std::string_view(process) == name)
        out.append("<unnamed>");
    else
        append_readable(out, name);
}

std::uint64_t unix_seconds_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec);
}

// Set once at install: the executable's folder and the readable stem of its name (empty when
// unknown, then no file is written). Plain buffers, so they outlive static destruction.
FixedText<PATH_MAX> g_exe_dir;
FixedText<1024> g_stem;
std::atomic<FaultHook> g_previous{nullptr};

using ReportPath = FixedText<PATH_MAX + 1024>;

// Creates or truncates the report in `dir` and writes it with `emit`. Never follows a symbolic
// link planted under the report's name, and a FIFO planted there fails at once instead of
// blocking the dying program.
template <class Emit>
bool write_report_in(std::string_view dir, std::uint64_t unix_seconds, ReportPath& path, Emit& emit) {
    path = ReportPath();
    path.append(dir);
    path.append("/");
    path.append(g_stem.view());
    path.append("-absturz-");
    append_number(path, unix_seconds);
    path.append(".txt");
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    FdSink sink{fd};
    emit(sink);
    return ::close(fd) == 0 && sink.ok;
}

// Writes the report beside the executable, else in the current folder, else on standard error,
// and says on standard error where it went.
template <class Emit>
void deliver(std::uint64_t unix_seconds, Emit emit) {
    ReportPath path;
    bool written = false;
    if (!g_stem.view().empty()) {
        written = write_report_in(g_exe_dir.view(), unix_seconds, path, emit);
        if (!written) {
            char cwd[PATH_MAX];
            // The system call itself: the library's getcwd may allocate.
            if (::syscall(SYS_getcwd, cwd, sizeof cwd) > 0)
                written = write_report_in(cwd, unix_seconds, path, emit);
        }
    }
    FdSink err{STDERR_FILENO};
    if (written) {
        err.append("engine: a crash report was written to ");
        err.append(path.view());
        err.append(". Attach it to a bug report, or build a diagnose.zip with the diag plugin.\n");
    } else {
        err.append("engine: could not write a crash report file; the report follows on stderr.\n");
        emit(err);
    }
}

std::string demangled_frame(const char* symbol) {
    // glibc's form: "path(mangled+0x1f) [0xaddr]".
    std::string line = symbol;
    const auto open = line.find('(');
    const auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name) return line;
    return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

// Inside a signal handler: no heap, no streams, and frames as the C library prints them
// (not demangled, which would allocate).
void report_signal(const FaultInfo& fault) {
    const std::uint64_t secs = unix_seconds_now();
    FixedText<64> thread;
    append_thread_name(thread);
    FixedText<512> location;
    location.append(fault.file);
    location.append(":");
    append_number(location, fault.line);
    location.append(":");
    append_number(location, fault.column);
    void* frames[128];
    const int count = backtrace(frames, 128);
    deliver(secs, [&](FdSink& out) {
        append_report_head(out, ENGINE_VERSION, secs, thread.view(), location.view(),
                           fault.message.value_or("<non-string panic payload>"));
        for (int i = 0; out.ok && i < count; ++i) {
            append_number(out, static_cast<std::uint64_t>(i), 3, ' ');
            out.append(": ");
            backtrace_symbols_fd(&frames[i], 1, out.fd);
        }
        if (count == 0) out.append("\n");
    });
}

void crash_hook(const FaultInfo& fault) {
    if (fault.signal != 0) {
        report_signal(fault);
    } else {
        CrashReport report;
        report.message = fault.message ? std::string(*fault.message) : "<non-string panic payload>";
        report.location =
            std::string(fault.file) + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column);
        report.thread = current_thread_name();
        report.version = std::string(ENGINE_VERSION);
        report.backtrace = capture_backtrace();
        report.unix_seconds = unix_seconds_now();
        const std::string text = format_crash_report(report);
        deliver(report.unix_seconds, [&](FdSink& out) { out.append(text); });
    }
    if (FaultHook previous = g_previous.load()) previous(fault);
}

}  // namespace

void install_crash_report() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Loads the unwinder now: the first backtrace() call may allocate, which a crashing heap
        // might not survive.
        void* frames[4];
        backtrace(frames, 4);
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec && exe.has_parent_path()) {
            g_exe_dir.append(exe.parent_path().string());
            append_readable(g_stem, exe.stem().string());
        }
        g_previous.store(set_fault_hook(crash_hook));
        route_fatal_events_to_fault_hook();
    });
}

std::string crash_file_name(std::string_view stem, std::uint64_t unix_seconds) {
    return std::string(stem) + "-absturz-" + std::to_string(unix_seconds) + ".txt";
}

std::string format_utc(std::uint64_t unix_seconds) {
    std::string out;
    append_utc(out, unix_seconds);
    return out;
}

std::string format_crash_report(const CrashReport& r) {
    std::string out;
    append_report_head(out, r.version, r.unix_seconds, r.thread, r.location, r.message);
    out += r.backtrace;
    if (r.backtrace.empty() || r.backtrace.back() != '\n') out += '\n';
    return out;
}

std::string current_thread_name() {
    std::string out;
    append_thread_name(out);
    return out;
}

std::string capture_backtrace() {
    void* frames[128];
    const int n = backtrace(frames, 128);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
    std::string out;
    for (int i = 0; i < n; ++i) {
        append_number(out, static_cast<std::uint64_t>(i), 3, ' ');
        out += ": ";
        if (symbols) {
            out += demangled_frame(symbols.get()[i]);
        } else {
            char addr[32];
            std::snprintf(addr, sizeof addr, "%p", frames[i]);
            out += addr;
        }
        out += '\n';
    }
    return out;
}

}  // namespace engine_core
