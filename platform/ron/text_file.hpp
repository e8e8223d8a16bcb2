#pragma once
// A file's text for one read. A large regular file is mapped read-only instead of copied: no
// buffer is filled or cleared, and a `Reader` over the text hands back the pages it has passed, so
// the process holds little more of the text than the part being read; a page handed back reads
// again from the file when asked for. Smaller files are read into memory. Anything but a regular
// file is refused as `engine_core::read_file` refuses it.
//
// A mapped file cut while it is held does not stop the process: the pages past its new end read
// as zeros. `changed()` tells that, and a file whose length, times or identity changed while it
// was held, from one that stood still: a caller checks it once the read is done and throws away
// what it read from a changed file. The text always has a zero byte after its end.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/error.hpp"
#include "engine/core/file_read.hpp"

namespace platform_ron {

// Files from this length on are mapped.
inline constexpr std::size_t MAP_FROM_BYTES = std::size_t{1} << 20;

class TextFile {
public:
    static engine_core::Result<TextFile, std::error_code> open(
        const std::filesystem::path& path, std::size_t limit = engine_core::NO_SIZE_LIMIT);
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    std::string_view text() const { return {data_, size_}; }
    bool mapped() const { return slot_ >= 0; }
    // The whole pages before `offset` leave this process's memory; a no-op for a read file.
    void release_before(std::size_t offset);
    // Whether the file was cut, or its length, times or identity changed, since it was opened.
    bool changed() const;

private:
    TextFile() = default;
    void close();

    std::string copy_;
    const char* data_ = "";
    std::size_t size_ = 0;
    // The mapping, a page longer than the text at least; its slot in the table the bus-error
    // handler looks in (-1: not mapped).
    void* map_ = nullptr;
    std::size_t map_bytes_ = 0;
    int slot_ = -1;
    int fd_ = -1;
};

// The slot of the mapped text that `p` points into, or -1: how a reader finds that its text is
// one whose pages it may hand back.
int mapped_text_slot(const char* p);
// Hands back the whole pages of that mapping from `base + from` to `base + to`.
void release_mapped_text(int slot, const char* base, std::size_t from, std::size_t to);

}  // namespace platform_ron
