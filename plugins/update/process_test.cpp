// The game program `kalmor` loading this plug-in from plugins/ beside it, as the launcher runs it:
// `launch --no-run --json` against a local TLS update source, and `launch` starting the game.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "build_paths.hpp"
#include "engine/plugin_api/plugin_api.h"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/update_kill.hpp"
#include "platform/https/test_tls_server.hpp"
#include "plugins/update/file_set.hpp"
#include "plugins/update/fixtures_test.hpp"
#include "update_core/fault_hook.hpp"

extern char** environ;

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::RunIn;
using engine_test_support::TempDir;
using platform_https::test::TestReply;
using platform_https::test::TestRequest;
using platform_https::test::TlsTestServer;
using test::read_bytes;
using test::write_bytes;
using ::testing::HasSubstr;

constexpr const char* GAME_PACK = "data/game.sk2";

// A release of 20 files, each with its own bytes after `bytes`.
std::map<std::string, std::string> release_files(const char* bytes) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 20; ++i) files["data/f" + std::to_string(i) + ".txt"] = bytes + std::to_string(i);
    return files;
}

// The program's own files are linked in, not copied: it is large, and it finds its plug-ins
// beside the path it was started from.
void place(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}

// An installation of the game with the plug-in, and the release folder its source serves.
class KalmorLaunch : public ::testing::Test {
protected:
    test::SigningPair key = test::make_signing_pair();
    TempDir install{"kalmor-install", ENGINE_BINARY_DIR};
    TempDir release{"kalmor-release"};
    // Entry blobs are answered with a few bytes and then nothing until the server stops.
    std::atomic<bool> stall_blobs{false};
    // Every file but the manifests is answered with filler without end.
    std::atomic<bool> endless_files{false};
    // The manifest is answered a byte a second.
    std::atomic<bool> drip_manifest{false};
    // The server keeps each connection for the next request.
    std::atomic<bool> keep_open{false};
    TlsTestServer server{[this](const TestRequest& r) {
        const fs::path file =
            release / (r.path.size() > 5 ? platform_https::test::percent_decoded(r.path.substr(5)) : "");
        if (!r.path.starts_with("/rel/") || !fs::is_regular_file(file)) return TestReply::http(404, "");
        TestReply reply = TestReply::http(200, read_bytes(file));
        reply.keep_open = keep_open;
        if (endless_files && !r.path.ends_with(".skm") && !r.path.ends_with("manifest.ron")) {
            reply = TestReply::http(200, "", false);
            reply.endless = true;
        }
        if (drip_manifest && r.path.ends_with("manifest.ron")) {
            reply.drip_after = reply.bytes.size() - read_bytes(file).size();
            reply.drip = std::chrono::seconds(1);
        }
        if (stall_blobs && r.path.starts_with("/rel/eintraege/")) {
            reply.stall_after = 20;
            reply.stall = std::chrono::seconds(60);
        }
        return reply;
    }};

    // The child inherits the trust in the test server's CA.
    engine_test_support::ScopedEnv trust{"SSL_CERT_FILE", server.ca_file().c_str()};

    std::string source() const { return server.url("/rel"); }

    // The program and its plug-in go in after the release files, so no manifest lists them.
    void add_program(const char* plugin_library = TEST_KEY_PLUGIN_LIBRARY, bool with_program = true) {
        if (with_program) place(KALMOR_PROGRAM, install / "kalmor");
        place(plugin_library, install / "plugins/engine_plugin_update.so");
        char hash[32];
        std::snprintf(hash, sizeof hash, "%" PRIu64, static_cast<std::uint64_t>(ENGINE_BUILD_COMPAT_HASH));
        write_bytes(
            install / "plugins/plugins.ron",
            std::string("(plugins: [(id: \"update\", kind: 1, version: \"0.1.0\", build_compat_hash: ") +
                hash + ")])");
        write_bytes(install / "test-release-key.txt", key.public_key + "\n");
    }

    Ran kalmor(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return run_program(install / "kalmor", args, RunIn{.cwd = install.path(), .extra_env = env});
    }

    // The installation's tree, the program and its plug-in (links to the build's own) by the
    // file they are, the rest byte for byte.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(install.path())) {
            const std::string path = entry.path().lexically_relative(install.path()).generic_string();
            if (entry.is_symlink())
                tree[path] = "link " + fs::read_symlink(entry.path()).string();
            else if (entry.is_directory())
                tree[path] = "folder";
            else if (path == "kalmor" || path == "plugins/engine_plugin_update.so")
                tree[path] =
                    fs::equivalent(entry.path(), path == "kalmor" ? fs::path(KALMOR_PROGRAM)
                                                                  : fs::path(TEST_KEY_PLUGIN_LIBRARY))
                        ? "the build's own"
                        : "another file";
            else
                tree[path] = "file " + read_bytes(entry.path());
        }
        return tree;
    }

    // An installed release with a file and a pack, and the next one, which changes the file and
    // one entry of the pack.
    void install_and_publish_one_changed_entry() {
        test::release_folder(install.path(),
                             {{"data/a.txt", "old a"}, {GAME_PACK, test::pack_of({{"a", "A"}, {"b", "B"}})}},
                             key, 5, "1.0.0", source(), GAME_PACK);
        fs::remove_all(install / "eintraege");
        test::release_folder(release.path(),
                             {{"data/a.txt", "new a"}, {GAME_PACK, test::pack_of({{"a", "A"}, {"b", "B2"}})}},
                             key, 6, "1.1.0", source(), GAME_PACK);
        add_program();
    }

    // `kalmor update` started and left fetching an entry blob that stalls (`stall_blobs`): its
    // process, once it asked for the blob; -1 (the process ended) when it never asks within a
    // minute.
    pid_t update_stalled_on_a_blob() {
        const std::string program = (install / "kalmor").string();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("update"), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        auto asked_for_a_blob = [&] {
            for (const TestRequest& r : server.requests())
                if (r.path.starts_with("/rel/eintraege/")) return true;
            return false;
        };
        for (int i = 0; i < 3000 && pid > 0 && !asked_for_a_blob(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (pid > 0 && !asked_for_a_blob()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }

    // An installation of twenty files whose update to the next release was killed at its 11th
    // rename: ten files new, ten old, and the journal. The installation as it was before.
    std::map<std::string, std::string> killed_mid_swap() {
        fs::remove_all(install.path());
        fs::remove_all(release.path());
        fs::create_directories(install.path());
        test::file_set_release(install.path(), release_files("old "), key, 5, "1.0.0");
        test::file_set_release(release.path(), release_files("new "), key, 6, "1.1.0");
        add_program();
        const auto before = snapshot();
        EXPECT_TRUE(update_core::test::killed_at(update_core::fault_hook::Point::Rename, 11, [&] {
            (void)perform_update_keyed(
                install.path(),
                {.source = release.path().string(), .local_only = true, .key = key.public_key});
        }));
        EXPECT_TRUE(fs::exists(install / ".update-journal.ron"));
        EXPECT_NE(snapshot(), before);  // ten files new, ten old
        return before;
    }

    std::string report(const std::string& update) const {
        return "{\"would_launch\":\"" + fs::canonical(install / "kalmor").string() + "\",\"update\":\"" +
               update + "\"}\n";
    }
};

TEST_F(KalmorLaunch, FindsAnUpToDatePackageCurrent) {
    test::release_folder(install.path(), {{"data/a.txt", "a"}}, key, 5, "1.0.0", source());
    test::release_folder(release.path(), {{"data/a.txt", "a"}}, key, 5, "1.0.0", source());
    add_program();
    const Ran ran = kalmor({"launch", "--no-run", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, report("already current (1.0.0)"));
    EXPECT_THAT(ran.err, HasSubstr("[plugin:info] update plugin loaded (game kind)"));
    EXPECT_THAT(ran.err, HasSubstr("[plugin:info] launch: already current (1.0.0)"));
}

TEST_F(KalmorLaunch, UpdatesALooseFileSet) {
    test::file_set_release(install.path(), {{"data/a.txt", "old a"}, {"data/b.txt", "b"}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"data/a.txt", "new a"}, {"data/b.txt", "b"}}, key, 6, "1.1.0");
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    const Ran ran = kalmor({"launch", "--no-run", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, report("updated to 1.1.0"));
    EXPECT_EQ(install.read("data/a.txt"), "new a");
    EXPECT_EQ(install.read("manifest.ron"), release.read("manifest.ron"));
    // Only the manifest and the one changed file crossed the network.
    EXPECT_EQ(server.requests().size(), 2u);
}

// An updated program of the package stays a program: the replacement keeps the bits of the file
// it replaces.
TEST_F(KalmorLaunch, AnUpdatedProgramOfThePackageStillRuns) {
    const std::string old_tool = "#!/bin/sh\necho old tool\n", new_tool = "#!/bin/sh\necho new tool\n";
    test::file_set_release(install.path(), {{"bin/tool", old_tool}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"bin/tool", new_tool}, {"data/new.txt", "n"}}, key, 6, "1.1.0");
    fs::permissions(install / "bin/tool",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    const Ran ran = kalmor({"update"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(install.read("bin/tool"), new_tool);
    EXPECT_EQ(fs::status(install / "bin/tool").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(run_program(install / "bin/tool", {}).out, "new tool\n");
    // A file new to the package is no program.
    EXPECT_EQ(fs::status(install / "data/new.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The new program is not the one that was given set-id rights: the update hands on 0755 of 06755.
TEST_F(KalmorLaunch, AnUpdatedProgramLosesItsSetIdBits) {
    using P = fs::perms;
    test::file_set_release(install.path(), {{"bin/tool", "#!/bin/sh\necho old\n"}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"bin/tool", "#!/bin/sh\necho new\n"}}, key, 6, "1.1.0");
    const P rwxr_xr_x = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    fs::permissions(install / "bin/tool", rwxr_xr_x | P::set_uid | P::set_gid | P::sticky_bit);
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    const Ran ran = kalmor({"update"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(install.read("bin/tool"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(fs::status(install / "bin/tool").permissions(), rwxr_xr_x);
}

// A blank, "?", "#" and "%" are part of a file's name: packed, signed and fetched as such.
TEST_F(KalmorLaunch, FetchesFileNamesThatAUrlMustEscape) {
    test::release_folder(install.path(), {{"data/a.txt", "a"}}, key, 5, "1.0.0", source());
    test::release_folder(release.path(),
                         {{"data/a.txt", "a"}, {"data/b c.txt", "bc"}, {"data/q?#%.txt", "q"}}, key, 6,
                         "1.1.0", source());
    add_program();
    const Ran ran = kalmor({"launch", "--no-run", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, report("updated to 1.1.0"));
    EXPECT_EQ(install.read("data/b c.txt"), "bc");
    EXPECT_EQ(install.read("data/q?#%.txt"), "q");
    std::vector<std::string> asked;
    for (const TestRequest& r : server.requests()) asked.push_back(r.path);
    EXPECT_THAT(asked, ::testing::UnorderedElementsAre("/rel/start.skm", "/rel/data/b%20c.txt",
                                                       "/rel/data/q%3F%23%25.txt"));
}

TEST_F(KalmorLaunch, UpdatesOnePackEntry) {
    test::release_folder(install.path(), {{GAME_PACK, test::pack_of({{"a", "A"}, {"b", "B"}})}}, key, 5,
                         "1.0.0", source(), GAME_PACK);
    fs::remove_all(install / "eintraege");
    test::release_folder(release.path(), {{GAME_PACK, test::pack_of({{"a", "A"}, {"b", "B2"}})}}, key, 6,
                         "1.1.0", source(), GAME_PACK);
    add_program();
    const Ran ran = kalmor({"launch", "--no-run", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, report("updated to 1.1.0"));
    EXPECT_EQ(test::contents_of_pack(read_bytes(install / GAME_PACK), {"a", "b"}),
              (std::map<std::string, std::string>{{"a", "A"}, {"b", "B2"}}));
    EXPECT_EQ(read_bytes(install / "start.skm"), read_bytes(release / "start.skm"));
    EXPECT_EQ(server.requests().size(), 2u);
}

// The release document, every changed file and every entry blob of an update cross one
// connection, on both roads.
TEST_F(KalmorLaunch, FetchesAWholeUpdateOverOneConnection) {
    keep_open = true;
    std::map<std::string, std::string> old_files, new_files;
    for (int i = 0; i < 6; ++i) {
        old_files["data/f" + std::to_string(i)] = "old " + std::to_string(i);
        new_files["data/f" + std::to_string(i)] = "new " + std::to_string(i);
    }
    for (const bool bootstrap : {false, true}) {
        SCOPED_TRACE(bootstrap ? "start.skm" : "manifest.ron");
        for (const TempDir* dir : {&install, &release})
            for (const auto& entry : fs::directory_iterator(dir->path())) fs::remove_all(entry.path());
        const std::size_t connections = server.connections(), asked = server.requests().size();
        if (bootstrap) {
            old_files[GAME_PACK] = test::pack_of({{"a", "A"}, {"b", "B"}, {"c", "C"}});
            new_files[GAME_PACK] = test::pack_of({{"a", "A2"}, {"b", "B2"}, {"c", "C"}});
            test::release_folder(install.path(), old_files, key, 5, "1.0.0", source(), GAME_PACK);
            fs::remove_all(install / "eintraege");
            test::release_folder(release.path(), new_files, key, 6, "1.1.0", source(), GAME_PACK);
        } else {
            test::file_set_release(install.path(), old_files, key, 5, "1.0.0");
            test::file_set_release(release.path(), new_files, key, 6, "1.1.0");
            write_bytes(install / "update-quelle.txt", source() + "\n");
        }
        add_program();
        const Ran ran = kalmor({"update", "--json"});
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(install.read("data/f5"), "new 5");
        // The document, six files and, on the pack road, two blobs.
        EXPECT_EQ(server.requests().size() - asked, bootstrap ? 9u : 7u);
        EXPECT_EQ(server.connections() - connections, 1u);
    }
}

TEST_F(KalmorLaunch, KeepsItsReleaseWhenOfferedAnOlderSignedOne) {
    test::release_folder(install.path(), {{"data/a.txt", "five"}}, key, 5, "1.5.0", source());
    test::release_folder(release.path(), {{"data/a.txt", "four"}}, key, 4, "1.4.0", source());
    add_program();
    const std::string skm_before = read_bytes(install / "start.skm");
    const Ran ran = kalmor({"launch", "--no-run", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, report("update skipped (UPDATE_ROLLBACK_REFUSED)"));
    EXPECT_EQ(install.read("data/a.txt"), "five");
    EXPECT_TRUE(read_bytes(install / "start.skm") == skm_before) << "start.skm was rewritten";
}

TEST_F(KalmorLaunch, RefusesATamperedReleaseAndKeepsTheInstallation) {
    test::release_folder(install.path(), {{"data/a.txt", "a"}}, key, 5, "1.0.0", source());
    test::release_folder(release.path(), {{"data/a.txt", "evil"}}, key, 6, "1.1.0", source());
    test::Manifest tampered = test::bootstrap_of(release / "start.skm");
    tampered.game_version = "1.1.1";
    test::write_bootstrap(release / "start.skm", tampered);
    add_program();
    const Ran ran = kalmor({"launch", "--no-run", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, report("update skipped (UPDATE_SIGNATURE_INVALID)"));
    EXPECT_THAT(ran.err, HasSubstr("[plugin:warn] launch: UPDATE_SIGNATURE_INVALID: "));
    EXPECT_EQ(install.read("data/a.txt"), "a");
}

// However much a server sends, a file costs its declared size and one byte: it is refused at the
// first byte past what the signed manifest declares, and the server's writes soon fail.
TEST_F(KalmorLaunch, StopsADownloadOneBytePastItsDeclaredSize) {
    test::file_set_release(install.path(), {{"data/a.txt", "old a"}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"data/a.txt", "new a"}}, key, 6, "1.1.0");
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    endless_files = true;
    const Ran ran = kalmor({"update", "--json"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_THAT(ran.out, HasSubstr("\"error_code\":\"UPDATE_HASH_MISMATCH\""));
    EXPECT_THAT(ran.out, HasSubstr("run past the 5 bytes the manifest declares"));
    EXPECT_EQ(install.read("data/a.txt"), "old a");
    for (int i = 0; i < 1000 && server.endless_reply_bytes() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(server.endless_reply_bytes(), 0u);
    EXPECT_LT(server.endless_reply_bytes(), std::uint64_t{64} << 20);
}

// A byte a second keeps the idle timeout from running out; the update gives up at the end of
// the first 30 seconds that brought fewer than 1024 bytes, and changes nothing.
TEST_F(KalmorLaunch, GivesUpOnAServerThatDripsItsAnswer) {
    test::file_set_release(install.path(), {{"data/a.txt", "old a"}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"data/a.txt", "new a"}}, key, 6, "1.1.0");
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    drip_manifest = true;
    const Ran ran = run_program(install / "kalmor", {"update", "--json"},
                                RunIn{.cwd = install.path(), .limit = std::chrono::seconds(240)});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.out,
              "{\"error_code\":\"IO_READ_FAILED\",\"error\":\"cannot read the response from localhost:" +
                  std::to_string(server.port()) + ": the server sends fewer than 1024 bytes in 30 s\"}\n");
    EXPECT_EQ(install.read("data/a.txt"), "old a");
}

// An entry blob is its nonce and the payload size the manifest declares, and not a byte more.
TEST_F(KalmorLaunch, StopsAnEntryBlobOneBytePastItsDeclaredSize) {
    test::release_folder(install.path(), {{GAME_PACK, test::pack_of({{"a", "A"}})}}, key, 5, "1.0.0",
                         source(), GAME_PACK);
    fs::remove_all(install / "eintraege");
    test::release_folder(release.path(), {{GAME_PACK, test::pack_of({{"a", "A2"}})}}, key, 6, "1.1.0",
                         source(), GAME_PACK);
    add_program();
    const std::string pack_before = read_bytes(install / GAME_PACK);
    endless_files = true;
    const Ran ran = kalmor({"update", "--json"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_THAT(ran.out, HasSubstr("run past the 14 bytes the manifest declares"));
    EXPECT_EQ(read_bytes(install / GAME_PACK), pack_before);
}

// Killed while it fetches an entry blob, after the loose files have arrived: nothing of the new
// release may be in place yet.
TEST_F(KalmorLaunch, AnUpdateKilledMidDownloadLeavesTheOldReleaseWhole) {
    install_and_publish_one_changed_entry();
    const std::string skm_before = read_bytes(install / "start.skm");
    const std::string pack_before = read_bytes(install / GAME_PACK);
    stall_blobs = true;

    const pid_t pid = update_stalled_on_a_blob();
    ASSERT_GT(pid, 0) << "the update never asked for an entry blob";
    kill(pid, SIGKILL);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw));

    EXPECT_EQ(install.read("data/a.txt"), "old a");
    EXPECT_EQ(read_bytes(install / GAME_PACK), pack_before);
    EXPECT_EQ(read_bytes(install / "start.skm"), skm_before);
}

// One update of an installation at a time: while one fetches, a second `update` and `launch`
// (with or without its update) say so, change nothing and start nothing; so does every program
// while a foreign process holds the lock.
TEST_F(KalmorLaunch, AnUpdateThatRunsKeepsEveryOtherOutOfTheInstallation) {
    install_and_publish_one_changed_entry();
    stall_blobs = true;

    const pid_t pid = update_stalled_on_a_blob();
    ASSERT_GT(pid, 0) << "the update never asked for an entry blob";
    const auto during = snapshot();
    const std::size_t asked = server.requests().size();
    const std::string busy = "another update of this installation is running (process " +
                             std::to_string(pid) + "); nothing was changed";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"update", "--from", source()}, {"launch", "--no-run", "--json"}, {"launch", "--no-update"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Ran ran = kalmor(args, {"SDL_VIDEODRIVER=none-for-this-test"});
        EXPECT_EQ(ran.status, 1);
        EXPECT_THAT(ran.err + ran.out, HasSubstr(busy));
        EXPECT_THAT(ran.err, ::testing::Not(HasSubstr("WINDOW_UNAVAILABLE")));
        EXPECT_FALSE(fs::exists(install / "kalmor-fehler.txt"));
        EXPECT_EQ(snapshot(), during);
    }
    EXPECT_EQ(server.requests().size(), asked);
    kill(pid, SIGKILL);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);

    // A lock held by a process that names none: it is still another update.
    stall_blobs = false;
    write_bytes(install / ".update-lock", "");
    const int lock = ::open((install / ".update-lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto locked = snapshot();
    const Ran ran = kalmor({"update", "--from", source()});
    ::close(lock);
    EXPECT_EQ(ran.status, 1);
    EXPECT_THAT(ran.err,
                HasSubstr("IO_WRITE_FAILED: another update of this installation is running; nothing was "
                          "changed"));
    EXPECT_EQ(snapshot(), locked);
    // Let go, the next update brings the release whole and leaves no lock behind.
    const Ran next = kalmor({"update", "--from", source()});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(install.read("data/a.txt"), "new a");
    EXPECT_FALSE(fs::exists(install / ".update-lock"));
}

// A misspelt option or a request for help runs nothing: no fetch, no change, no game started.
TEST_F(KalmorLaunch, RefusesUnknownOptionsAndAnswersHelpWithoutUpdating) {
    test::file_set_release(install.path(), {{"data/a.txt", "old a"}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"data/a.txt", "new a"}}, key, 6, "1.1.0");
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    // Should the game start after all, it fails at once for want of a window.
    const std::vector<std::string> no_window = {"SDL_VIDEODRIVER=none-for-this-test"};
    struct Refused {
        std::vector<std::string> args;
        std::string option;
        std::string usage;
    };
    const Refused refused[] = {
        {{"update", "--dryrun"}, "--dryrun", "Usage: kalmor update [OPTIONS]"},
        {{"update", "--dry-run", "-n"}, "-n", "Usage: kalmor update [OPTIONS]"},
        {{"launch", "--no-run", "--norun"}, "--norun", "Usage: kalmor launch [OPTIONS]"},
        {{"launch", "--no-update", "--from-url=x"}, "--from-url=x", "Usage: kalmor launch [OPTIONS]"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Ran ran = kalmor(c.args, no_window);
        EXPECT_NE(ran.status, 0);
        EXPECT_EQ(ran.out, "");
        EXPECT_THAT(ran.err, HasSubstr("INVALID_ARGUMENT: unexpected argument \"" + c.option + "\" found\n"));
        EXPECT_THAT(ran.err, HasSubstr(c.usage + "\n"));
        EXPECT_THAT(ran.err, ::testing::Not(HasSubstr("WINDOW_UNAVAILABLE")));
    }
    // With --json the refusal is the error object, and the usage still goes to the person.
    const Ran as_json = kalmor({"update", "--json", "--dryrun"}, no_window);
    EXPECT_NE(as_json.status, 0);
    EXPECT_EQ(
        as_json.out,
        "{\"error_code\":\"INVALID_ARGUMENT\",\"error\":\"unexpected argument \\\"--dryrun\\\" found\"}\n");
    EXPECT_THAT(as_json.err, HasSubstr("Usage: kalmor update [OPTIONS]\n"));

    for (const char* sub : {"update", "launch"}) {
        SCOPED_TRACE(sub);
        const Ran help = kalmor({sub, "--help"}, no_window);
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_THAT(help.out, HasSubstr("Usage: kalmor " + std::string(sub) + " [OPTIONS]\n"));
        EXPECT_THAT(help.out, HasSubstr("--from <URL>"));
        EXPECT_THAT(help.err, ::testing::Not(HasSubstr("[plugin:warn]")));
        EXPECT_THAT(help.err, ::testing::Not(HasSubstr("WINDOW_UNAVAILABLE")));
    }
    // The usage names the program the plug-in runs in, under whatever name it was installed.
    place(KALMOR_PROGRAM, install / "mein-spiel");
    const Ran renamed = run_program(install / "mein-spiel", {"update", "--help"},
                                    RunIn{.cwd = install.path(), .extra_env = no_window});
    EXPECT_THAT(renamed.out, HasSubstr("Usage: mein-spiel update [OPTIONS]\n")) << renamed.err;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(install.read("data/a.txt"), "old a");
}

// A release that a check refuses changes nothing: the installation stays the same tree, name for
// name and byte for byte, with no temporary left, and no released file is fetched. On both roads:
// the plain file set and the one of `start.skm`.
TEST_F(KalmorLaunch, ARefusedReleaseLeavesTheInstallationAsItWas) {
    TempDir outside("kalmor-outside");
    struct Case {
        std::map<std::string, std::string> files;
        std::string refused;
        bool bootstrap = false;
    };
    const Case cases[] = {
        {{{"data/a.txt", "new a"}, {"data/lnk/evil.txt", "evil"}}, "data/lnk/evil.txt"},
        {{{"data/a.txt", "new a"}, {"data/lnk/evil.txt", "evil"}}, "data/lnk/evil.txt", true},
        {{{"data/b.update-download", "other"}, {"data/b", "b"}}, "data/b.update-download"},
        {{{"data/b.update-download", "other"}, {"data/b", "b"}}, "data/b.update-download", true},
        {{{"data/a.txt", "new a"}, {"x.old-update", "x"}}, "x.old-update"},
        {{{"data/a.txt", "new a"}, {".update-temp/x", "x"}}, ".update-temp/x"},
        {{{"data/a.txt", "new a"}, {".update-temp/x", "x"}}, ".update-temp/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused + (c.bootstrap ? " (start.skm)" : " (manifest.ron)"));
        for (const TempDir* dir : {&install, &release})
            for (const auto& entry : fs::directory_iterator(dir->path())) fs::remove_all(entry.path());
        const std::size_t asked_before = server.requests().size();
        if (c.bootstrap) {
            test::release_folder(install.path(), {{"data/a.txt", "old a"}}, key, 5, "1.0.0", source());
            // The packer refuses such names itself, so the release is signed by hand.
            test::release_folder(release.path(), {{"data/a.txt", "new a"}}, key, 6, "1.1.0", source());
            test::Manifest m = test::bootstrap_of(release / "start.skm");
            m.files.clear();
            for (const auto& [path, bytes] : c.files) {
                write_bytes(release / path, bytes);
                m.files.push_back({path, bytes.size(), test::hash_of(bytes)});
            }
            test::write_bootstrap(release / "start.skm", *engine_pack::manifest::sign_manifest(m, key.seed));
        } else {
            test::file_set_release(install.path(), {{"data/a.txt", "old a"}}, key, 5, "1.0.0");
            test::file_set_release(release.path(), c.files, key, 6, "1.1.0");
            write_bytes(install / "update-quelle.txt", source() + "\n");
        }
        fs::create_directory_symlink(outside.path(), install / "data/lnk");
        add_program();
        const auto before = engine_test_support::tree_snapshot(install.path());

        const Ran ran = kalmor({"update", "--json"});
        EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
        EXPECT_THAT(ran.out, HasSubstr("\"error_code\":\"UPDATE_PATH_ESCAPE\""));
        EXPECT_THAT(ran.out, HasSubstr(c.refused));
        EXPECT_EQ(engine_test_support::tree_snapshot(install.path()), before);
        EXPECT_TRUE(fs::is_empty(outside.path()));
        EXPECT_EQ(server.requests().size(), asked_before + 1);
    }
}

// A release that brings a new game program: `launch` reports and starts the new file, not the one
// it was itself started from, which the update has replaced.
TEST_F(KalmorLaunch, LaunchStartsTheGameProgramTheUpdateBrought) {
    const std::string new_game = "#!/bin/sh\necho the new game runs\n";
    for (const bool no_run : {true, false}) {
        SCOPED_TRACE(no_run ? "--no-run --json" : "run");
        for (const TempDir* dir : {&install, &release})
            for (const auto& entry : fs::directory_iterator(dir->path())) fs::remove_all(entry.path());
        test::file_set_release(install.path(), {{"kalmor", read_bytes(KALMOR_PROGRAM)}}, key, 5, "1.0.0");
        test::file_set_release(release.path(), {{"kalmor", new_game}}, key, 6, "1.1.0");
        fs::permissions(install / "kalmor",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        write_bytes(install / "update-quelle.txt", source() + "\n");
        add_program(TEST_KEY_PLUGIN_LIBRARY, false);
        const Ran ran = kalmor(no_run ? std::vector<std::string>{"launch", "--no-run", "--json"}
                                      : std::vector<std::string>{"launch"});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, no_run ? report("updated to 1.1.0") : "the new game runs\n");
        EXPECT_EQ(install.read("kalmor"), new_game);
    }
}

// "--from" with nothing after it names no source: refused with the usage before anything is read,
// fetched or started, rather than taken as no option at all.
TEST_F(KalmorLaunch, RefusesFromWithoutItsValue) {
    test::file_set_release(install.path(), {{"data/a.txt", "old a"}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"data/a.txt", "new a"}}, key, 6, "1.1.0");
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program();
    const auto before = engine_test_support::tree_snapshot(install.path());
    for (const char* sub : {"update", "launch"}) {
        SCOPED_TRACE(sub);
        const Ran ran = kalmor({sub, "--from"}, {"SDL_VIDEODRIVER=none-for-this-test"});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_THAT(ran.err,
                    HasSubstr("INVALID_ARGUMENT: a value is required for '--from <URL>' but none was "
                              "supplied\n"));
        EXPECT_THAT(ran.err, HasSubstr("Usage: kalmor " + std::string(sub) + " [OPTIONS]\n"));
        EXPECT_THAT(ran.err, ::testing::Not(HasSubstr("WINDOW_UNAVAILABLE")));
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(engine_test_support::tree_snapshot(install.path()), before);
}

// A release that no road could apply whole is refused before anything is fetched, naming the
// entries, and the installation stays the same tree: a path listed twice (its second change
// would take the first one's kept file and lose data/c.txt), a file that is also a folder of
// another, and a release that would remove what `kalmor update` runs from. On both of the
// plug-in's roads: the plain file set of `manifest.ron` and the release of `start.skm`.
TEST_F(KalmorLaunch, RefusesAReleaseNoRoadCanApplyWholeAndChangesNothing) {
    add_program();
    // What the installation runs from (the test build of the plug-in reads its key from
    // test-release-key.txt), listed by its release as the packer would list it.
    using Files = std::vector<std::pair<std::string, test::FileEntry>>;
    Files runs_from;
    for (const char* path :
         {"kalmor", "plugins/engine_plugin_update.so", "plugins/plugins.ron", "test-release-key.txt"}) {
        const std::string bytes = read_bytes(install / path);
        runs_from.push_back({path, {path, bytes.size(), test::hash_of(bytes)}});
    }
    const auto file = [](const std::string& path, std::string_view bytes) {
        return std::pair{path, test::FileEntry{path, bytes.size(), test::hash_of(bytes)}};
    };
    struct Case {
        Files release;
        std::string code;
        std::string refusal;
    };
    Files installed = {file("data/a.txt", "old a"), file("data/c.txt", "c")};
    installed.insert(installed.end(), runs_from.begin(), runs_from.end());
    std::vector<Case> cases = {
        {{file("data/a.txt", "new a"), file("data/c.txt", "c"), file("data/a.txt", "new a")},
         "UPDATE_PATH_ESCAPE",
         "refusing the update path \\\"data/a.txt\\\": the release lists it twice"},
        {{file("data/x", "x"), file("data/x/y", "y")},
         "UPDATE_PATH_ESCAPE",
         "refusing the update path \\\"data/x\\\": the release lists it as a file and as a folder of "
         "\\\"data/x/y\\\""},
        {{file("data/c.txt/y", "y")},
         "UPDATE_PATH_ESCAPE",
         "\\\"data/c.txt\\\" is a file of the installation, not a folder"},
    };
    for (const auto& [kept, entry] : runs_from) {
        Files dropping = {file("data/a.txt", "new a"), file("data/c.txt", "c")};
        for (const auto& listed : runs_from)
            if (listed.first != kept) dropping.push_back(listed);
        cases.push_back({dropping, "GAME_MISSING",
                         "refusing the release: it drops \\\"" + kept + "\\\", which this update runs from"});
    }
    const auto manifest_of = [&](const Files& files, std::uint64_t built_at) {
        test::Manifest m;
        m.engine_version = "0.1.0";
        m.game_version = "1." + std::to_string(built_at);
        m.built_at = built_at;
        m.source = source();
        for (const auto& listed : files) m.files.push_back(listed.second);
        return *engine_pack::manifest::sign_manifest(m, key.seed);
    };
    for (const bool bootstrap : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.refusal + (bootstrap ? " (start.skm)" : " (manifest.ron)"));
            for (const auto& entry : fs::directory_iterator(release.path())) fs::remove_all(entry.path());
            fs::remove(install / "manifest.ron");
            fs::remove(install / "start.skm");
            write_bytes(install / "data/a.txt", "old a");
            write_bytes(install / "data/c.txt", "c");
            const test::Manifest before_release = manifest_of(installed, 5);
            const test::Manifest next = manifest_of(c.release, 6);
            if (bootstrap) {
                test::write_bootstrap(install / "start.skm", before_release);
                test::write_bootstrap(release / "start.skm", next);
            } else {
                write_bytes(install / "manifest.ron", *before_release.to_ron());
                write_bytes(release / "manifest.ron", *next.to_ron());
            }
            const auto before = snapshot();
            const std::size_t asked = server.requests().size();

            const Ran ran = kalmor({"update", "--json", "--from", source()});
            EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
            EXPECT_THAT(ran.out, HasSubstr("{\"error_code\":\"" + c.code + "\""));
            EXPECT_THAT(ran.out, HasSubstr(c.refusal));
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(server.requests().size(), asked + 1);
        }
    }
    // The same installation takes a release that keeps what it runs from.
    Files keeping = {file("data/a.txt", "new a"), file("data/c.txt", "c")};
    keeping.insert(keeping.end(), runs_from.begin(), runs_from.end());
    write_bytes(release / "data/a.txt", "new a");
    test::write_bootstrap(release / "start.skm", manifest_of(keeping, 6));
    const Ran ran = kalmor({"update", "--from", source()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(install.read("data/a.txt"), "new a");
    EXPECT_TRUE(fs::equivalent(install / "kalmor", KALMOR_PROGRAM));
}

// A dry run and the text report name every file and pack entry the update removes, as the JSON
// report does.
TEST_F(KalmorLaunch, TheTextReportNamesEveryRemoval) {
    test::release_folder(install.path(),
                         {{"data/gone.txt", "g"}, {GAME_PACK, test::pack_of({{"a", "A"}, {"b", "B"}})}}, key,
                         5, "1.0.0", source(), GAME_PACK);
    fs::remove_all(install / "eintraege");
    test::release_folder(release.path(), {{GAME_PACK, test::pack_of({{"a", "A"}})}}, key, 6, "1.1.0",
                         source(), GAME_PACK);
    add_program();
    const std::string gone_entry =
        std::string(GAME_PACK) + ":" + engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash("b"));
    const Ran dry = kalmor({"update", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(dry.out, HasSubstr("  would remove file data/gone.txt\n"));
    EXPECT_THAT(dry.out, HasSubstr("  would remove entry " + gone_entry + "\n"));
    EXPECT_EQ(install.read("data/gone.txt"), "g");
    const Ran ran = kalmor({"update"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_THAT(ran.out, HasSubstr("  removed file data/gone.txt\n"));
    EXPECT_THAT(ran.out, HasSubstr("  removed entry " + gone_entry + "\n"));
    EXPECT_FALSE(fs::exists(install / "data/gone.txt"));
}

// Killed between two renames, an update leaves a journal; `launch` and `update` finish it before
// anything else: `launch` takes it back and starts the old release whole, `update` then brings
// the new one.
TEST_F(KalmorLaunch, FinishesAKilledUpdateBeforeItStartsOrUpdates) {
    for (const char* command : {"launch", "update"}) {
        SCOPED_TRACE(command);
        const auto before = killed_mid_swap();
        // A lock that a program which is no update holds on the journal changes nothing.
        const int journal = ::open((install / ".update-journal.ron").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(journal, 0);
        ASSERT_EQ(::flock(journal, LOCK_EX), 0);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{journal};

        const std::string line = std::string("[plugin:info] ") + command +
                                 ": finished an interrupted update: its 21 change(s) were taken back, the "
                                 "previous release is whole";
        if (std::string_view(command) == "launch") {
            const Ran ran = kalmor({"launch", "--no-update", "--no-run", "--json"});
            EXPECT_EQ(ran.status, 0) << ran.err;
            EXPECT_THAT(ran.err, HasSubstr(line));
            EXPECT_EQ(snapshot(), before);
        } else {
            const Ran ran = kalmor({"update", "--from", source()});
            EXPECT_EQ(ran.status, 0) << ran.err;
            EXPECT_THAT(ran.err, HasSubstr(line));
            for (const auto& [path, bytes] : release_files("new ")) EXPECT_EQ(install.read(path), bytes);
            EXPECT_FALSE(fs::exists(install / ".update-journal.ron"));
            EXPECT_FALSE(fs::exists(install / ".update-temp"));
        }
    }
}

// The game program started on its own, with no subcommand or with any (as a desktop entry or a
// shell does), finishes the swap a killed update left before anything reads the installation, and
// refuses to start on a journal it cannot read, in the words `launch` uses.
TEST_F(KalmorLaunch, EveryStartOfTheGameFinishesAKilledUpdateFirst) {
    // The installation without the lock file a game's hold leaves, as a killed holder does, and
    // the report of the window the game could not open.
    const auto without_lock = [&] {
        auto tree = snapshot();
        tree.erase(".update-lock");
        tree.erase("kalmor-fehler.txt");
        return tree;
    };
    // No window to open: the game, once past the finish, says so and ends.
    const std::vector<std::string> no_window = {"SDL_VIDEODRIVER=none-for-this-test"};
    const std::vector<std::vector<std::string>> starts = {{}, {"service-manifest"}, {"check", "fehlt.ron"}};
    for (const std::vector<std::string>& args : starts) {
        SCOPED_TRACE(args.empty() ? "(no subcommand)" : args[0]);
        const auto before = killed_mid_swap();
        const Ran ran = kalmor(args, no_window);
        EXPECT_THAT(ran.err, HasSubstr("kalmor: finished an interrupted update: its 21 change(s) were taken "
                                       "back, the previous release is whole"));
        if (args.empty()) {
            EXPECT_THAT(ran.err, HasSubstr("WINDOW_UNAVAILABLE"));
        }
        EXPECT_EQ(without_lock(), before);
    }

    killed_mid_swap();
    const fs::path journal = install / ".update-journal.ron";
    fs::resize_file(journal, fs::file_size(journal) / 2);
    const auto cut = without_lock();
    const Ran launch = kalmor({"launch", "--no-update"}, no_window);
    ASSERT_EQ(launch.status, 1);
    const std::size_t at = launch.err.find("\nIO_READ_FAILED: ");
    ASSERT_NE(at, std::string::npos) << launch.err;
    const std::string refusal = launch.err.substr(at + 1, launch.err.find('\n', at + 1) - at);
    EXPECT_THAT(refusal, HasSubstr("interrupted update"));
    for (const std::vector<std::string>& args : starts) {
        SCOPED_TRACE(args.empty() ? "(no subcommand)" : args[0]);
        const Ran ran = kalmor(args, no_window);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, refusal);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(without_lock(), cut);
    }
}

// While a game that `launch` started runs, an update of its installation is refused, not swapped
// in under it; once the game has ended the update goes in.
TEST_F(KalmorLaunch, AnUpdateIsRefusedWhileAGameLaunchStartedRuns) {
    const std::string game = "#!/bin/sh\n: > started\nread line < gate\necho the game ends\n";
    test::file_set_release(install.path(), {{"kalmor", read_bytes(KALMOR_PROGRAM)}}, key, 5, "1.0.0");
    test::file_set_release(release.path(), {{"kalmor", game}}, key, 6, "1.1.0");
    fs::permissions(install / "kalmor", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_bytes(install / "update-quelle.txt", source() + "\n");
    add_program(TEST_KEY_PLUGIN_LIBRARY, false);
    // The game program itself, under a name no release lists, for the second update.
    place(KALMOR_PROGRAM, install / "kalmor-werkzeug");
    ASSERT_EQ(::mkfifo((install / "gate").c_str(), 0600), 0);

    const std::string program = (install / "kalmor").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("launch"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, install.path().c_str());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // A failed check still ends the game and `launch`.
    struct EndsTheGame {
        fs::path gate;
        pid_t launch;
        ~EndsTheGame() {
            const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                (void)::write(fd, "end\n", 4);
                ::close(fd);
            }
            if (launch > 0) waitpid(launch, nullptr, 0);
        }
    } ends{install / "gate", pid};
    for (int i = 0; i < 6000 && !fs::exists(install / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(install / "started")) << "launch never started the game";

    test::file_set_release(release.path(), {{"kalmor", game}, {"data/a.txt", "a"}}, key, 7, "1.2.0");
    const auto running = snapshot();
    const Ran during = run_program(install / "kalmor-werkzeug", {"update", "--from", source()},
                                   RunIn{.cwd = install.path()});
    EXPECT_EQ(during.status, 1);
    EXPECT_THAT(during.err, HasSubstr("IO_WRITE_FAILED: the game is running from this installation; end it "
                                      "first; nothing was changed"));
    EXPECT_EQ(snapshot(), running);

    write_bytes(install / "gate", "end\n");
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ends.launch = -1;
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const Ran after = run_program(install / "kalmor-werkzeug", {"update", "--from", source()},
                                  RunIn{.cwd = install.path()});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(install.read("data/a.txt"), "a");
}

TEST_F(KalmorLaunch, StartsTheGameInItsPackage) {
    test::release_folder(install.path(), {{"data/a.txt", "a"}}, key, 5, "1.0.0", source());
    add_program();
    // No video driver: the game starts, cannot open its window and says so.
    const Ran ran = kalmor({"launch", "--no-update", "--json"}, {"SDL_VIDEODRIVER=none-for-this-test"});
    EXPECT_EQ(ran.out, "");
    EXPECT_THAT(ran.err, HasSubstr("WINDOW_UNAVAILABLE"));
    EXPECT_THAT(ran.err, ::testing::Not(HasSubstr("launch: cannot start")));
    EXPECT_TRUE(fs::exists(install / "kalmor-fehler.txt"));
    EXPECT_NE(ran.status, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(KalmorLaunch, TheShippedPluginTrustsOnlyTheBuiltInReleaseKey) {
    test::file_set_release(release.path(), {{"data/a.txt", "a"}}, key, 6, "1.1.0");
    write_bytes(install / "update-quelle.txt", source());
    add_program(UPDATE_PLUGIN_LIBRARY);
    const Ran ran = kalmor({"update", "--json"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_THAT(ran.out, ::testing::StartsWith("{\"error_code\":\"UPDATE_SIGNATURE_INVALID\",\"error\":"));
    EXPECT_FALSE(fs::exists(install / "data/a.txt"));
}

}  // namespace
}  // namespace update_plugin
