/*
 * Packs small temporary folders and checks what comes out, down to whether the updaters take it.
 * The fixture supplies a key pair, a release folder, an empty folder for blobs and valid options;
 * a test fills the release folder, changes the options it needs, calls `pack_release` and reads
 * `start.skm` back through `written()`. The last test hands the result to the plug-in's update and
 * to the launcher's update core, the latter through a fetcher that serves the folder.
 */
#include "plugins/update/release.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/launcher_updater.hpp"
#include "plugins/update/fixtures_test.hpp"
#include "plugins/update/pack_update.hpp"
#include "update_core/update.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
namespace manifest_ns = engine_pack::manifest;
using engine_test_support::TempDir;
using test::failed_with;
using test::read_bytes;
using test::write_bytes;

class ReleasePacker : public ::testing::Test {
protected:
    test::SigningPair key = test::make_signing_pair();
    TempDir release{"release"};
    TempDir blobs{"blobs"};

    // Valid as it stands, so a test that alters one option gets the refusal for that option.
    // Neither `pack` nor `entries_out` is set.
    ReleaseOptions options() const {
        ReleaseOptions o;
        o.source = "https://updates.example/kalmor";
        o.engine_version = "0.1.0";
        o.game_version = "1.2.0";
        o.release_dir = release.path();
        o.game = "kalmor3d";
        o.signing_seed = key.seed;
        o.built_at = 77;
        return o;
    }
    test::Manifest written() const { return test::bootstrap_of(release / "start.skm"); }
};

// Of the ten paths written in the loop three remain. `walk_dir` drops the top-level
// `manifest.ron`, the lock file and both `.update-temp` folders; `loose_package_files` drops
// `version.txt`, `update-quelle.txt` and the old `start.skm`. Each file holds its own path as
// content, which is why `alpha.txt` is expected with size 9.
TEST_F(ReleasePacker, ListsLooseFilesInByteOrderAndFoldsTheReleaseTexts) {
    for (const char* path :
         {"alpha.txt", "Zeta.txt", "sub/manifest.ron", "manifest.ron", "version.txt", "update-quelle.txt",
          "start.skm", ".update-temp/x", "sub/.update-temp/y", ".update-lock"})
        write_bytes(release / path, path);
    write_bytes(release / "launcher.ron", "(title: \"Kalmor\")");
    write_bytes(release / "plugins/plugins.ron", "(plugins: [])");
    // The length is given because the data has a NUL in it; built from the bare literal, the
    // string would end after `PNG`.
    write_bytes(release / "background.png", std::string("\x89PNG\0\1", 6));
    fs::create_symlink(release / "alpha.txt", release / "link.txt");

    auto summary = pack_release(options());
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(*summary, (ReleaseSummary{{"launcher.ron", "plugins/plugins.ron", "background.png"}, 0, 3}));
    const test::Manifest m = written();
    std::vector<std::string> paths;
    for (const auto& f : m.files) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Zeta.txt", "alpha.txt", "sub/manifest.ron"}));
    EXPECT_EQ(m.files[1], (test::FileEntry{"alpha.txt", 9, test::hash_of("alpha.txt")}));
    EXPECT_EQ(m.launcher_config, "(title: \"Kalmor\")");
    EXPECT_EQ(m.plugins_manifest, "(plugins: [])");
    EXPECT_EQ(m.background_png,
              manifest_ns::base64_encode(engine_pack::as_bytes(std::string("\x89PNG\0\1", 6))));
    EXPECT_EQ(m.source, "https://updates.example/kalmor");
    EXPECT_EQ(m.game_version, "1.2.0");
    EXPECT_EQ(m.engine_version, "0.1.0");
    EXPECT_EQ(m.build_compat_hash, 0u);
    EXPECT_EQ(m.built_at, 77u);
    EXPECT_TRUE(m.pack_entries.empty());
    EXPECT_TRUE(manifest_ns::verify_manifest_keyed(m, key.public_key, manifest_ns::SignatureRule::Required));
}

// Absence has to survive writing and reading back as no value, which is different from an empty
// text.
TEST_F(ReleasePacker, LeavesTheOptionalTextsOutWhenTheFolderHasNone) {
    write_bytes(release / "kalmor", "game");
    auto summary = pack_release(options());
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_TRUE(summary->folded.empty());
    const test::Manifest m = written();
    EXPECT_EQ(m.launcher_config, std::nullopt);
    EXPECT_EQ(m.plugins_manifest, std::nullopt);
    EXPECT_EQ(m.background_png, std::nullopt);
}

TEST_F(ReleasePacker, SplitsThePackIntoBlobsNamedByPayloadHash) {
    const std::string pack = test::pack_of({{"a", "A"}, {"b", "B"}});
    write_bytes(release / "data/game.sk2", pack);
    ReleaseOptions o = options();
    o.pack = "data/game.sk2";
    o.entries_out = blobs.path();
    auto summary = pack_release(o);
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(summary->pack_entries, 2u);
    EXPECT_EQ(summary->files, 0u);
    const auto raw = engine_pack::pack::read_raw(engine_pack::as_bytes(pack));
    const test::Manifest m = written();
    ASSERT_EQ(m.pack_entries.size(), 2u);
    // Compared by index, so this also pins down that the manifest keeps the order in which the
    // pack stores its entries.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& entry = raw->entries[i];
        const auto& listed = m.pack_entries[i];
        EXPECT_EQ(listed.pack, "data/game.sk2");
        EXPECT_EQ(listed.name_hash, engine_pack::pack::name_hash_hex(entry.name_hash));
        EXPECT_EQ(listed.size, entry.payload.size());
        EXPECT_EQ(listed.blake3, manifest_ns::hash_bytes(entry.payload));
        // Rebuilt as nonce then payload, while the file is looked up by the hash of the payload
        // alone.
        std::string blob(entry.nonce.begin(), entry.nonce.end());
        blob.append(entry.payload.begin(), entry.payload.end());
        EXPECT_EQ(read_bytes(blobs / "data/game.sk2" / listed.blake3), blob);
    }
}

TEST_F(ReleasePacker, RefusesBeforeWritingAnything) {
    write_bytes(release / "data/game.sk2", test::pack_of({{"a", "A"}}));
    // A loose file may hold any bytes. This one stays in the folder through all cases, and the bad
    // seed case, which gets past the walk, still fails for its seed and not for this content.
    write_bytes(release / "bad.ron", "\xFF");
    struct Case {
        std::function<void(ReleaseOptions&)> change;
        ErrorCode code;
        std::string part;
    };
    // The cases stop at different depths: the missing `entries_out` before any file is read, the
    // bad path before the pack is opened, the wrong tag after the pack is parsed, and the bad seed
    // only at signing, when everything else has been gathered.
    const Case cases[] = {
        {[](ReleaseOptions& o) { o.pack = "data/game.sk2"; }, ErrorCode::INVALID_ARGUMENT,
         "--entries-out is required together with --pack"},
        {[&](ReleaseOptions& o) {
             o.pack = "data/game.sk2";
             o.entries_out = blobs.path();
             o.game = "other\"game";
         },
         ErrorCode::INVALID_ARGUMENT,
         "the pack data/game.sk2 carries a different game tag than --game \"other\\\"game\"; --pack points "
         "at the "
         "wrong pack"},
        {[&](ReleaseOptions& o) {
             o.pack = "../game.sk2";
             o.entries_out = blobs.path();
         },
         ErrorCode::UPDATE_PATH_ESCAPE, "is rejected"},
        {[](ReleaseOptions& o) { o.signing_seed = "not hex"; }, ErrorCode::UPDATE_SIGNATURE_INVALID, ""},
    };
    for (const Case& c : cases) {
        ReleaseOptions o = options();
        c.change(o);
        EXPECT_TRUE(failed_with(pack_release(o), c.code, c.part)) << c.part;
        EXPECT_FALSE(fs::exists(release / "start.skm"));
        EXPECT_TRUE(fs::is_empty(blobs.path()));
    }
    // Added only after the loop: texts are read before signing, so with this file in place the bad
    // seed case would end in `RECORD_PARSE_FAILED` instead.
    write_bytes(release / "launcher.ron", "\xFF");
    EXPECT_TRUE(failed_with(pack_release(options()), ErrorCode::RECORD_PARSE_FAILED,
                            "launcher.ron is not valid UTF-8 and cannot be folded into start.skm"));
}

// A name that every installation would refuse is refused at packing, before anything is signed.
TEST_F(ReleasePacker, RefusesFileNamesThatInstallationsRefuse) {
    write_bytes(release / "kalmor", "game");
    struct Case {
        std::string name;
        std::string reason;
    };
    // The literals with control characters are split because a hex escape takes every hex digit
    // that follows, and `b` is one. Bytes C2 85 are valid UTF-8 for U+0085, a C1 control, so that
    // name gets past the UTF-8 rule and is refused for the character itself.
    const Case cases[] = {
        {"data/a:b", "manifest path \"data/a:b\" is rejected: it contains a drive or scheme prefix"},
        {"data/a\\b", "manifest path \"data/a\\\\b\" is rejected: it contains a backslash"},
        {"data/a\x01"
         "b",
         "is rejected: it contains a NUL or control character"},
        {"data/a\xC2\x85"
         "b",
         "is rejected: it contains a NUL or control character"},
        {".update-cache.ron",
         "manifest path \".update-cache.ron\" is rejected: it names the updater's own cache"},
        // The updaters' own working names.
        {"data/b.update-download",
         "manifest path \"data/b.update-download\" is rejected: it ends in .update-download"},
        {"x.old-update", "manifest path \"x.old-update\" is rejected: it ends in .old-update"},
        {"data/game.sk2.rebuild-temp", "is rejected: it ends in .rebuild-temp"},
        // Listed under U+FFFD it would name a file the source does not have.
        {"data/\xFF.bin", "is rejected: it is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        write_bytes(release / c.name, "x");
        EXPECT_TRUE(failed_with(pack_release(options()), ErrorCode::UPDATE_PATH_ESCAPE, c.reason)) << c.name;
        EXPECT_FALSE(fs::exists(release / "start.skm")) << c.name;
        // Each bad file goes before the next is written, so a refusal belongs to one name. The
        // emptied `data` folder may stay, since folders are not listed.
        fs::remove(release / c.name);
    }
    ASSERT_TRUE(pack_release(options()));
    EXPECT_EQ(written().files.size(), 1u);
}

// Fetches from a release folder, for the launcher's update core.
class FolderFetcher final : public update_core::FileFetcher {
public:
    explicit FolderFetcher(fs::path dir) : dir_(std::move(dir)) {}
    // Delivers the whole file in one call and ignores the size argument; returning the sink's
    // result lets a refusal by the receiver reach the updater.
    engine_core::Result<void> fetch(std::string_view path, std::uint64_t,
                                    const update_core::ByteSink& sink) override {
        return sink(engine_pack::as_bytes(read_bytes(dir_ / path)));
    }

private:
    fs::path dir_;
};

TEST_F(ReleasePacker, BothUpdatersAcceptItsReleaseAndRefuseItAfterAOneByteChange) {
    write_bytes(release / "kalmor", "game");
    write_bytes(release / "data/units.ron", "units");
    ASSERT_TRUE(pack_release(options()));

    // Each updater gets its own installation, so neither can succeed on files the other has put
    // there.
    TempDir by_plugin("install");
    auto plugin = perform_skm_update_keyed(
        by_plugin.path(), {.source = release.path().string(), .local_only = true, .key = key.public_key});
    ASSERT_TRUE(plugin) << error_text(plugin.error());
    EXPECT_TRUE(plugin->applied);
    EXPECT_EQ(by_plugin.read("data/units.ron"), "units");

    TempDir by_launcher("install");
    const update_core::TrustConfig trust{key.public_key, true};
    update_core::test::LauncherUpdater updater(by_launcher.path());
    const test::Manifest manifest = written();
    auto plan = updater.plan(manifest, trust);
    // Two conditions: planning succeeded, and it yielded a plan, as the result wraps a value that
    // may be empty.
    ASSERT_TRUE(plan && *plan);
    FolderFetcher fetcher(release.path());
    ASSERT_TRUE(updater.apply(manifest, trust, **plan, fetcher, {}));
    EXPECT_EQ(by_launcher.read("kalmor"), "game");

    // One byte of the signed text changed: neither updater takes it.
    test::Manifest changed = manifest;
    // `1.2.0` becomes `2.2.0` while the old signature stays in place.
    changed.game_version[0] = '2';
    test::write_bootstrap(release / "start.skm", changed);
    TempDir fresh("install");
    EXPECT_TRUE(failed_with(
        perform_skm_update_keyed(
            fresh.path(), {.source = release.path().string(), .local_only = true, .key = key.public_key}),
        ErrorCode::UPDATE_SIGNATURE_INVALID));
    const auto refused = update_core::test::LauncherUpdater(fresh.path()).plan(changed, trust);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::UPDATE_SIGNATURE_INVALID);

    // One byte of a released file changed: its hash no longer matches.
    ASSERT_TRUE(pack_release(options()));
    // The release was packed again first so that its signature is valid once more. `gamf` is as
    // long as `game`, so the size still matches at 4 bytes and only the hash can tell them apart.
    write_bytes(release / "kalmor", "gamf");
    EXPECT_TRUE(failed_with(
        perform_skm_update_keyed(
            fresh.path(), {.source = release.path().string(), .local_only = true, .key = key.public_key}),
        ErrorCode::UPDATE_HASH_MISMATCH));
    // The refused bytes must not end up under the file's real name in the installation.
    EXPECT_FALSE(fs::exists(fresh / "kalmor"));
}

}  // namespace
}  // namespace update_plugin
