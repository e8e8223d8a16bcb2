#include "engine/ecs/record_array.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine_ecs::detail {

namespace {

// Mapped blocks are whole huge pages at a huge page's boundary and ask the kernel for huge
// pages: a million entities' tables fault in a few dozen pages instead of thousands.
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

std::size_t whole_pages(std::size_t bytes) {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

// `bytes` of fresh pages (a whole number of huge pages) at a huge page's boundary.
void* map_pages(std::size_t bytes) {
    void* mapped =
        mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (aligned != start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + HUGE_PAGE - aligned)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    auto* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block works the same.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

// Fills in the pages of [from, to) of `block` in one call, where touching them one by one would
// take a fault each: the growing table is about to write them. Only advice: without it (an old
// kernel) the pages come in at the first write as before.
void populate(void* block, std::size_t from, std::size_t to) {
    if (to > from) madvise(static_cast<char*>(block) + from, to - from, MADV_POPULATE_WRITE);
}

}  // namespace

void* grow_block(void* block, std::size_t used, std::size_t capacity, std::size_t wanted) {
    if (wanted < MAPPED_BLOCK) {
        void* grown = std::realloc(block, wanted);
        if (!grown) throw std::bad_alloc();
        return grown;
    }
    void* mapped = map_pages(whole_pages(wanted));
    if (block && capacity >= MAPPED_BLOCK) {
        // The old pages move to the front of the new block, so nothing is copied.
        if (mremap(block, whole_pages(capacity), whole_pages(capacity), MREMAP_MAYMOVE | MREMAP_FIXED,
                   mapped) == MAP_FAILED) {
            munmap(mapped, whole_pages(wanted));
            throw std::bad_alloc();
        }
        populate(mapped, whole_pages(capacity), whole_pages(wanted));
        return mapped;
    }
    populate(mapped, 0, whole_pages(wanted));
    if (used != 0) std::memcpy(mapped, block, used);
    std::free(block);
    return mapped;
}

void free_block(void* block, std::size_t capacity) noexcept {
    if (!block) return;
    if (capacity >= MAPPED_BLOCK)
        munmap(block, whole_pages(capacity));
    else
        std::free(block);
}

}  // namespace engine_ecs::detail
