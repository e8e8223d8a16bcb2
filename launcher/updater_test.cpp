/*
 * Runs the in-process updater from end to end against a local TLS server and a temporary
 * installation, then checks the smaller helpers by themselves. The fixture answers requests from a
 * map of replies and records the summaries and progress the updater reports. A typical test
 * installs OLD with build stamp 100, publishes NEW with stamp 200, spoils a reply where a refusal
 * is wanted, and runs again. A run ends either handled, with a flag for whether it applied files,
 * or deferred with a reason. Many tests compare that reason word for word, so rewording a message
 * means changing it here too.
 */
#include "launcher/updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "engine/pack/skm.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/update_kill.hpp"
#include "launcher/background.hpp"
#include "launcher/home.hpp"
#include "launcher/signing_pair_test.hpp"
#include "launcher/talvex.hpp"
#include "platform/https/test_tls_server.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/lock.hpp"

namespace launcher::updater {

// Readable failures.
void PrintTo(const InProcessOutcome& o, std::ostream* os) {
    // get_if gives null for the other alternative, so std::get in the else branch cannot throw
    // while there are just these two.
    if (auto* h = std::get_if<InProcessOutcome::Handled>(&o.value))
        *os << "handled, applied " << h->applied;
    else
        *os << "deferred: " << defer_text(std::get<InProcessOutcome::Deferred>(o.value).reason);
}
void PrintTo(const UpdateSummaryData& s, std::ostream* os) {
    *os << "summary " << s.remote_engine_version << " / " << s.remote_game_version << ", " << s.download_mib
        << " MiB, " << s.files_to_fetch;
}

namespace {

// Builds the expected value for a run that dealt with the release itself; run() results are
// compared with it whole.
InProcessOutcome handled(bool applied) {
    return {InProcessOutcome::Handled{applied}};
}
// Builds the expected value for a run that gave up, with its reason; comparing it checks both the
// kind of reason and its full text.
InProcessOutcome deferred(DeferReason reason) {
    return {InProcessOutcome::Deferred{std::move(reason)}};
}
// The text of a deferral of the given kind, or a note of what came instead.
template <class Kind>
std::string deferred_text(const InProcessOutcome& o) {
    auto* d = std::get_if<InProcessOutcome::Deferred>(&o.value);
    // The two notes in brackets can match no expected message, so a wrong outcome fails the text
    // check and shows in its output what came instead.
    if (!d) return "(handled)";
    auto* k = std::get_if<Kind>(&d->reason.value);
    return k ? k->text : "(another reason: " + defer_text(d->reason) + ")";
}

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using net::test::TestReply;
using net::test::TestRequest;
using net::test::TlsTestServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using update_core::DeltaFile;
using update_core::DeltaPlan;
using update_core::Phase;
using update_core::Progress;

using Files = std::vector<std::pair<std::string, std::string>>;

// The same hash the manifest code uses, so a file served with the matching content passes the
// updater's check.
std::string hash_of(std::string_view text) {
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(text));
}

// Lists the files in the given order with their real sizes and hashes. The build stamp goes into
// both versions, so one number sets a release apart: 200 gives 0.2.200 and 1.200.
Manifest unsigned_release(const Files& files, std::uint64_t built_at) {
    Manifest m;
    // The blanks around both versions are deliberate input: the summaries are expected without
    // them, so " 0.2.200\n" must arrive as "0.2.200".
    m.engine_version = " 0.2." + std::to_string(built_at) + "\n";
    m.game_version = "\t1." + std::to_string(built_at) + " ";
    m.built_at = built_at;
    for (const auto& [path, content] : files) m.files.push_back({path, content.size(), hash_of(content)});
    return m;
}

// Signs with the seed whose key the fixture trusts. Fields must be filled in before this call: a
// file size changed afterwards makes the updater refuse the release.
Manifest signed_(const Manifest& m) {
    return *engine_pack::manifest::sign_manifest(m, TEST_SEED);
}

std::string skm_of(const Manifest& m) {
    // The result is used without a check, so the manifest must be one that can be written. The
    // iterator pair keeps zero bytes, which a C string would cut at.
    auto bytes = engine_pack::skm::write_skm(m);
    return std::string(bytes->begin(), bytes->end());
}

// From OLD to NEW, kalmor and data/units.ron change, the map and readme.txt are added, and
// launcher stays the same. An update therefore fetches four files of 8, 10, 3 and 2 bytes, 23 in
// all; several expectations below rest on these lengths.
const Files OLD = {{"kalmor", "game v1"}, {"data/units.ron", "(units: 1)"}, {"launcher", "launcher v1"}};
const Files NEW = {{"kalmor", "game v2!"},
                   {"data/units.ron", "(units: 2)"},
                   {"launcher", "launcher v1"},
                   {"data/maps/a.map", "map"},
                   {"readme.txt", "hi"}};

// No pattern covers readme.txt, so it stands for the files that belong to no component. The order
// counts too: the files of "game" are fetched before the unowned ones.
const std::vector<config::ComponentSpec> SPECS = {{"game", {"data/", "kalmor"}}, {"engine", {"launcher"}}};

// Each test gets its own server, installation folder and options. The request log of the server
// runs on through install_old, so tests that count requests note its size first.
class InProcessUpdateTest : public ::testing::Test {
protected:
    InProcessUpdateTest() {
        // The server is a member and thus already built when this body runs; its certificate file
        // is what lets the client accept the connection.
        options.https.ca_file = server.ca_file();
        options.https.read_timeout = std::chrono::milliseconds(3000);
        // With this setting a release without a signature is refused, not just one with a wrong
        // signature.
        options.trust = update_core::TrustConfig{std::string(TEST_KEY), true};
    }

    // Serves `m` as the release at /rel with the given files.
    void publish(const Manifest& m, const Files& files) {
        // The server's handler reads the map under the same mutex, so it must not be changed
        // without it.
        std::lock_guard lock(mutex);
        // Drops the replies of the release before, so a path not listed now answers 404. A special
        // reply must therefore be set after publish, or it is lost.
        replies.clear();
        replies["/rel/start.skm"] = TestReply::http(200, skm_of(m));
        for (const auto& [path, content] : files) replies["/rel/" + path] = TestReply::http(200, content);
    }
    // Replaces one reply and leaves the others, which is how a test spoils a single file of a
    // published release.
    void set_reply(const std::string& path, TestReply reply) {
        std::lock_guard lock(mutex);
        replies[path] = std::move(reply);
    }

    // Installs OLD through the core, as an earlier in-process run would have.
    void install_old() {
        publish(signed_(unsigned_release(OLD, 100)), OLD);
        // A failed ASSERT in a helper returns from the helper only; the test calling it goes on.
        ASSERT_EQ(run(), handled(true));
        // Clears what the first install reported, so later checks see only the runs of the test
        // itself.
        summaries.clear();
        progress.clear();
    }

    // An empty source stands for the server's /rel. To run with a blank source a test must pass at
    // least one blank, such as " ", which goes to the updater as it is.
    InProcessOutcome run(std::string_view source = "") {
        std::string src = source.empty() ? server.url("/rel") : std::string(source);
        // The options are read anew on each call, so a test can change a timeout between two runs.
        return try_in_process_update(
            root.path(), src, SPECS, [this](const UpdateSummaryData& s) { summaries.push_back(s); },
            [this](const UpdateProgressData& p) { progress.push_back(p); }, options);
    }

    // Includes the requests made by install_old, in the order the server logged them.
    std::vector<std::string> paths_asked() const {
        std::vector<std::string> out;
        for (const TestRequest& r : server.requests()) out.push_back(r.path);
        return out;
    }

    // The mutex and the map stand before the server because its handler uses both: members are
    // destroyed in reverse order, so the server goes first.
    std::mutex mutex;
    std::map<std::string, TestReply> replies;
    TlsTestServer server{[this](const TestRequest& r) {
        std::lock_guard lock(mutex);
        // A lookup with find, not operator[], so an unknown path answers 404 and adds no entry to
        // the map.
        auto it = replies.find(r.path);
        return it == replies.end() ? TestReply::http(404, "") : it->second;
    }};
    TempDir root{"install"};
    InProcessOptions options;
    std::vector<UpdateSummaryData> summaries;
    std::vector<UpdateProgressData> progress;
};

TEST_F(InProcessUpdateTest, UpdatesAnOldReleaseComponentByComponent) {
    install_old();
    // The install has already asked for its files; this mark lets the test cut them off below.
    const std::size_t before = server.requests().size();
    Manifest next = signed_(unsigned_release(NEW, 200));
    publish(next, NEW);

    ASSERT_EQ(run(), handled(true));
    for (const auto& [path, content] : NEW) EXPECT_EQ(root.read(path), content) << path;
    // The 23 bytes to fetch are rounded up to 1 MiB, and the versions come without their blanks.
    EXPECT_THAT(summaries, ElementsAre(UpdateSummaryData{"0.2.200", "1.200", 1, true}));

    // The game's files first (its patterns in order do not matter, plan order does), then the
    // files no component owns.
    std::vector<std::string> asked = paths_asked();
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
    // The launcher file is missing here because its hash is the same in both releases.
    EXPECT_THAT(asked, ElementsAre("/rel/start.skm", "/rel/kalmor", "/rel/data/units.ron",
                                   "/rel/data/maps/a.map", "/rel/readme.txt"));

    ASSERT_FALSE(progress.empty());
    const UpdateProgressData& last = progress.back();
    // 8 + 10 + 3 + 2 bytes: the unowned readme.txt counts in the overall total.
    EXPECT_EQ(last.done_bytes, 23u);
    EXPECT_EQ(last.total_bytes, 23u);
    // The engine component had nothing to fetch: no range, no entry.
    ASSERT_EQ(last.components.size(), 1u);
    EXPECT_EQ(last.components[0].id, "game");
    // 8 + 10 + 3 bytes: the 2 bytes of readme.txt belong to no component, so the components add up
    // to less than the total.
    EXPECT_EQ(last.components[0].done_bytes, 21u);
    EXPECT_EQ(last.components[0].total_bytes, 21u);
    // The total must be right from the first report on, or a progress bar would jump.
    for (const UpdateProgressData& p : progress) EXPECT_EQ(p.total_bytes, 23u);

    // The bootstrap and the cache now describe the new release: the next check has nothing to do.
    auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(root.read("start.skm")));
    ASSERT_TRUE(boot);
    // Compares the whole manifest, so the stored bootstrap must hold the release just as it was
    // served.
    EXPECT_EQ(boot->manifest, next);
    summaries.clear();
    // The same release is still published, so this run fetches the bootstrap, finds no difference
    // and still gives a summary, with 0 MiB and no files.
    EXPECT_EQ(run(), handled(false));
    EXPECT_THAT(summaries, ElementsAre(UpdateSummaryData{"0.2.200", "1.200", 0, false}));
}

// An update killed between two renames is finished by the next start of the updater: back to
// the old release, then the new one applied whole.
TEST_F(InProcessUpdateTest, TheNextRunFinishesAnUpdateKilledBetweenTwoRenames) {
    install_old();
    // The state that recovery must bring back; it has to be taken before the killed run.
    const auto old_tree = engine_test_support::tree_snapshot(root.path());
    publish(signed_(unsigned_release(NEW, 200)), NEW);
    ASSERT_TRUE(
        update_core::test::killed_at(update_core::fault_hook::Point::Rename, 2, [&] { (void)run(); }));
    // Makes sure the kill really left a half-changed tree; without this the recovery checks below
    // could pass with nothing to recover.
    ASSERT_NE(engine_test_support::tree_snapshot(root.path()), old_tree);

    // Nothing to fetch: the old release comes back whole and stays.
    EXPECT_EQ(run(" "), handled(false));
    EXPECT_EQ(engine_test_support::tree_snapshot(root.path()), old_tree);
    ASSERT_EQ(run(), handled(true));
    for (const auto& [path, content] : NEW) EXPECT_EQ(root.read(path), content) << path;
    // A journal left behind would make a later start believe that an update is still unfinished.
    EXPECT_FALSE(std::filesystem::exists(root / ".update-journal.ron"));
}

// While another program updates the installation, the launcher's updater leaves it alone and
// says why, with a blank source too.
TEST_F(InProcessUpdateTest, LeavesAnInstallationThatAnotherUpdateHoldsAlone) {
    install_old();
    publish(signed_(unsigned_release(NEW, 200)), NEW);
    const std::size_t asked = server.requests().size();
    // Held until the end of the test, so both runs below meet a taken lock.
    auto other = update_core::InstallationLock::take(root.path());
    ASSERT_TRUE(other);
    const auto tree = engine_test_support::tree_snapshot(root.path());
    // The lock is held by the test's own process, so the message must carry this process id.
    const std::string busy_text =
        "[IO_WRITE_FAILED] another update of this installation is running (process " +
        std::to_string(::getpid()) + "); nothing was changed";
    const InProcessOutcome busy = deferred({DeferReason::PlanFailed{busy_text}});
    EXPECT_EQ(run(), busy);
    // Even a blank source needs the lock, since such a run may have to finish an interrupted
    // update and so change files.
    EXPECT_EQ(run(" "), busy);
    // No new request, not even for the bootstrap: the lock is tried before the network is used.
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_TRUE(summaries.empty());
    EXPECT_EQ(engine_test_support::tree_snapshot(root.path()), tree);
}

// A source of blanks means that no update is set up. The run counts as handled, so the caller has
// no reason to turn to its fallback.
TEST_F(InProcessUpdateTest, ABlankSourceTouchesNothing) {
    EXPECT_EQ(run(" \t "), handled(false));
    EXPECT_TRUE(summaries.empty());
    EXPECT_TRUE(server.requests().empty());
}

// A server that never stops sending the bootstrap: refused at its cap, long before memory fills.
TEST_F(InProcessUpdateTest, StopsAnEndlessBootstrapAtItsCap) {
    TestReply endless = TestReply::http(200, "", false);
    endless.endless = true;
    set_reply("/rel/start.skm", endless);
    // Made just before the run, so that the growth read below belongs to the download.
    const net::test::PeakMemory memory;
    // The cap is 4 MiB. The refusal is a fetch failure, since no manifest exists yet to plan with.
    EXPECT_EQ(run(), deferred({DeferReason::FetchFailed{
                         "[IO_READ_FAILED] die Antwort von localhost:" + std::to_string(server.port()) +
                         " ist größer als die erlaubten 4194304 Bytes"}}));
    // 12 MiB is three times the cap, which leaves room for buffers and still catches a reply read
    // without bound.
    EXPECT_LT(memory.growth_bytes(), std::uint64_t{12} << 20);
    EXPECT_TRUE(summaries.empty());
}

// An update over "https://[::1]:port/" whose waits are cut short by signals, as a busy program's
// threads may be: each run applies the release, none ends in a false timeout.
TEST(InProcessUpdateOverIpv6, SignalsDuringItsWaitsEndNoRun) {
    struct sigaction action {};
    // A handler that does nothing: without one SIGUSR1 would end the process. The flags stay zero,
    // so SA_RESTART is not set and a waiting system call can return early with EINTR, which is the
    // case under test.
    action.sa_handler = [](int) {};
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    const Manifest release = signed_(unsigned_release(OLD, 100));
    std::vector<std::string> failures;
    // Whether a signal meets a wait is a matter of timing, so the run is repeated, each time with
    // a new server and an empty folder; each run thus has the whole release to apply.
    for (int run = 0; run < 16; ++run) {
        TlsTestServer server(
            [&](const TestRequest& r) {
                TestReply reply = TestReply::http(404, "");
                if (r.path == "/start.skm") reply = TestReply::http(200, skm_of(release));
                for (const auto& [path, content] : OLD)
                    if (r.path == "/" + path) reply = TestReply::http(200, content);
                // A pause in the middle of each answer, for the signals to meet a wait.
                reply.stall_after = reply.bytes.size() / 2;
                // At one signal every 5 ms, a pause of 40 ms takes about eight of them.
                reply.stall = std::chrono::milliseconds(40);
                return reply;
            },
            TlsTestServer::Listen::Ipv6Loopback);
        TempDir root("install");
        InProcessOptions options;
        options.https.ca_file = server.ca_file();
        options.trust = update_core::TrustConfig{std::string(TEST_KEY), true};
        // Atomic because the loop below reads it while the other thread writes it. The outcome
        // itself needs no such care, as it is read only after the join.
        std::atomic<bool> done{false};
        InProcessOutcome outcome = handled(false);
        std::thread updating([&] {
            // Both callbacks are empty here, so the updater must check them before calling.
            outcome = try_in_process_update(root.path(), server.url("/"), SPECS, {}, {}, options);
            done = true;
        });
        while (!done) {
            // The handle stays usable until the join, even if the thread has just finished, so a
            // last signal after its end does no harm.
            pthread_kill(updating.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        updating.join();
        if (!(outcome == handled(true))) failures.push_back(::testing::PrintToString(outcome));
    }
    // Puts the old handling back before the check, so later tests in this process do not inherit
    // the empty handler.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_THAT(failures, ::testing::IsEmpty());
}

// All three slashes go, not just one: "/rel///" asks for "/rel/start.skm", as "/rel" does.
TEST_F(InProcessUpdateTest, TrailingSlashesOfTheSourceAreDropped) {
    publish(signed_(unsigned_release(OLD, 100)), OLD);
    EXPECT_EQ(run(server.url("/rel///")), handled(true));
    EXPECT_EQ(paths_asked().at(0), "/rel/start.skm");
    EXPECT_EQ(paths_asked().at(1), "/rel/kalmor");
}

TEST_F(InProcessUpdateTest, DownloadsFromTheManifestsOwnSource) {
    Manifest m = unsigned_release(OLD, 100);
    // The slash at the end is part of the test too: the file is asked for as "/mirror/kalmor",
    // with one slash.
    m.source = server.url("/mirror/");
    // No files are served under /rel, so a fetch from there would get 404 and the run could not
    // succeed.
    publish(signed_(m), {});
    for (const auto& [path, content] : OLD) set_reply("/mirror/" + path, TestReply::http(200, content));
    EXPECT_EQ(run(), handled(true));
    EXPECT_EQ(paths_asked().at(1), "/mirror/kalmor");
}

TEST_F(InProcessUpdateTest, LeavesPackEntriesToTheUpdatePlugInAfterTheSummary) {
    install_old();
    // The stamp 101 is newer than the installed 100, so the release is not refused as a rollback.
    // Its files are those of OLD, so the summary shows nothing to fetch.
    Manifest m = unsigned_release(OLD, 101);
    m.pack_entries.push_back({"data/base.sk2", std::string(64, 'a'), 10, std::string(64, 'b')});
    publish(signed_(m), OLD);
    // The pack entry alone makes the run defer, although every plain file is in place.
    EXPECT_EQ(run(), deferred({DeferReason::PackEntries{}}));
    // The summary is reported before the deferral, so the caller knows the versions while the
    // fallback works.
    EXPECT_THAT(summaries, ElementsAre(UpdateSummaryData{"0.2.101", "1.101", 0, false}));
}

TEST_F(InProcessUpdateTest, DefersUntrustedAndOlderReleasesBeforeAnyDownload) {
    install_old();
    const std::size_t before = server.requests().size();

    Manifest tampered = signed_(unsigned_release(NEW, 200));
    // A single byte more in a declared size, changed after signing, must be enough to break the
    // signature.
    tampered.files[0].size += 1;
    publish(tampered, NEW);
    EXPECT_THAT(deferred_text<DeferReason::PlanFailed>(run()), StartsWith("[UPDATE_SIGNATURE_INVALID] "));

    publish(unsigned_release(NEW, 200), NEW);
    EXPECT_EQ(run(),
              deferred({DeferReason::PlanFailed{"[UPDATE_SIGNATURE_INVALID] the remote manifest carries no "
                                                "signature, and this build requires one"}}));

    // Signed correctly, but 99 is less than the installed 100: a good signature does not permit
    // going back.
    publish(signed_(unsigned_release(NEW, 99)), NEW);
    EXPECT_EQ(
        run(),
        deferred({DeferReason::PlanFailed{"[UPDATE_ROLLBACK_REFUSED] refusing a rollback: the remote build "
                                          "stamp 99 is older than the installed 100"}}));
    // All three are refused while planning, which comes before the summary.
    EXPECT_TRUE(summaries.empty());
    // Only the bootstraps were fetched.
    for (std::size_t i = before; i < server.requests().size(); ++i)
        EXPECT_EQ(server.requests()[i].path, "/rel/start.skm");
    EXPECT_EQ(root.read("kalmor"), "game v1");
}

TEST_F(InProcessUpdateTest, DefersATamperedTruncatedOrStalledDownloadKeepingTheOldRelease) {
    install_old();
    const std::string cache_before = root.read(".update-cache.ron");
    Manifest next = signed_(unsigned_release(NEW, 200));

    publish(next, NEW);
    // As long as "game v2!", so the length check passes and only the hash can tell the two apart.
    set_reply("/rel/kalmor", TestReply::http(200, "game v2?"));
    EXPECT_THAT(deferred_text<DeferReason::ApplyFailed>(run()),
                StartsWith("[UPDATE_HASH_MISMATCH] the fetched bytes for \"kalmor\""));

    TestReply cut = TestReply::http(200, "game v2!");
    // The header still announces 8 bytes while the body ends after 5, as the message says.
    cut.bytes.resize(cut.bytes.size() - 3);
    set_reply("/rel/kalmor", cut);
    EXPECT_EQ(run(), deferred({DeferReason::ApplyFailed{
                         "[IO_READ_FAILED] the update file kalmor could not be fetched: die "
                         "Antwort bricht nach 5 von 8 angekündigten Bytes ab"}}));

    TestReply stalled = TestReply::http(200, "game v2!");
    // Everything but the last two bytes arrives, then the server is silent for 30 s, far beyond
    // the 200 ms set below.
    stalled.stall_after = stalled.bytes.size() - 2;
    stalled.stall = std::chrono::seconds(30);
    set_reply("/rel/kalmor", stalled);
    // Lowered only now, so the two runs before keep the fixture's 3 s.
    options.https.read_timeout = std::chrono::milliseconds(200);
    EXPECT_THAT(deferred_text<DeferReason::ApplyFailed>(run()), HasSubstr("Zeitüberschreitung nach 200 ms"));

    EXPECT_EQ(root.read("kalmor"), "game v1");
    // If the cache already named the new release, a later check could take the failed update for
    // done.
    EXPECT_EQ(root.read(".update-cache.ron"), cache_before);
    EXPECT_FALSE(fs::exists(root / "kalmor.update-download"));
}

// A server that drips its answer, a byte now and then, never lets the idle timeout run out: the
// release document and a released file alike are given up at the end of the first window that
// brought too few bytes.
TEST_F(InProcessUpdateTest, GivesUpOnAServerSlowerThanThePace) {
    install_old();
    const Manifest next = signed_(unsigned_release(NEW, 200));
    publish(next, NEW);
    // At one byte every 200 ms a window brings about 3 bytes, far fewer than 1024. The body of 8
    // bytes needs longer than the window, so it cannot finish first.
    options.https.speed_window = std::chrono::milliseconds(600);
    const std::string too_slow =
        "die Antwort von localhost:" + std::to_string(server.port()) +
        " lässt sich nicht lesen: der Server sendet weniger als 1024 Bytes in 600 ms";
    auto dripped = [](std::string_view body) {
        TestReply reply = TestReply::http(200, body);
        // The body stands at the end of the reply, so this is the length of the header: the header
        // arrives at once and only the body drips.
        reply.drip_after = reply.bytes.size() - body.size();
        // Well below the idle timeout of 3 s, so that timeout cannot be what ends the run.
        reply.drip = std::chrono::milliseconds(200);
        return reply;
    };
    set_reply("/rel/kalmor", dripped("game v2!"));
    EXPECT_EQ(run(), deferred({DeferReason::ApplyFailed{
                         "[IO_READ_FAILED] the update file kalmor could not be fetched: " + too_slow}}));
    EXPECT_EQ(root.read("kalmor"), "game v1");
    EXPECT_FALSE(fs::exists(root / "kalmor.update-download"));

    set_reply("/rel/start.skm", dripped(skm_of(next)));
    // The same text as for the file above, but as a fetch failure, since the bootstrap is read
    // before there is a plan to apply.
    EXPECT_EQ(run(), deferred({DeferReason::FetchFailed{"[IO_READ_FAILED] " + too_slow}}));
}

// Just above the pace a download would go on as long as the server likes: its declared size at
// the least average rate, and the allowance, end it, naming the address and the bound.
TEST_F(InProcessUpdateTest, EndsADownloadJustAboveThePaceAtItsDeadline) {
    install_old();
    publish(signed_(unsigned_release(NEW, 200)), NEW);
    options.https.speed_window = std::chrono::milliseconds(1000);
    // At one byte every 300 ms a window of 1000 ms brings about 3 bytes, so this minimum is met
    // and the pace check lets the download go on.
    options.https.min_window_bytes = 2;
    options.https.min_average_rate = 8;
    // The bound is the declared size over the rate plus this allowance: 8 bytes at 8 per second
    // give 1000 ms, and 200 ms more make 1200. The dripped body would need more than 2 s.
    options.https.deadline_allowance = std::chrono::milliseconds(200);
    TestReply dripped = TestReply::http(200, "game v2!");
    dripped.drip_after = dripped.bytes.size() - 8;
    dripped.drip = std::chrono::milliseconds(300);
    set_reply("/rel/kalmor", dripped);
    EXPECT_EQ(run(),
              deferred({DeferReason::ApplyFailed{
                  "[IO_READ_FAILED] the update file kalmor could not be fetched: die Antwort von localhost:" +
                  std::to_string(server.port()) +
                  " lässt sich nicht lesen: der Server sendet 8 Bytes nicht innerhalb von 1200 ms"}}));
    EXPECT_EQ(root.read("kalmor"), "game v1");
}

// The bootstrap and every file of the update cross one connection when the server keeps it.
TEST_F(InProcessUpdateTest, FetchesTheWholeUpdateOverOneConnection) {
    install_old();
    publish(signed_(unsigned_release(NEW, 200)), NEW);
    {
        // The inner block gives the mutex back before the run. Held any longer, it would block the
        // handler and the run would wait for an answer that cannot come.
        std::lock_guard lock(mutex);
        for (auto& [path, reply] : replies) reply.keep_open = true;
    }
    const std::size_t connections = server.connections(), asked = server.requests().size();
    ASSERT_EQ(run(), handled(true));
    for (const auto& [path, content] : NEW) EXPECT_EQ(root.read(path), content) << path;
    // The bootstrap and the four files that differ; the launcher is unchanged and not fetched.
    EXPECT_EQ(server.requests().size() - asked, 5u);
    EXPECT_EQ(server.connections() - connections, 1u);
}

// A server that sends without end costs the declared size and one byte, not a gigabyte.
TEST_F(InProcessUpdateTest, StopsADownloadOneBytePastItsDeclaredSize) {
    install_old();
    publish(signed_(unsigned_release(NEW, 200)), NEW);
    TestReply endless = TestReply::http(200, "", false);
    endless.endless = true;
    set_reply("/rel/kalmor", endless);
    // The manifest declares 8 bytes for kalmor, so the ninth is enough to refuse the file, without
    // waiting for an end that does not come.
    EXPECT_EQ(run(), deferred({DeferReason::ApplyFailed{
                         "[UPDATE_HASH_MISMATCH] the fetched bytes for \"kalmor\" run past the 8 bytes the "
                         "manifest declares; refusing them"}}));
    EXPECT_EQ(root.read("kalmor"), "game v1");
    EXPECT_FALSE(fs::exists(root / "kalmor.update-download"));
    // The server may note its count a little after the client has given up, so this waits up to 10
    // s for it.
    for (int i = 0; i < 1000 && server.endless_reply_bytes() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(server.endless_reply_bytes(), 0u);
    // Sockets buffer data, so the server sends more than the client reads; 64 MiB leaves ample
    // room for that.
    EXPECT_LT(server.endless_reply_bytes(), std::uint64_t{64} << 20);
}

TEST_F(InProcessUpdateTest, FetchesFileNamesThatAUrlMustEscape) {
    const Files files = {{"data/b c#?%.ron", "odd name"}};
    // Serves only the bootstrap. The file is reachable under its escaped path alone, so a request
    // with any other spelling would get 404.
    publish(signed_(unsigned_release(files, 100)), {});
    // The blank becomes %20, # becomes %23, ? becomes %3F and % becomes %25, while the slash
    // between folder and name stays. On disk the name keeps its plain form.
    set_reply("/rel/data/b%20c%23%3F%25.ron", TestReply::http(200, "odd name"));
    EXPECT_EQ(run(), handled(true));
    EXPECT_EQ(root.read("data/b c#?%.ron"), "odd name");
}

TEST_F(InProcessUpdateTest, DefersWhenTheBootstrapCannotBeFetchedOrRead) {
    // Nothing is published yet, so the handler answers 404 to the first request.
    EXPECT_THAT(deferred_text<DeferReason::FetchFailed>(run()),
                HasSubstr("antwortete mit Status 404 auf /rel/start.skm"));

    // Three bytes arrive whole and with status 200, so the failure comes from reading the
    // document, yet it is reported as a fetch failure too.
    set_reply("/rel/start.skm", TestReply::http(200, "SKM"));
    EXPECT_EQ(run(), deferred({DeferReason::FetchFailed{
                         "[IO_READ_FAILED] the remote start.skm could not be read: RECORD_PARSE_FAILED: die "
                         "Datei ist zu kurz für einen SKM-Kopf"}}));
}

TEST_F(InProcessUpdateTest, RecordsAReleaseWhoseFilesAreAlreadyInPlace) {
    // Written by hand, so the files match the release but there is no bootstrap and no cache,
    // unlike after install_old.
    for (const auto& [path, content] : OLD) root.write(path, content);
    Manifest m = unsigned_release(OLD, 100);
    m.launcher_config = R"((title:"Kalmor",game_exe:"kalmor",update_source:"",news_url:"",feedback_url:""))";
    publish(signed_(m), OLD);
    // False means that no released file had to be applied, not that the disk is untouched: the
    // three files checked next are written by this run.
    EXPECT_EQ(run(), handled(false));
    EXPECT_EQ(root.read("launcher.ron"), *m.launcher_config);
    EXPECT_TRUE(fs::exists(root / "start.skm"));
    EXPECT_TRUE(fs::exists(root / ".update-cache.ron"));
    EXPECT_THAT(paths_asked(), ElementsAre("/rel/start.skm"));
}

// A release that a check refuses is refused while planning, before its first file is fetched, and
// leaves the installation the same tree, name for name and byte for byte.
TEST_F(InProcessUpdateTest, RefusesReleasesNamingBadPathsWorkingNamesOrLaunchersBeforeFetching) {
    install_old();
    TempDir outside("launcher-outside");
    // A folder inside the installation that leads out of it; a path through it looks harmless as
    // text, so the check must look at the disk.
    fs::create_directory_symlink(outside.path(), root / "data/lnk");
    // Belongs to no release; the last loop uses it to show that an installed program may be named
    // as the game.
    root.write("tools/editor", "installed, not released");
    // Builds NEW with a launcher configuration that names the given game program. The stamp can be
    // raised so that several such releases can follow one another.
    auto with_launcher = [](std::string_view game_exe, std::uint64_t built_at = 200) {
        Manifest m = unsigned_release(NEW, built_at);
        m.launcher_config = R"((title:"Kalmor",game_exe:")" + std::string(game_exe) +
                            R"(",update_source:"",news_url:"",feedback_url:""))";
        return m;
    };
    auto with_files = [](Files files) {
        // Puts the files of NEW first and the case's own after them, so a repeated data/units.ron
        // is the second entry of that name.
        files.insert(files.begin(), NEW.begin(), NEW.end());
        return unsigned_release(files, 200);
    };
    struct Case {
        Manifest release;
        std::string refusal;
    };
    // Each refusal is only the start of the expected text. The names ending in .update-download or
    // .old-update and the folder .update-temp are refused as the updater's own working names, the
    // first even where data/b itself is released. "spiel" is neither released nor installed, hence
    // the different code.
    const Case cases[] = {
        {with_files({{"data/lnk/evil.txt", "evil"}}),
         "[UPDATE_PATH_ESCAPE] refusing the update path "
         "\"data/lnk/evil.txt\""},
        {with_files({{"data/b.update-download", "other"}, {"data/b", "b"}}),
         "[UPDATE_PATH_ESCAPE] refusing the update path \"data/b.update-download\""},
        {with_files({{"x.old-update", "x"}}),
         "[UPDATE_PATH_ESCAPE] refusing the update path \"x.old-update\""},
        {with_files({{".update-temp/x", "x"}}),
         "[UPDATE_PATH_ESCAPE] refusing the update path \".update-temp/x\""},
        // A second change of data/units.ron would take the first one's kept file.
        {with_files({{"data/c.txt", "c"}, {"data/units.ron", "(units: 3)"}}),
         "[UPDATE_PATH_ESCAPE] refusing the update path \"data/units.ron\": the release lists it twice"},
        {with_files({{"data/x", "x"}, {"data/x/y", "y"}}),
         "[UPDATE_PATH_ESCAPE] refusing the update path \"data/x\": the release lists it as a file and as a "
         "folder of \"data/x/y\""},
        {with_launcher("../../../../bin/true"), "[UPDATE_PATH_ESCAPE] "},
        {with_launcher("/bin/true"), "[UPDATE_PATH_ESCAPE] "},
        {with_launcher("data/../../../bin/true"), "[UPDATE_PATH_ESCAPE] "},
        {with_launcher("data/lnk/true"), "[UPDATE_PATH_ESCAPE] "},
        {with_launcher("spiel"), "[GAME_MISSING] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        const auto before = engine_test_support::tree_snapshot(root.path());
        const std::size_t asked = server.requests().size();
        Files served = NEW;
        // Serves the refused paths as well, so a fetch of one would be answered and would show in
        // the request count, not hide behind a 404.
        for (const engine_pack::manifest::FileEntry& f : c.release.files) served.push_back({f.path, "x"});
        publish(signed_(c.release), served);
        EXPECT_THAT(deferred_text<DeferReason::PlanFailed>(run()), StartsWith(c.refusal));
        EXPECT_EQ(engine_test_support::tree_snapshot(root.path()), before);
        // Exactly one request more, the bootstrap: the refusal comes before the first file.
        EXPECT_EQ(server.requests().size(), asked + 1);
        // Nothing was written through the link; the snapshot above covers the installation, this
        // the folder outside it.
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }
    EXPECT_TRUE(summaries.empty());

    // A game program of the release, one already installed, and one named with "." parts pass.
    std::uint64_t built_at = 200;
    for (const char* game_exe : {"kalmor", "tools/editor", "./kalmor"}) {
        SCOPED_TRACE(game_exe);
        // The stamp goes up to 201, 202 and 203, so each release is newer than the one installed
        // before it.
        publish(signed_(with_launcher(game_exe, ++built_at)), NEW);
        const InProcessOutcome outcome = run();
        // Checks only that the run was handled: the first release brings new files, while the next
        // two find them in place, so the applied flag need not be the same.
        EXPECT_TRUE(std::holds_alternative<InProcessOutcome::Handled>(outcome.value))
            << ::testing::PrintToString(outcome);
    }
    EXPECT_EQ(root.read("kalmor"), "game v2!");
}

// The game program's road, counted.
class CountedFallback final : public clients::UpdateClient {
public:
    clients::UpdateResult run_update(const clients::StepProgress& step) const override {
        ++runs;
        step(1, 1);
        return false;
    }
    // Mutable because run_update is const in the interface and still has to count.
    mutable int runs = 0;
};

TEST_F(InProcessUpdateTest, TheLauncherAppliesASignedReleaseAndFallsBackOnATamperedOne) {
    install_old();
    UpdateJob job;
    job.game_dir = root.path();
    job.update_source = server.url("/rel");
    job.specs = SPECS;
    // Hands over the fixture's trust, certificate and timeouts, so the launcher's run works under
    // the same terms as run().
    job.in_process = options;
    SharedState shared;
    const auto slot = std::make_shared<WakerSlot>();
    CountedFallback fallback;

    Manifest tampered = signed_(unsigned_release(NEW, 200));
    tampered.files[0].size += 1;  // after signing: the signature no longer holds
    publish(tampered, NEW);
    // The in-process run defers on the broken signature, and the result seen here is the false
    // that the fallback returned.
    EXPECT_EQ(launcher::run_update(shared, slot, job, fallback), clients::UpdateResult(false));
    EXPECT_EQ(fallback.runs, 1);
    EXPECT_EQ(root.read("kalmor"), "game v1");

    publish(signed_(unsigned_release(NEW, 200)), NEW);
    shared.state.begin_check();
    EXPECT_EQ(launcher::run_update(shared, slot, job, fallback), clients::UpdateResult(true));
    // Still one, from the tampered release: an applied update must not run the fallback as well.
    EXPECT_EQ(fallback.runs, 1);
    for (const auto& [path, content] : NEW) EXPECT_EQ(root.read(path), content) << path;
    // The parentheses are needed: the commas inside the braces would otherwise split the macro's
    // arguments.
    EXPECT_EQ(shared.state.update_summary, (UpdateSummaryData{"0.2.200", "1.200", 1, true}));
    shared.state.finish_update(true);
    EXPECT_TRUE(std::holds_alternative<state::status::Updated>(shared.state.status));
}

// After the start-up update applied a release, the home card shows the release now installed:
// no update waits, and CURRENT gives its versions, not the start-up's.
TEST_F(InProcessUpdateTest, AfterAnAppliedUpdateTheHomeCardShowsTheInstalledRelease) {
    install_old();
    publish(signed_(unsigned_release(NEW, 200)), NEW);
    UpdateJob job;
    job.game_dir = root.path();
    job.update_source = server.url("/rel");
    job.specs = SPECS;
    job.in_process = options;
    const auto shared = std::make_shared<SharedState>();
    // A version that neither release carries, so it can be recognised if it still shows on the
    // card.
    shared->state.version = "dev";
    CountedFallback fallback;
    // Called directly, not on a thread of its own, so the state is final when the checks below
    // begin.
    ASSERT_FALSE(
        update_thread_body(shared, std::make_shared<WakerSlot>(), job, fallback, restart::RealStarter{}));
    EXPECT_EQ(fallback.runs, 0);
    EXPECT_EQ(root.read("kalmor"), "game v2!");

    config::LauncherConfig config;
    config.update_source = job.update_source;
    // Building the view reads the shared state, so it is done under the state's mutex.
    std::lock_guard lock(shared->mutex);
    const talvex::TalvexConfig view = talvex::build_talvex_config(config, shared->state, "dev", "home");
    std::vector<std::string> texts, current;
    for (const engine_render::Overlay& o : home::compose_home(view, {}, true, 1100, 680).overlays)
        if (const auto* t = std::get_if<engine_render::overlay::TextPx>(&o)) {
            texts.push_back(t->text);
            // The texts under the CURRENT heading are picked by their x position of 660 in this
            // 1100 by 680 layout; moving that column means changing the number here.
            if (t->x == 660 && t->text != "CURRENT") current.push_back(t->text);
        }
    EXPECT_THAT(texts, Contains("Everything is up to date"));
    EXPECT_THAT(texts, Not(Contains("Update")));
    EXPECT_THAT(texts, Not(Contains(HasSubstr("available"))));
    EXPECT_THAT(current, Contains("1.200"));
    EXPECT_THAT(current, Contains("0.2.200"));
    // The view was built with "dev" as the start-up's version, so this shows that the installed
    // versions replace it.
    EXPECT_THAT(current, Not(Contains("dev")));
}

// The pack entries reason has fixed words, while the other three wrap the text they carry in
// brackets.
TEST(DeferReason, WordsEachReason) {
    EXPECT_EQ(defer_text({DeferReason::PackEntries{}}), "the manifest carries pack entries");
    EXPECT_EQ(defer_text({DeferReason::FetchFailed{"x"}}), "the remote manifest could not be fetched (x)");
    EXPECT_EQ(defer_text({DeferReason::PlanFailed{"y"}}), "planning failed (y)");
    EXPECT_EQ(defer_text({DeferReason::ApplyFailed{"z"}}), "the in-process apply failed (z)");
}

TEST(HttpsFileFetcher, JoinsWithExactlyOneSlash) {
    // A slash ends the base and another starts the path, yet one remains; the case below has
    // neither and gets one added.
    EXPECT_EQ(HttpsFileFetcher("https://cdn.example/rel/").url_for("/data/a b?#%.ron"),
              "https://cdn.example/rel/data/a%20b%3F%23%25.ron");
    EXPECT_EQ(HttpsFileFetcher("https://cdn.example/rel").url_for("kalmor"),
              "https://cdn.example/rel/kalmor");
    // Drops every slash at the end of the source, as a run does.
    EXPECT_EQ(remote_manifest_url("https://cdn.example/rel///"), "https://cdn.example/rel/start.skm");
}

TEST(UpdateSummary, RoundsTheDownloadUpToWholeMebibytes) {
    Manifest m;
    m.engine_version = " 1 ";
    m.game_version = "2\n";
    struct Case {
        std::uint64_t bytes;
        std::uint32_t mib;
    };
    // One byte past 1048576 already gives 2 MiB. The largest 64-bit count comes to far more MiB
    // than 32 bits hold, so it stays at the maximum; rounding by adding 1048575 before dividing
    // would wrap around there.
    for (Case c : {Case{1, 1}, Case{1048576, 1}, Case{1048577, 2}, Case{UINT64_MAX, UINT32_MAX}}) {
        DeltaPlan plan{{{"a", "h", c.bytes}}, c.bytes};
        EXPECT_EQ(update_summary_from(m, plan), (UpdateSummaryData{"1", "2", c.mib, true})) << c.bytes;
    }
    // Without a plan the summary still carries the versions, with nothing to download.
    EXPECT_EQ(update_summary_from(m, std::nullopt), (UpdateSummaryData{"1", "2", 0, false}));
}

TEST(GroupByComponent, FirstComponentWinsAndFolderPatternsStopAtTheName) {
    // The sizes are powers of two, apart from the empty file, so a sum shows which files are in
    // it: 6 can only be data/a.png and data.
    DeltaPlan plan{{{"database.bin", "h", 1},
                    {"data/a.png", "h", 2},
                    {"data", "h", 4},
                    {"shared/x", "h", 8},
                    {"empty", "h", 0},
                    {"other", "h", 16}},
                   31};
    std::vector<config::ComponentSpec> specs = {
        {"assets", {"data"}}, {"more", {"data/", "shared/", "database.bin"}}, {"zero", {"empty"}}};
    Grouping g = group_by_component(plan, specs);
    std::vector<std::string> order;
    for (const DeltaFile& f : g.plan.files) order.push_back(f.path);
    // Files are sorted by component and keep the plan's order within each; "other", which no
    // component claims, comes last.
    EXPECT_THAT(order, ElementsAre("data/a.png", "data", "database.bin", "shared/x", "empty", "other"));
    EXPECT_EQ(g.plan.total_bytes, 31u);
    // A range is a start and a length: "assets" has 2 + 4 = 6 bytes from 0, "more" has 1 + 8 = 9
    // from 6. "zero" has no bytes and gets no range, and the 16 bytes of "other" count only in the
    // total.
    EXPECT_THAT(g.ranges, ElementsAre(ComponentRange{"assets", 0, 6}, ComponentRange{"more", 6, 9}));
}

TEST(Progress, GivesTheActiveComponentTheRateAndItsEta) {
    const std::vector<ComponentRange> ranges = {{"a", 0, 100}, {"b", 100, 50}};
    // Byte 40 lies in "a", which alone gets the rate: 100 - 40 = 60 bytes left at 20 per second
    // make 3 s.
    EXPECT_THAT(progress_from(ranges, 40, 20), ElementsAre(ComponentByteProgress{"a", 40, 100, 20, 3},
                                                           ComponentByteProgress{"b", 0, 50, 0, 0}));
    // At exactly 100 the first range is complete and "b" becomes active. Its 50 bytes at 30 per
    // second take 1.67 s, rounded up to 2.
    EXPECT_THAT(progress_from(ranges, 100, 30), ElementsAre(ComponentByteProgress{"a", 100, 100, 0, 0},
                                                            ComponentByteProgress{"b", 0, 50, 30, 2}));
    // With all done no component is active, and a rate of 0 must not lead to a division by it.
    EXPECT_THAT(progress_from(ranges, 150, 0), ElementsAre(ComponentByteProgress{"a", 100, 100, 0, 0},
                                                           ComponentByteProgress{"b", 50, 50, 0, 0}));

    // After so short a time a rate would be a wild number (here 2000000), so 0 is given instead.
    EXPECT_EQ(rate_for(1000, 0.0005), 0u);
    EXPECT_EQ(rate_for(1000, 2.0), 500u);
    // A third of a byte per second is cut down to 0, not rounded up.
    EXPECT_EQ(rate_for(1, 3.0), 0u);

    Grouping g{{{}, 150}, ranges};
    // A failed phase gives no progress to show, even though its byte counts are valid.
    EXPECT_FALSE(convert_progress(g, Progress{40, 150, Phase::Failed}, 1.0));
    auto done = convert_progress(g, Progress{150, 150, Phase::Done}, 3.0);
    ASSERT_TRUE(done);
    // The overall rate is the average, 150 bytes in 3 s = 50, and stays although both components
    // are finished and show 0.
    EXPECT_EQ(*done, (UpdateProgressData{{{"a", 100, 100, 0, 0}, {"b", 50, 50, 0, 0}}, 150, 150, 50}));
}

}  // namespace
}  // namespace launcher::updater
