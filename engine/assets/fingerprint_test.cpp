#include "engine/assets/fingerprint.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine/core/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasNoHint;
using engine_test_support::TempDir;

using engine_core::ErrorCode;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class FingerprintTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
        return dir_ / name;
    }
    TempDir temp_{"fingerprint"};
    fs::path dir_ = temp_.path();
};

TEST_F(FingerprintTest, ChecksumsMixLengthsPathsAndContents) {
    engine_core::ChecksumHasher file;
    file.write_u64(3);
    file.write_bytes(std::string_view("abc"));
    EXPECT_EQ(content_checksum("abc"), file.finish());
    EXPECT_NE(content_checksum(""), content_checksum(std::string_view("\0", 1)));

    const fs::path a = write("a.txt", "abc");
    auto fp = Fingerprint::of_files(Paths{a});
    ASSERT_TRUE(fp.has_value());
    engine_core::ChecksumHasher combined;
    combined.write_u64(1);
    combined.write_u64(a.native().size());
    combined.write_bytes(std::string_view(a.native()));
    combined.write_u64(file.finish());
    EXPECT_EQ(fp->combined(), combined.finish());
    EXPECT_EQ(fp->files(), (std::vector<FingerprintEntry>{{a, file.finish()}}));

    engine_core::ChecksumHasher none;
    none.write_u64(0);
    EXPECT_EQ(Fingerprint::over({}).to_hex(), engine_core::to_hex64(none.finish()));

    // The same file named another way is another fingerprint: the text of the path counts.
    auto spelled = Fingerprint::of_files(Paths{dir_ / "./a.txt"});
    EXPECT_NE(spelled->combined(), fp->combined());
    EXPECT_TRUE(spelled->changed_since(*fp).empty());
}

TEST_F(FingerprintTest, MissingFilesFailOnlyWhenEveryFileIsRequired) {
    const Paths paths = {write("a.txt", "a"), dir_ / "fehlt.txt", write("b.txt", "b")};
    auto strict = Fingerprint::of_files(paths);
    ASSERT_THAT(strict,
                FailsWith(ErrorCode::IO_READ_FAILED, "cannot read " + (dir_ / "fehlt.txt").string() +
                                                         " for its fingerprint: No such file or directory"));
    EXPECT_THAT(strict, HasNoHint());

    auto lenient = Fingerprint::of_candidates(Paths{paths[0], paths[1], paths[2], dir_ / "a.txt/unter"});
    ASSERT_TRUE(lenient.has_value()) << lenient.error().to_text();
    ASSERT_EQ(lenient->files().size(), 2u);
    EXPECT_EQ(lenient->files()[1].path, paths[2]);
}

TEST_F(FingerprintTest, OrderChangesTheCombinedValueButNoPath) {
    const fs::path a = write("a.txt", "a"), b = write("b.txt", "b");
    auto ab = *Fingerprint::of_files(Paths{a, b});
    auto ba = *Fingerprint::of_files(Paths{b, a});
    EXPECT_NE(ab.combined(), ba.combined());
    EXPECT_TRUE(ab.changed_since(ba).empty());
}

TEST(SamePath, ComparesComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"a/b", "a//b", true},  {"a/b", "a/./b", true}, {"a/b/", "a/b", true}, {"/a", "//a", true},
        {"./a", "a", false},    {"a/../b", "b", false}, {"/a", "a", false},    {"a/b", "a/B", false},
        {"./a", "././a", true}, {".", "./", true},
    };
    for (const Case& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST_F(FingerprintTest, WatcherReportsCreateModifyDeleteAndRestore) {
    const fs::path kept = write("bleibt.txt", "x");
    const fs::path later = dir_ / "spaeter.txt";
    auto watcher = Watcher::new_(Paths{kept, later, kept});
    ASSERT_TRUE(watcher.has_value()) << watcher.error().to_text();
    ASSERT_EQ(watcher->last().files().size(), 2u);  // the same path twice gives two entries
    const auto poll = [&] {
        auto changes = watcher->changed();
        EXPECT_TRUE(changes.has_value()) << changes.error().to_text();
        return changes.value_or(Paths{});
    };

    EXPECT_EQ(poll(), Paths{});
    write("spaeter.txt", "neu");
    EXPECT_EQ(poll(), Paths{later});  // created
    EXPECT_EQ(poll(), Paths{});
    write("spaeter.txt", "neu");
    EXPECT_EQ(poll(), Paths{});  // identical bytes are no change
    write("spaeter.txt", "neU");
    EXPECT_EQ(poll(), Paths{later});  // one byte changed
    write("bleibt.txt", "y");
    EXPECT_EQ(poll(), (Paths{kept, kept}));
    fs::remove(later);
    EXPECT_EQ(poll(), Paths{later});  // deleted
    write("spaeter.txt", "neU");
    EXPECT_EQ(poll(), Paths{later});  // back again, even with its old content

    // An owner that cannot act on a change hands the earlier state back and sees it again.
    const Fingerprint before = watcher->last();
    write("spaeter.txt", "anders");
    fs::remove(kept);
    EXPECT_EQ(poll(), (Paths{later, kept, kept}));
    watcher->restore(before);
    EXPECT_EQ(poll(), (Paths{later, kept, kept}));
    EXPECT_EQ(poll(), Paths{});
}

TEST_F(FingerprintTest, UnreadableCandidatesFailAndKeepTheState) {
    // A link to itself exists but cannot be opened, not even by root.
    fs::create_symlink("schleife", dir_ / "schleife");
    auto refused = Watcher::new_(Paths{dir_ / "schleife"});
    EXPECT_THAT(refused, FailsWith(ErrorCode::IO_READ_FAILED,
                                   "cannot read " + (dir_ / "schleife").string() +
                                       " for its fingerprint: Too many levels of symbolic links"));

    const fs::path f = write("f.txt", "1");
    auto watcher = *Watcher::new_(Paths{f, dir_ / "g"});
    write("f.txt", "2");
    fs::create_symlink("g", dir_ / "g");
    auto failed = watcher.changed();
    ASSERT_THAT(failed, FailsWith(ErrorCode::IO_READ_FAILED));
    fs::remove(dir_ / "g");
    EXPECT_EQ(watcher.changed(), Paths{f});  // the change to f was not swallowed by the failed poll
}

// What sits under a watched name and is no regular file is refused with its path, and never
// read: a FIFO without a writer would hold the poll for good, a device could feed it forever.
TEST_F(FingerprintTest, FoldersFifosAndDevicesAtAWatchedPathFail) {
    const fs::path f = write("f.txt", "1");
    const fs::path fifo = dir_ / "scene.ron";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directories(dir_ / "ordner");
    struct Case {
        fs::path path;
        const char* reason;
    };
    const std::vector<Case> cases = {{fifo, "not a regular file"},
                                     {dir_ / "ordner", "Is a directory"},
                                     {"/dev/zero", "not a regular file"}};
    // The message of a refusal with its code, else what went wrong.
    const auto answer = [](const auto& r) -> std::string {
        if (r) return "read";
        if (r.error().code != ErrorCode::IO_READ_FAILED) return "another code: " + r.error().message;
        return r.error().message;
    };
    const auto wrong_answers = [&] {
        int wrong = 0;
        for (const Case& c : cases) {
            const std::string expected =
                "cannot read " + c.path.string() + " for its fingerprint: " + c.reason;
            const Paths paths = {f, c.path};
            const std::pair<const char*, std::string> answers[] = {
                {"of_candidates", answer(Fingerprint::of_candidates(paths))},
                {"of_files", answer(Fingerprint::of_files(paths))},
                {"Watcher::new_", answer(Watcher::new_(paths))},
            };
            for (const auto& [what, said] : answers)
                if (said != expected) {
                    std::fprintf(stderr, "%s of %s: %s\n", what, c.path.c_str(), said.c_str());
                    ++wrong;
                }
        }
        return wrong;
    };
    // In a child with an alarm, so that a read that blocks fails the test instead of hanging it.
    EXPECT_EXIT(
        {
            ::alarm(10);
            std::_Exit(wrong_answers());
        },
        ::testing::ExitedWithCode(0), "");

    // A watched file that turns into a folder fails the poll, which keeps its state.
    auto watcher = *Watcher::new_(Paths{f, dir_ / "g"});
    fs::create_directories(dir_ / "g");
    write("f.txt", "2");
    EXPECT_THAT(watcher.changed(),
                FailsWith(ErrorCode::IO_READ_FAILED,
                          "cannot read " + (dir_ / "g").string() + " for its fingerprint: Is a directory"));
    fs::remove(dir_ / "g");
    EXPECT_EQ(watcher.changed(), Paths{f});
}

}  // namespace
}  // namespace engine_assets
