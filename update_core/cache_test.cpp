/*
 * Checks how a release path is joined to an installation root, how the update cache is written and
 * read back, and how a map from path to hash is built from the cache or from the files on disk.
 * The path tests pin whole messages, so a change of wording in the refusals breaks them. The cache
 * tests treat an unreadable cache as an absent one, while a failed save is an error with a code.
 * Tests that touch the disk make their own temporary folders, so none depends on what another left
 * behind.
 */
#include "update_core/cache.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/text.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::TempDir;

// Expected hashes are computed from the text, so the test data holds no digests to keep up to
// date.
std::string hash_of(std::string_view text) {
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(text));
}

TEST(SafeJoin, RefusesEachKindOfEscapeWithItsReason) {
    struct Case {
        const char* path;
        const char* reason;
    };
    // Each path breaks one rule. In "data//units.ron" the component between the slashes is empty,
    // and in "data/" the last one is.
    const Case cases[] = {
        {"", "it is empty"},
        {"data\\units.ron", "it contains a backslash"},
        {"/etc/passwd", "it is absolute"},
        {"C:/game.exe", "it contains a drive or scheme prefix"},
        {"data//units.ron", "it contains an empty, '.' or '..' component"},
        {"./units.ron", "it contains an empty, '.' or '..' component"},
        {"data/../../x", "it contains an empty, '.' or '..' component"},
        {"data/", "it contains an empty, '.' or '..' component"},
        {"data/a\nb", "it contains a NUL or control character"},
        {"data/tab\there", "it contains a NUL or control character"},
    };
    // Nothing is created under this root, so these refusals come from the spelling of the path,
    // not from what is on disk.
    TempDir root("join");
    for (const Case& c : cases)
        EXPECT_THAT(safe_join(root.path(), c.path),
                    FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                              "refusing the update path " + engine_core::quoted(c.path) + ": " + c.reason))
            << c.path;
    // A NUL inside the text, not only at its end.
    EXPECT_THAT(safe_join(root.path(), std::string_view("a\0b", 3)),
                FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                          "refusing the update path \"a\\0b\": "
                          "it contains a NUL or control character"));

    // Dots within a name are allowed: only a component that is exactly "." or ".." is refused.
    auto joined = safe_join(root.path(), "data/units.v2.ron");
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, root.path() / "data" / "units.v2.ron");
}

TEST(SafeJoin, FollowsSymbolicLinksThatExist) {
    TempDir root("join");
    TempDir outside("outside");
    root.write("real/inside.txt", "x");
    fs::create_directory_symlink(outside.path(), root / "escape");
    fs::create_directory_symlink(root / "real", root / "alias");
    // Made before its target exists, which a symbolic link allows. The write below must still come
    // before the join, or this would test a dangling link, which the next test covers.
    fs::create_symlink(outside / "target.txt", root / "file-link");
    outside.write("target.txt", "secret");

    // The reason for a link at the end of the path. A link used as a folder on the way gets
    // another message, which names the link.
    const std::string because = ": it leads through a symbolic link out of the installation";
    EXPECT_THAT(safe_join(root.path(), "escape/game.exe"),
                FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                          "refusing the update path \"escape/game.exe\": it "
                          "leads through the symbolic link \"escape\" in the "
                          "installation"));
    EXPECT_THAT(safe_join(root.path(), "file-link"),
                FailsWith(ErrorCode::UPDATE_PATH_ESCAPE, "refusing the update path \"file-link\"" + because));
    // A folder link takes a file elsewhere than the release names, even when it stays inside; a
    // path that does not exist yet is fine.
    EXPECT_THAT(safe_join(root.path(), "alias/inside.txt"),
                FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                          "refusing the update path \"alias/inside.txt\": it "
                          "leads through the symbolic link \"alias\" in the "
                          "installation"));
    EXPECT_TRUE(safe_join(root.path(), "new/folder/file.bin"));
}

// A link out to a file that is not there yet leads out all the same, one link or a chain of them;
// a link to a missing file inside stays inside.
TEST(SafeJoin, RefusesALinkOutToAMissingFile) {
    TempDir root("join");
    TempDir outside("outside");
    fs::create_symlink(outside / "missing", root / "dangling");
    // A relative link resolves from its own folder, so this one goes to "dangling" and from there
    // out of the root.
    fs::create_symlink("dangling", root / "chain");
    // Here the parent folder of the target is missing too, not just the file.
    fs::create_symlink(outside / "gone/deeper", root / "below");
    fs::create_symlink(root / "missing", root / "inside");
    for (const char* path : {"dangling", "chain", "below"})
        EXPECT_THAT(safe_join(root.path(), path),
                    FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                              "refusing the update path \"" + std::string(path) +
                                  "\": it leads through a symbolic link out of the installation"));
    EXPECT_TRUE(safe_join(root.path(), "inside"));
}

// The second entry has quotes in its path, to exercise escaping, and a size of zero.
AppliedCache sample_cache() {
    return AppliedCache{std::string(64, 'a'),
                        1700000000,
                        {{"kalmor", 12, std::string(64, 'b')}, {"data/\"q\".ron", 0, std::string(64, 'c')}}};
}

TEST(AppliedCache, WritesTheDocumentedLayoutAndReadsItBack) {
    // The exact text: a comma after each field and entry, even the last, and no newline after the
    // closing parenthesis.
    const std::string expected =
        "(\n"
        "    identity: \"" +
        std::string(64, 'a') +
        "\",\n"
        "    built_at: 1700000000,\n"
        "    files: [\n"
        "        (\n"
        "            path: \"kalmor\",\n"
        "            size: 12,\n"
        "            blake3: \"" +
        std::string(64, 'b') +
        "\",\n"
        "        ),\n"
        "        (\n"
        "            path: \"data/\\\"q\\\".ron\",\n"
        "            size: 0,\n"
        "            blake3: \"" +
        std::string(64, 'c') +
        "\",\n"
        "        ),\n"
        "    ],\n"
        ")";
    EXPECT_EQ(sample_cache().to_ron(), expected);

    TempDir dir("cache");
    // The folder "nested" does not exist yet, so save has to make it.
    const fs::path path = dir / "nested/.update-cache.ron";
    ASSERT_TRUE(sample_cache().save(path));
    EXPECT_EQ(AppliedCache::load(path), sample_cache());
}

TEST(AppliedCache, CountsAnyDamageAsNoCache) {
    const std::string files = "files: []";
    struct Case {
        std::string text;
        bool loads;
    };
    // Field order, a leading type name, an unknown field and a trailing comment are accepted. A
    // missing, repeated or negative field, an entry without its hash, text after the end and a cut
    // document are not.
    const Case cases[] = {
        {"(identity: \"x\", built_at: 5, " + files + ")", true},
        {"AppliedCache(built_at: 5, " + files + ", identity: \"x\")", true},
        {"(identity: \"x\", built_at: 5, " + files + ", comment: [1, (a: 2)])", true},
        {"(identity: \"x\", built_at: 5, " + files + ") // written by the launcher\n", true},
        {"(identity: \"x\", " + files + ")", false},
        {"(identity: \"x\", built_at: 5, " + files + ") trailing", false},
        {"(identity: \"x\", built_at: 5, built_at: 6, " + files + ")", false},
        {"(identity: \"x\", built_at: -5, " + files + ")", false},
        {"(identity: \"x\", built_at: 5, files: [(path: \"a\", size: 1)])", false},
        {"(identity: \"x\", built_at: 5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AppliedCache::from_ron(c.text).has_value(), c.loads) << c.text;

    TempDir dir("cache");
    EXPECT_FALSE(AppliedCache::load(dir / "missing.ron"));
    // In UTF-8 the byte E9 must be followed by two continuation bytes. Here a quote follows, so
    // the text is invalid.
    EXPECT_FALSE(AppliedCache::load(dir.write("latin1.ron", "(identity: \"\xe9\", built_at: 5, files: [])")));
}

TEST(AppliedCache, SaveReportsAFolderThatCannotBeMade) {
    TempDir dir("cache");
    // A regular file in the place of a parent folder makes creating "sub" fail whatever the user's
    // permissions.
    dir.write("blocker", "a file where the folder should be");
    EXPECT_THAT(sample_cache().save(dir / "blocker/sub/.update-cache.ron"),
                FailsWith(ErrorCode::IO_WRITE_FAILED));
}

TEST(LocalHashes, LaterEntriesWinAndOnlyListedFilesAreHashed) {
    AppliedCache cache;
    // "a" is listed twice, and the map keeps "second".
    cache.files = {{"a", 1, "first"}, {"b", 1, "other"}, {"a", 1, "second"}};
    EXPECT_EQ(cache.local_hashes(), (LocalHashes{{"a", "second"}, {"b", "other"}}));

    TempDir root("rebuild");
    Manifest manifest;
    // The sizes and empty hashes are not what the result is built from: "binary" has 6 bytes
    // against a listed 1 and is still hashed. The path outside the root and the missing file are
    // left out without an error.
    manifest.files = {{"kalmor", 1, ""}, {"data/map.ron", 1, ""}, {"../outside", 1, ""}, {"missing", 1, ""}};
    // No listed file exists yet, which gives an empty map.
    EXPECT_TRUE(rebuild_local_hashes(root.path(), manifest).empty());

    root.write("kalmor", "binary");
    root.write("data/map.ron", "(map)");
    root.write("unlisted", "never read");
    EXPECT_EQ(rebuild_local_hashes(root.path(), manifest),
              (LocalHashes{{"kalmor", hash_of("binary")}, {"data/map.ron", hash_of("(map)")}}));
}

}  // namespace
}  // namespace update_core
