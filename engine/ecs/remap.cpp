/*
 * Keeps the (source, target) pairs in one vector sorted by source and answers lookups by binary
 * search. from_pairs does the sorting and the check for duplicates, and both lookups rely on that
 * order. resolve_or_err is resolve with a miss turned into an error.
 */
#include "engine/ecs/remap.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace engine_ecs {

using engine_core::EngineError;
using engine_core::ErrorCode;

engine_core::Result<EntityRemap> EntityRemap::from_pairs(std::vector<Pair> pairs) {
    if (pairs.size() >= 2) {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.first < b.first; });
        for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
            // After the sort equal sources are neighbours, so comparing adjacent pairs finds every
            // repeat, and the first one found is the smallest.
            if (pairs[i].first == pairs[i + 1].first)
                return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                         fmt::format("an entity remap holds two targets for source id {}; a "
                                                     "reference to it could not be resolved unambiguously",
                                                     to_text(pairs[i].first)));
        }
    }
    EntityRemap remap;
    remap.pairs_ = std::move(pairs);
    return remap;
}

std::optional<EntityId> EntityRemap::resolve(EntityId source) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), source,
                               [](const Pair& p, EntityId id) { return p.first < id; });
    // lower_bound stops at the first source not below the one asked for, which can be a different
    // id: with 2:1 and 5:0 in the table, 3:0 lands on 5:0, and without the comparison would get
    // its target.
    if (it == pairs_.end() || it->first != source) return std::nullopt;
    return it->second;
}

engine_core::Result<EntityId> EntityRemap::resolve_or_err(EntityId source) const {
    if (auto target = resolve(source)) return *target;
    return engine_core::fail(
        EngineError(
            ErrorCode::INVALID_ARGUMENT,
            fmt::format("a merged reference points at source entity {}, which the merge did not carry "
                        "over; leaving it would be a silent pointer into a foreign entity",
                        to_text(source)))
            .with_hint(
                "merge every entity a carried reference can name, or clear the reference before merging"));
}

}  // namespace engine_ecs
