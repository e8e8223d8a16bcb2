// The promises of every road that applies a release (the plug-in from `manifest.ron`, the plug-in
// from `start.skm`, the launcher's core: the rows of `ROADS`, each saying how that road is built
// and what differs), tried on random installations and releases with one fault injected at a random
// step: a refused or failed update leaves the installation as it was with no working file, a
// successful one leaves exactly the release, and one killed between two renames leaves, after the
// next start, exactly one of the two, and says which, even when the finish of that start is killed
// in turn at a step of its own. A hostile journal left in the installation (a FIFO, a link, one too
// large or cut, one naming paths through a link out or a side file that is a link out) is refused
// before anything changes, inside or out, with what the user can do. A second program started at a
// step of the first (another update, or a game start) finds the installation held, says so, and
// changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>

#include "engine/test_support/launcher_updater.hpp"
#include "engine/test_support/update_kill.hpp"
#include "plugins/update/file_set.hpp"
#include "plugins/update/fixtures_test.hpp"
#include "plugins/update/pack_update.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/journal.hpp"
#include "update_core/road.hpp"
#include "update_core/update.hpp"

namespace update_plugin::roads {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using engine_test_support::tree_snapshot;
using update_core::fault_hook::Point;
using Files = std::map<std::string, std::string>;

constexpr const char* ROADS_PACK = "data/game.sk2";
constexpr const char* PROGRAM = "kalmor";
const std::vector<std::string> ENTRY_NAMES = {"a", "b", "c", "d"};

struct Run;
using Tree = std::map<std::string, std::string>;

// One road as the cases run it: how its installation and release are built and how it updates
// (its row functions, below `Run`), and what differs in what it promises.
struct RoadRow {
    const char* name;
    // The release updates a pack entry by entry, and the case draws the pack's entries.
    bool packs;
    // Files the installed release lists and the next one does not are removed; else they stay,
    // and a release that leaves out the program is never drawn (nothing would refuse it).
    bool removes_dropped;
    // The release may carry a launcher block.
    bool launcher_block;
    // The installed release below `run.install`, the next one below `run.release`, its manifest
    // in `run.remote`.
    void (*build)(Run& run);
    // The update as the road runs it; the error text, or nothing on success.
    std::optional<std::string> (*update)(Run& run);
    // The documents the road writes itself, as they must stand in `files` after the release.
    void (*records)(const Run& run, const Tree& files, Tree& expected);
};

enum class Fault {
    None,
    FetchCut,
    DiskFull,
    SwapFails,
    RenameFails,
    KillAtSwap,
    KillAtRename,
    KillAtCleanup
};

// A second program beside the first: another update by the same road, or a game start (what
// `launch` and the launcher's START do: hold the installation, then run the game on it).
enum class Beside { None, Update, GameStart };

// A journal someone else left in the installation.
enum class Hostile { None, Fifo, Link, Huge, Cut, ThroughLink, SideFileLink };

// One random case: the installed release, the next one, and what the next one must be refused for.
struct RoadCase {
    Files old_files;
    Files new_files;
    Files old_pack, new_pack;          // pack entries, the start.skm road only
    std::vector<std::string> extra;    // listed once more in the release, bytes as in new_files
    std::optional<std::string> link;   // a folder of the installation that is a link out of it
    std::optional<std::string> block;  // the launcher road's launcher block
    bool must_refuse = false;          // the release is one no road may apply
    bool may_fail = false;             // a release file where the installation holds a file above it
    Fault fault = Fault::None;
    int step = 1;
    // A kill's next start killed at a step of its finish: this draw taken modulo a bound on the
    // steps of the journal the kill left; 0: not.
    std::uint32_t finish_kill = 0;
    Hostile hostile = Hostile::None;
    Beside beside = Beside::None;
    int beside_at = 0;  // the step of the first at which the second starts
};

bool is_folder_of(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool clashes(const Files& files, const std::string& path) {
    for (const auto& [other, bytes] : files)
        if (is_folder_of(other, path) || is_folder_of(path, other)) return true;
    return false;
}

RoadCase make_road_case(std::mt19937& rng, const RoadRow& road) {
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    static const char* folders[] = {"", "data/", "data/x/", "maps/"};
    static const char* names[] = {"a.txt", "b.bin", "x", "c.ron"};
    RoadCase c;
    const auto bytes = [&](const char* tag) { return std::string(tag) + std::to_string(rng() % 1000); };
    c.old_files[PROGRAM] = "program";
    for (const char* folder : folders)
        for (const char* name : names) {
            const std::string path = std::string(folder) + name;
            if (chance(0.5) && !clashes(c.old_files, path)) c.old_files[path] = bytes("old ");
        }
    for (const auto& [path, old] : c.old_files) {
        if (path == PROGRAM) {
            if (!road.removes_dropped || !chance(0.08)) c.new_files[path] = old;
            continue;
        }
        const double roll = std::uniform_real_distribution<double>(0, 1)(rng);
        if (roll < 0.4)
            c.new_files[path] = old;
        else if (roll < 0.8)
            c.new_files[path] = bytes("new ");
    }
    for (const char* folder : folders)
        for (const char* name : names) {
            const std::string path = std::string(folder) + name;
            if (c.old_files.contains(path) || !chance(0.3)) continue;
            // A release whose own paths clash is made now and then; else such a path is left out.
            if (clashes(c.new_files, path) && !chance(0.25)) continue;
            c.new_files[path] = bytes("added ");
        }
    // A file and a file below it, both new to the installation.
    if (chance(0.1)) {
        c.new_files["deep/x"] = bytes("file ");
        c.new_files["deep/x/y"] = bytes("below ");
    }
    if (road.packs) {
        for (const std::string& name : ENTRY_NAMES)
            if (chance(0.6)) c.old_pack[name] = bytes("entry ");
        // Now and then the release drops every entry, and with them the pack.
        const bool drops_pack = chance(0.1);
        for (const std::string& name : ENTRY_NAMES) {
            if (drops_pack || chance(0.3)) continue;
            c.new_pack[name] = c.old_pack.contains(name) && chance(0.5) ? c.old_pack[name] : bytes("entry ");
        }
        c.old_files.erase(ROADS_PACK);
        c.new_files.erase(ROADS_PACK);
    }
    // A path listed twice, one the update fetches: the second change of one target.
    std::vector<std::string> fetched;
    for (const auto& [path, b] : c.new_files)
        if (!c.old_files.contains(path) || c.old_files.at(path) != b) fetched.push_back(path);
    if (chance(0.15) && !fetched.empty()) c.extra.push_back(fetched[pick(static_cast<int>(fetched.size()))]);
    if (chance(0.05)) {
        static const char* reserved[] = {"z.old-update", ".update-temp/z", ".update-journal.ron",
                                         "data/z.update-download", ".update-cache.ron"};
        c.new_files[reserved[pick(5)]] = "working name";
    }
    if (chance(0.08) && !clashes(c.old_files, "lnk") && !c.old_files.contains("lnk")) {
        c.link = "lnk";
        c.new_files["lnk/p.txt"] = "through the link";
    }
    if (road.launcher_block && chance(0.2))
        c.block = std::string(R"((title:"K",game_exe:")") + (chance(0.7) ? PROGRAM : "absent") +
                  R"(",update_source:"",news_url:"",feedback_url:""))";

    // What no road may apply.
    if (!c.extra.empty() || c.link) c.must_refuse = true;
    for (const auto& [path, b] : c.new_files) {
        if (update_core::reserved_name_problem(path)) c.must_refuse = true;
        if (clashes(c.new_files, path)) c.must_refuse = true;
        for (const auto& [old, ob] : c.old_files) {
            // A folder of the installation where the release puts a file.
            if (is_folder_of(path, old)) {
                if (!road.removes_dropped || c.new_files.contains(old))
                    c.must_refuse = true;
                else
                    c.may_fail = true;
            }
            if (is_folder_of(old, path)) c.may_fail = true;
        }
    }
    if (!c.new_files.contains(PROGRAM)) c.must_refuse = true;
    if (c.block && c.block->find("absent") != std::string::npos) c.must_refuse = true;

    c.fault = static_cast<Fault>(pick(8));
    c.step = 1 + pick(4);
    if (chance(0.75)) c.finish_kill = 1 + static_cast<std::uint32_t>(rng() % 1000);
    if (chance(0.12)) c.hostile = static_cast<Hostile>(1 + pick(6));
    if (chance(0.3)) {
        c.beside = chance(0.5) ? Beside::Update : Beside::GameStart;
        c.beside_at = 1 + pick(8);
    }
    return c;
}

// The files one folder can hold at once, in path order: one that clashes with a file taken, or
// that the packer refuses, is left out.
Files writable(const Files& files) {
    Files out;
    for (const auto& [path, bytes] : files)
        if (!update_core::reserved_name_problem(path) && !clashes(out, path)) out[path] = bytes;
    return out;
}

// A release of these files: what the folder can hold written below it, every file listed.
engine_pack::manifest::Manifest listing(const fs::path& dir, const Files& files, std::uint64_t built_at) {
    for (const auto& [path, bytes] : writable(files)) test::write_bytes(dir / path, bytes);
    engine_pack::manifest::Manifest manifest;
    manifest.engine_version = "0.1.0";
    manifest.game_version = std::to_string(built_at);
    manifest.built_at = built_at;
    for (const auto& [path, bytes] : files)
        manifest.files.push_back({path, bytes.size(), test::hash_of(bytes)});
    return manifest;
}

// The launcher road's fetcher: the release's files by path, those a folder cannot hold too.
class FilesFetcher final : public update_core::FileFetcher {
public:
    explicit FilesFetcher(const Files& files) : files_(files) {}
    engine_core::Result<void> fetch(std::string_view path, std::uint64_t,
                                    const update_core::ByteSink& sink) override {
        const auto it = files_.find(std::string(path));
        if (it == files_.end())
            return engine_core::fail(engine_core::ErrorCode::IO_READ_FAILED, "not served");
        return sink(engine_pack::as_bytes(it->second));
    }

private:
    const Files& files_;
};

// The cases run in memory where the system offers it: each swap flushes the disk, and a few
// hundred flushes of a busy disk would take minutes.
fs::path scratch() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::path();
}

struct Run {
    test::SigningPair& key;
    const RoadRow& road;
    const RoadCase& c;
    TempDir install{"roads-install", scratch()};
    TempDir release{"roads-release", scratch()};
    TempDir outside{"roads-outside", scratch()};
    TempDir sentinel{"roads-sentinel", scratch()};  // what a hostile journal aims at
    engine_pack::manifest::Manifest remote;

    Run(test::SigningPair& pair, const RoadRow& r, const RoadCase& kase) : key(pair), road(r), c(kase) {
        road.build(*this);
        if (c.link) fs::create_directory_symlink(outside.path(), install / *c.link);
    }

    // The extra listings, and the signature made again over them.
    void with_extra() {
        for (const std::string& path : c.extra) {
            const std::string& bytes = c.new_files.at(path);
            remote.files.push_back({path, bytes.size(), test::hash_of(bytes)});
        }
        auto signed_again = engine_pack::manifest::sign_manifest(remote, key.seed);
        if (!signed_again) throw std::runtime_error(signed_again.error().message);
        remote = *signed_again;
    }

    // The update as the road runs it; the error text, or nothing on success.
    std::optional<std::string> update() { return road.update(*this); }

    // The installation as the tests compare it: a pack by what it holds, not by its bytes.
    Tree snapshot() const {
        Tree tree = tree_snapshot(install.path());
        if (road.packs && tree.contains(ROADS_PACK)) {
            std::string held = "pack";
            for (const auto& [name, bytes] :
                 test::contents_of_pack(test::read_bytes(install / ROADS_PACK), ENTRY_NAMES))
                held += " " + name + "=" + bytes;
            tree[ROADS_PACK] = held;
        }
        return tree;
    }

    // The files the release leaves, by the road's rule; the documents the road writes itself are
    // compared by `matches_release`.
    Files expected_files() const {
        Files files = road.removes_dropped ? Files{} : c.old_files;
        for (const auto& [path, bytes] : c.new_files) files[path] = bytes;
        return files;
    }

    // Exactly the release: every file it lists with its bytes, nothing the road should have
    // removed, no working file.
    ::testing::AssertionResult matches_release(const Tree& tree) const {
        Tree files;
        for (const auto& [path, value] : tree)
            if (value != "folder") files[path] = value;
        Tree expected;
        for (const auto& [path, bytes] : expected_files()) expected[path] = "file " + bytes;
        road.records(*this, files, expected);
        if (files == expected) return ::testing::AssertionSuccess();
        auto out = ::testing::AssertionFailure() << "not the release:";
        for (const auto& [path, value] : files)
            if (!expected.contains(path) || expected[path] != value)
                out << "\n  has " << path << ": " << value.substr(0, 40);
        for (const auto& [path, value] : expected)
            if (!files.contains(path)) out << "\n  lacks " << path;
        return out;
    }
};

// The plug-in's road from `manifest.ron`.
void build_file_set(Run& run) {
    test::file_set_release(run.install.path(), run.c.old_files, run.key, 1, "1");
    run.remote = listing(run.release.path(), run.c.new_files, 2);
    run.with_extra();
    test::write_bytes(run.release / "manifest.ron", *run.remote.to_ron());
}

// In process, the program the update runs from is the test's: the installation's stands in for
// it among what the plug-in's update must keep.
UpdateOptions plugin_options(const Run& run) {
    return {.source = run.release.path().string(),
            .local_only = true,
            .key = run.key.public_key,
            .trust_files = {PROGRAM}};
}

std::optional<std::string> update_file_set(Run& run) {
    auto done = perform_update_keyed(run.install.path(), plugin_options(run));
    return done ? std::nullopt : std::optional(error_text(done.error()));
}

void records_file_set(const Run& run, const Tree&, Tree& expected) {
    expected["manifest.ron"] = "file " + test::read_bytes(run.release / "manifest.ron");
}

// The plug-in's road from `start.skm`: its packs too, entry by entry.
void build_bootstrap(Run& run) {
    const RoadCase& c = run.c;
    Files old_files = c.old_files, new_files = c.new_files;
    old_files[ROADS_PACK] = test::pack_of(c.old_pack);
    new_files[ROADS_PACK] = test::pack_of(c.new_pack);
    test::release_folder(run.install.path(), old_files, run.key, 1, "1", "", ROADS_PACK);
    fs::remove_all(run.install / "eintraege");
    const Files packed = writable(new_files);
    test::release_folder(run.release.path(), packed, run.key, 2, "2", "", ROADS_PACK);
    run.remote = test::bootstrap_of(run.release / "start.skm");
    if (!c.extra.empty() || packed.size() != new_files.size()) {
        // The packer lists neither, so the release is edited after it.
        for (const auto& [path, bytes] : new_files)
            if (!packed.contains(path))
                run.remote.files.push_back({path, bytes.size(), test::hash_of(bytes)});
        run.with_extra();
        test::write_bootstrap(run.release / "start.skm", run.remote);
    }
}

std::optional<std::string> update_bootstrap(Run& run) {
    auto done = perform_skm_update_keyed(run.install.path(), plugin_options(run));
    return done ? std::nullopt : std::optional(error_text(done.error()));
}

void records_bootstrap(const Run& run, const Tree&, Tree& expected) {
    expected["start.skm"] = "file " + test::read_bytes(run.release / "start.skm");
    // A release of no entry drops the pack, unless the installed one named no entry either.
    std::string held = "pack";
    for (const auto& [name, bytes] : run.c.new_pack) held += " " + name + "=" + bytes;
    if (!run.c.new_pack.empty() || run.c.old_pack.empty()) expected[ROADS_PACK] = held;
}

// The launcher's road, its release in hand and its files served by path.
void build_launcher(Run& run) {
    for (const auto& [path, bytes] : run.c.old_files) test::write_bytes(run.install / path, bytes);
    run.remote = listing(run.release.path(), run.c.new_files, 2);
    run.remote.launcher_config = run.c.block;
    run.with_extra();
}

std::optional<std::string> update_launcher(Run& run) {
    auto held = update_core::hold_installation(run.install.path());
    if (!held) return held.error().to_text();
    FilesFetcher files(run.c.new_files);
    update_core::test::ReleaseInHand source(run.install.path(), run.remote, files);
    const update_core::TrustConfig trust{run.key.public_key, true};
    auto outcome = update_core::run_update(*held, update_core::launcher_road(source, trust, PROGRAM), {});
    return outcome ? std::nullopt : std::optional(outcome.error().error.to_text());
}

// The documents the launcher writes are checked by its own tests; here they need only be there
// or not.
void records_launcher(const Run&, const Tree& files, Tree& expected) {
    for (const char* written : {"start.skm", ".update-cache.ron", "launcher.ron"})
        if (files.contains(written)) expected[written] = files.at(written);
}

const RoadRow ROADS[] = {
    {.name = "manifest.ron",
     .packs = false,
     .removes_dropped = true,
     .launcher_block = false,
     .build = build_file_set,
     .update = update_file_set,
     .records = records_file_set},
    {.name = "start.skm",
     .packs = true,
     .removes_dropped = true,
     .launcher_block = false,
     .build = build_bootstrap,
     .update = update_bootstrap,
     .records = records_bootstrap},
    {.name = "launcher",
     .packs = false,
     .removes_dropped = false,
     .launcher_block = true,
     .build = build_launcher,
     .update = update_launcher,
     .records = records_launcher},
};

// The same tree as before; else the paths that differ.
::testing::AssertionResult unchanged(const Tree& after, const Tree& before) {
    if (after == before) return ::testing::AssertionSuccess();
    auto out = ::testing::AssertionFailure() << "the installation changed:";
    for (const auto& [path, value] : after)
        if (!before.contains(path) || before.at(path) != value)
            out << "\n  now " << path << ": " << value.substr(0, 40);
    for (const auto& [path, value] : before)
        if (!after.contains(path)) out << "\n  gone " << path;
    return out;
}

std::optional<std::error_code> injected_error(Fault fault) {
    switch (fault) {
        case Fault::DiskFull:
            return std::make_error_code(std::errc::no_space_on_device);
        case Fault::RenameFails:
            return std::make_error_code(std::errc::read_only_file_system);
        default:
            return std::make_error_code(std::errc::io_error);
    }
}

Point point_of(Fault fault) {
    switch (fault) {
        case Fault::FetchCut:
            return Point::Fetch;
        case Fault::DiskFull:
            return Point::Write;
        case Fault::SwapFails:
        case Fault::KillAtSwap:
            return Point::Swap;
        case Fault::KillAtCleanup:
            return Point::Cleanup;
        default:
            return Point::Rename;
    }
}

bool kills(Fault fault) {
    return fault == Fault::KillAtSwap || fault == Fault::KillAtRename || fault == Fault::KillAtCleanup;
}

// The hook that puts the case's fault at its step.
update_core::fault_hook::Hook hook_for(const RoadCase& c) {
    return [point = point_of(c.fault), step = c.step, fault = c.fault, seen = 0](
               Point at, const fs::path&) mutable -> std::optional<std::error_code> {
        if (at != point || ++seen != step) return std::nullopt;
        if (kills(fault)) ::raise(SIGKILL);
        return injected_error(fault);
    };
}

// The hostile journal of the case, and beside the installation what it aims at.
void plant(const Run& run, Hostile hostile) {
    const fs::path journal = run.install / update_core::JOURNAL_FILE_NAME;
    run.sentinel.write("victim", "outside");
    run.sentinel.write("victim.old-update", "outside side file");
    const std::string through =
        R"((changes: [(target: "out/victim", staged: "out/victim.update-download", kept: "out/victim.old-update")], made: ["out/sub"]))";
    switch (hostile) {
        case Hostile::Fifo:
            ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
            break;
        case Hostile::Link:
            run.sentinel.write("journal.ron", through);
            fs::create_symlink(run.sentinel / "journal.ron", journal);
            break;
        case Hostile::Huge:
            test::write_bytes(journal, "");
            fs::resize_file(journal, update_core::JOURNAL_LIMIT + 1);
            break;
        case Hostile::Cut:
            test::write_bytes(journal, through.substr(0, through.size() / 2));
            break;
        case Hostile::ThroughLink:
            fs::create_directory(run.sentinel / "sub");
            fs::create_directory_symlink(run.sentinel.path(), run.install / "out");
            test::write_bytes(journal, through);
            break;
        case Hostile::SideFileLink:
            fs::create_symlink(run.sentinel / "victim", run.install / (std::string(PROGRAM) + ".old-update"));
            test::write_bytes(journal, std::string("(changes: [(target: \"") + PROGRAM + "\", staged: \"" +
                                           PROGRAM + ".update-download\", kept: \"" + PROGRAM +
                                           ".old-update\")], made: [])");
            break;
        case Hostile::None:
            break;
    }
}

// Cleared however the update ends, so that no later test runs under it.
struct Hooked {
    explicit Hooked(update_core::fault_hook::Hook hook) { update_core::fault_hook::set(std::move(hook)); }
    ~Hooked() { update_core::fault_hook::set({}); }
};

// The second program of a case, forked from the first at a step the first reaches (in whichever
// process the first runs) while the first waits there, and its word on what it did, over a pipe:
// "updated", "failed ...", "refused ...", "started" (on one whole release) or "mix ...".
class Second {
public:
    Second(Run& run, const RoadCase& c, const Tree& before) : run_(run), c_(c), before_(before) {
        if (::pipe(pipe_) != 0) throw std::runtime_error("no pipe");
    }
    ~Second() {
        for (int fd : pipe_)
            if (fd >= 0) ::close(fd);
    }

    // `inner`, with the second program started at its step.
    update_core::fault_hook::Hook around(update_core::fault_hook::Hook inner) {
        return [this, inner = std::move(inner), seen = 0, owner = pid_t{0}](
                   Point at, const fs::path& what) mutable -> std::optional<std::error_code> {
            if (owner == 0) owner = ::getpid();
            // The second program's own steps meet no fault and start nothing.
            if (::getpid() != owner) return std::nullopt;
            if (c_.beside != Beside::None && ++seen == c_.beside_at) start();
            return inner ? inner(at, what) : std::nullopt;
        };
    }

    // What the second program said, once it is over; empty when it never started.
    std::string word() {
        ::close(std::exchange(pipe_[1], -1));
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        // Started from this process, it is waited for here; from a killed one, the system does.
        if (child_ > 0)
            while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
            }
        return out;
    }

private:
    // The first waits at its step until the second is over, so that the second meets it there.
    void start() {
        int over[2];
        if (::pipe(over) != 0) return;
        std::fflush(nullptr);
        if ((child_ = ::fork()) != 0) {
            ::close(over[1]);
            char byte;
            while (::read(over[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::close(over[0]);
            return;
        }
        // A program of its own: nothing of the first's open files, its lock among them.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != pipe_[1] && fd != over[1]) ::close(fd);
        std::string said;
        if (c_.beside == Beside::Update) {
            const auto error = run_.update();
            said = error ? "failed " + *error : "updated";
        } else if (auto held = update_core::hold_installation(run_.install.path()); !held) {
            said = "refused " + held.error().message;
        } else {
            Tree tree = run_.snapshot();
            tree.erase(std::string(update_core::LOCK_FILE_NAME));
            const auto whole = run_.matches_release(tree);
            said = tree == before_ || whole ? "started" : "mix " + std::string(whole.message());
        }
        for (std::size_t done = 0; done < said.size();) {
            const ssize_t n = ::write(pipe_[1], said.data() + done, said.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }

    Run& run_;
    const RoadCase& c_;
    const Tree& before_;
    int pipe_[2] = {-1, -1};
    pid_t child_ = 0;
};

// The second program's word against the promise: it met the first in the middle of its update,
// so it may neither start the game nor update, and a refusal says why.
void check_second(const std::string& word) {
    if (word.starts_with("mix")) ADD_FAILURE() << "the game started on a mix: " << word;
    if (word == "started") ADD_FAILURE() << "the game started while an update of its installation ran";
    if (word == "updated") ADD_FAILURE() << "a second update ran beside the first";
    if (word.starts_with("refused") &&
        word.find("another update of this installation is running") == std::string::npos &&
        word.find("cannot finish the interrupted update") == std::string::npos)
        ADD_FAILURE() << "a game start refused without saying why: " << word;
}

void check_case(test::SigningPair& key, const RoadRow& road, const RoadCase& c) {
    Run run(key, road, c);
    if (c.hostile != Hostile::None) {
        plant(run, c.hostile);
        const Tree before = run.snapshot();
        const Tree sentinel = tree_snapshot(run.sentinel.path());
        const auto error = run.update();
        ASSERT_TRUE(error) << "updated beside a hostile journal";
        EXPECT_NE(error->find("remove that file and update again"), std::string::npos) << *error;
        EXPECT_TRUE(unchanged(run.snapshot(), before)) << *error;
        EXPECT_EQ(tree_snapshot(run.sentinel.path()), sentinel) << "changed outside: " << *error;
        return;
    }
    const Tree before = run.snapshot();
    Second second(run, c, before);
    if (c.fault == Fault::None) {
        std::optional<std::string> error;
        {
            const Hooked hooked(second.around({}));
            error = run.update();
        }
        check_second(second.word());
        if (c.must_refuse || (error && c.may_fail)) {
            EXPECT_TRUE(error) << "a release that must be refused was applied";
            EXPECT_TRUE(unchanged(run.snapshot(), before)) << error.value_or("");
        } else {
            EXPECT_FALSE(error) << *error;
            EXPECT_TRUE(run.matches_release(run.snapshot()));
        }
    } else if (!kills(c.fault)) {
        std::optional<std::string> error;
        {
            const Hooked hooked(second.around(hook_for(c)));
            error = run.update();
        }
        check_second(second.word());
        if (error || c.must_refuse)
            EXPECT_TRUE(unchanged(run.snapshot(), before))
                << error.value_or("applied a release that must be refused");
        else
            EXPECT_TRUE(run.matches_release(run.snapshot()));
    } else {
        (void)update_core::test::killed_under(second.around(hook_for(c)), [&] { (void)run.update(); });
        check_second(second.word());
        // The next start finishes what the killed one left, and may itself be killed at a step.
        const auto left =
            update_core::Journal::from_ron(test::read_bytes(run.install / update_core::JOURNAL_FILE_NAME));
        if (c.finish_kill > 0 && left) {
            // Each change takes the finish at most two steps.
            const int steps = 2 * static_cast<int>(left->changes.size() + left->made.size()) + 1;
            (void)update_core::test::killed_at(
                Point::Recover, 1 + static_cast<int>(c.finish_kill) % steps,
                [&] { (void)update_core::hold_installation(run.install.path()); });
        }
        std::optional<update_core::FinishedUpdate> finished;
        {
            auto held = update_core::hold_installation(run.install.path());
            ASSERT_TRUE(held) << held.error().to_text();
            finished = held->finished();
        }
        const Tree after = run.snapshot();
        if (after != before) {
            EXPECT_FALSE(c.must_refuse) << "applied a release that must be refused";
            EXPECT_TRUE(run.matches_release(after)) << unchanged(after, before).message();
        }
        // What it says is what it left.
        if (finished) {
            if (finished->forward)
                EXPECT_TRUE(run.matches_release(after)) << finished->text();
            else
                EXPECT_TRUE(unchanged(after, before)) << finished->text();
        }
    }
    EXPECT_TRUE(fs::is_empty(run.outside.path())) << "written through the planted link";
}

std::string describe(const RoadCase& c) {
    std::string out = "\n  installed:";
    for (const auto& [path, bytes] : c.old_files) out += " " + path;
    out += "\n  released:";
    for (const auto& [path, bytes] : c.new_files)
        out += " " + path + (c.old_files.contains(path) && c.old_files.at(path) == bytes ? "" : "*");
    for (const std::string& path : c.extra) out += " " + path + "(again)";
    if (!c.old_pack.empty() || !c.new_pack.empty()) {
        out += "\n  entries:";
        for (const auto& [name, bytes] : c.old_pack) out += " " + name;
        out += " ->";
        for (const auto& [name, bytes] : c.new_pack)
            out += " " + name + (c.old_pack.contains(name) && c.old_pack.at(name) == bytes ? "" : "*");
    }
    if (c.link) out += "\n  link: " + *c.link;
    if (c.finish_kill > 0) out += "\n  finish killed, draw " + std::to_string(c.finish_kill);
    if (c.hostile != Hostile::None)
        out += "\n  hostile journal " + std::to_string(static_cast<int>(c.hostile));
    if (c.beside != Beside::None)
        out += std::string("\n  beside it from step ") + std::to_string(c.beside_at) + ": " +
               (c.beside == Beside::Update ? "a second update" : "a game start");
    if (c.block) out += "\n  block: " + *c.block;
    return out;
}

TEST(UpdateRoads, KeepTheirPromisesUnderOneFault) {
    test::SigningPair key = test::make_signing_pair();
    for (std::size_t index = 0; index < std::size(ROADS); ++index)
        for (std::uint32_t seed = 1; seed <= 120; ++seed) {
            const RoadRow& road = ROADS[index];
            std::mt19937 rng(seed * 3 + static_cast<std::uint32_t>(index));
            const RoadCase c = make_road_case(rng, road);
            SCOPED_TRACE(testing::Message() << road.name << " seed " << seed << " fault "
                                            << static_cast<int>(c.fault) << " at " << c.step << describe(c));
            check_case(key, road, c);
            if (HasFailure()) return;
        }
}

}  // namespace
}  // namespace update_plugin::roads
