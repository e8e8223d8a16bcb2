#pragma once
// Bookkeeping of which GPU assets may be evicted; the owner frees the real resources.

#include <cstdint>
#include <map>
#include <vector>

namespace engine_render {

using AssetId = std::uint64_t;

struct Residence {
    std::uint32_t ref_count = 0;
    bool pinned = false;
    bool resident = false;
    std::uint64_t last_used = 0;
};

class ResidencyRegister {
public:
    explicit ResidencyRegister(std::uint64_t evict_after) : evict_after_(evict_after) {}

    // The owner advances the frame once per rendered frame.
    void advance_frame() { ++frame_; }
    std::uint64_t frame() const { return frame_; }

    void acquire(AssetId id);
    void release(AssetId id);
    void pin(AssetId id);
    void unpin(AssetId id);
    void touch(AssetId id);

    bool is_resident(AssetId id) const;
    bool is_pinned(AssetId id) const;
    std::uint32_t ref_count(AssetId id) const;
    bool is_evictable(AssetId id) const;
    std::size_t resident_count() const;
    // Marks every evictable asset non-resident and returns their ids in ascending order.
    std::vector<AssetId> sweep();

private:
    bool evictable(const Residence& r) const;
    Residence& stamp(AssetId id);

    // Ordered, so sweeps need no sort and nothing depends on hashing.
    std::map<AssetId, Residence> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t evict_after_;
};

}  // namespace engine_render
