/*
 * Exercises entry name checking, lookup through mounted packs with a loose folder behind them, and
 * writing a pack file to disk. Packs are built in memory by write_pack, opened with the key
 * derived from the same identifier and mounted on a PackFs, while loose files lie in a TempDir.
 * Lookups are then judged by the bytes returned or by the error code, mostly with its exact
 * message, so a reworded message breaks these tests. Each test builds its own folder or packs and
 * shares no state with the others.
 */
#include "engine/pack/fs.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/core/text.hpp"
#include "engine/pack/file.hpp"
#include "engine/pack/keys.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_pack::fs {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::TempDir;
using pack::Bytes;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The content key is derived from the identifier, so write_pack and game_key_for must be given the
// same one.
pack::Pack open_pack(std::vector<pack::PlainEntry> entries) {
    auto p = pack::Pack::open(pack::write_pack("kalmor3d", entries), keys::game_key_for("kalmor3d"));
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
}

// Each refused name is one that extraction could not write back as a file of its own.
TEST(EntryNames, OnlyNamesThatExtractAsTheirOwnFileEnterAPack) {
    struct Case {
        std::string_view name;
        std::optional<NameFault> fault;
    };
    using enum NameFault;
    // Two literals are split because a hex escape takes in every hex digit that follows: "\x9f"
    // directly before "e" would be read as one longer escape. The name with a zero byte needs its
    // explicit length 3, or the view would end after "a".
    const Case cases[] = {
        {"a", std::nullopt},
        {"ui/menu.ron", std::nullopt},
        {".hidden/a b.txt", std::nullopt},
        {"Gr\xc3\xbc\xc3\x9f"
         "e/\xe2\x82\xac\xc2\xa0.txt",
         std::nullopt},  // U+00A0 follows the C1 range
        {"", EMPTY},
        {"a\xff", NOT_UTF8},
        {"a\xc2", NOT_UTF8},
        {std::string_view("a\0b", 3), CONTROL},
        {"a\tb", CONTROL},
        {"a\x1f", CONTROL},
        {"a\x7f", CONTROL},
        {"a\xc2\x80", CONTROL},
        {"a\xc2\x85"
         "b",
         CONTROL},
        {"a\xc2\x9f", CONTROL},
        {"a\\b", BACKSLASH},
        {"/a", ABSOLUTE},
        {"a//b", EMPTY_PART},
        {"a/", EMPTY_PART},
        {"./a", DOT_PART},
        {"a/./b", DOT_PART},
        {"a/..", DOT_PART},
        {"C:a", DRIVE},
        {"a/z:b", DRIVE},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, quoted because some names hold control bytes or
        // broken UTF-8.
        SCOPED_TRACE(engine_core::quoted(c.name));
        EXPECT_EQ(entry_name_fault(c.name), c.fault);
    }
}

TEST(PackFs, PacksInMountOrderComeBeforeLooseFiles) {
    TempDir dir("packfs");
    dir.write("both.txt", "loose both");
    dir.write("loose.txt", "loose only");
    PackFs files(dir.path());
    files.mount(open_pack({{"both.txt", bytes_of("first pack")}, {"first.txt", bytes_of("1")}}));
    files.mount(open_pack({{"both.txt", bytes_of("second pack")}, {"second.txt", bytes_of("2")}}));

    EXPECT_EQ(files.read("both.txt"), bytes_of("first pack"));
    EXPECT_EQ(files.read("second.txt"), bytes_of("2"));
    EXPECT_EQ(files.read("loose.txt"), bytes_of("loose only"));
    // The leading "." is another entry in the packs but the same loose file.
    EXPECT_EQ(files.read("./both.txt"), bytes_of("loose both"));
    for (const char* path : {"both.txt", "second.txt", "loose.txt", "./loose.txt"})
        EXPECT_TRUE(files.exists(path)) << path;

    // The message names the full path below the temporary folder, which differs between runs, so
    // it is built here.
    const std::string missing = (dir / "missing.txt").string();
    EXPECT_THAT(
        files.read("missing.txt"),
        FailsWith(ErrorCode::ENTITY_NOT_FOUND, "cannot read " + missing + ": No such file or directory"));
    EXPECT_FALSE(files.exists("missing.txt"));
}

TEST(PackFs, ADamagedPackEntryFailsEvenWhenOthersHoldThePath) {
    TempDir dir("packfs");
    dir.write("a.txt", "loose");
    Bytes bad = pack::write_pack("kalmor3d", {{{"a.txt", bytes_of("damaged")}}});
    // One flipped bit still lets the pack open. The damage shows only when the entry is read, and
    // the offset must lie in the payload for the hash message expected below.
    bad[42] ^= 1;
    PackFs files(dir.path());
    files.mount(*pack::Pack::open(bad, keys::game_key_for("kalmor3d")));
    files.mount(open_pack({{"a.txt", bytes_of("good")}}));
    // The search ends at the first pack that holds the name: neither the good copy in the second
    // pack nor the loose file may hide the damage.
    EXPECT_THAT(files.read("a.txt"),
                FailsWith(ErrorCode::ASSET_DECRYPT_FAILED,
                          "der Nutzlast-Hash von a.txt stimmt nicht: beschaedigtes oder veraendertes Paket"));
}

TEST(PackFs, WithoutFallbackAMissingPathIsNotFound) {
    PackFs files;
    files.mount(open_pack({{"a", bytes_of("a")}}));
    EXPECT_THAT(files.read("b"),
                FailsWith(ErrorCode::ENTITY_NOT_FOUND,
                          "der Eintrag b liegt in keinem Paket und es gibt keinen losen Fallback"));
    EXPECT_FALSE(files.exists("b"));
    // The mounted pack does hold "a", but the listing covers the loose folder alone, and there is
    // none here.
    EXPECT_TRUE(files.list().empty());
}

TEST(PackFs, EscapingPathsAreRefusedUnlessAPackHoldsThem) {
    TempDir dir("packfs");
    dir.write("inner/x.txt", "x");
    PackFs files(dir / "inner");
    files.mount(open_pack({{"../x.txt", bytes_of("from the pack")}}));
    EXPECT_EQ(files.read("../x.txt"), bytes_of("from the pack"));
    // Read as Windows reads them too: a backslash separates, a drive letter is a prefix.
    for (const char* path :
         {"/etc/passwd", "../inner/x.txt", "a/../../x.txt", "a\\..\\..\\x.txt", "C:x.txt", "a/C:x.txt"}) {
        // "../inner/x.txt" leads back to a file that exists inside the folder and is refused all
        // the same: the parts of the path are judged, not the place where it ends.
        EXPECT_THAT(files.read(path), FailsWith(ErrorCode::INVALID_ARGUMENT,
                                                "der logische Pfad " + std::string(path) +
                                                    " darf nicht absolut sein und kein .. enthalten"));
        EXPECT_FALSE(files.exists(path)) << path;
    }
    // The parts are joined as written. Comparing paths does not normalise them, so a result of
    // "/r/a/b" would fail here.
    EXPECT_EQ(loose_path("/r", "./a/./b"), std::filesystem::path("/r/./a/./b"));
    EXPECT_THAT(loose_path("/r", ""), FailsWith(ErrorCode::INVALID_ARGUMENT, "der logische Pfad ist leer"));
}

TEST(PackFs, AnUnreadableLooseFileIsAReadFailure) {
    TempDir dir("packfs");
    std::filesystem::create_directory(dir / "sub");
    PackFs files(dir.path());
    // A directory of that name is reported as a failed read, not as a missing entry.
    EXPECT_THAT(files.read("sub"), FailsWith(ErrorCode::IO_READ_FAILED));
    EXPECT_FALSE(files.exists("sub"));
}

// A FIFO under a content name is refused at once. Should a read ever wait on one again, the
// writer opened here lets it go on to an empty read, so the test fails instead of hanging.
TEST(PackFs, ALooseFifoIsRefusedWithoutWaitingOnIt) {
    TempDir dir("packfs");
    const std::filesystem::path fifo = dir / "menu.ron";
    // Asserted before the thread starts, since leaving the test with a joinable thread would end
    // the whole program.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            // Opening a FIFO for writing with O_NONBLOCK fails as long as nobody has it open for
            // reading, so the loop tries again every 10 ms until a reader appears or the test is
            // done.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    PackFs files(dir.path());
    auto got = files.read("menu.ron");
    // Must come before the join: when the FIFO is refused without being opened, no reader ever
    // appears and only this flag ends the loop.
    done = true;
    writer.join();
    EXPECT_THAT(
        got, FailsWith(ErrorCode::IO_READ_FAILED, "cannot read " + fifo.string() + ": not a regular file"));
}

TEST(PackFs, ListsTheRegularFilesOfTheFallbackSorted) {
    TempDir dir("packfs");
    // Written out of order so that the sorting shows. "sub/c.txt" must not appear, as the listing
    // does not descend into folders.
    dir.write("b.txt", "");
    dir.write("a.txt", "");
    dir.write("sub/c.txt", "");
    // Items that cannot be read as files are left out, and the listing goes on past them.
    ASSERT_EQ(::mkfifo((dir / "0-pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "nowhere", dir / "0-dangling");
    // A link to itself: following it ends in an error, whereas the link above merely leads to
    // nothing.
    std::filesystem::create_symlink("0-loop", dir / "0-loop");
    PackFs files(dir.path());
    files.mount(open_pack({{"packed.txt", bytes_of("p")}}));
    EXPECT_EQ(files.list(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(PackFile, WritesAtomicallyAndReadsBack) {
    TempDir dir("packfile");
    const Bytes bytes = pack::write_pack("kalmor3d", {{{"a", bytes_of("a")}}});
    ASSERT_TRUE(write_file(dir / "data.sk2", bytes).has_value());
    EXPECT_EQ(read_file(dir / "data.sk2"), bytes);
    EXPECT_THAT(write_file(dir / "no/such/dir.sk2", bytes), FailsWith(ErrorCode::IO_WRITE_FAILED));
    // Exactly one item remains, so neither the successful write nor the failed one left a
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace engine_pack::fs
