#include "platform/ron/text_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"

namespace platform_ron {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::string name = (fs::temp_directory_path() / "ron_text_file_XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

struct Item {
    std::uint32_t id = 0;
    std::string name;
    std::vector<std::string> tags;
    bool operator==(const Item&) const = default;
};
struct Items {
    std::vector<Item> items;
};
const Record<Item> ITEM{"Item",
                        {field("id", &Item::id), field("name", &Item::name), field("tags", &Item::tags)}};
const Record<Items> ITEMS{"Items", {field("items", &Items::items, list_of(ITEM))}};

// About `n` × 60 bytes: with 60 000 items several megabytes, many release steps.
std::string items_text(int n) {
    std::string text = "(items: [\n";
    for (int i = 0; i < n; ++i)
        text += "    (id: " + std::to_string(i) + ", name: \"item \\\"" + std::to_string(i * 7) +
                "\\\"\", tags: [\"a\", \"Brücke\"]),\n";
    return text + "])\n";
}

Result<Items, Error> read_items(std::string_view text) {
    return read_document<Items>(text, [](Reader& r) { return ITEMS.read(r); });
}

// Large files are mapped, small ones read; either way the text is the file's bytes with a zero
// after them, and a typed read that hands pages back reads what a read of a copy reads.
TEST(RonTextFile, MappedOrReadTheTextIsTheFile) {
    const Folder folder;
    for (const int n : {3, 60000}) {
        const std::string bytes = items_text(n);
        auto file = TextFile::open(folder.write("items.ron", bytes));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->mapped(), bytes.size() >= MAP_FROM_BYTES) << bytes.size();
        ASSERT_EQ(file->text(), bytes);
        EXPECT_EQ(file->text().data()[bytes.size()], '\0');
        const auto from_file = read_items(file->text());
        const auto from_copy = read_items(bytes);
        ASSERT_TRUE(from_file && from_copy);
        EXPECT_EQ(from_file->items.size(), static_cast<std::size_t>(n));
        EXPECT_TRUE(from_file->items == from_copy->items);
        // Pages handed back read again from the file.
        file->release_before(bytes.size());
        EXPECT_EQ(file->text(), bytes);
        EXPECT_FALSE(file->changed());
    }
}

// An error found after pages were handed back still has its place and words.
TEST(RonTextFile, AnErrorLateInAMappedTextKeepsItsPosition) {
    const Folder folder;
    std::string bytes = items_text(60000);
    bytes.insert(bytes.size() - 200, "?");
    auto file = TextFile::open(folder.write("bad.ron", bytes));
    ASSERT_TRUE(file && file->mapped());
    const auto from_file = read_items(file->text());
    const auto from_copy = read_items(bytes);
    ASSERT_FALSE(from_file);
    ASSERT_FALSE(from_copy);
    EXPECT_EQ(from_file.error().to_string(), from_copy.error().to_string());
}

TEST(RonTextFile, RefusesWhatIsNoRegularFileOrTooLarge) {
    const Folder folder;
    const fs::path fifo = folder.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = folder.write("big.ron", std::string(MAP_FROM_BYTES + 10, ' '));
    const struct {
        fs::path path;
        std::size_t limit;
        int error;
    } cases[] = {
        {fifo, engine_core::NO_SIZE_LIMIT, EINVAL},  // no writer: refused, never waited for
        {folder.path, engine_core::NO_SIZE_LIMIT, EISDIR},
        {folder.path / "missing.ron", engine_core::NO_SIZE_LIMIT, ENOENT},
        {big, MAP_FROM_BYTES, EFBIG},
    };
    for (const auto& c : cases) {
        const auto file = TextFile::open(c.path, c.limit);
        ASSERT_FALSE(file) << c.path;
        EXPECT_EQ(file.error().value(), c.error) << c.path;
    }
    fs::create_symlink(big, folder.path / "link.ron");
    const auto linked = TextFile::open(folder.path / "link.ron");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->text().size(), MAP_FROM_BYTES + 10);
}

// A file cut under a mapping: the pages past its new end read as zeros instead of stopping the
// process, the read fails, and the file says it changed. So does a file written to in place.
TEST(RonTextFile, AFileCutOrWrittenWhileHeldIsNoticed) {
    const Folder folder;
    const std::string bytes = items_text(60000);
    const fs::path path = folder.write("cut.ron", bytes);
    auto file = TextFile::open(path);
    ASSERT_TRUE(file && file->mapped());
    EXPECT_FALSE(file->changed());
    ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
    const std::string_view text = file->text();
    EXPECT_EQ(text.substr(0, 1000), std::string_view(bytes).substr(0, 1000));
    EXPECT_EQ(text[text.size() - 1], '\0');
    EXPECT_FALSE(read_items(text));
    EXPECT_TRUE(file->changed());

    const fs::path other = folder.write("other.ron", bytes);
    auto held = TextFile::open(other);
    ASSERT_TRUE(held && held->mapped());
    // A write within the clock's grain may leave the times as they were: they are moved too.
    const int fd = ::open(other.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::pwrite(fd, "[", 1, 7), 1);
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    EXPECT_TRUE(held->changed());
}

}  // namespace
}  // namespace platform_ron
