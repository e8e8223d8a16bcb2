#include "engine/ecs/record_array.hpp"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace engine_ecs::detail {

namespace {

// Mapped blocks start at a huge page's boundary and ask the kernel for huge pages: a million
// entities' tables fault in a few dozen pages instead of thousands. Below one huge page a block
// holds whole small pages only, so a table of a few thousand rows takes no 2 MiB.
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

// A mapped block is the front of a reservation of address space, and it grows by opening more of
// it, in place. Moving a block's pages elsewhere (mremap), unmapping a large block or filling many
// pages in one call (see populate) makes a virtual machine that shadows the page tables drop its
// shadow of the whole process, and then every table pays tens of microseconds per 2 MiB at its
// next touch: the despawn that follows a million spawns would pay it on each table. Only a block
// outgrowing its reservation still moves.
constexpr std::size_t RESERVED = std::size_t{1} << 30;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

std::size_t whole_pages(std::size_t bytes) {
    return round_up(bytes, HUGE_PAGE);
}

// The bytes a mapped block of `capacity` bytes has open: whole small pages below one huge page,
// whole huge pages from there on.
std::size_t open_bytes(std::size_t capacity) {
    static const auto small_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return capacity < HUGE_PAGE ? round_up(capacity, small_page) : whole_pages(capacity);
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

// A reservation for a block of `capacity` bytes at a huge page's boundary, open_bytes(capacity)
// of it fresh pages open for use. The rest holds no memory and counts against no limit until it
// is opened.
void* map_pages(std::size_t capacity) {
    const std::size_t span = reserved(capacity);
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
        open_pages(block, 0, open_bytes(capacity));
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
// take a fault each: the growing table is about to write them. Past the first huge page only where
// huge pages are off: with them those pages come in at one fault per 2 MiB anyway, and filling
// megabytes in this way makes the shadowed page tables be rebuilt (see RESERVED). Only advice:
// without it (an old kernel) the pages come in at the first write as before.
void populate(void* block, std::size_t from, std::size_t to) {
    if (huge_pages_on()) to = std::min(to, HUGE_PAGE);
    if (to > from) madvise(static_cast<char*>(block) + from, to - from, MADV_POPULATE_WRITE);
}

}  // namespace

void* grow_block(void* block, std::size_t used, std::size_t capacity, std::size_t wanted) {
    if (wanted < MAPPED_BLOCK) {
        void* grown = std::realloc(block, wanted);
        if (!grown) throw std::bad_alloc();
        return grown;
    }
    const std::size_t need = open_bytes(wanted);
    if (block && capacity >= MAPPED_BLOCK) {
        const std::size_t have = open_bytes(capacity);
        if (whole_pages(wanted) <= reserved(capacity)) {
            open_pages(block, have, need);
            populate(block, have, need);
            return block;
        }
        void* mapped = map_pages(wanted);
        // The old pages move to the front of the new block, so nothing is copied; the rest of the
        // old reservation was never opened.
        if (mremap(block, have, have, MREMAP_MAYMOVE | MREMAP_FIXED, mapped) == MAP_FAILED) {
            munmap(mapped, reserved(wanted));
            throw std::bad_alloc();
        }
        munmap(static_cast<char*>(block) + have, reserved(capacity) - have);
        populate(mapped, have, need);
        return mapped;
    }
    void* mapped = map_pages(wanted);
    populate(mapped, 0, need);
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
