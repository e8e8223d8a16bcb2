/*
 * Each test builds two folders, an installed release and a published one, runs the update between
 * them and checks both the returned summary or error and the files left on disk. The fixture signs
 * both releases with a single key and hands its public half to the update, so a test that wants a
 * refusal must spoil exactly one thing after publishing. Summaries are compared whole, which pins
 * the order of the path lists as well as their contents. Refusal tests also look at the
 * installation afterwards, because an error alone does not show that nothing was written.
 */
#include "plugins/update/file_set.hpp"

#include <gtest/gtest.h>

#include "plugins/update/commands.hpp"
#include "plugins/update/fixtures_test.hpp"
#include "update_core/update.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using test::failed_with;
using test::read_bytes;
using test::write_bytes;

// An installation and its source folder, both from releases signed with a key made here.
class FileSetUpdate : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no key, installation or source
    // folder is shared between tests.
    test::SigningPair key = test::make_signing_pair();
    TempDir install{"install"};
    TempDir source{"source"};

    // The default versions differ, 1.0.0 here and 1.1.0 in `publish`, so a summary shows which
    // manifest each version was read from.
    void install_release(const std::map<std::string, std::string>& files, std::uint64_t built_at,
                         const std::string& version = "1.0.0") {
        test::file_set_release(install.path(), files, key, built_at, version);
    }
    void publish(const std::map<std::string, std::string>& files, std::uint64_t built_at,
                 const std::string& version = "1.1.0") {
        test::file_set_release(source.path(), files, key, built_at, version);
    }
    // Calls the form that takes a path, which takes the lock itself, so a test must not hold the
    // installation around it. `signature_required` keeps its default of true, and that is why the
    // signature tests need no extra option.
    UpdateResult<UpdateSummary> update(bool dry_run = false) {
        return perform_update_keyed(install.path(), {.source = source.path().string(),
                                                     .dry_run = dry_run,
                                                     .local_only = true,
                                                     .key = key.public_key});
    }
};

TEST_F(FileSetUpdate, AFreshInstallationFetchesEveryFileAndWritesTheManifest) {
    publish({{"kalmor", "game"}, {"data/units.ron", "units"}}, 5);
    auto summary = update();
    ASSERT_TRUE(summary) << error_text(summary.error());
    // The fields are downloaded, deleted, local version, remote version, unchanged and applied.
    // The local version is empty because no manifest was installed, and "data/units.ron" precedes
    // "kalmor" because the fixture lists files in the order of a sorted map.
    EXPECT_EQ(*summary, (UpdateSummary{{"data/units.ron", "kalmor"}, {}, "", "1.1.0", 0, true}));
    EXPECT_EQ(install.read("data/units.ron"), "units");
    EXPECT_EQ(install.read("kalmor"), "game");
    EXPECT_EQ(install.read("manifest.ron"), source.read("manifest.ron"));
    // The staging folder must be gone after a success too, not only after a failure.
    EXPECT_FALSE(fs::exists(install / ".update-temp"));

    // Run again: nothing to do, and the equal build stamp of the same release is no rollback.
    auto again = update();
    ASSERT_TRUE(again) << error_text(again.error());
    // The local version now comes from the manifest the first run wrote. Both files match, so two
    // are unchanged and nothing counts as applied.
    EXPECT_EQ(*again, (UpdateSummary{{}, {}, "1.1.0", "1.1.0", 2, false}));
}

// A package without a manifest, as `project build` makes one: the files the release lists are
// hashed where they stand, and only those that differ are fetched.
TEST_F(FileSetUpdate, APackageWithoutAManifestFetchesOnlyTheFilesThatDiffer) {
    // This file already has the published bytes, so it is the one counted as unchanged although no
    // local manifest vouches for it.
    install.write("kalmor", "game");
    install.write("data/units.ron", "old units");
    publish({{"kalmor", "game"}, {"data/units.ron", "units"}, {"data/new.ron", "new"}}, 5);
    auto dry = update(true);
    ASSERT_TRUE(dry) << error_text(dry.error());
    // The dry run must promise the same lists and counts as the real run below; only `applied`
    // differs.
    EXPECT_EQ(*dry, (UpdateSummary{{"data/new.ron", "data/units.ron"}, {}, "", "1.1.0", 1, false}));
    auto summary = update();
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(*summary, (UpdateSummary{{"data/new.ron", "data/units.ron"}, {}, "", "1.1.0", 1, true}));
    EXPECT_EQ(install.read("data/units.ron"), "units");
    EXPECT_EQ(install.read("manifest.ron"), source.read("manifest.ron"));
}

TEST_F(FileSetUpdate, SwapsInChangedFilesRemovesDroppedOnesAndLeavesUnlistedOnes) {
    install_release({{"a.txt", "old a"}, {"b.txt", "b"}, {"gone.txt", "gone"}}, 5);
    // Neither manifest lists this file. Removal goes by what the old manifest lists and the new
    // one lacks, so a player's own files stay.
    install.write("saves/mine.sav", "mine");
    publish({{"a.txt", "new a"}, {"b.txt", "b"}, {"c.txt", "c"}}, 6);
    auto summary = update();
    ASSERT_TRUE(summary) << error_text(summary.error());
    // a.txt changed and c.txt is new, so both are fetched; gone.txt is only in the old manifest,
    // so it is deleted; b.txt has the same hash in both and is the one unchanged file.
    EXPECT_EQ(*summary, (UpdateSummary{{"a.txt", "c.txt"}, {"gone.txt"}, "1.0.0", "1.1.0", 1, true}));
    EXPECT_EQ(install.read("a.txt"), "new a");
    EXPECT_EQ(install.read("c.txt"), "c");
    EXPECT_FALSE(fs::exists(install / "gone.txt"));
    EXPECT_EQ(install.read("saves/mine.sav"), "mine");
}

TEST_F(FileSetUpdate, ADryRunTellsWhatWouldChangeAndWritesNothing) {
    install_release({{"a.txt", "old a"}, {"gone.txt", "gone"}}, 5);
    // Kept from before the run, since the manifest is the record that a dry run could rewrite
    // without touching a listed file.
    const std::string manifest = install.read("manifest.ron");
    publish({{"a.txt", "new a"}}, 6);
    auto summary = update(true);
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(*summary, (UpdateSummary{{"a.txt"}, {"gone.txt"}, "1.0.0", "1.1.0", 0, false}));
    EXPECT_EQ(install.read("a.txt"), "old a");
    EXPECT_EQ(install.read("gone.txt"), "gone");
    EXPECT_EQ(install.read("manifest.ron"), manifest);
}

// A release that changes anything must be newer than the installed one; one that changes
// nothing is not held to it.
TEST_F(FileSetUpdate, RefusesAnOlderOrEquallyStampedReleaseThatChangesAnything) {
    // With stamp 5 installed, 5 and 4 are both refused when the bytes differ, in a dry run as
    // well, and both pass when the bytes are equal.
    struct Case {
        std::uint64_t stamp;
        bool dry_run;
        const char* bytes;
        bool refused;
    };
    for (const Case& c :
         {Case{5, false, "new a", true}, Case{5, true, "new a", true}, Case{4, false, "new a", true},
          Case{4, false, "old a", false}, Case{5, false, "old a", false}}) {
        SCOPED_TRACE(std::to_string(c.stamp) + " " + c.bytes + (c.dry_run ? " dry run" : ""));
        // Installed anew on each pass, so every case starts from "old a" at stamp 5 whatever the
        // one before it did.
        install_release({{"a.txt", "old a"}}, 5);
        publish({{"a.txt", c.bytes}}, c.stamp);
        const auto result = update(c.dry_run);
        if (c.refused) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, ErrorCode::UPDATE_ROLLBACK_REFUSED);
            EXPECT_EQ(result.error().message,
                      "the remote build stamp " + std::to_string(c.stamp) +
                          " is not newer than the installed 5; refusing a rollback to an "
                          "older signed version, nothing was downloaded or changed");
        } else {
            ASSERT_TRUE(result) << error_text(result.error());
            // The manifests still differ in version here, yet with no file changed nothing counts
            // as applied.
            EXPECT_FALSE(result->applied);
        }
        EXPECT_EQ(install.read("a.txt"), "old a");
    }
}

TEST_F(FileSetUpdate, RefusesAReleaseWithoutAValidSignature) {
    publish({{"a.txt", "a"}}, 6);
    Manifest tampered = *Manifest::from_ron(source.read("manifest.ron"));
    // The true size is 1. The manifest is written back without signing it again, so the old
    // signature no longer covers its contents.
    tampered.files[0].size = 2;
    write_bytes(source / "manifest.ron", *tampered.to_ron());
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_SIGNATURE_INVALID));
    tampered.signature.reset();
    write_bytes(source / "manifest.ron", *tampered.to_ron());
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_SIGNATURE_INVALID, "carries no signature"));
    // This release is whole and correctly signed, but by a key the update was not given, so a
    // signature that verifies under some other key is not enough.
    const test::SigningPair other = test::make_signing_pair();
    test::file_set_release(source.path(), {{"a.txt", "a"}}, other, 6, "1.1.0");
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_SIGNATURE_INVALID));
    EXPECT_FALSE(fs::exists(install / "a.txt"));
}

TEST_F(FileSetUpdate, ASecondDownloadWithAWrongHashLeavesEveryFileAsItWas) {
    install_release({{"a.txt", "old a"}, {"b.txt", "old b"}}, 5);
    publish({{"a.txt", "new a"}, {"b.txt", "new b"}}, 6);
    // Replaced after publishing, so the signed manifest still promises the hash of "new b". Both
    // texts are five bytes long, so the size agrees and only the hash can tell them apart.
    write_bytes(source / "b.txt", "bad b");
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_HASH_MISMATCH,
                            "downloaded 'b.txt' hashes to " + test::hash_of("bad b") +
                                " but the remote manifest promised " + test::hash_of("new b") +
                                "; nothing was swapped in"));
    // a.txt downloaded correctly, yet it must keep its old bytes: no file is swapped in until all
    // have been checked.
    EXPECT_EQ(install.read("a.txt"), "old a");
    EXPECT_EQ(install.read("b.txt"), "old b");
    EXPECT_FALSE(fs::exists(install / ".update-temp"));
}

// A download that cannot be fetched leaves the installation the same tree, with no temporary
// folder left and no folder made for a new file.
TEST_F(FileSetUpdate, AFailedFetchLeavesTheInstallationAsItWas) {
    install_release({{"a.txt", "old a"}}, 5);
    publish({{"a.txt", "new a"}, {"new/deep/b.txt", "b"}, {"z.txt", "z"}}, 6);
    // The manifest still lists z.txt, so the plan succeeds and only the fetch fails. It sorts
    // after the changed file and the one in a new folder, so those stand before it in the
    // manifest.
    fs::remove(source / "z.txt");
    const auto before = engine_test_support::tree_snapshot(install.path());
    EXPECT_TRUE(failed_with(update(), ErrorCode::IO_READ_FAILED, "z.txt"));
    EXPECT_EQ(engine_test_support::tree_snapshot(install.path()), before);
}

TEST_F(FileSetUpdate, AnUpperCaseHashIsPlannedThenRefused) {
    publish({{"a.txt", "a"}}, 6);
    Manifest upper = *Manifest::from_ron(source.read("manifest.ron"));
    for (char& c : upper.files[0].blake3) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Signed again after the change; otherwise the signature check would refuse the release first
    // and the hash comparison would not be reached.
    upper = *engine_pack::manifest::sign_manifest(upper, key.seed);
    write_bytes(source / "manifest.ron", *upper.to_ron());
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_HASH_MISMATCH));
}

TEST_F(FileSetUpdate, NeverWritesThroughALinkThatLeadsOutOfTheInstallation) {
    TempDir outside("outside");
    install_release({{"keep.txt", "k"}}, 5);
    // `data` is a folder by name inside the installation but leads outside it, so "data/x.txt"
    // looks harmless as text and can only be refused by looking at the disk. keep.txt is the same
    // in both releases, which leaves the linked path as the only change.
    fs::create_directory_symlink(outside.path(), install / "data");
    publish({{"keep.txt", "k"}, {"data/x.txt", "x"}}, 6);
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_PATH_ESCAPE));
    EXPECT_FALSE(fs::exists(outside / "x.txt"));
}

TEST_F(FileSetUpdate, RefusesAnUnsafeManifestPathBeforeFetchingAnything) {
    // Makes the good file fetchable, so its absence from the installation shows that the refusal
    // came before the fetching.
    write_bytes(source / "a.txt", "a");
    struct Case {
        std::string path;
        std::string part;
    };
    // The expected texts quote the path, and a control character appears there escaped: the tab in
    // the third path is shown as a backslash and a t.
    const Case cases[] = {
        {"../escape.txt", "\"../escape.txt\" is rejected"},
        {"data/a:b", "\"data/a:b\" is rejected: it contains a drive or scheme prefix"},
        {"data/a\tb", "\"data/a\\tb\" is rejected: it contains a NUL or control character"},
    };
    for (const Case& c : cases) {
        Manifest manifest;
        manifest.built_at = 6;
        manifest.files.push_back({"a.txt", 1, test::hash_of("a")});
        // The bad path stands second, after a good one, so an update that checked paths only as it
        // fetched them would already have taken a.txt.
        manifest.files.push_back({c.path, 1, test::hash_of("x")});
        write_bytes(source / "manifest.ron",
                    *engine_pack::manifest::sign_manifest(manifest, key.seed)->to_ron());
        EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_PATH_ESCAPE, c.part)) << c.path;
        // Not even the good file was fetched into the temporary folder.
        EXPECT_FALSE(fs::exists(install / ".update-temp")) << c.path;
        EXPECT_FALSE(fs::exists(install / "a.txt")) << c.path;
    }
}

// The subcommands trust the release key the build was configured with, and only signed releases.
TEST_F(FileSetUpdate, TheBuiltInKeyIsTheConfiguredOneAndASignatureIsRequired) {
    // Must hold before the key is dereferenced below: an empty optional does not equal a string,
    // so the test stops here if the build has no key.
    ASSERT_EQ(built_in_release_key(), std::string(CONFIGURED_RELEASE_KEY));
    install_release({{"a.txt", "old a"}}, 5);
    publish({{"a.txt", "new a"}}, 6);
    Manifest unsigned_release = *Manifest::from_ron(source.read("manifest.ron"));
    unsigned_release.signature.reset();

    const auto before = engine_test_support::tree_snapshot(install.path());
    const UpdateOptions built_in{
        .source = source.path().string(), .local_only = true, .key = *built_in_release_key()};
    // The release is signed with the fixture's key, not the configured one, so its signature is
    // present but does not verify.
    EXPECT_TRUE(failed_with(perform_update_keyed(install.path(), built_in),
                            ErrorCode::UPDATE_SIGNATURE_INVALID, "signature does not verify: "));
    write_bytes(source / "manifest.ron", *unsigned_release.to_ron());
    UpdateOptions dry = built_in;
    // A dry run writes nothing, but it must still refuse an unsigned release rather than report on
    // it.
    dry.dry_run = true;
    EXPECT_TRUE(failed_with(perform_update_keyed(install.path(), dry), ErrorCode::UPDATE_SIGNATURE_INVALID,
                            "the remote manifest carries no signature, and this build requires one"));
    EXPECT_EQ(engine_test_support::tree_snapshot(install.path()), before);
}

}  // namespace
}  // namespace update_plugin
