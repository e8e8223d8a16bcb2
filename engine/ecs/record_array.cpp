#include "engine/ecs/record_array.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace engine_ecs::detail {

namespace {

std::size_t whole_pages(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* grow_block(void* block, std::size_t used, std::size_t capacity, std::size_t wanted) {
    if (wanted < MAPPED_BLOCK) {
        void* grown = std::realloc(block, wanted);
        if (!grown) throw std::bad_alloc();
        return grown;
    }
    if (block && capacity >= MAPPED_BLOCK) {
        void* grown = mremap(block, whole_pages(capacity), whole_pages(wanted), MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) throw std::bad_alloc();
        return grown;
    }
    void* mapped =
        mmap(nullptr, whole_pages(wanted), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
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
