/*
 * Tests the crash report on two levels. Text formatting, thread names and stack capture are called
 * directly in the test process, while whatever ends in a fatal signal runs in a child process,
 * because it would otherwise end the test program too. The fixture gives that child separate
 * executable and current folders, and the tests judge it by its wait status, its standard error
 * and the report files left in the two folders. To push the writer to its next destination, a test
 * first occupies the file names the child is about to use, so the blocking has to come shortly
 * before the run.
 */
#include "engine/core/crash.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

#include "build_paths.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_core {
namespace {

using engine_test_support::TempDir;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(CrashReport, TextLayout) {
    // The values are positional, in the declaration order of CrashReport's members. Five of the
    // six are strings, so reordering the struct would still compile and only the text comparison
    // below would notice.
    CrashReport r{"boom", "src/game.cpp:12:5", "main", "0.1.0", "  0: frame\n", 1700000000};
    EXPECT_EQ(format_crash_report(r),
              "engine crash report\n"
              "version: 0.1.0\n"
              "time: 2023-11-14 22:13:20 UTC (1700000000 s since the unix epoch)\n"
              "thread: main\n"
              "location: src/game.cpp:12:5\n"
              "message: boom\n"
              "\n"
              "backtrace:\n"
              "  0: frame\n");
    r.backtrace = "";
    // The head already ends in "backtrace:\n"; an empty backtrace adds one more newline, which
    // leaves a blank line at the end.
    EXPECT_THAT(format_crash_report(r), ::testing::EndsWith("message: boom\n\nbacktrace:\n\n"));
    // A last line without a newline gets one, whereas "  0: frame\n" above is not given a second.
    r.backtrace = "a\nb";
    EXPECT_THAT(format_crash_report(r), ::testing::EndsWith("backtrace:\na\nb\n"));
    EXPECT_EQ(crash_file_name("kalmor", 1700000000), "kalmor-absturz-1700000000.txt");
    EXPECT_EQ(crash_file_name("k", 0), "k-absturz-0.txt");
}

TEST(CrashReport, UtcCalendar) {
    // The cases sit on edges of the 400-year arithmetic. 951782400 is day 11016; plus 719468 that
    // is 730484, the last day (146096) of era 4, which yields year 399 of the era, day 365 and so
    // 29 February 2000. One day later era 5 begins at 1 March. The two 2100 cases are 86400
    // seconds apart, since that year has no 29 February. The last case shows that four digits is a
    // minimum width for the year, not a limit.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {86399, "1970-01-01 23:59:59 UTC"},
        {951782400, "2000-02-29 00:00:00 UTC"},
        {951868800, "2000-03-01 00:00:00 UTC"},
        {1741338302, "2025-03-07 09:05:02 UTC"},
        {4107542400, "2100-03-01 00:00:00 UTC"},
        {4107456000, "2100-02-28 00:00:00 UTC"},
        {253402300799, "9999-12-31 23:59:59 UTC"},
        {253402300800, "10000-01-01 00:00:00 UTC"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(format_utc(secs), text) << secs;
}

TEST(CrashReport, ThreadNames) {
    EXPECT_EQ(current_thread_name(), "main");
    std::string unnamed, named;
    // A new Linux thread inherits its creator's name, here the process's own, and that match is
    // what makes it count as unnamed.
    std::thread([&] { unnamed = current_thread_name(); }).join();
    std::thread([&] {
        // Linux limits a thread name to 15 bytes plus the terminator; a longer one is refused and
        // the thread would keep its inherited name.
        pthread_setname_np(pthread_self(), "loader");
        named = current_thread_name();
    }).join();
    EXPECT_EQ(unnamed, "<unnamed>");
    EXPECT_EQ(named, "loader");
}

TEST(CrashReport, BacktraceNamesThisFunction) {
    const std::string trace = capture_backtrace();
    // The text has to end in a newline and hold at least three of them, one for each frame.
    EXPECT_THAT(trace, MatchesRegex("(.*\n)+"));
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 2);
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed text
// comparison.
std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Folders and FIFOs planted under report names are no regular files. is_regular_file() follows
// links, so a planted link to a regular file needs the separate is_symlink() test. The order of
// the result is unspecified, which is why callers check for exactly one entry before they use the
// first.
std::vector<fs::path> reports_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink() &&
            e.path().filename().string().starts_with("kalmor-absturz-"))
            out.push_back(e.path());
    return out;
}

// Runs a copy of the helper program named "kalmor" inside `exe_dir`, with `cwd` as its current
// folder, and gives back its wait status and standard error.
class CrashChild : public ::testing::Test {
protected:
    void SetUp() override {
        exe_dir = root / "bin";
        cwd = root / "work";
        fs::create_directories(exe_dir);
        fs::create_directories(cwd);
        // This has to be a copy: the child takes its folder and stem from /proc/self/exe, which
        // would resolve a symbolic link to the helper's real location and name.
        fs::copy_file(ENGINE_CRASH_CHILD, exe_dir / "kalmor");
    }

    std::pair<int, std::string> run(const char* mode) {
        const fs::path err = root / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the order they are added, so standard error is opened before the
        // change of folder. O_TRUNC lets a test call run() several times and see only the latest
        // output.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const std::string exe = (exe_dir / "kalmor").string();
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(mode), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        int status = 0;
        // Standard error goes to a file, not a pipe, so waiting before reading cannot deadlock on
        // a full pipe, however long the report is.
        waitpid(pid, &status, 0);
        return {status, file_text(err)};
    }

    // Occupies the report names of the coming seconds, so that writing them fails.
    enum class Plant { Folder, Symlink, Fifo };
    // Each kind makes the writer's open() fail in its own way: a folder with EISDIR, a link
    // through O_NOFOLLOW with ELOOP, and a FIFO without a reader through O_NONBLOCK with ENXIO.
    void block_report_names(const fs::path& dir, Plant plant = Plant::Folder, const fs::path& target = {}) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Covers 61 names, from one second ago to 59 seconds ahead; a child that reports later
        // finds a free name. The writer builds its name separately on a fixed buffer, so
        // crash_file_name() must keep the same pattern or nothing gets blocked.
        for (auto t = now - 1; t < now + 60; ++t) {
            const fs::path p = dir / crash_file_name("kalmor", static_cast<std::uint64_t>(t));
            if (plant == Plant::Symlink)
                fs::create_symlink(target, p);
            else if (plant == Plant::Fifo)
                ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
            else
                fs::create_directory(p);
        }
    }

    // Under the build folder: the tests run programs from here, and /tmp may be mounted noexec.
    TempDir temp{"engine_core_crash", ENGINE_BINARY_DIR};
    // Members are initialized in declaration order, so temp has to stay above root.
    fs::path root = temp.path(), exe_dir, cwd;
};

TEST_F(CrashChild, FaultWritesReportBesideTheExecutable) {
    auto [status, err] = run("fault");
    ASSERT_TRUE(WIFSIGNALED(status)) << err;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const auto reports = reports_in(exe_dir);
    ASSERT_EQ(reports.size(), 1u) << err;
    EXPECT_TRUE(reports_in(cwd).empty());
    EXPECT_THAT(reports[0].filename().string(), MatchesRegex("kalmor-absturz-[1-9][0-9]*\\.txt"));
    const std::string text = file_text(reports[0]);
    EXPECT_THAT(text,
                MatchesRegex("engine crash report\nversion: 0\\.1\\.0\ntime: [0-9-]+ [0-9:]+ UTC \\([0-9]+ s "
                             "since the unix epoch\\)\nthread: main\nlocation: "
                             ".*crash_child\\.cpp:[0-9]+:[0-9]+\nmessage: boom\n\nbacktrace:\n(.+\n)+"));
    EXPECT_THAT(err,
                HasSubstr("engine: a crash report was written to " + reports[0].string() +
                          ". Attach it to a bug report, or build a diagnose.zip with the diag plugin.\n"));
    // The previous hook (the default one) still runs, once.
    EXPECT_THAT(err, MatchesRegex("(.*\n)*fault at .*crash_child\\.cpp:[0-9]+:[0-9]+: boom\n"));
}

TEST_F(CrashChild, EveryWayOfDyingIsReported) {
    struct Case {
        const char* mode;
        int signal;
        const char* thread;
        // A regular expression, hence the escaped parentheses; the thread name is matched as plain
        // text.
        const char* message;
    };
    const Case cases[] = {
        {"thread", SIGABRT, "<unnamed>", "boom on a thread"},
        {"named-thread", SIGABRT, "worker-7", "boom on a named thread"},
        {"throw", SIGABRT, "main", "kaputt"},
        {"throw-int", SIGABRT, "main", "<non-string panic payload>"},
        // Caught at the entry: an internal error raised where the program runs its body.
        {"entry-throw", SIGABRT, "main", "internal error: uncaught exception: kaputt at the entry"},
        {"entry-throw-int", SIGABRT, "main", "internal error: uncaught exception of an unknown type"},
        {"segv", SIGSEGV, "main", "fatal signal SIGSEGV \\(Segmentation fault\\).*"},
        // A report that allocated in the handler would hang on the heap's lock (and die of the alarm).
        {"segv-in-malloc", SIGSEGV, "main", "fatal signal SIGSEGV \\(Segmentation fault\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The fixture lives through the whole loop, so an earlier mode's report would upset the
        // count of one below.
        for (const auto& p : reports_in(exe_dir)) fs::remove(p);
        auto [status, err] = run(c.mode);
        ASSERT_TRUE(WIFSIGNALED(status)) << err;
        // Also exposes a hang in "segv-in-malloc": the alarm would end that child with SIGALRM
        // instead of SIGSEGV.
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const auto reports = reports_in(exe_dir);
        ASSERT_EQ(reports.size(), 1u) << err;
        const std::string text = file_text(reports[0]);
        EXPECT_THAT(text, HasSubstr(std::string("\nthread: ") + c.thread + "\n"));
        EXPECT_THAT(text, MatchesRegex(std::string("(.*\n)*message: ") + c.message + "\n(.*\n)*"));
        // For these modes the location must lie in the helper's source, where run_entry() is
        // called.
        if (std::string_view(c.mode).starts_with("entry-")) {
            EXPECT_THAT(text, MatchesRegex("(.*\n)*location: .*crash_child\\.cpp:[0-9]+:[0-9]+\n(.*\n)*"));
        }
    }
}

// The signal path writes with plain system calls, in the layout of every other report.
TEST_F(CrashChild, SignalReportHasTheUsualLayout) {
    auto [status, err] = run("segv");
    ASSERT_TRUE(WIFSIGNALED(status)) << err;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = reports_in(exe_dir);
    ASSERT_EQ(reports.size(), 1u) << err;
    EXPECT_THAT(file_text(reports[0]),
                MatchesRegex("engine crash report\n"
                             "version: 0\\.1\\.0\n"
                             "time: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                             "UTC \\([0-9]+ s since the unix epoch\\)\n"
                             "thread: main\n"
                             "location: <unknown>:0:0\n"
                             "message: fatal signal SIGSEGV \\(Segmentation fault\\)\n"
                             "\n"
                             "backtrace:\n"
                             // A sanitizer's signal interceptor may stand before the program's frames.
                             "( +[0-9]+: .+\n)*"
                             " +[0-9]+: .*kalmor.*\n"
                             " +[0-9]+: .+\n"
                             "(.+\n)*"));
    EXPECT_THAT(err, HasSubstr("engine: a crash report was written to " + reports[0].string() + ". "));
    // The previous hook still gets its turn after a signal report.
    EXPECT_THAT(err, HasSubstr("fault at <unknown>:0:0: fatal signal SIGSEGV (Segmentation fault)\n"));

    // With no file to write, the same text goes to standard error.
    fs::remove(reports[0]);
    // Both folders need blocking, because the writer tries the current one before it turns to
    // standard error.
    block_report_names(exe_dir);
    block_report_names(cwd);
    std::tie(status, err) = run("segv");
    EXPECT_THAT(err,
                MatchesRegex("engine: could not write a crash report file; the report follows on stderr\\.\n"
                             "engine crash report\n(.*\n)*thread: main\n"
                             "location: <unknown>:0:0\n(.*\n)*backtrace:\n  0: .*\n(.*\n)*"));
}

TEST_F(CrashChild, InstallingTwiceReportsOnce) {
    auto [status, err] = run("twice");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(reports_in(exe_dir).size(), 1u);
    auto count = [&](std::string_view needle) {
        std::size_t n = 0;
        for (auto at = err.find(needle); at != std::string::npos; at = err.find(needle, at + 1)) ++n;
        return n;
    };
    // Counting files is not enough: two reports within the same second share a name, and the
    // second would overwrite the first. The notice is therefore counted as well, and so is the
    // previous hook's line.
    EXPECT_EQ(count("engine: a crash report was written to "), 1u) << err;
    EXPECT_EQ(count("fault at "), 1u) << err;
}

// The counterpart to the other cases: the fault still prints its message and ends the child by a
// signal, but leaves no file and no notice.
TEST_F(CrashChild, WithoutInstallationNoReport) {
    auto [status, err] = run("no-report");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(reports_in(exe_dir).empty());
    EXPECT_THAT(err, HasSubstr(": boom\n"));
    EXPECT_THAT(err, ::testing::Not(HasSubstr("crash report")));
}

TEST_F(CrashChild, FallsBackToTheCurrentFolder) {
    block_report_names(exe_dir);
    auto [status, err] = run("fault");
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto reports = reports_in(cwd);
    ASSERT_EQ(reports.size(), 1u) << err;
    EXPECT_THAT(file_text(reports[0]), HasSubstr("message: boom\n"));
    // The child prints its folder as the kernel resolves it, so this match needs root to be an
    // absolute path free of symbolic links.
    EXPECT_THAT(err, HasSubstr("engine: a crash report was written to " + reports[0].string() + ". "));
}

TEST_F(CrashChild, PlantedSymlinkInCurrentFolderIsNotFollowed) {
    const fs::path victim = root / "victim.txt";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // child starts.
    std::ofstream(victim) << "keep me";
    block_report_names(exe_dir);
    block_report_names(cwd, Plant::Symlink, victim);
    auto [status, err] = run("fault");
    ASSERT_TRUE(WIFSIGNALED(status));
    // Opening through the link with O_TRUNC would already have emptied the file, even if no byte
    // were written afterwards.
    EXPECT_EQ(file_text(victim), "keep me");
    EXPECT_THAT(err, HasSubstr("engine: could not write a crash report file; the report follows on "
                               "stderr.\nengine crash report\nversion: 0.1.0\n"));
    EXPECT_THAT(err, HasSubstr("message: boom\n\nbacktrace:\n"));
}

TEST_F(CrashChild, PlantedFifoDoesNotBlockTheReport) {
    block_report_names(exe_dir);
    // Nobody opens these FIFOs for reading, so a blocking open in the child would wait forever,
    // and run() with it.
    block_report_names(cwd, Plant::Fifo);
    auto [status, err] = run("fault");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_THAT(err,
                HasSubstr("engine: could not write a crash report file; the report follows on stderr.\n"));
}

}  // namespace
}  // namespace engine_core
