#include "engine/ecs/record_array.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine_ecs::detail {

namespace {

// Mapped blocks are whole huge pages at a huge page's boundary and ask the kernel for huge
// pages: a million entities' tables fault in a few dozen pages instead of thousands.
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

// A mapped block is the front of a reservation of address space, and it grows by opening more of
// it, in place. Moving a block's pages elsewhere (mremap), or unmapping a large block, makes a
// virtual machine that shadows the page tables drop its shadow of the whole process, and then
// every table pays tens of microseconds per 2 MiB at its next touch: the despawn that follows a
// million spawns would pay it on each table. Only a block outgrowing its reservation still moves.
constexpr std::size_t RESERVED = std::size_t{1} << 30;

std::size_t whole_pages(std::size_t bytes) {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

// The address space held by a mapped block of `capacity` bytes.
std::size_t reserved(std::size_t capacity) {
    return std::max(RESERVED, whole_pages(capacity));
}

// Opens [from, to) of a reservation for reading and writing.
void open_pages(void* block, std::size_t from, std::size_t to) {
    if (to > from && mprotect(static_cast<char*>(block) + from, to - from, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
}

// A reservation for a block of `bytes` (a whole number of huge pages) at a huge page's boundary,
// those bytes fresh pages open for use. The rest holds no memory and counts against no limit
// until it is opened.
void* map_pages(std::size_t bytes) {
    const std::size_t span = reserved(bytes);
    void* mapped =
        mmap(nullptr, span + HUGE_PAGE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (aligned != start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + HUGE_PAGE - aligned)
        munmap(reinterpret_cast<void*>(aligned + span), tail);
    auto* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block works the same.
    madvise(block, span, MADV_HUGEPAGE);
    try {
        open_pages(block, 0, bytes);
    } catch (...) {
        munmap(block, span);
        throw;
    }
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
    if (block && capacity >= MAPPED_BLOCK) {
        const std::size_t have = whole_pages(capacity);
        const std::size_t need = whole_pages(wanted);
        if (need <= reserved(capacity)) {
            open_pages(block, have, need);
            populate(block, have, need);
            return block;
        }
        void* mapped = map_pages(need);
        // The old pages move to the front of the new block, so nothing is copied; the rest of the
        // old reservation was never opened.
        if (mremap(block, have, have, MREMAP_MAYMOVE | MREMAP_FIXED, mapped) == MAP_FAILED) {
            munmap(mapped, reserved(need));
            throw std::bad_alloc();
        }
        munmap(static_cast<char*>(block) + have, reserved(capacity) - have);
        populate(mapped, have, need);
        return mapped;
    }
    void* mapped = map_pages(whole_pages(wanted));
    populate(mapped, 0, whole_pages(wanted));
    if (used != 0) std::memcpy(mapped, block, used);
    std::free(block);
    return mapped;
}

void free_block(void* block, std::size_t capacity) noexcept {
    if (!block) return;
    if (capacity >= MAPPED_BLOCK)
        munmap(block, reserved(capacity));
    else
        std::free(block);
}

}  // namespace engine_ecs::detail
