/*
 * Runs the pack-entry update in process against two temporary folders, one installed release and
 * one source folder read as a local path. SetUp installs build 5, each test publishes a next
 * release with publish, may damage or re-sign it, and then calls update. The checks compare the
 * returned summary or error with what is on disk afterwards. Refusals are tested for leaving the
 * old files in place, so several tests also publish a changed loose file that must not arrive.
 */
#include "plugins/update/pack_update.hpp"

#include <gtest/gtest.h>

#include "plugins/update/commands.hpp"
#include "plugins/update/fixtures_test.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using test::failed_with;
using test::read_bytes;
using test::write_bytes;

constexpr const char* PACK = "data/game.sk2";

std::string hash_hex_of(std::string_view name) {
    return engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(name));
}

// An installed release with one pack, and a source that publishes the next one.
class PackUpdate : public ::testing::Test {
protected:
    // Signs both releases, and its public half is what update passes as the trusted key, so an
    // untouched release verifies.
    test::SigningPair key = test::make_signing_pair();
    TempDir install{"install"};
    TempDir source{"source"};

    void SetUp() override {
        test::release_folder(
            install.path(), {{"kalmor", "game"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B"}, {"c", "C"}})}},
            key, 5, "1.0.0", "", PACK);
        // The installation keeps no entry blobs, so a changed entry can come only from the source.
        fs::remove_all(install / "eintraege");
    }
    // The default stamp 6 is newer than the installed 5; a test passes 5 itself to provoke the
    // rollback refusal.
    void publish(const std::map<std::string, std::string>& files, std::uint64_t built_at = 6) {
        test::release_folder(source.path(), files, key, built_at, "1.1.0", "", PACK);
    }
    UpdateResult<PackUpdateSummary> update(bool dry_run = false) {
        return perform_skm_update_keyed(install.path(), {.source = source.path().string(),
                                                         .dry_run = dry_run,
                                                         .local_only = true,
                                                         .key = key.public_key});
    }
    // Asks for every name the tests use; a name the pack does not hold is absent from the map, so
    // comparing the whole map also proves that removed entries are gone.
    std::map<std::string, std::string> installed_pack() {
        return test::contents_of_pack(read_bytes(install / PACK), {"a", "b", "c", "d", "e"});
    }
};

TEST_F(PackUpdate, FetchesOnlyTheChangedEntriesAndRebuildsThePack) {
    // Against the installed a, b, c: a is the same, b has a new payload, d and e are new, and c is
    // dropped. That gives one unchanged entry, three blobs to fetch and one deletion. The empty e
    // shows that a payload of no bytes is still fetched and kept as an entry.
    publish({{"kalmor", "game"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B2"}, {"d", "D"}, {"e", ""}})}});
    auto summary = update();
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_TRUE(summary->applied);
    EXPECT_EQ(summary->unchanged_entries, 1u);
    EXPECT_EQ(summary->downloaded_entries.size(), 3u);
    for (const std::string& blob : summary->downloaded_entries)
        EXPECT_TRUE(blob.starts_with("eintraege/data/game.sk2/")) << blob;
    EXPECT_EQ(summary->deleted_entries, std::vector<std::string>{std::string(PACK) + ":" + hash_hex_of("c")});
    EXPECT_EQ(summary->rebuilt_packs, std::vector<std::string>{PACK});
    EXPECT_TRUE(summary->downloaded_files.empty());
    EXPECT_EQ(summary->local_version, "1.0.0");
    EXPECT_EQ(summary->remote_version, "1.1.0");
    EXPECT_EQ(installed_pack(),
              (std::map<std::string, std::string>{{"a", "A"}, {"b", "B2"}, {"d", "D"}, {"e", ""}}));
    // The new start.skm must arrive byte for byte, since the next run compares against it.
    EXPECT_EQ(read_bytes(install / "start.skm"), read_bytes(source / "start.skm"));
    EXPECT_FALSE(fs::exists(install / (std::string(PACK) + ".rebuild-temp")));

    // A second run finds the published release installed: nothing is applied, and all four entries
    // a, b, d and e count as unchanged.
    auto again = update();
    ASSERT_TRUE(again) << error_text(again.error());
    EXPECT_FALSE(again->applied);
    EXPECT_EQ(again->unchanged_entries, 4u);
}

TEST_F(PackUpdate, ALooseFileChangeFetchesNoBlobAndRebuildsNoPack) {
    publish({{"kalmor", "game 2"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B"}, {"c", "C"}})}});
    // With the blobs gone from the source, an attempt to fetch one would fail the update.
    fs::remove_all(source / "eintraege");
    const std::string pack = read_bytes(install / PACK);
    auto summary = update();
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(summary->downloaded_files, std::vector<std::string>{"kalmor"});
    EXPECT_TRUE(summary->rebuilt_packs.empty());
    EXPECT_TRUE(summary->downloaded_entries.empty());
    EXPECT_EQ(install.read("kalmor"), "game 2");
    EXPECT_EQ(read_bytes(install / PACK), pack);
}

TEST_F(PackUpdate, APackTheInstallationLacksChangesNothing) {
    // The loose file changes too, so the last check shows that the missing pack stops the update
    // before that file is swapped in.
    publish({{"kalmor", "game 2"}, {PACK, test::pack_of({{"a", "A"}})}});
    fs::remove(install / PACK);
    EXPECT_TRUE(failed_with(update(), ErrorCode::IO_READ_FAILED,
                            "the local pack data/game.sk2 must already exist to update it entry by entry"));
    EXPECT_EQ(install.read("kalmor"), "game");
}

TEST_F(PackUpdate, ABlobThatDoesNotHashOrIsTooShortLeavesThePackAsItWas) {
    publish({{"kalmor", "game"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B2"}, {"c", "C"}})}});
    // Only b changed, so b's blob is the one fetched.
    const test::Manifest remote = test::bootstrap_of(source / "start.skm");
    // The blob's file name comes from the payload hash in the manifest, so b is looked up there by
    // its name hash.
    const auto b = std::find_if(remote.pack_entries.begin(), remote.pack_entries.end(),
                                [](const PackEntry& e) { return e.name_hash == hash_hex_of("b"); });
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(b, remote.pack_entries.end());
    const fs::path blob = source / entry_blob_name(PACK, b->blake3);
    const std::string good = read_bytes(blob);
    const std::string pack = read_bytes(install / PACK);
    const std::string skm = read_bytes(install / "start.skm");
    std::string changed = good;
    // Flipping one bit keeps the length, so only the hash can tell this blob from the good one.
    changed.back() = static_cast<char>(changed.back() ^ 1);
    write_bytes(blob, changed);
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_HASH_MISMATCH, "; the pack was not rebuilt"));
    // A byte more than the nonce and the declared payload is refused as it arrives.
    write_bytes(blob, good + "x");
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_HASH_MISMATCH,
                            "run past the " + std::to_string(good.size()) + " bytes the manifest declares"));
    // Eleven bytes do not hold a whole nonce, so this is reported as a parse failure and not as a
    // hash mismatch.
    write_bytes(blob, good.substr(0, 11));
    EXPECT_TRUE(failed_with(update(), ErrorCode::RECORD_PARSE_FAILED, "is too short to carry a nonce"));
    // Compared once after all three failed attempts: neither the pack nor start.skm may have
    // moved.
    EXPECT_EQ(read_bytes(install / PACK), pack);
    EXPECT_EQ(read_bytes(install / "start.skm"), skm);
}

// The pack rebuilt from the kept and fetched entries, nothing of the removed one, and no staged
// file left.
TEST_F(PackUpdate, RebuildsThePackFromItsKeptAndFetchedEntries) {
    // Entry a is kept, b and d are fetched, c is dropped: two downloads and one unchanged entry.
    publish({{"kalmor", "game"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B2"}, {"d", "D"}})}});
    auto done = update();
    ASSERT_TRUE(done) << error_text(done.error());
    EXPECT_EQ(done->downloaded_entries.size(), 2u);
    EXPECT_EQ(done->unchanged_entries, 1u);
    EXPECT_EQ(installed_pack(), (std::map<std::string, std::string>{{"a", "A"}, {"b", "B2"}, {"d", "D"}}));
    for (const char* ending : {".rebuild-temp", ".update-download"})
        EXPECT_FALSE(fs::exists(install / (std::string(PACK) + ending)));
    EXPECT_EQ(read_bytes(install / "start.skm"), read_bytes(source / "start.skm"));
}

// A signed release that lists one entry of a pack twice, with another entry's payload under the
// repeated name, is refused before anything is fetched.
TEST_F(PackUpdate, RefusesAnEntryListedTwiceBeforeFetchingAnything) {
    publish({{"kalmor", "game 2"}, {PACK, test::pack_of({{"a", "A2"}, {"b", "B2"}, {"c", "C"}})}});
    test::Manifest twice = test::bootstrap_of(source / "start.skm");
    // Copies the last entry and gives it the first one's name hash, so two entries share a name
    // but differ in payload.
    engine_pack::manifest::PackEntry again = twice.pack_entries.back();
    again.name_hash = twice.pack_entries.front().name_hash;
    twice.pack_entries.push_back(again);
    // The old signature does not cover the added entry. Signing again makes the manifest verify,
    // so the refusal comes from the duplicate and not from the signature.
    twice.signature.reset();
    test::write_bootstrap(source / "start.skm", *engine_pack::manifest::sign_manifest(twice, key.seed));
    const auto before = engine_test_support::tree_snapshot(install.path());
    fs::remove_all(source / "eintraege");  // nothing may be fetched
    EXPECT_TRUE(failed_with(update(), ErrorCode::UPDATE_PATH_ESCAPE,
                            "refusing the update path \"" + std::string(PACK) +
                                "\": the release lists its entry " + twice.pack_entries.front().name_hash +
                                " twice"));
    // The whole tree is compared, so a leftover temporary file would fail the test as well.
    EXPECT_EQ(engine_test_support::tree_snapshot(install.path()), before);
}

TEST_F(PackUpdate, ADryRunListsThePlanAndWritesNothing) {
    // Relative to the installed pack, b changes and c is removed, so the plan has one rebuilt pack
    // and one deleted entry.
    publish({{"kalmor", "game 2"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B2"}})}});
    const std::string pack = read_bytes(install / PACK);
    auto summary = update(true);
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_FALSE(summary->applied);
    EXPECT_EQ(summary->rebuilt_packs, std::vector<std::string>{PACK});
    EXPECT_EQ(summary->deleted_entries.size(), 1u);
    EXPECT_EQ(read_bytes(install / PACK), pack);
    EXPECT_EQ(install.read("kalmor"), "game");
}

TEST_F(PackUpdate, RefusesAnotherReleaseWithTheInstalledBuildStamp) {
    // The same stamp 5 with different content: an equal stamp is refused just as an older one is.
    publish({{"kalmor", "game 2"}, {PACK, test::pack_of({{"a", "A"}, {"b", "B"}, {"c", "C"}})}}, 5);
    // The refusal holds for a dry run too, so a preview does not promise an update that the real
    // run would reject.
    for (bool dry_run : {true, false}) {
        const auto refused = update(dry_run);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::UPDATE_ROLLBACK_REFUSED);
        EXPECT_EQ(
            refused.error().message,
            "the remote build stamp 5 is not newer than the installed 5; refusing a rollback to an older "
            "signed version, nothing was downloaded or changed");
    }
    EXPECT_EQ(install.read("kalmor"), "game");
}

// The subcommands trust the release key the build was configured with, and only signed releases.
TEST_F(PackUpdate, TheBuiltInKeyIsTheConfiguredOneAndASignatureIsRequired) {
    // The dereference in the options below relies on this check having found a key.
    ASSERT_EQ(built_in_release_key(), std::string(CONFIGURED_RELEASE_KEY));
    publish({{"kalmor", "game 2"}, {PACK, test::pack_of({{"a", "A2"}, {"b", "B"}, {"c", "C"}})}});
    const auto before = engine_test_support::tree_snapshot(install.path());
    // Built by hand because update would pass the fixture's key, which signed the release; here
    // the trusted key is another one.
    const UpdateOptions built_in{
        .source = source.path().string(), .local_only = true, .key = *built_in_release_key()};
    EXPECT_TRUE(failed_with(perform_skm_update_keyed(install.path(), built_in),
                            ErrorCode::UPDATE_SIGNATURE_INVALID, "signature does not verify: "));
    test::Manifest unsigned_release = test::bootstrap_of(source / "start.skm");
    // Without its signature the same release fails with the same error code, so the message is
    // what tells the two cases apart.
    unsigned_release.signature.reset();
    test::write_bootstrap(source / "start.skm", unsigned_release);
    EXPECT_TRUE(failed_with(perform_skm_update_keyed(install.path(), built_in),
                            ErrorCode::UPDATE_SIGNATURE_INVALID,
                            "the remote manifest carries no signature, and this build requires one"));
    // Covers both refused attempts, the wrong key and the missing signature.
    EXPECT_EQ(engine_test_support::tree_snapshot(install.path()), before);
    // The same release is taken under the key that signed it.
    unsigned_release = *engine_pack::manifest::sign_manifest(unsigned_release, key.seed);
    test::write_bootstrap(source / "start.skm", unsigned_release);
    // Shows that only the signature stood in the way: content and build stamp are those refused
    // above.
    EXPECT_TRUE(update());
}

TEST(EntryBlobName, NamesTheBlobByPackAndPayloadHash) {
    EXPECT_EQ(entry_blob_name("data/game.sk2", "00ff"), "eintraege/data/game.sk2/00ff");
}

}  // namespace
}  // namespace update_plugin
