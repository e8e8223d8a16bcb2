// An update of a whole release from a local TLS server, as whole processes: the `update` plug-in
// (`kalmor update`) and the launcher's in-process updater (`launcher_update_once`), each beside
// curl fetching the changed files from the same server over one kept connection followed by
// `sync -f` of the folder (the fetch an update does, flushed as an update flushes what it swaps
// in), and beside `rsync -a` (or `cp -a` where rsync is missing) of the same trees, all in the same
// run and timed the same way. Two releases: 2000 files of 4 KiB and 20 of 5 MB, half of each
// changed (1010 files, 54 MB; goal: each update at most 1.0x curl + sync -f), and 20000 files of
// 1 KiB, 10000 changed (goal: at most 3x rsync -a and 64 MB peak). Each is run warm (the
// installation in the page cache, as just after a game) and cold (the installation's files
// dropped from it; the programs stay in it on every side). The processes trust the system's CA
// store as Debian ships it with the test CA added (`SSL_CERT_FILE`), so each pays for reading a
// real store. Each run starts from a copy of the old installation made before it and flushed to
// the disk (not timed), as an installation stands between two updates; the time is the wall time
// from the start of the process to its end, the CPU time (user and system) and the peak memory
// are the kernel's figures for it; the ratios are of the medians. Also the updater's fetcher
// alone beside curl (the launcher's fetcher writing the same files, nothing else), and the check
// of a release of 26350 entries (a manifest of nearly 4 MiB) as the plug-in's dry run and as the
// launcher's plan, each against its goal of 1 s and 64 MB. The server sets TCP_NODELAY, so no
// small write waits for an acknowledgement.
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

// A release as the bench updates it: half of its small and half of its big files change.
struct Shape {
    const char* name;
    int small_files;
    std::size_t small_bytes;
    int big_files;
    std::size_t big_bytes;
};
constexpr Shape MIXED{"mixed", 2000, 4096, 20, 5'000'000};
constexpr Shape MANY{"many", 20000, 1024, 0, 0};
constexpr Shape SHAPES[] = {MIXED, MANY};
constexpr const char* TEMPERATURES[] = {"warm", "cold"};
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
    std::snprintf(name, sizeof name, "data/small/%02d/f%05d.bin", i % 50, i);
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
void write_releases(const fs::path& work, const Shape& shape) {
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
    for (int i = 0; i < shape.small_files; ++i) add(small_path(i), shape.small_bytes, i % 2 == 0);
    for (int i = 0; i < shape.big_files; ++i) add(big_path(i), shape.big_bytes, i % 2 == 0);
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
void write_fetch_lists(const fs::path& work, const Shape& shape, const std::string& release_url,
                       const fs::path& into) {
    std::string curl, plain;
    const auto add = [&](const std::string& path) {
        curl += "url = \"" + release_url + "/" + path + "\"\noutput = \"" + (into / path).string() + "\"\n";
        plain += path + "\n";
    };
    for (int i = 0; i < shape.small_files; i += 2) add(small_path(i));
    for (int i = 0; i < shape.big_files; i += 2) add(big_path(i));
    write_file(work / "curl-list.txt", curl);
    write_file(work / "fetch-list.txt", plain);
}

// One release shape's trees and installations below `dir`, served below `url`.
struct Release {
    Shape shape;
    fs::path dir;
    std::string url;  // the server's folder of the shape: its "old" and "new" below
    fs::path plugin_old, launcher_old, tree_old;
};

struct Bench {
    fs::path work;
    std::string copier;  // "rsync" or "cp"
    std::string server_url;
    fs::path plugin_check, launcher_check;
    fs::path empty;
    bool curl = false;
};

// Drops the pages of every file below `root` but the programs from the page cache, as a cold
// start finds an installation: its files flushed already, so only clean pages are dropped.
void drop_from_cache(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "kalmor" || name.ends_with(".so")) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Runs `start` on a fresh copy of `pristine` at `into` (`cold`: its files dropped from the page
// cache) and times its process; with `wanted`, the file `changed` must then hold what `wanted`
// holds.
void timed(benchmark::State& state, const fs::path& pristine, const fs::path& into,
           const std::function<Ran()>& start, const fs::path& changed, const fs::path& wanted,
           bool cold = false) {
    for (auto _ : state) {
        copy_tree(pristine, into);
        if (cold) drop_from_cache(into);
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

// A line of the summary: `name` over the run `peer`, in wall and in CPU time, beside `goal` (none: 0).
void ratio_line(const bench::MedianReporter& r, const std::string& label, const std::string& name,
                const std::string& peer, const char* peer_label, double goal) {
    const double wall = r.seconds(name), peer_wall = r.seconds(peer);
    const double cpu = r.counter(name, "cpu_s"), peer_cpu = r.counter(peer, "cpu_s");
    if (!(wall > 0 && peer_wall > 0 && cpu > 0 && peer_cpu > 0)) return;
    char goal_text[48] = "";
    if (goal > 0) std::snprintf(goal_text, sizeof goal_text, " (goal: at most %.1f)", goal);
    std::fprintf(stderr, "    %-22s / %-16s = %.2f wall, %.2f cpu%s\n", label.c_str(), peer_label,
                 wall / peer_wall, cpu / peer_cpu, goal_text);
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
        std::vector<Release> releases;
        for (const Shape& shape : SHAPES) {
            releases.push_back({shape, b.work / shape.name, {}, {}, {}, {}});
            write_releases(releases.back().dir, shape);
        }
        const std::uint64_t check_bytes = write_check_release(b.work / "check");
        // Every answer made before the clock runs, as a file server with its files in the page
        // cache answers: the server shares the machine with the process it serves.
        std::map<std::string, platform_https::test::TestReply> answers;
        std::vector<fs::path> served = {b.work / "check"};
        for (const Release& r : releases) {
            served.push_back(r.dir / "old");
            served.push_back(r.dir / "new");
        }
        for (const fs::path& tree : served)
            for (const auto& entry : fs::recursive_directory_iterator(tree)) {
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

        const fs::path run_dir = b.work / "run";
        b.empty = b.work / "empty";
        fs::create_directories(b.empty);
        // The old installations, each made by its own updater from the old release.
        for (Release& r : releases) {
            r.url = b.server_url + "/" + r.shape.name;
            r.plugin_old = r.dir / "plugin-old";
            place_program(r.plugin_old, r.url + "/old");
            if (run((r.plugin_old / "kalmor").string(), {"update"}, r.plugin_old).status != 0)
                throw std::runtime_error("the plug-in does not install the old release");
            write_file(r.plugin_old / "update-quelle.txt", r.url + "/new\n");
            r.launcher_old = r.dir / "launcher-old";
            fs::create_directories(r.launcher_old);
            if (run(LAUNCHER_UPDATE_ONCE, {"update", r.launcher_old.string(), r.url + "/old", KEY}).status !=
                0)
                throw std::runtime_error("the launcher's updater does not install the old release");
            r.tree_old = r.dir / "tree-old";
            copy_tree(r.dir / "old", r.tree_old);
            write_fetch_lists(r.dir, r.shape, r.url + "/new", run_dir);
        }
        // The check's installations hold the release's folders, as one of its earlier releases left them.
        b.plugin_check = b.work / "plugin-check";
        place_program(b.plugin_check, b.server_url + "/check");
        b.launcher_check = b.work / "launcher-check";
        for (int i = 0; i < CHECK_FOLDERS; ++i)
            for (const fs::path& root : {b.plugin_check, b.launcher_check})
                fs::create_directories(root / check_folder(i));

        const auto reg = [](const std::string& name, auto fn) {
            benchmark::RegisterBenchmark(name.c_str(), fn)
                ->UseManualTime()
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(false);
        };
        for (const Release& r : releases) {
            // The changed file compared after each run: the first big one, else the first small one.
            const std::string probe = r.shape.big_files > 0 ? big_path(0) : small_path(0);
            const fs::path changed = run_dir / probe, wanted = r.dir / "new" / probe;
            const fs::path new_tree = r.dir / "new";
            const Args curl_args = {"--silent", "--show-error",
                                    "--fail",   "--create-dirs",
                                    "--cacert", (b.work / "trust.pem").string(),
                                    "--config", (r.dir / "curl-list.txt").string()};
            for (const char* temperature : TEMPERATURES) {
                const bool cold = std::strcmp(temperature, "cold") == 0;
                const std::string tail = std::string(r.shape.name) + "/" + temperature;
                reg("BM_Update/" + tail + "/copy_" + b.copier, [=, &b, &r](benchmark::State& s) {
                    timed(
                        s, r.tree_old, run_dir,
                        [&] {
                            return b.copier == "rsync"
                                       ? run("rsync", {"-a", new_tree.string() + "/", run_dir.string() + "/"})
                                       : run("cp", {"-a", new_tree.string() + "/.", run_dir.string()});
                        },
                        changed, wanted, cold);
                });
                reg("BM_Update/" + tail + "/plugin", [=, &r](benchmark::State& s) {
                    timed(
                        s, r.plugin_old, run_dir,
                        [&] { return run((run_dir / "kalmor").string(), {"update"}, run_dir); }, changed,
                        wanted, cold);
                });
                reg("BM_Update/" + tail + "/launcher", [=, &r](benchmark::State& s) {
                    timed(
                        s, r.launcher_old, run_dir,
                        [&] {
                            return run(LAUNCHER_UPDATE_ONCE,
                                       {"update", run_dir.string(), r.url + "/new", KEY});
                        },
                        changed, wanted, cold);
                });
                if (!b.curl) continue;
                reg("BM_Fetch/" + tail + "/curl", [=, &b](benchmark::State& s) {
                    timed(
                        s, b.empty, run_dir, [&] { return run("curl", curl_args); }, changed, wanted, cold);
                });
                // The same, its files then flushed to the disk as an update flushes what it swaps in.
                reg("BM_Fetch/" + tail + "/curl_flushed", [=, &b](benchmark::State& s) {
                    Args words = {"-c", "curl \"$@\" && sync -f " + run_dir.string(), "sh"};
                    words.insert(words.end(), curl_args.begin(), curl_args.end());
                    timed(
                        s, b.empty, run_dir, [&] { return run("sh", words); }, changed, wanted, cold);
                });
            }
            // The updater's own fetcher over its kept connection, the same files written the same way.
            if (b.curl)
                reg(std::string("BM_Fetch/") + r.shape.name + "/warm/client",
                    [=, &b, &r](benchmark::State& s) {
                        timed(
                            s, b.empty, run_dir,
                            [&] {
                                return run(LAUNCHER_UPDATE_ONCE, {"fetch", run_dir.string(), r.url + "/new",
                                                                  (r.dir / "fetch-list.txt").string()});
                            },
                            changed, wanted);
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
        for (const Release& r : releases)
            for (const char* temperature : TEMPERATURES) {
                const std::string tail = std::string(r.shape.name) + "/" + temperature;
                for (const char* side : {"plugin", "launcher"}) {
                    const std::string name = "BM_Update/" + tail + "/" + side;
                    reporter.add_ratio("over_copy", name, "BM_Update/" + tail + "/copy_" + b.copier);
                    if (b.curl)
                        reporter.add_ratio("over_curl_flushed", name, "BM_Fetch/" + tail + "/curl_flushed");
                }
            }
        benchmark::RunSpecifiedBenchmarks(&reporter);

        for (const Release& r : releases) {
            const Shape& shape = r.shape;
            const bool mixed = shape.big_files > 0;
            std::fprintf(stderr,
                         "update of a %d-file release (%d x %zu B, %d x %zu B), %d files changed, whole "
                         "processes over TLS with the system CA store, medians:\n",
                         shape.small_files + shape.big_files, shape.small_files, shape.small_bytes,
                         shape.big_files, shape.big_bytes, shape.small_files / 2 + shape.big_files / 2);
            for (const char* temperature : TEMPERATURES) {
                const std::string tail = std::string(shape.name) + "/" + temperature;
                const std::string copy = "BM_Update/" + tail + "/copy_" + b.copier;
                const std::string flushed = "BM_Fetch/" + tail + "/curl_flushed";
                std::fprintf(stderr, "  %s:\n", temperature);
                std::fprintf(stderr, "    %-22s %s\n", (b.copier + " -a").c_str(),
                             figure(reporter, copy).c_str());
                if (b.curl) {
                    std::fprintf(stderr, "    %-22s %s\n", "curl, one connection",
                                 figure(reporter, "BM_Fetch/" + tail + "/curl").c_str());
                    std::fprintf(stderr, "    %-22s %s\n", "curl, then sync -f",
                                 figure(reporter, flushed).c_str());
                }
                for (const auto& [side, label] :
                     {std::pair{"plugin", "kalmor update"}, std::pair{"launcher", "launcher core"}}) {
                    const std::string name = "BM_Update/" + tail + "/" + side;
                    std::fprintf(stderr, "    %-22s %s%s\n", label, figure(reporter, name).c_str(),
                                 mixed ? "" : "   (goal: at most 64 MB)");
                    if (b.curl)
                        ratio_line(reporter, label, name, flushed, "curl + sync -f", mixed ? 1.0 : 0.0);
                    ratio_line(reporter, label, name, copy, (b.copier + " -a").c_str(), mixed ? 0.0 : 3.0);
                }
            }
            if (b.curl) {
                const std::string client = std::string("BM_Fetch/") + shape.name + "/warm/client";
                std::fprintf(stderr, "  %-24s %s\n", "the updater's fetch, warm",
                             figure(reporter, client).c_str());
                ratio_line(reporter, "the updater's fetch", client,
                           std::string("BM_Fetch/") + shape.name + "/warm/curl", "curl", 1.0);
            } else {
                std::fprintf(stderr, "  no curl: the updates are not compared with a fetch\n");
            }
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
