/*
 * Checks the wording of each refusal by read_whole_file, and that the limit depends on the kind a
 * file is read as.
 */
#include "engine/assets/file_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

using engine_test_support::TempDir;

TEST(ReadWholeFile, SaysWhyAFileIsRefused) {
    TempDir dir("asset-read");
    const auto fifo = dir.path() / "pipe.ron";
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: the length is there without the bytes.
    const auto huge = dir.write("huge.ron", "");
    // One byte over the limit, 16777217 bytes, is the smallest size that must be refused as a
    // scene.
    std::filesystem::resize_file(huge, size_limit(FileKind::Scene) + 1);
    struct Case {
        std::filesystem::path path;
        FileKind kind;
        std::string message;
    };
    const Case cases[] = {
        {fifo, FileKind::Scene, "not a regular file"},
        {"/dev/zero", FileKind::Model, "not a regular file"},
        {huge, FileKind::Scene, "larger than the 16 MiB a scene may hold"},
        {dir.path(), FileKind::TextMap, "Is a directory"},
        {dir.path() / "missing.map", FileKind::TextMap, "No such file or directory"},
    };
    for (const Case& c : cases) {
        auto got = read_whole_file(c.path, c.kind);
        ASSERT_FALSE(got) << c.path;
        EXPECT_EQ(got.error().message(), c.message) << c.path;
    }
    // The same length is well within what a model may hold.
    auto model = read_whole_file(huge, FileKind::Model);
    // The message is streamed on failure alone, when `model` does hold an error.
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_EQ(model->size(), size_limit(FileKind::Scene) + 1);
}

}  // namespace
}  // namespace engine_assets
