/*
 * Allocates entity slots, reusing freed ones before adding new ones, and saves, restores and
 * checksums the allocator's state. Generations and live flags run in parallel, one entry per slot,
 * while the free list holds the slots ready for reuse. Restoring checks that these parts agree
 * before it builds an allocator, because allocation later indexes by the free list without
 * checking again.
 */
#include "engine/ecs/entity.hpp"

#include <fmt/format.h>

#include "engine/core/fault.hpp"

namespace engine_ecs {

using engine_core::EngineError;
using engine_core::ErrorCode;

std::string to_text(EntityId id) {
    return fmt::format("{}:{}", id.index, id.generation);
}

EngineError inconsistent(std::string message) {
    return EngineError(ErrorCode::INVALID_ARGUMENT, std::move(message))
        .with_hint("an allocator snapshot must come from EntityAllocator::snapshot, unaltered");
}

// The free list is a stack: with 4 then 7 on it, slot 7 is handed out first, under the generation
// stored for it. With an empty list the new slot's index is the old slot count, and its generation
// starts at 0.
EntityId EntityAllocator::allocate_general() {
    if (live_count_ == 0xffffffffu)
        engine_core::fault("entity live_count overflowed u32::MAX; far more live entities than possible");
    ++live_count_;
    if (!free_list_.empty()) {
        std::uint32_t slot = free_list_.back();
        free_list_.pop_back();
        live_[slot] = true;
        return EntityId{slot, generations_[slot]};
    }
    auto slot = static_cast<std::uint32_t>(generations_.size());
    generations_.push_back(0);
    live_.push_back(true);
    return EntityId{slot, 0};
}

// An id that is not alive changes nothing and returns false, so freeing the same id twice is
// harmless.
bool EntityAllocator::free(EntityId id) {
    if (!is_alive(id)) return false;
    free_live(id);
    return true;
}

AllocatorSnapshot EntityAllocator::snapshot() const {
    return AllocatorSnapshot{generations_, live_, free_list_, live_count_};
}

engine_core::Result<EntityAllocator> EntityAllocator::from_snapshot(AllocatorSnapshot s) {
    if (s.generations.size() != s.live.size())
        return std::unexpected(
            inconsistent(fmt::format("an allocator snapshot needs one generation per slot, but it holds {} "
                                     "generations and {} liveness flags",
                                     s.generations.size(), s.live.size())));
    // The stated count must match the flags: flags 1, 0, 1 with a live count of 3 are refused.
    std::size_t set = 0;
    for (bool flag : s.live) set += flag ? 1 : 0;
    if (set != s.live_count)
        return std::unexpected(inconsistent(
            fmt::format("an allocator snapshot says {} slots are live, but {} of its liveness flags are set",
                        s.live_count, set)));
    const std::size_t slots = s.generations.size();
    std::vector<bool> seen(slots, false);
    for (std::uint32_t slot : s.free_list) {
        // The range check comes first because the lookups below index by this slot.
        if (slot >= slots)
            return std::unexpected(inconsistent(fmt::format(
                "an allocator snapshot's free list names slot {}, but only {} slots exist", slot, slots)));
        // A slot listed twice would be handed out twice, giving two live entities the same id.
        if (seen[slot])
            return std::unexpected(inconsistent(
                fmt::format("an allocator snapshot's free list names slot {} more than once", slot)));
        seen[slot] = true;
        if (s.live[slot])
            return std::unexpected(inconsistent(fmt::format(
                "an allocator snapshot's free list names slot {}, which it also marks live", slot)));
        if (s.generations[slot] == RETIRED_GENERATION)
            return std::unexpected(
                inconsistent(fmt::format("an allocator snapshot's free list names slot {}, whose generation "
                                         "is retired and must never be "
                                         "handed out again",
                                         slot)));
    }
    // The reverse check: every slot must be live, retired or on the free list. It needs the
    // complete seen marks, so it runs after the loop above.
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (!s.live[slot] && s.generations[slot] != RETIRED_GENERATION && !seen[slot])
            return std::unexpected(
                inconsistent(fmt::format("an allocator snapshot leaves slot {} dead and reusable but off the "
                                         "free list; a resumed run would "
                                         "never hand it out again",
                                         slot)));
    }
    EntityAllocator a;
    a.generations_ = std::move(s.generations);
    a.live_ = std::move(s.live);
    a.free_list_ = std::move(s.free_list);
    a.live_count_ = s.live_count;
    return a;
}

void EntityAllocator::write_checksum(engine_core::ChecksumHasher& hasher) const {
    // Each list is preceded by its length, which marks where generations end and free slots begin.
    // The free list is hashed in its stored order because that order decides which slot the next
    // allocation returns.
    hasher.write_u32(static_cast<std::uint32_t>(generations_.size()));
    for (std::uint32_t g : generations_) hasher.write_u32(g);
    hasher.write_u32(static_cast<std::uint32_t>(free_list_.size()));
    for (std::uint32_t slot : free_list_) hasher.write_u32(slot);
}

}  // namespace engine_ecs
