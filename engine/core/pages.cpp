/*
 * Turns a block's address and size into a page-aligned range and passes it to `madvise`, whose
 * result is ignored because the block works either way. Huge page advice may reach slightly past
 * the block's ends; populating and releasing round inward and touch whole pages inside it only.
 */
#include "engine/core/pages.hpp"

#include <sys/mman.h>

#include <cstdint>

// Linux 6.1 and later; the C library's headers may not name it yet.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace engine_core {
namespace {

constexpr std::uintptr_t SMALL_PAGE = 4096;
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{1} << 21;

}  // namespace

void ask_huge_pages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    // Rounds up to 2 MiB, but forgives a start less than 4 KiB past a boundary: 0x200010 gives
    // 0x200000, while 0x201000 gives 0x400000.
    const std::uintptr_t first = (from - SMALL_PAGE + HUGE_PAGE) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (from + bytes + SMALL_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // Small pages already in a huge page's range keep the whole range in small pages.
    if (first < from) madvise(reinterpret_cast<void*>(first), HUGE_PAGE, MADV_COLLAPSE);
#else
    (void)block, (void)bytes;
#endif
}

void populate_pages(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (from + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
    const std::uintptr_t last = (from + bytes) & ~(SMALL_PAGE - 1);
    // A block within one page can put `last` below `first`, and the unsigned difference would wrap
    // to a huge length.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)block, (void)bytes;
#endif
}

void release_pages(void* block, std::size_t bytes) {
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    // Must round inward: a page shared with a neighbour would lose the neighbour's bytes too.
    const std::uintptr_t first = (from + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
    const std::uintptr_t last = (from + bytes) & ~(SMALL_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace engine_core
