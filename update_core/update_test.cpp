/*
 * Exercises the launcher's update from signature check to recorded release, against real temporary
 * folders and an in-memory fetcher. A test builds a manifest from path and content pairs, signs it
 * with the throwaway pair, plans it and applies the plan, then looks at the files on disk, the
 * paths the fetcher was asked for and the progress events. State passes between the steps through
 * the installation folder: the cache and `start.skm` one apply leaves behind decide what the next
 * plan fetches or refuses. A manifest changed after signing has to be signed again, or the
 * signature check ends the test before the rule it is about.
 */
#include "update_core/update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/launcher_updater.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "update_core/plan.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using test::Applied;
using Updater = test::LauncherUpdater;
using ::testing::ElementsAre;

// A throwaway signing pair (RFC 8032, test 1): never a release key.
constexpr const char* TEST_SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
// The public half of the pair above. The two must be changed together, or every release signed
// here fails the signature check.
constexpr const char* TEST_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

TrustConfig test_trust() {
    return TrustConfig{std::string(TEST_KEY), true};
}

// Hashes with the manifest library's own function, so that expected hashes in plans and error
// messages have the same text form as those the updater computes.
std::string text_hash(std::string_view text) {
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(text));
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Sizes and hashes are derived from the contents, so a fetcher built from the same list serves
// exactly what the manifest declares. A test that wants a mismatch changes one side afterwards.
// The stamp also goes into the game version, so 200 gives "1.200".
Manifest unsigned_release(const Files& files, std::uint64_t built_at) {
    Manifest m;
    m.engine_version = "0.2.0";
    m.game_version = "1." + std::to_string(built_at);
    m.built_at = built_at;
    for (const auto& [path, content] : files) m.files.push_back({path, content.size(), text_hash(content)});
    return m;
}

// The signature covers the manifest as it stands here. Fields set on the result later, such as the
// launcher block, make it invalid until `signed_` is applied.
Manifest release(const Files& files, std::uint64_t built_at) {
    auto signed_copy = engine_pack::manifest::sign_manifest(unsigned_release(files, built_at), TEST_SEED);
    EXPECT_TRUE(signed_copy);
    return *signed_copy;
}

Manifest signed_(Manifest m) {
    return *engine_pack::manifest::sign_manifest(m, TEST_SEED);
}

// Serves the release's contents by path, or a planted failure.
class MapFetcher : public FileFetcher {
public:
    explicit MapFetcher(const Files& files) {
        for (const auto& [path, content] : files) served[path] = content;
    }
    // The path is noted before the planted failure is considered, so `asked` counts failed
    // requests too. The declared size is ignored on purpose of the interface: the sink handed in
    // does the bounding, and its error is returned unchanged.
    Result<void> fetch(std::string_view path, std::uint64_t, const ByteSink& sink) override {
        asked.emplace_back(path);
        if (fail_on && *fail_on == path)
            return std::unexpected(
                engine_core::EngineError(ErrorCode::IO_READ_FAILED, "no route to " + std::string(path)));
        auto it = served.find(std::string(path));
        // A path that is not served yields empty content rather than an error, so a test that
        // forgets a file sees a hash mismatch, not a read failure.
        std::string bytes = it == served.end() ? "" : it->second;
        return sink(engine_pack::as_bytes(bytes));
    }

    std::map<std::string, std::string> served;
    std::optional<std::string> fail_on;
    std::vector<std::string> asked;
};

// The callback holds a pointer to this recorder, which must therefore stay in place and outlive
// the apply that reports to it.
struct Recorder {
    std::vector<Progress> seen;
    ProgressCallback callback() {
        return [this](const Progress& p) { seen.push_back(p); };
    }
};

// Plans and applies as the launcher does; the plan must not be empty.
Result<Applied> update(const Updater& updater, const Manifest& m, FileFetcher& fetcher,
                       Recorder* recorder = nullptr) {
    // An error from planning is returned at once, so callers can match a refusal the same way
    // whether the plan or the apply raised it.
    auto plan = ENGINE_TRY(updater.plan(m, test_trust()));
    EXPECT_TRUE(plan.has_value());
    // The expectation above does not stop the function. An empty plan in place of the missing one
    // keeps the dereference below valid after it has been reported.
    if (!plan) plan.emplace();
    return updater.apply(m, test_trust(), *plan, fetcher,
                         recorder ? recorder->callback() : ProgressCallback());
}

// A plan that fetches every file of the release.
DeltaPlan every_file(const Manifest& m) {
    // Built without `updater.plan`, so a manifest that planning would refuse still reaches
    // `apply`, whose own checks can then be tested.
    DeltaPlan plan;
    for (const FileEntry& f : m.files) {
        plan.files.push_back({f.path, f.blake3, f.size});
        plan.total_bytes += f.size;
    }
    return plan;
}

// Whether the cache records this very release as applied.
bool recorded(const Updater& updater, const Manifest& m) {
    // The identity is compared and not just the stamp, since two different releases can carry the
    // same stamp. A missing or unreadable cache counts as not recorded.
    auto cache = AppliedCache::load(updater.cache_path());
    return cache && cache->identity == manifest_identity(m).value_or("");
}

// Two layers are checked: the planning must have succeeded, and the plan inside must be absent. A
// refused release is thus not mistaken for an up-to-date one.
bool nothing_to_do(const Result<std::optional<DeltaPlan>>& plan) {
    return plan && !plan->has_value();
}

constexpr const char* LAUNCHER_BLOCK =
    R"((title:"Kalmor",game_exe:"kalmor",update_source:"",news_url:"",feedback_url:""))";

// The two lists are chosen so that a step from one to the other covers each case: `kalmor` and
// `data/map.ron` change, `data/units.ron` stays the same, and `data/new/extra.bin` is new in a
// folder that does not exist yet. The old contents hold 7 + 10 + 5 = 22 bytes, a total that later
// progress checks rely on.
const Files OLD = {{"kalmor", "game v1"}, {"data/units.ron", "(units: 1)"}, {"data/map.ron", "(map)"}};
const Files NEW = {{"kalmor", "game v2"},
                   {"data/units.ron", "(units: 1)"},
                   {"data/map.ron", "(map 2)"},
                   {"data/new/extra.bin", "fresh"}};

// The whole road in one test: a first install, an update on top of it, the documents folded into
// the manifest, and a last plan that finds nothing left to do.
TEST(Update, BringsAnOldReleaseToANewOne) {
    TempDir root("install");
    Updater updater(root.path());
    MapFetcher old_fetcher(OLD);
    ASSERT_TRUE(update(updater, release(OLD, 100), old_fetcher));
    EXPECT_EQ(old_fetcher.asked.size(), 3u);
    // A file neither release names. The launcher's rules remove nothing, so it has to survive the
    // update.
    root.write("left-over-from-old", "kept");

    Manifest next = release(NEW, 200);
    next.launcher_config = LAUNCHER_BLOCK;
    next.plugins_manifest = "(plugins: [])";
    next.background_png = engine_pack::manifest::base64_encode(engine_pack::as_bytes("PNG bytes"));
    // The three documents were set after `release` had signed, so the signature is renewed over
    // the full manifest.
    next = signed_(next);

    auto plan = updater.plan(next, test_trust());
    ASSERT_TRUE(plan);
    ASSERT_TRUE(plan->has_value());
    // From the cache, not from the disk: only what changed since the applied release.
    EXPECT_THAT((*plan)->files, ElementsAre(DeltaFile{"kalmor", text_hash("game v2"), 7},
                                            DeltaFile{"data/map.ron", text_hash("(map 2)"), 7},
                                            DeltaFile{"data/new/extra.bin", text_hash("fresh"), 5}));
    // 7 bytes for `kalmor`, 7 for `data/map.ron` and 5 for the new file; the unchanged 10 bytes of
    // `data/units.ron` are not counted.
    EXPECT_EQ((*plan)->total_bytes, 19u);

    MapFetcher fetcher(NEW);
    Recorder recorder;
    auto applied = updater.apply(next, test_trust(), **plan, fetcher, recorder.callback());
    ASSERT_TRUE(applied) << applied.error().to_text();
    EXPECT_EQ(*applied, (Applied{true, 3, 19}));
    // `done` moves on only once a file is through both phases: the first file reports 0 while
    // downloading and while placing, the second starts at 7, the third at 14, and 19 appears only
    // with Done.
    EXPECT_THAT(recorder.seen,
                ElementsAre(Progress{0, 19, Phase::Downloading}, Progress{0, 19, Phase::Placing},
                            Progress{7, 19, Phase::Downloading}, Progress{7, 19, Phase::Placing},
                            Progress{14, 19, Phase::Downloading}, Progress{14, 19, Phase::Placing},
                            Progress{19, 19, Phase::Done}));

    for (const auto& [path, content] : NEW) EXPECT_EQ(root.read(path), content) << path;
    EXPECT_EQ(root.read("left-over-from-old"), "kept");
    EXPECT_EQ(root.read("launcher.ron"), LAUNCHER_BLOCK);
    EXPECT_EQ(root.read("plugins/plugins.ron"), "(plugins: [])");
    // The manifest carries the picture as Base64, but the file on disk must hold the decoded
    // bytes.
    EXPECT_EQ(root.read("background.png"), "PNG bytes");
    std::string skm = root.read("start.skm");
    auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(skm));
    ASSERT_TRUE(boot);
    // The bootstrap has to give back the manifest whole, since it is what names the installed
    // release when there is no cache.
    EXPECT_EQ(boot->manifest, next);
    EXPECT_EQ(AppliedCache::load(updater.cache_path()), *AppliedCache::from_manifest(next));
    EXPECT_FALSE(fs::exists(root / "kalmor.update-download"));

    // Applied: nothing more to do.
    EXPECT_TRUE(nothing_to_do(updater.plan(next, test_trust())));
    EXPECT_TRUE(recorded(updater, next));
}

// A replaced file keeps its bits, so an updated game still starts; a new game program is made
// executable, and every other new file is not.
TEST(Update, KeepsThePermissionBitsOfReplacedFilesAndMakesOnlyANewGameProgramExecutable) {
    using P = fs::perms;
    TempDir root("install");
    root.write("kalmor", "game v1");
    root.write("data/units.ron", "(units: 0)");
    // Bits that neither of the default modes would produce, so the checks at the end can tell kept
    // permissions from newly assigned ones.
    fs::permissions(root / "kalmor", P::owner_all | P::group_read | P::group_exec);
    fs::permissions(root / "data/units.ron", P::owner_read | P::owner_write);
    const Files files = {{"kalmor", "game v2"}, {"data/units.ron", "(units: 1)"}, {"tools/editor", "tool"}};
    // Each round installs into an empty folder, where every file is new. Naming a different
    // program each time shows that the bit follows the configured path and not a particular file.
    for (const char* game : {"kalmor", "tools/editor"}) {
        SCOPED_TRACE(game);
        TempDir fresh("install-new");
        MapFetcher fetcher(files);
        ASSERT_TRUE(update(Updater(fresh.path(), game), release(files, 100), fetcher));
        for (const auto& [path, content] : files) {
            const P mode = fs::status(fresh / path).permissions();
            // Only the owner's bit is looked at, because the umask of the test run may take bits
            // away from group and others.
            EXPECT_EQ((mode & P::owner_exec) != P::none, path == game) << path;
        }
    }
    MapFetcher fetcher(files);
    // The program named here is `tools/editor`, so `kalmor` can be executable afterwards only
    // because the replacement kept its old bits.
    ASSERT_TRUE(update(Updater(root.path(), "tools/editor"), release(files, 100), fetcher));
    EXPECT_EQ(root.read("kalmor"), "game v2");
    EXPECT_EQ(fs::status(root / "kalmor").permissions(), P::owner_all | P::group_read | P::group_exec);
    EXPECT_EQ(fs::status(root / "data/units.ron").permissions(), P::owner_read | P::owner_write);
    EXPECT_EQ(fs::status(root / "start.skm").permissions() & P::owner_exec, P::none);
}

// Covers a missing signature, contents changed after signing, a signature by another key, and a
// trust setting that demands a signature but has no key to check it with.
TEST(Update, ChecksTheSignatureBeforeAnythingElse) {
    TempDir root("install");
    Updater updater(root.path());
    Manifest good = release(OLD, 100);
    Manifest tampered = good;
    tampered.files[0].blake3 = text_hash("evil");
    // Correctly signed, but by a different pair, so it is the choice of key that is refused and
    // not the form of the signature.
    Manifest other_key = *engine_pack::manifest::sign_manifest(
        unsigned_release(OLD, 100), "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");

    EXPECT_THAT(updater.plan(unsigned_release(OLD, 100), test_trust()),
                FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID,
                          "the remote manifest carries no signature, and this build requires one"));
    EXPECT_THAT(updater.plan(tampered, test_trust()), FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID));
    EXPECT_THAT(updater.plan(other_key, test_trust()), FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID));
    EXPECT_THAT(updater.plan(good, TrustConfig{std::nullopt, true}),
                FailsWith(ErrorCode::INVALID_ARGUMENT,
                          "signature enforcement is on but no public key is compiled in"));

    // apply checks again: a plan made for one manifest does not carry another past the check.
    MapFetcher fetcher(OLD);
    EXPECT_THAT(updater.apply(tampered, test_trust(), every_file(tampered), fetcher, {}),
                FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID));
    EXPECT_TRUE(fetcher.asked.empty());
    // Not even a working file may be left behind: the refusal comes before anything is written to
    // the folder.
    EXPECT_TRUE(fs::is_empty(root.path()));
}

// Walks through the sources of the installed stamp in the order they are consulted: first the
// cache, then `start.skm`, then none.
TEST(Update, RefusesRollbacksAndKeepsOneRuleForEqualStamps) {
    TempDir root("install");
    Updater updater(root.path());
    MapFetcher fetcher(OLD);
    Manifest installed = release(OLD, 100);
    ASSERT_TRUE(update(updater, installed, fetcher));
    // The requests of the first install are forgotten, so the later check sees only those made by
    // the refused plans.
    fetcher.asked.clear();

    EXPECT_THAT(updater.plan(release(NEW, 99), test_trust()),
                FailsWith(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                          "refusing a rollback: the remote build stamp 99 is older than the installed 100"));
    // The same release again passes (and has nothing to do); another one with the same stamp
    // is refused, as the game program's updater refuses it.
    EXPECT_TRUE(nothing_to_do(updater.plan(installed, test_trust())));
    EXPECT_THAT(
        updater.plan(release(NEW, 100), test_trust()),
        FailsWith(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                  "refusing a rollback: the remote build stamp 100 is not newer than the installed 100, "
                  "yet it names another release"));
    EXPECT_TRUE(fetcher.asked.empty());
    EXPECT_EQ(AppliedCache::load(updater.cache_path())->built_at, 100u);

    // Without a readable cache the installed bootstrap still holds the stamp; without either
    // there is none to compare with.
    fs::remove(updater.cache_path());
    // The stamp 100 now comes from the `start.skm` that the first update wrote, and the refusal
    // reads the same as with the cache.
    EXPECT_THAT(updater.plan(release(NEW, 99), test_trust()),
                FailsWith(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                          "refusing a rollback: the remote build stamp 99 is older than the installed 100"));
    fs::remove(root / "start.skm");
    EXPECT_TRUE(updater.plan(release(NEW, 99), test_trust()));
}

// A shipped package has its files and `start.skm` but no cache yet.
TEST(Update, WithoutACacheTheInstalledBootstrapRefusesOlderReleases) {
    const Files shipped = {{"kalmor", "game v5"}};
    TempDir root("install");
    root.write("kalmor", "game v5");
    Manifest installed = release(shipped, 5);
    auto skm = engine_pack::skm::write_skm(installed);
    ASSERT_TRUE(skm);
    // Written by hand and not by an update, because an update would leave a cache as well and hide
    // the case under test.
    root.write("start.skm", std::string_view(reinterpret_cast<const char*>(skm->data()), skm->size()));
    Updater updater(root.path());
    MapFetcher fetcher(Files{{"kalmor", "game v4"}});
    Manifest older = release({{"kalmor", "game v4"}}, 4);

    EXPECT_THAT(updater.plan(older, test_trust()),
                FailsWith(ErrorCode::UPDATE_ROLLBACK_REFUSED,
                          "refusing a rollback: the remote build stamp 4 is older than the installed 5"));
    // apply checks on its own as well.
    EXPECT_THAT(updater.apply(older, test_trust(), every_file(older), fetcher, {}),
                FailsWith(ErrorCode::UPDATE_ROLLBACK_REFUSED));
    EXPECT_TRUE(fetcher.asked.empty());
    EXPECT_EQ(root.read("kalmor"), "game v5");
    // The refused apply must not have written its own bootstrap either, or the installed stamp
    // would drop to 4 and the older release would pass next time.
    EXPECT_EQ(engine_pack::skm::read_skm(engine_pack::as_bytes(root.read("start.skm")))->manifest.built_at,
              5u);
    EXPECT_FALSE(fs::exists(updater.cache_path()));

    // The release in place passes and has nothing to do; another one with its stamp does not.
    EXPECT_TRUE(nothing_to_do(updater.plan(installed, test_trust())));
    EXPECT_THAT(updater.plan(release({{"kalmor", "other"}}, 5), test_trust()),
                FailsWith(ErrorCode::UPDATE_ROLLBACK_REFUSED));
    EXPECT_TRUE(updater.plan(release({{"kalmor", "game v6"}}, 6), test_trust()));
    // A damaged bootstrap names no release.
    root.write("start.skm", "SKM garbage");
    EXPECT_TRUE(updater.plan(older, test_trust()));
}

// With a cache, planning compares the manifest with the recorded hashes and does not read the
// files, so a deleted file goes unnoticed. Without it the installed files are hashed, and the loss
// shows.
TEST(Update, TrustsTheCacheOverTheDiskUntilItIsGone) {
    TempDir root("install");
    Updater updater(root.path());
    MapFetcher fetcher(OLD);
    Manifest installed = release(OLD, 100);
    ASSERT_TRUE(update(updater, installed, fetcher));
    fs::remove(root / "data/map.ron");

    EXPECT_TRUE(nothing_to_do(updater.plan(installed, test_trust())));
    fs::remove(updater.cache_path());
    auto plan = updater.plan(installed, test_trust());
    ASSERT_TRUE(plan && plan->has_value());
    // The other two files still hash to what the manifest names, so only the deleted one is
    // fetched, with its 5 bytes.
    EXPECT_THAT((*plan)->files, ElementsAre(DeltaFile{"data/map.ron", text_hash("(map)"), 5}));
}

TEST(Update, RefusesTamperedDownloads) {
    TempDir root("install");
    Updater updater(root.path());
    MapFetcher fetcher(OLD);
    // As long as the declared content, 10 bytes, so the size bound lets it through and only the
    // hash can catch it.
    fetcher.served["data/units.ron"] = "(units: 9)";
    Recorder recorder;
    auto r = update(updater, release(OLD, 100), fetcher, &recorder);
    EXPECT_THAT(r, FailsWith(ErrorCode::UPDATE_HASH_MISMATCH,
                             "the fetched bytes for \"data/units.ron\" hash to " + text_hash("(units: 9)") +
                                 ", but the manifest promises " + text_hash("(units: 1)") + "; refusing it"));
    // The first file had arrived whole, yet nothing of the release is placed.
    EXPECT_FALSE(fs::exists(root / "kalmor"));
    EXPECT_FALSE(fs::exists(root / "kalmor.update-download"));
    EXPECT_FALSE(fs::exists(root / "data/units.ron"));
    EXPECT_FALSE(fs::exists(root / "data/units.ron.update-download"));
    // A failure is reported once, even though it ends both the download and the apply.
    EXPECT_EQ(std::count_if(recorder.seen.begin(), recorder.seen.end(),
                            [](const Progress& p) { return p.phase == Phase::Failed; }),
              1);
    // `kalmor` had arrived with its 7 of the 22 bytes when the second file was refused.
    EXPECT_EQ(recorder.seen.back(), (Progress{7, 22, Phase::Failed}));

    // A hash written in capitals never matches the computed one.
    Manifest upper = unsigned_release({{"kalmor", "game v1"}}, 100);
    for (char& c : upper.files[0].blake3) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper = signed_(upper);
    TempDir fresh("install");
    // The right content is in place already, yet the plan still lists the file, because hashes are
    // compared as text.
    fresh.write("kalmor", "game v1");
    Updater second(fresh.path());
    MapFetcher plain(Files{{"kalmor", "game v1"}});
    EXPECT_THAT(update(second, upper, plain), FailsWith(ErrorCode::UPDATE_HASH_MISMATCH));
}

// Sends without end, noting how large the staging file has grown before each piece.
class EndlessFetcher : public FileFetcher {
public:
    explicit EndlessFetcher(fs::path staging) : staging_(std::move(staging)) {}
    Result<void> fetch(std::string_view, std::uint64_t, const ByteSink& sink) override {
        // Three does not divide the 7 declared bytes, so the limit falls inside a piece and not
        // between two.
        const std::string piece(3, 'x');
        // The cap ends the loop if the sink never refuses, so a missing bound fails the test and
        // does not hang it.
        while (pieces < 100000) {
            std::error_code ec;
            const std::uint64_t size = fs::file_size(staging_, ec);
            // On an error `file_size` returns the largest possible value, which would spoil the
            // maximum if it were taken in.
            if (!ec) largest = std::max(largest, size);
            ++pieces;
            if (auto taken = sink(engine_pack::as_bytes(piece)); !taken) return taken;
        }
        return {};
    }
    std::uint64_t pieces = 0;
    std::uint64_t largest = 0;

private:
    fs::path staging_;
};

// What the signed manifest declares bounds a download: the staging file never grows past it, and
// the first byte beyond ends the download.
TEST(Update, StopsADownloadThatRunsPastItsDeclaredSize) {
    TempDir root("install");
    Updater updater(root.path());
    EndlessFetcher endless(root / "kalmor.update-download");
    Recorder recorder;
    EXPECT_THAT(update(updater, release({{"kalmor", "game v1"}}, 100), endless, &recorder),
                FailsWith(ErrorCode::UPDATE_HASH_MISMATCH,
                          "the fetched bytes for \"kalmor\" run past the 7 bytes the manifest declares; "
                          "refusing them"));
    EXPECT_EQ(endless.pieces, 3u);  // 3 + 3 bytes taken, the third piece would pass 7
    // A piece that crosses the limit is refused whole, so the file holds 6 bytes when the third
    // piece is sent.
    EXPECT_LE(endless.largest, 7u);
    EXPECT_FALSE(fs::exists(root / "kalmor.update-download"));
    EXPECT_FALSE(fs::exists(root / "kalmor"));
    EXPECT_EQ(recorder.seen.back().phase, Phase::Failed);
}

// A fetch that fails on the third of five files, followed by a second attempt over the traces of a
// killed one.
TEST(Update, AFailureMidwayLeavesAWorkingInstallationThatTheNextRunCompletes) {
    const Files five = {{"a", "1"}, {"b", "22"}, {"c", "333"}, {"d", "4444"}, {"e", "55555"}};
    const Files five_new = {{"a", "1!"}, {"b", "22!"}, {"c", "333!"}, {"d", "4444!"}, {"e", "55555!"}};
    TempDir root("install");
    Updater updater(root.path());
    MapFetcher first(five);
    ASSERT_TRUE(update(updater, release(five, 1), first));
    // The cache and the bootstrap are kept as text, to show that the failed update left both
    // records of the old release untouched.
    const std::string cache_before = root.read(".update-cache.ron");
    const std::string skm_before = root.read("start.skm");

    MapFetcher broken(five_new);
    broken.fail_on = "c";
    Recorder recorder;
    Manifest next = release(five_new, 2);
    EXPECT_THAT(update(updater, next, broken, &recorder),
                FailsWith(ErrorCode::IO_READ_FAILED, "no route to c"));
    // Nothing is swapped in before every file arrived: the old release stays whole.
    for (const auto& [path, content] : five) {
        EXPECT_EQ(root.read(path), content) << path;
        EXPECT_FALSE(fs::exists(root / (path + ".update-download"))) << path;
    }
    EXPECT_EQ(root.read(".update-cache.ron"), cache_before);
    EXPECT_EQ(root.read("start.skm"), skm_before);
    // `a` and `b` had arrived with 2 + 3 bytes; the five new contents together make 2 + 3 + 4 + 5
    // + 6 = 20.
    EXPECT_EQ(recorder.seen.back(), (Progress{5, 20, Phase::Failed}));

    // As if the process had died while placing: a half-written staging file and a side file.
    root.write("d.update-download", "half");
    root.write("e.old-update", "old bytes");
    MapFetcher good(five_new);
    auto plan = updater.plan(next, test_trust());
    ASSERT_TRUE(plan && plan->has_value());
    EXPECT_EQ((*plan)->files.size(), 5u);  // against the old cache: the two placed ones again too
    ASSERT_TRUE(updater.apply(next, test_trust(), **plan, good, {}));
    for (const auto& [path, content] : five_new) EXPECT_EQ(root.read(path), content);
    // Leftover working files are cleared by the update itself, whether they stem from staging or
    // from the swap.
    EXPECT_FALSE(fs::exists(root / "d.update-download"));
    EXPECT_FALSE(fs::exists(root / "e.old-update"));
    EXPECT_TRUE(recorded(updater, next));
}

TEST(Update, RefusesManifestPathsThatLeaveTheInstallation) {
    TempDir parent("parent");
    // The installation sits one level down, so a path that climbs out would still land in the
    // temporary folder, where the checks below can see it.
    fs::create_directory(parent / "install");
    Updater updater(parent / "install");
    // The signature is valid, so it is the path rule alone that refuses the release.
    Manifest evil = release({{"../evil", "x"}}, 1);
    MapFetcher fetcher(Files{{"../evil", "x"}});
    EXPECT_THAT(update(updater, evil, fetcher), FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                                                          "refusing the update path \"../evil\": "
                                                          "it contains an empty, '.' or '..' component"));
    EXPECT_FALSE(fs::exists(parent / "evil"));
    EXPECT_FALSE(fs::exists(parent / "evil.update-download"));
}

// A refused name anywhere in the plan stops the apply before its first download.
TEST(Update, RefusesEveryBadPathBeforeFetchingAnything) {
    const std::pair<std::string, std::string> cases[] = {
        {"data/a:b", "it contains a drive or scheme prefix"},
        {"data/a\x01", "it contains a NUL or control character"},
        {".update-cache.ron", "it names the updater's own cache"},
    };
    for (const auto& [path, reason] : cases) {
        TempDir root("install");
        Updater updater(root.path());
        // The harmless file comes first: if paths were checked one at a time during the downloads,
        // `kalmor` would already have been fetched.
        const Files files = {{"kalmor", "game"}, {path, "x"}};
        MapFetcher fetcher(files);
        EXPECT_THAT(update(updater, release(files, 1), fetcher),
                    FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                              "refusing the update path " + engine_core::quoted(path) + ": " + reason));
        EXPECT_TRUE(fetcher.asked.empty()) << path;
        EXPECT_FALSE(fs::exists(root / "kalmor")) << path;
    }
}

// A release with no files to fetch must still be written to the cache, or it would be found new on
// every start.
TEST(Update, AnEmptyPlanStillRecordsTheRelease) {
    TempDir root("install");
    Updater updater(root.path());
    Manifest m = release({}, 7);
    MapFetcher fetcher(Files{});
    Recorder recorder;
    auto r = updater.apply(m, test_trust(), DeltaPlan{}, fetcher, recorder.callback());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Applied{true, 0, 0}));
    // With no file to download or place, Done is the only event, at 0 of 0.
    EXPECT_THAT(recorder.seen, ElementsAre(Progress{0, 0, Phase::Done}));
    EXPECT_TRUE(recorded(updater, m));
}

// The documents folded into the manifest are prepared before the first download, so one that
// cannot be decoded costs no traffic and changes nothing.
TEST(Update, RefusesABackgroundThatIsNotBase64BeforeFetching) {
    TempDir root("install");
    Updater updater(root.path());
    Manifest m = unsigned_release(OLD, 1);
    m.background_png = "not base64!";
    // Signed with the bad picture in it, so that the refusal comes from decoding and not from the
    // signature.
    m = signed_(m);
    MapFetcher fetcher(OLD);
    EXPECT_THAT(update(updater, m, fetcher),
                AllOf(FailsWith(ErrorCode::RECORD_PARSE_FAILED), MessageContains("background picture")));
    EXPECT_TRUE(fetcher.asked.empty());
}

TEST(DeltaPlan, SaturatesTheTotal) {
    Manifest m;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    m.files = {{"a", max - 1, "x"}, {"b", 5, "y"}, {"c", 1, "z"}};
    TempDir root("install");
    // Nothing is installed, so all three files count: the largest value less one, plus 5, would
    // wrap round, stays at the largest value instead, and the final 1 leaves it there.
    EXPECT_EQ(plan_release(root.path(), {}, {}, m, {})->fetch.total_bytes, max);
    // With `a` already in place under the same hash, only 5 + 1 bytes remain.
    EXPECT_EQ(plan_release(root.path(), {}, {{"a", "x"}}, m, {})->fetch.total_bytes, 6u);
}

TEST(StagingPath, SitsBesideTheTargetUnderItsWholeName) {
    // The suffix follows the full file name, extensions included, so files that differ only in
    // their extension get separate staging files.
    EXPECT_EQ(staging_path("/inst/data/app.tar.gz"), fs::path("/inst/data/app.tar.gz.update-download"));
    // A path ending in a slash has an empty file name, which leaves the suffix alone inside that
    // folder.
    EXPECT_EQ(staging_path("/inst/data/"), fs::path("/inst/data/.update-download"));
}

TEST(TrustConfig, ProductionRequiresTheCompiledKey) {
    TrustConfig production = TrustConfig::production();
    EXPECT_TRUE(production.require_signature);
    EXPECT_EQ(production.public_key, std::string(release_public_key()));
    // 64 hex digits are the 32 bytes of an Ed25519 public key.
    EXPECT_EQ(release_public_key().size(), 64u);
    // The seed of the test pair is public, so a build that trusted its key would accept releases
    // signed by anyone.
    EXPECT_NE(release_public_key(), TEST_KEY);
}

}  // namespace
}  // namespace update_core
