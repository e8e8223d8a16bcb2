#pragma once
// Advice to the kernel about the pages behind a large block that is about to be written: a text
// or tree of tens of megabytes otherwise comes in one 4 KiB fault at a time, which costs more
// than writing it. Only advice: without it (another kernel, no huge pages) the block works the
// same.

#include <cstddef>

namespace engine_core {

// Asks for huge pages behind the 2 MiB pages the block fills, counting one it fills but for the
// allocator's header or tail in its first or last 4 KiB; a huge page the block shares with what
// lies before it (pages already written, such as that header) is collapsed into one at once.
void ask_huge_pages(void* block, std::size_t bytes);

// Puts in the pages of the block in one call instead of a fault each.
void populate_pages(void* block, std::size_t bytes);

// Gives the whole pages inside the block back to the system; they read as zeros afterwards.
// The block stays its owner's to free.
void release_pages(void* block, std::size_t bytes);

}  // namespace engine_core
