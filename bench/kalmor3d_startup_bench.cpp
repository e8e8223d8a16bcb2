// The `kalmor` program started as a user, a script or the editor starts it: whole processes, each
// from a cold heap, timed by the CPU time the kernel reports for the child (user and system, the
// dynamic loader's work included), each program run from a copy in a fresh folder as an install
// leaves it (see installed_copy). Headless commands, `--version` (a usage error), `check` and
// `match --max-ticks 1`, against their target of at most 25 ms each; a match's start-up (the
// one-tick match) against the whole match played as a process (target: at most 5 %); and an empty
// process, the floor any program on this machine starts from. With TALVEX_KALMOR_BEFORE naming
// another build of the program (an older one), each command runs with it right after ours, timed
// the same way in the same run, and the summary prints the ratio; the ratios are also the
// counters "ours_over_before" and "start_up_over_match".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/median_reporter.hpp"
#include "build_paths.hpp"

extern char** environ;

namespace {

using Args = std::vector<std::string>;

const std::string SCENE = std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/kalmor-match.ron";

struct Command {
    const char* name;
    Args args;
};

// The commands, each after the program's path.
const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        {"version", {"--version"}},
        {"check", {"check", "--scene", SCENE}},
        {"match_one_tick", {"match", "--computer", "0", "--computer", "1", "--max-ticks", "1"}},
        {"whole_match", {"match", "--computer", "0", "--computer", "1"}},
    };
    return all;
}

// The CPU seconds of one run of `program` with `args`, its output dropped; negative when it could
// not be started or was killed.
double child_cpu_seconds(const std::string& program, const Args& args) {
    std::vector<char*> argv;
    std::string zero = program;
    argv.push_back(zero.data());
    Args copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void process(benchmark::State& state, const std::string& program, const Args& args) {
    for (auto _ : state) {
        const double cpu = child_cpu_seconds(program, args);
        if (cpu < 0) {
            state.SkipWithError(("could not run " + program).c_str());
            break;
        }
        state.SetIterationTime(cpu);
    }
}

// Each command with our program, then with the earlier one where it is given, so that a change in
// the machine's load between commands weighs on both sides alike.
void register_all(const std::string& ours, const std::string& before) {
    for (const Command& c : commands()) {
        const bool whole = std::string(c.name) == "whole_match";
        for (const auto& [side, program] : {std::pair{"ours", ours}, std::pair{"before", before}}) {
            if (program.empty()) continue;
            benchmark::RegisterBenchmark(
                ("BM_Process/" + std::string(side) + "/" + c.name).c_str(),
                [program, args = c.args](benchmark::State& s) { process(s, program, args); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(whole ? 2 : 10)
                ->Repetitions(5);
        }
    }
}

// A copy of `program` in `dir`, written in one piece as an installer or a package's extraction
// writes it, or "" when it cannot be made. Each side runs from such a copy: how a file was written
// decides how its pages lie in the page cache (the linker's many small writes leave small ones,
// and a fault then maps fewer pages around it), so both must start from the same.
std::string installed_copy(const std::string& program, const std::filesystem::path& dir, const char* name) {
    std::error_code failed;
    const std::filesystem::path copy = dir / name;
    std::filesystem::copy_file(program, copy, failed);
    return failed ? std::string() : copy.string();
}

std::string label(const bench::MedianReporter& r, const std::string& name) {
    const double s = r.seconds(name);
    char text[32];
    std::snprintf(text, sizeof text, s < 0 ? "-" : "%.1f ms", s * 1e3);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_Process/empty", [](benchmark::State& s) { process(s, "/bin/true", {}); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(5);
    const char* before = std::getenv("TALVEX_KALMOR_BEFORE");
    std::string folder = (std::filesystem::temp_directory_path() / "kalmor-startup-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "no folder for the programs' copies: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string ours_copy = installed_copy(KALMOR_PROGRAM, folder, "kalmor");
    const std::string before_copy = before ? installed_copy(before, folder, "kalmor-before") : "";
    if (ours_copy.empty() || (before && before_copy.empty())) {
        std::fprintf(stderr, "the programs do not copy into %s\n", folder.c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }
    register_all(ours_copy, before_copy);
    // The summary's ratios as counters too.
    for (const Command& c : commands())
        reporter.add_ratio("ours_over_before", "BM_Process/ours/" + std::string(c.name),
                           "BM_Process/before/" + std::string(c.name));
    for (const std::string side : {"ours", "before"})
        reporter.add_ratio("start_up_over_match", "BM_Process/" + side + "/match_one_tick",
                           "BM_Process/" + side + "/whole_match");
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::fprintf(stderr, "whole processes, median CPU time (user + system) per run; empty process %s\n",
                 label(reporter, "BM_Process/empty").c_str());
    for (const Command& c : commands()) {
        const std::string ours = "BM_Process/ours/" + std::string(c.name);
        const std::string earlier = "BM_Process/before/" + std::string(c.name);
        const double o = reporter.seconds(ours);
        const double b = reporter.seconds(earlier);
        std::fprintf(stderr, "  %-15s %9s", c.name, label(reporter, ours).c_str());
        if (o > 0 && b > 0)
            std::fprintf(stderr, "   before %9s   ours / before = %.2f", label(reporter, earlier).c_str(),
                         o / b);
        std::fprintf(stderr, "%s\n",
                     std::string(c.name) == "whole_match" ? "" : "   (target: at most 25 ms)");
    }
    for (const char* side : {"ours", "before"}) {
        const double start = reporter.seconds(std::string("BM_Process/") + side + "/match_one_tick");
        const double match = reporter.seconds(std::string("BM_Process/") + side + "/whole_match");
        if (start > 0 && match > 0)
            std::fprintf(
                stderr,
                "  %-6s start-up / whole match, both as processes: %.1f ms / %.1f ms = %.1f %% (target: at most 5 %%)\n",
                side, start * 1e3, match * 1e3, 100.0 * start / match);
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
