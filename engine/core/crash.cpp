#include "engine/core/crash.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace engine_core {
namespace {

std::atomic<FaultHook> g_previous{nullptr};

std::string two(std::uint64_t v) {
    std::string out = v < 10 ? "0" : "";
    out += std::to_string(v);
    return out;
}

// Invalid UTF-8 in a file name becomes U+FFFD.
std::string readable(std::string_view bytes) {
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (decode_utf8(bytes, pos))
            out.append(bytes.substr(start, pos - start));
        else
            out += "\xef\xbf\xbd";
    }
    return out;
}

// Creates or truncates `path` and writes `text`. Never follows a symbolic link planted under the
// report's name, and a FIFO planted there fails at once instead of blocking the dying program.
bool write_report(const std::filesystem::path& path, std::string_view text) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

void write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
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

void crash_hook(const FaultInfo& fault) {
    CrashReport report;
    report.message = fault.message ? std::string(*fault.message) : "<non-string panic payload>";
    report.location =
        std::string(fault.file) + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column);
    report.thread = current_thread_name();
    report.version = std::string(ENGINE_VERSION);
    report.backtrace = capture_backtrace();
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    report.unix_seconds = secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
    const std::string text = format_crash_report(report);

    std::optional<std::filesystem::path> written;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.stem().empty()) {
        const std::string name = crash_file_name(readable(exe.stem().string()), report.unix_seconds);
        if (exe.has_parent_path() && write_report(exe.parent_path() / name, text)) {
            written = exe.parent_path() / name;
        } else {
            const std::filesystem::path cwd = std::filesystem::current_path(ec);
            if (!ec && write_report(cwd / name, text)) written = cwd / name;
        }
    }
    if (written) {
        write_stderr("engine: a crash report was written to " + written->string() +
                     ". Attach it to a bug report, or build a diagnose.zip with the diag plugin.\n");
    } else {
        write_stderr("engine: could not write a crash report file; the report follows on stderr.\n");
        write_stderr(text);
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
        g_previous.store(set_fault_hook(crash_hook));
        route_fatal_events_to_fault_hook();
    });
}

std::string crash_file_name(std::string_view stem, std::uint64_t unix_seconds) {
    return std::string(stem) + "-absturz-" + std::to_string(unix_seconds) + ".txt";
}

std::string format_utc(std::uint64_t unix_seconds) {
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

    std::string y = std::to_string(year);
    if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
    return y + "-" + two(month) + "-" + two(day) + " " + two(rest / 3600) + ":" + two(rest % 3600 / 60) +
           ":" + two(rest % 60) + " UTC";
}

std::string format_crash_report(const CrashReport& r) {
    std::string out = "engine crash report\n";
    out += "version: " + r.version + "\n";
    out += "time: " + format_utc(r.unix_seconds) + " (" + std::to_string(r.unix_seconds) +
           " s since the unix epoch)\n";
    out += "thread: " + r.thread + "\n";
    out += "location: " + r.location + "\n";
    out += "message: " + r.message + "\n";
    out += "\nbacktrace:\n";
    out += r.backtrace;
    if (r.backtrace.empty() || r.backtrace.back() != '\n') out += '\n';
    return out;
}

std::string current_thread_name() {
    if (::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) return "main";
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "<unnamed>";
    // A thread that never named itself carries the process's name.
    std::string process;
    if (std::ifstream comm("/proc/self/comm"); comm) std::getline(comm, process);
    if (process == name) return "<unnamed>";
    return readable(name);
}

std::string capture_backtrace() {
    void* frames[128];
    const int n = backtrace(frames, 128);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
    std::string out;
    for (int i = 0; i < n; ++i) {
        char index[16];
        std::snprintf(index, sizeof index, "%3d: ", i);
        out += index;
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
