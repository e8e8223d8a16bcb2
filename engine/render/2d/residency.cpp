/*
 * Keeps a reference count, a pin, a last-used frame and a resident flag for each asset and picks
 * out those idle long enough to go. Acquiring, pinning and touching all pass through stamp, which
 * makes the asset resident and restarts its age, while release and unpin only loosen a hold. The
 * sweep then clears the flag of whatever the evictable rule allows.
 */
#include "engine/render/2d/residency.hpp"

#include <algorithm>

namespace engine_render {

// Creates the entry on first sight. A swept asset still has its entry, so stamping simply makes it
// resident again.
Residence& ResidencyRegister::stamp(AssetId id) {
    Residence& r = entries_[id];
    r.resident = true;
    r.last_used = frame_;
    return r;
}

void ResidencyRegister::acquire(AssetId id) {
    ++stamp(id).ref_count;
}

void ResidencyRegister::release(AssetId id) {
    auto it = entries_.find(id);
    // Unknown ids and a count already at 0 are ignored, since a decrement there would wrap and
    // block eviction. The age is not restarted: an asset acquired at frame 10 and released at
    // frame 50 is already 40 frames old.
    if (it != entries_.end() && it->second.ref_count > 0) --it->second.ref_count;
}

void ResidencyRegister::pin(AssetId id) {
    stamp(id).pinned = true;
}

void ResidencyRegister::unpin(AssetId id) {
    auto it = entries_.find(id);
    if (it != entries_.end()) it->second.pinned = false;
}

void ResidencyRegister::touch(AssetId id) {
    stamp(id);
}

bool ResidencyRegister::is_resident(AssetId id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.resident;
}

bool ResidencyRegister::is_pinned(AssetId id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.pinned;
}

std::uint32_t ResidencyRegister::ref_count(AssetId id) const {
    auto it = entries_.find(id);
    return it != entries_.end() ? it->second.ref_count : 0;
}

bool ResidencyRegister::evictable(const Residence& r) const {
    const std::uint64_t age = r.last_used > frame_ ? 0 : frame_ - r.last_used;
    return r.resident && r.ref_count == 0 && !r.pinned && age >= evict_after_;
}

bool ResidencyRegister::is_evictable(AssetId id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && evictable(it->second);
}

std::size_t ResidencyRegister::resident_count() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e.second.resident; }));
}

std::vector<AssetId> ResidencyRegister::sweep() {
    std::vector<AssetId> swept;
    for (auto& [id, r] : entries_)
        if (evictable(r)) {
            // The entry stays in the map, so the loop's iterator remains valid, and the cleared
            // flag keeps the next sweep from returning the id again.
            r.resident = false;
            swept.push_back(id);
        }
    return swept;
}

}  // namespace engine_render
