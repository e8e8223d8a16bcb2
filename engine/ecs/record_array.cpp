#include "engine/ecs/record_array.hpp"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/core/pages.hpp"

namespace engine_ecs::detail {

namespace {

// Mapped blocks are whole huge pages at a huge page's boundary and ask the kernel for huge
// pages: a million entities' tables fault in a few dozen pages instead of thousands.
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

// A mapped block is the front of a reservation of address space, and it grows by opening more of
// it, in place. Moving a block's pages elsewhere (mremap), unmapping a large block or filling many
// pages in one call (see populate) makes a virtual machine that shadows the page tables drop its
// shadow of the whole process, and then every table pays tens of microseconds per 2 MiB at its
// next touch: the despawn that follows a million spawns would pay it on each table. Only a block
// outgrowing its reservation still moves.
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

// Whether the kernel hands this process huge pages for the blocks it advises.
bool huge_pages_on() {
    static const bool on = [] {
        if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) return false;
        std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!file) return false;
        char text[128] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        return std::string_view(text, n).find("[never]") == std::string_view::npos;
    }();
    return on;
}

// Fills in the pages of [from, to) of `block` in one call, where touching them one by one would
// take a fault each: the growing table is about to write them. Only the table's new room, not the
// rest of the huge page it was rounded up to, which a small table would never touch. Only where
// huge pages are off: with
// them the pages come in at one fault per 2 MiB anyway, and filling megabytes in this way makes
// the shadowed page tables be rebuilt (see RESERVED). Only advice: without it (an old kernel) the
// pages come in at the first write as before.
void populate(void* block, std::size_t from, std::size_t to) {
    if (to > from && !huge_pages_on())
        engine_core::populate_pages(static_cast<char*>(block) + from, to - from);
}

}  // namespace

void* grow_block(void* block, std::size_t used, std::size_t capacity, std::size_t wanted) {
    if (wanted < MAPPED_BLOCK) {
        void* grown = std::realloc(block, wanted);
        if (!grown) throw std::bad_alloc();
        return grown;
    }
    const std::size_t need = whole_pages(wanted);
    if (block && capacity >= MAPPED_BLOCK) {
        const std::size_t have = whole_pages(capacity);
        if (need <= reserved(capacity)) {
            open_pages(block, have, need);
            populate(block, capacity, wanted);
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
        populate(mapped, capacity, wanted);
        return mapped;
    }
    void* mapped = map_pages(need);
    populate(mapped, 0, wanted);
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
