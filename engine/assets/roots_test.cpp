/*
 * Checks the path rule on plain strings, then root stacking and lookup on real directories in a
 * temporary folder. The path test is one table that runs without touching the disk. The remaining
 * tests share a fixture that lays out a base, two mods and a folder that is never made a root.
 * Errors are compared by code, full message and hint, so a change of wording in the code under
 * test has to be repeated here.
 */
#include "engine/assets/roots.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using engine_test_support::HasHint;
using engine_test_support::HasNoFile;
using engine_test_support::TempDir;
using ::testing::AllOf;

using engine_core::ErrorCode;
namespace fs = std::filesystem;

// A second copy of the hint, because the one in roots.cpp has internal linkage; the two must stay
// identical.
const std::string OUTSIDE_HINT =
    "an asset outside the roots is not part of the scene's fingerprint and cannot be baked";

// Covers both separators and the drive and share forms on whatever platform the test runs.
// Messages show the path quoted with its backslashes doubled, hence the four-fold escapes in the
// table.
TEST(AssetPathRule, AcceptsOnlyConfinedRelativePaths) {
    struct Case {
        std::string path;
        std::string message;  // empty: accepted
        std::string hint;
    };
    const std::string abs_hint = "asset paths are relative to the scene's own directory";
    const std::vector<Case> cases = {
        {"maps/karte.txt", "", ""},
        {"./maps/karte.txt", "", ""},
        {"maps/./karte.txt", "", ""},
        {"maps//karte.txt", "", ""},
        {"..karte/x..txt", "", ""},
        {"", "an empty asset path names nothing", ""},
        {"/etc/passwd", "the asset path \"/etc/passwd\" is absolute", abs_hint},
        {"maps/../karte.txt", "the asset path \"maps/../karte.txt\" leaves its root", OUTSIDE_HINT},
        {"..", "the asset path \"..\" leaves its root", OUTSIDE_HINT},
        {"maps/..", "the asset path \"maps/..\" leaves its root", OUTSIDE_HINT},
        {"maps\\..\\x", "the asset path \"maps\\\\..\\\\x\" leaves its root", OUTSIDE_HINT},
        {"C:karte.txt", "the asset path \"C:karte.txt\" leaves its root", OUTSIDE_HINT},
        {"C:\\karte.txt", "the asset path \"C:\\\\karte.txt\" is absolute", abs_hint},
        {"c:/karte.txt", "the asset path \"c:/karte.txt\" is absolute", abs_hint},
        {"\\karte.txt", "the asset path \"\\\\karte.txt\" leaves its root", OUTSIDE_HINT},
        {"\\\\server\\share\\k.txt", "the asset path \"\\\\\\\\server\\\\share\\\\k.txt\" is absolute",
         abs_hint},
    };
    for (const Case& c : cases) {
        // Names the failing path in the output, since all the cases run through the same
        // assertions.
        SCOPED_TRACE(c.path);
        auto r = checked_relative(c.path);
        if (c.message.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().to_text();
            // An accepted path comes back unchanged: ./ and doubled separators are not normalised
            // away.
            EXPECT_EQ(*r, c.path);
            continue;
        }
        ASSERT_THAT(r, FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT, c.message));
        // A missing hint is compared as an empty string, which is how the table writes the case of
        // the empty path.
        EXPECT_EQ(r.error().hint.value_or(""), c.hint);
        EXPECT_THAT(r, HasNoFile());
    }
}

// Gives each test a fresh directory tree. dir_ is initialised from temp_, so temp_ has to stay
// declared before it.
class AssetRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"base", "mod_a", "mod_b", "outside"}) fs::create_directories(dir_ / d);
    }
    // Creates the parent folders as well, so a test can name a nested file directly; rel is taken
    // relative to the temporary folder, not to a root.
    void write(const fs::path& rel, const std::string& bytes) {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel, std::ios::binary) << bytes;
    }
    // Pushes mod_a before mod_b, so mod_b is searched first. It uses EXPECT because the ASSERT
    // macros return without a value and do not compile in a function that returns one.
    AssetRoots stacked() {
        auto roots = AssetRoots::new_(dir_ / "base");
        EXPECT_TRUE(roots.has_value());
        EXPECT_TRUE(roots->push_mod(dir_ / "mod_a").has_value());
        EXPECT_TRUE(roots->push_mod(dir_ / "mod_b").has_value());
        return std::move(*roots);
    }
    TempDir temp_{"asset-roots"};
    fs::path dir_ = temp_.path();
};

TEST_F(AssetRootsTest, RootsMustBeDirectories) {
    write("datei.txt", "x");
    // Two ways to fail the same check: a path that exists but is a regular file, and one that does
    // not exist.
    for (const fs::path& p : {dir_ / "datei.txt", dir_ / "fehlt"}) {
        auto r = AssetRoots::new_(p);
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::ASSET_ROOT_MISSING,
                                       "the asset root " + p.string() + " is not a directory"),
                             HasHint("the base root is the directory the scene file lives in")));
    }
    AssetRoots roots = *AssetRoots::new_(dir_ / "base");
    auto pushed = roots.push_mod(dir_ / "fehlt");
    EXPECT_THAT(pushed, AllOf(FailsWith(ErrorCode::ASSET_ROOT_MISSING,
                                        "the mod root " + (dir_ / "fehlt").string() + " is not a directory"),
                              HasHint("a mod is a directory; stack only directories that exist")));
    // The refused push must leave no trace: the base is still the only root.
    EXPECT_EQ(roots.search_order(), std::vector<fs::path>{dir_ / "base"});
}

TEST_F(AssetRootsTest, LaterModsWinAndTheBaseComesLast) {
    AssetRoots roots = stacked();
    EXPECT_EQ(roots.search_order(), (std::vector<fs::path>{dir_ / "mod_b", dir_ / "mod_a", dir_ / "base"}));
    auto candidates = roots.candidates("maps/k.txt");
    ASSERT_TRUE(candidates.has_value());
    EXPECT_EQ(*candidates, (std::vector<fs::path>{dir_ / "mod_b/maps/k.txt", dir_ / "mod_a/maps/k.txt",
                                                  dir_ / "base/maps/k.txt"}));
    // candidates does not look at the disk, yet applies the same path rule as resolve.
    EXPECT_FALSE(roots.candidates("../k.txt").has_value());

    write("base/maps/k.txt", "base");
    write("mod_a/maps/k.txt", "a");
    write("mod_b/maps/k.txt", "b");
    // All three roots hold the file at this point. Removing the winner one root at a time shows
    // the lookup falling from mod_b to mod_a and then to the base.
    EXPECT_EQ(roots.resolve("maps/k.txt"), dir_ / "mod_b/maps/k.txt");
    fs::remove(dir_ / "mod_b/maps/k.txt");
    EXPECT_EQ(roots.resolve("maps/k.txt"), dir_ / "mod_a/maps/k.txt");
    fs::remove(dir_ / "mod_a/maps/k.txt");
    fs::create_directories(dir_ / "mod_a/maps/k.txt");  // a folder of that name is passed over
    EXPECT_EQ(roots.resolve("maps/k.txt"), dir_ / "base/maps/k.txt");
}

TEST_F(AssetRootsTest, MissingAssetNamesEveryRootInSearchOrder) {
    AssetRoots roots = stacked();
    // The leading ./ is kept on purpose: message and asset field must repeat the path as the
    // caller wrote it.
    auto r = roots.resolve("./bilder/fehlt.png");
    EXPECT_THAT(r,
                AllOf(FailsWith(ErrorCode::ASSET_MISSING, "no root holds the asset \"./bilder/fehlt.png\""),
                      HasHint("searched, in order: " + (dir_ / "mod_b").string() + ", " +
                              (dir_ / "mod_a").string() + ", " + (dir_ / "base").string()),
                      HasAsset("./bilder/fehlt.png")));
    // An absolute path is refused by the path rule before the search, so the code is not
    // ASSET_MISSING.
    EXPECT_THAT(roots.resolve("/etc/passwd"), FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT));
}

// Each refused asset exists and can be read through its link, so a lookup without the canonical
// comparison would succeed. The links cover a linked file, a linked folder and a link from one
// root into another.
TEST_F(AssetRootsTest, LinksThatLeaveTheirRootAreRefused) {
    write("outside/geheim.txt", "secret");
    write("base/echt.txt", "inside");
    fs::create_symlink(dir_ / "outside/geheim.txt", dir_ / "mod_a/datei.txt");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "mod_b/ordner");
    // The target is relative to the folder of the link, so it names base/echt.txt.
    fs::create_symlink("echt.txt", dir_ / "base/verweis.txt");  // stays inside
    fs::create_directory_symlink(dir_ / "base",
                                 dir_ / "mod_a/basis");  // into another root, still leaves mod_a
    AssetRoots roots = stacked();

    // mod_b has no datei.txt or basis, so those two lookups pass over it and are refused in mod_a;
    // ordner is refused in mod_b.
    for (const char* asset : {"datei.txt", "ordner/geheim.txt", "basis/echt.txt"}) {
        SCOPED_TRACE(asset);
        auto r = roots.resolve(asset);
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT,
                                       "the asset path \"" + std::string(asset) + "\" leaves its root"),
                             HasHint(OUTSIDE_HINT)));
    }
    // The result is the path of the link, not that of echt.txt behind it.
    EXPECT_EQ(roots.resolve("verweis.txt"), dir_ / "base/verweis.txt");

    // A root that is itself reached through a link is judged by where it really is.
    fs::create_directory_symlink(dir_ / "base", dir_ / "base_link");
    // Works because root and file are both made canonical before they are compared; resolving only
    // the file would place it under base, outside base_link.
    AssetRoots linked = *AssetRoots::new_(dir_ / "base_link");
    EXPECT_EQ(linked.resolve("echt.txt"), dir_ / "base_link/echt.txt");
}

}  // namespace
}  // namespace engine_assets
