// An update of a whole release from a local TLS server, as whole processes: the `update` plug-in
// (`kalmor update`) and the launcher's in-process updater (`launcher_update_once`), each beside
// `rsync -a` (or `cp -a` where rsync is missing) of the same trees in the same run. The release
// holds 2000 files of 4 KiB and 20 of 5 MB; the update changes half of each (1010 files, 54 MB).
// The processes trust the system's CA store as Debian ships it with the test CA added
// (`SSL_CERT_FILE`), so each pays for reading a real store. Each run starts from a copy of the
// old installation made before it and flushed to the disk (not timed), as an installation stands
// between two updates; the time is the wall time from the start of the process to its end, the
// CPU time (user and system) and the peak memory are the kernel's figures for it. Also the check
// of a release of 26350 entries (a manifest of nearly 4 MiB) as the plug-in's dry run and as the
// launcher's plan, each against its goal of 1 s and 64 MB. And curl fetching the changed files
// from the same server over one kept connection, plainly and with its files then flushed to the
// disk as an update flushes what it swaps in: the peer of both updates (goal: at most 2x curl's
// time) and of the updater's fetch alone (the launcher's fetcher writing the same files, nothing
// else). The server sets TCP_NODELAY, so no small write waits for an acknowledgement.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/median_reporter.hpp"
#include "build_paths.hpp"
#include "engine/pack/chacha.hpp"
#include "engine/pack/keys.hpp"
#include "engine/pack/manifest.hpp"
#include "engine/pack/skm.hpp"
#include "engine/plugin_api/plugin_api.h"
#include "platform/https/test_tls_server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine_pack::manifest::FileEntry;
using engine_pack::manifest::Manifest;
using Args = std::vector<std::string>;

// The releases' signing pair: RFC 8032's first test pair, never a release key.
constexpr const char* SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

constexpr int SMALL_FILES = 2000;
constexpr std::size_t SMALL_BYTES = 4096;
constexpr int BIG_FILES = 20;
constexpr std::size_t BIG_BYTES = 5'000'000;
constexpr int CHECK_ENTRIES = 26350;
constexpr std::uint64_t DOCUMENT_CAP = std::uint64_t{4} << 20;
constexpr int CHECK_FOLDERS = 500;

std::string check_folder(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "data/g%03d", i);
    return name;
}

std::string small_path(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "data/small/%02d/f%04d.bin", i % 50, i);
    return name;
}
std::string big_path(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "data/big/b%02d.bin", i);
    return name;
}

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
std::string read_file(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, n - i));
    }
    return out;
}

// The release's own documents for `manifest`: a signed `manifest.ron` and `start.skm`.
void write_documents(const fs::path& dir, Manifest manifest) {
    auto signed_manifest = engine_pack::manifest::sign_manifest(manifest, SEED);
    if (!signed_manifest) throw std::runtime_error(signed_manifest.error().message);
    write_file(dir / "manifest.ron", *signed_manifest->to_ron());
    auto skm = engine_pack::skm::write_skm(*signed_manifest);
    if (!skm) throw std::runtime_error(skm.error().message);
    write_file(dir / "start.skm", std::string(skm->begin(), skm->end()));
}

Manifest release_manifest(std::uint64_t built_at) {
    Manifest m;
    m.engine_version = "0.1.0";
    m.game_version = "1." + std::to_string(built_at);
    m.built_at = built_at;
    return m;
}

// The old and the new release below `work`: every file of the new one that did not change is a
// copy of the old one with its time stamp, as a release folder kept from one build to the next has
// them, so that rsync's quick check passes it over as it passes over an unchanged file.
void write_releases(const fs::path& work) {
    std::mt19937_64 rng(93);
    Manifest old_release = release_manifest(5), new_release = release_manifest(6);
    const auto add = [&](const std::string& path, std::size_t size, bool changed) {
        const std::string old_bytes = random_bytes(rng, size);
        write_file(work / "old" / path, old_bytes);
        old_release.files.push_back(
            FileEntry{path, size, engine_pack::manifest::hash_bytes(engine_pack::as_bytes(old_bytes))});
        if (!changed) {
            fs::create_directories((work / "new" / path).parent_path());
            fs::copy_file(work / "old" / path, work / "new" / path);
            fs::last_write_time(work / "new" / path, fs::last_write_time(work / "old" / path));
            new_release.files.push_back(old_release.files.back());
            return;
        }
        const std::string new_bytes = random_bytes(rng, size);
        write_file(work / "new" / path, new_bytes);
        // A later build's file: rsync's quick check looks at the time stamp in whole seconds.
        fs::last_write_time(work / "new" / path,
                            fs::last_write_time(work / "old" / path) + std::chrono::minutes(1));
        new_release.files.push_back(
            FileEntry{path, size, engine_pack::manifest::hash_bytes(engine_pack::as_bytes(new_bytes))});
    };
    for (int i = 0; i < SMALL_FILES; ++i) add(small_path(i), SMALL_BYTES, i % 2 == 0);
    for (int i = 0; i < BIG_FILES; ++i) add(big_path(i), BIG_BYTES, i % 2 == 0);
    write_documents(work / "old", old_release);
    write_documents(work / "new", new_release);
}

// The RON text on one line: every line break with the indent after it left out.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// `start.skm` around a manifest text as written, as `write_skm` makes it of the pretty text.
std::string bootstrap_of_text(const std::string& text) {
    const engine_pack::Digest digest =
        engine_pack::blake3({engine_pack::as_bytes("skm"), engine_pack::as_bytes(text)});
    engine_pack::chacha::Nonce nonce;
    std::copy_n(digest.begin(), nonce.size(), nonce.begin());
    std::string out(engine_pack::skm::HEADER_SIZE, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(engine_pack::skm::MAGIC >> (8 * i));
    std::copy(nonce.begin(), nonce.end(), out.begin() + 4);
    out += text;
    engine_pack::chacha::apply_keystream(engine_pack::keys::structure_key(), 0, nonce,
                                         std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size())
                                             .subspan(engine_pack::skm::HEADER_SIZE));
    return out;
}

// A release of `CHECK_ENTRIES` files whose documents come as close to their cap as whole entries
// allow: what the updaters must check before their first fetch. At this count only the one-line
// form of the manifest's text fits the cap; the reader takes either.
std::uint64_t write_check_release(const fs::path& dir) {
    for (std::size_t pad = 48;; --pad) {
        Manifest m = release_manifest(7);
        for (int i = 0; i < CHECK_ENTRIES; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/e%05d", i);
            const std::string path = check_folder(i % CHECK_FOLDERS) + name + std::string(pad, 'x') + ".bin";
            m.files.push_back(
                FileEntry{path, 4096, engine_pack::manifest::hash_bytes(engine_pack::as_bytes(path))});
        }
        auto signed_manifest = engine_pack::manifest::sign_manifest(m, SEED);
        if (!signed_manifest) throw std::runtime_error(signed_manifest.error().message);
        const std::string text = one_line(*signed_manifest->to_ron());
        if (text.size() + engine_pack::skm::HEADER_SIZE > DOCUMENT_CAP && pad > 0) continue;
        write_file(dir / "manifest.ron", text);
        write_file(dir / "start.skm", bootstrap_of_text(text));
        return text.size();
    }
}

struct Ran {
    int status = -1;
    double wall = 0, cpu = 0;
    double peak_mb = 0;
};

// Stands between the bench and each timed process, so that the process's peak memory is its own:
// a process started straight from the bench would count the bench's memory, which the kernel
// takes over into the child's peak when the child starts a program. Runs `argv[3..]` in the folder
// `argv[2]` (none: "-") and writes its status, wall and CPU seconds and peak KiB to `argv[1]`.
int run_child(char** argv) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (std::strcmp(argv[2], "-") != 0) posix_spawn_file_actions_addchdir_np(&files, argv[2]);
    pid_t pid = -1;
    const auto started = std::chrono::steady_clock::now();
    const int failed = posix_spawnp(&pid, argv[3], &files, nullptr, argv + 3, environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    rusage usage{};
    if (failed != 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    std::ofstream(argv[1]) << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << " "
                           << wall << " " << seconds(usage.ru_utime) + seconds(usage.ru_stime) << " "
                           << usage.ru_maxrss << "\n";
    return 0;
}

std::string self_program;
fs::path figures_file;

// One run of `program` with `args` in `cwd`, its output dropped, through `run_child`.
Ran run(const std::string& program, const Args& args, const fs::path& cwd = {}) {
    std::vector<std::string> words = {self_program, "--run-child", figures_file.string(),
                                      cwd.empty() ? std::string("-") : cwd.string(), program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Ran ran;
    fs::remove(figures_file);
    pid_t pid = -1;
    if (posix_spawn(&pid, self_program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return ran;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return ran;
    std::ifstream in(figures_file);
    double peak_kib = 0;
    in >> ran.status >> ran.wall >> ran.cpu >> peak_kib;
    ran.peak_mb = peak_kib / 1024.0;
    return ran;
}

bool have(const char* program) {
    return run(program, {"--version"}).status == 0;
}

// A copy of `from` at `to`, time stamps kept, flushed to the disk: the timed process that flushes
// its own files then waits for them alone, not for the copy made for it.
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    if (run("cp", {"-a", from.string(), to.string()}).status != 0)
        throw std::runtime_error("cannot copy " + from.string());
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) throw std::runtime_error("cannot flush " + to.string());
    ::close(fd);
}

// The game program with the update plug-in that trusts the bench's key, and its source.
void place_program(const fs::path& dir, const std::string& source) {
    fs::create_directories(dir / "plugins");
    fs::copy_file(KALMOR_PROGRAM, dir / "kalmor");
    fs::copy_file(TEST_KEY_PLUGIN_LIBRARY, dir / "plugins/engine_plugin_update.so");
    char hash[32];
    std::snprintf(hash, sizeof hash, "%" PRIu64, static_cast<std::uint64_t>(ENGINE_BUILD_COMPAT_HASH));
    write_file(dir / "plugins/plugins.ron",
               std::string("(plugins: [(id: \"update\", kind: 1, version: \"0.1.0\", build_compat_hash: ") +
                   hash + ")])");
    write_file(dir / "test-release-key.txt", std::string(KEY) + "\n");
    write_file(dir / "update-quelle.txt", source + "\n");
}

// The changed files of the new release, in the order an update fetches them: curl's list of
// addresses and the files they go to, one request after the other over one connection, and the
// same paths as a plain list for the updater's own fetcher.
void write_fetch_lists(const fs::path& work, const std::string& server_url, const fs::path& into) {
    std::string curl, plain;
    const auto add = [&](const std::string& path) {
        curl +=
            "url = \"" + server_url + "/new/" + path + "\"\noutput = \"" + (into / path).string() + "\"\n";
        plain += path + "\n";
    };
    for (int i = 0; i < SMALL_FILES; i += 2) add(small_path(i));
    for (int i = 0; i < BIG_FILES; i += 2) add(big_path(i));
    write_file(work / "curl-list.txt", curl);
    write_file(work / "fetch-list.txt", plain);
}

struct Bench {
    fs::path work;
    std::string copier;  // "rsync" or "cp"
    std::string server_url;
    fs::path plugin_old, launcher_old, tree_old;
    fs::path plugin_check, launcher_check;
    fs::path empty;
    bool curl = false;
};

// Runs `start` on a fresh copy of `pristine` at `into` and times its process; with `wanted`, the
// file `changed` must then hold what `wanted` holds.
void timed(benchmark::State& state, const fs::path& pristine, const fs::path& into,
           const std::function<Ran()>& start, const fs::path& changed, const fs::path& wanted) {
    for (auto _ : state) {
        copy_tree(pristine, into);
        const Ran ran = start();
        if (ran.status != 0) {
            state.SkipWithError(("the run ended with status " + std::to_string(ran.status)).c_str());
            break;
        }
        if (!wanted.empty() && read_file(changed) != read_file(wanted)) {
            state.SkipWithError("the run did not bring the new release");
            break;
        }
        state.SetIterationTime(ran.wall);
        state.counters["cpu_s"] = ran.cpu;
        state.counters["peak_mb"] = ran.peak_mb;
    }
}

std::string figure(const bench::MedianReporter& r, const std::string& name) {
    const double wall = r.seconds(name), cpu = r.counter(name, "cpu_s"), peak = r.counter(name, "peak_mb");
    char text[96];
    if (wall < 0) return "-";
    std::snprintf(text, sizeof text, "%.2f s wall, %.2f s cpu, %.0f MB peak", wall, cpu, peak);
    return text;
}

// A line of the summary: `name` over the curl run `peer`, in wall and in CPU time.
void curl_ratio(const bench::MedianReporter& r, const char* label, const std::string& name,
                const std::string& peer) {
    const double wall = r.seconds(name), peer_wall = r.seconds(peer);
    const double cpu = r.counter(name, "cpu_s"), peer_cpu = r.counter(peer, "cpu_s");
    if (wall > 0 && peer_wall > 0 && cpu > 0 && peer_cpu > 0)
        std::fprintf(stderr, "  %-24s / %s = %.2f wall, %.2f cpu (goal: at most 2)\n", label,
                     peer.substr(peer.find('/') + 1).c_str(), wall / peer_wall, cpu / peer_cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::strcmp(argv[1], "--run-child") == 0) return run_child(argv + 1);
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench b;
    std::string folder = (fs::temp_directory_path() / "update-fetch-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "no folder for the bench: %s\n", std::strerror(errno));
        return 1;
    }
    b.work = folder;
    self_program = fs::read_symlink("/proc/self/exe").string();
    figures_file = b.work / "figures.txt";
    b.copier = have("rsync") ? "rsync" : "cp";
    b.curl = have("curl");
    const fs::path system_store = "/etc/ssl/certs/ca-certificates.crt";
    if (!fs::exists(system_store))
        std::fprintf(stderr, "no system CA store at %s: the processes trust the test CA alone\n",
                     system_store.c_str());
    try {
        write_releases(b.work);
        const std::uint64_t check_bytes = write_check_release(b.work / "check");
        // Every answer made before the clock runs, as a file server with its files in the page
        // cache answers: the server shares the machine with the process it serves.
        std::map<std::string, platform_https::test::TestReply> answers;
        for (const char* release : {"old", "new", "check"})
            for (const auto& entry : fs::recursive_directory_iterator(b.work / release)) {
                if (!entry.is_regular_file()) continue;
                auto& reply = answers["/" + fs::relative(entry.path(), b.work).generic_string()];
                reply = platform_https::test::TestReply::http(200, read_file(entry.path()));
                reply.keep_open = true;
            }
        platform_https::test::TlsTestServer server([&](const platform_https::test::TestRequest& r) {
            const auto found = answers.find(platform_https::test::percent_decoded(r.path));
            auto reply =
                found != answers.end() ? found->second : platform_https::test::TestReply::http(404, "");
            reply.keep_open = true;
            return reply;
        });
        b.server_url = server.url("");
        // The system's store with the test CA at its end, as a store with one more local root reads.
        write_file(b.work / "trust.pem",
                   (fs::exists(system_store) ? read_file(system_store) : std::string()) +
                       read_file(server.ca_file()));
        setenv("SSL_CERT_FILE", (b.work / "trust.pem").c_str(), 1);

        // The old installations, each made by its own updater from the old release.
        b.plugin_old = b.work / "plugin-old";
        place_program(b.plugin_old, b.server_url + "/old");
        if (run((b.plugin_old / "kalmor").string(), {"update"}, b.plugin_old).status != 0)
            throw std::runtime_error("the plug-in does not install the old release");
        write_file(b.plugin_old / "update-quelle.txt", b.server_url + "/new\n");
        b.launcher_old = b.work / "launcher-old";
        fs::create_directories(b.launcher_old);
        if (run(LAUNCHER_UPDATE_ONCE, {"update", b.launcher_old.string(), b.server_url + "/old", KEY})
                .status != 0)
            throw std::runtime_error("the launcher's updater does not install the old release");
        b.tree_old = b.work / "tree-old";
        copy_tree(b.work / "old", b.tree_old);
        // The check's installations hold the release's folders, as one of its earlier releases left them.
        b.plugin_check = b.work / "plugin-check";
        place_program(b.plugin_check, b.server_url + "/check");
        b.launcher_check = b.work / "launcher-check";
        for (int i = 0; i < CHECK_FOLDERS; ++i)
            for (const fs::path& root : {b.plugin_check, b.launcher_check})
                fs::create_directories(root / check_folder(i));

        const fs::path run_dir = b.work / "run";
        const fs::path changed = run_dir / big_path(0), wanted = b.work / "new" / big_path(0);
        b.empty = b.work / "empty";
        fs::create_directories(b.empty);
        write_fetch_lists(b.work, b.server_url, run_dir);
        const auto reg = [](const std::string& name, auto fn) {
            benchmark::RegisterBenchmark(name.c_str(), fn)
                ->UseManualTime()
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(false);
        };
        reg("BM_Update/copy_" + b.copier, [&](benchmark::State& s) {
            timed(
                s, b.tree_old, run_dir,
                [&] {
                    return b.copier == "rsync"
                               ? run("rsync", {"-a", (b.work / "new").string() + "/", run_dir.string() + "/"})
                               : run("cp", {"-a", (b.work / "new").string() + "/.", run_dir.string()});
                },
                changed, wanted);
        });
        reg("BM_Update/plugin", [&](benchmark::State& s) {
            timed(
                s, b.plugin_old, run_dir,
                [&] { return run((run_dir / "kalmor").string(), {"update"}, run_dir); }, changed, wanted);
        });
        reg("BM_Update/launcher", [&](benchmark::State& s) {
            timed(
                s, b.launcher_old, run_dir,
                [&] {
                    return run(LAUNCHER_UPDATE_ONCE,
                               {"update", run_dir.string(), b.server_url + "/new", KEY});
                },
                changed, wanted);
        });
        const Args curl_args = {"--silent", "--show-error",
                                "--fail",   "--create-dirs",
                                "--cacert", (b.work / "trust.pem").string(),
                                "--config", (b.work / "curl-list.txt").string()};
        if (b.curl) {
            reg("BM_Fetch/curl", [&](benchmark::State& s) {
                timed(
                    s, b.empty, run_dir, [&] { return run("curl", curl_args); }, changed, wanted);
            });
            // The updater's own fetcher over its kept connection, the same files written the same way.
            reg("BM_Fetch/client", [&](benchmark::State& s) {
                timed(
                    s, b.empty, run_dir,
                    [&] {
                        return run(LAUNCHER_UPDATE_ONCE, {"fetch", run_dir.string(), b.server_url + "/new",
                                                          (b.work / "fetch-list.txt").string()});
                    },
                    changed, wanted);
            });
            // The same, its files then flushed to the disk as an update flushes what it swaps in.
            reg("BM_Fetch/curl_flushed", [&](benchmark::State& s) {
                Args words = {"-c", "curl \"$@\" && sync -f " + run_dir.string(), "sh"};
                words.insert(words.end(), curl_args.begin(), curl_args.end());
                timed(
                    s, b.empty, run_dir, [&] { return run("sh", words); }, changed, wanted);
            });
        }
        reg("BM_Check/plugin", [&](benchmark::State& s) {
            timed(s, b.plugin_check, run_dir,
                  [&] {
                      return run((run_dir / "kalmor").string(), {"update", "--dry-run"}, run_dir);
                  },
                  {}, {});
        });
        reg("BM_Check/launcher", [&](benchmark::State& s) {
            timed(s, b.launcher_check, run_dir,
                  [&] {
                      return run(LAUNCHER_UPDATE_ONCE,
                                 {"plan", run_dir.string(), b.server_url + "/check", KEY});
                  },
                  {}, {});
        });
        for (const char* side : {"plugin", "launcher"}) {
            reporter.add_ratio("over_copy", std::string("BM_Update/") + side, "BM_Update/copy_" + b.copier);
            if (!b.curl) continue;
            reporter.add_ratio("over_curl", std::string("BM_Update/") + side, "BM_Fetch/curl");
            reporter.add_ratio("over_curl_flushed", std::string("BM_Update/") + side,
                               "BM_Fetch/curl_flushed");
        }
        if (b.curl) reporter.add_ratio("over_curl", "BM_Fetch/client", "BM_Fetch/curl");
        benchmark::RunSpecifiedBenchmarks(&reporter);

        const std::string copy = "BM_Update/copy_" + b.copier;
        std::fprintf(stderr,
                     "update of a %d-file release (%d x 4 KiB, %d x 5 MB), %d files (54 MB) changed, whole "
                     "processes over TLS with the system CA store, medians:\n",
                     SMALL_FILES + BIG_FILES, SMALL_FILES, BIG_FILES, SMALL_FILES / 2 + BIG_FILES / 2);
        std::fprintf(stderr, "  %-24s %s\n", (b.copier + " -a").c_str(), figure(reporter, copy).c_str());
        for (const auto& [side, label] :
             {std::pair{"plugin", "kalmor update"}, std::pair{"launcher", "launcher core"}}) {
            const std::string name = std::string("BM_Update/") + side;
            const double ours = reporter.seconds(name), peer = reporter.seconds(copy);
            std::fprintf(stderr, "  %-24s %s", label, figure(reporter, name).c_str());
            if (ours > 0 && peer > 0)
                std::fprintf(stderr, "   / %s = %.2f (goal: at most 3)", b.copier.c_str(), ours / peer);
            std::fprintf(stderr, "\n");
            for (const char* fetch : {"curl", "curl_flushed"})
                curl_ratio(reporter, label, name, std::string("BM_Fetch/") + fetch);
        }
        if (b.curl) {
            std::fprintf(stderr, "  %-24s %s\n", "curl, one connection",
                         figure(reporter, "BM_Fetch/curl").c_str());
            std::fprintf(stderr, "  %-24s %s\n", "curl, then sync -f",
                         figure(reporter, "BM_Fetch/curl_flushed").c_str());
            std::fprintf(stderr, "  %-24s %s\n", "the updater's fetch",
                         figure(reporter, "BM_Fetch/client").c_str());
            curl_ratio(reporter, "the updater's fetch", "BM_Fetch/client", "BM_Fetch/curl");
        } else {
            std::fprintf(stderr, "  no curl: the fetch is not compared with it\n");
        }
        std::fprintf(stderr, "check of a %d-entry release (%" PRIu64 "-byte document), medians:\n",
                     CHECK_ENTRIES, check_bytes);
        std::fprintf(stderr, "  %-24s %s   (goal: at most 1 s and 64 MB)\n", "kalmor update --dry-run",
                     figure(reporter, "BM_Check/plugin").c_str());
        std::fprintf(stderr, "  %-24s %s   (goal: at most 1 s and 64 MB)\n", "launcher core plan",
                     figure(reporter, "BM_Check/launcher").c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update bench: %s\n", e.what());
        fs::remove_all(b.work);
        return 1;
    }
    benchmark::Shutdown();
    fs::remove_all(b.work);
    return 0;
}
