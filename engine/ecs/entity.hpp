#pragma once
// Entity handles and the allocator that hands them out, frees them and reuses their slots under
// a raised generation, so an id kept past its entity's death never names the slot's next holder.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"

namespace engine_ecs {

struct EntityId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    // Ordered by index, then by generation: the order of archetype rows and of every id list.
    auto operator<=>(const EntityId&) const = default;

    void write_checksum(engine_core::ChecksumHasher& hasher) const {
        hasher.write_u32(index);
        hasher.write_u32(generation);
    }
};

// "index:generation", the form every message uses.
std::string to_text(EntityId id);

// A slot whose generation reaches this value is dead for good and never handed out again.
inline constexpr std::uint32_t RETIRED_GENERATION = 0xffffffffu;

// The allocator's state as a plain record, as world snapshots carry it.
struct AllocatorSnapshot {
    std::vector<std::uint32_t> generations;
    std::vector<bool> live;
    std::vector<std::uint32_t> free_list;
    std::uint32_t live_count = 0;

    bool operator==(const AllocatorSnapshot&) const = default;
};

// The error of a snapshot that fails its consistency checks.
engine_core::EngineError inconsistent(std::string message);

class EntityAllocator {
public:
    EntityAllocator() = default;

    // Reuses the most recently freed slot, else opens a new one. Stops the program when the
    // live count would pass 4294967295.
    EntityId allocate() {
        // Inline: a new slot while none is free to reuse.
        if (!free_list_.empty() || live_count_ == 0xffffffffu) [[unlikely]]
            return allocate_general();
        ++live_count_;
        const auto slot = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
        live_.push_back(true);
        return EntityId{slot, 0};
    }
    // True when `id` was live and is now freed; false and no change otherwise.
    bool free(EntityId id);
    // Frees `id`, which the caller knows to be live (the world's own record says so): the check
    // that `free` makes would read two more tables per entity.
    void free_live(EntityId id) {
        live_[id.index] = false;
        --live_count_;
        std::uint32_t& generation = generations_[id.index];
        if (generation != RETIRED_GENERATION) ++generation;
        if (generation != RETIRED_GENERATION) free_list_.push_back(id.index);
    }
    bool is_alive(EntityId id) const {
        return id.index < live_.size() && live_[id.index] && generations_[id.index] == id.generation;
    }

    std::uint32_t live_count() const { return live_count_; }
    std::size_t slot_count() const { return generations_.size(); }
    const std::vector<std::uint32_t>& generations() const { return generations_; }
    const std::vector<bool>& live() const { return live_; }
    const std::vector<std::uint32_t>& free_list() const { return free_list_; }

    AllocatorSnapshot snapshot() const;
    // Checks the snapshot's consistency; the first failed check is the error.
    static engine_core::Result<EntityAllocator> from_snapshot(AllocatorSnapshot snapshot);

    // Slot count, each generation, free-list length, each free-list entry (bottom of the stack
    // first), all as u32. Live flags and the live count are not mixed.
    void write_checksum(engine_core::ChecksumHasher& hasher) const;

    bool operator==(const EntityAllocator&) const = default;

private:
    EntityId allocate_general();

    std::vector<std::uint32_t> generations_;
    std::vector<bool> live_;
    std::vector<std::uint32_t> free_list_;
    std::uint32_t live_count_ = 0;
};

}  // namespace engine_ecs
