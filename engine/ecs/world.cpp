/*
 * Keeps the world's entity records and component tables consistent: it hands out and reclaims ids,
 * creates tables, plans moves between them, and restores or fingerprints the allocator state. The
 * shared record is places_, which maps an entity index to its table and row; while a slot is free,
 * the same row field links it into the free list. Changes may leave holes, unsorted arrivals and
 * taken-off components behind, and settling clears these later. Taken-off components must be
 * settled before the tables, because moving their rows disturbs the tables again. Whenever rows
 * shift, relocate brings places_ back in line.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace engine_ecs {

using engine_core::EngineError;
using engine_core::ErrorCode;

World::World() {
    // Archetype 0 is the table with no components. It has to exist before the first spawn, because
    // spawn and place_reconstructed enter entities into it by that number.
    archetypes_.emplace_back(ComponentMask{}, std::vector<ComponentId>{},
                             std::vector<std::unique_ptr<Column>>{});
    archetype_count_.value = 1;
    archetype_by_mask_.emplace(0, 0);
    mask_order_.push_back(0);
    // One block of MAX_COMPONENT_TYPES entries per archetype, found at archetype *
    // MAX_COMPONENT_TYPES + component id. ensure_archetype appends a block for each table it adds.
    edges_.assign(MAX_COMPONENT_TYPES, NO_PLAN);
}

void World::location_out_of_range(std::uint32_t index) const {
    engine_core::fault(
        fmt::format("index out of range: entity index {} of {} locations", index, places_.size()));
}

void World::archetype_out_of_range(std::uint32_t index) const {
    engine_core::fault(fmt::format("index out of range: archetype {} of {}", index, archetypes_.size()));
}

EngineError World::not_registered(std::string_view name) const {
    return EngineError(
               ErrorCode::COMPONENT_NOT_REGISTERED,
               fmt::format("component type {} was never registered in this world; call World::register "
                           "before the first insert or query that uses it",
                           name))
        .with_hint("register every component type once, before it is first used");
}

EntityId World::spawn() {
    // Checked before an id is allocated, so a spawn stopped here has not touched the allocator.
    check_not_walking();
    const EntityId id = allocate();
    bool into_hole = false;
    enter(0, id, into_hole);
    return id;
}

// Reuses the slot on top of the free list, or falls back to allocate when the list is empty. If
// the top is 7 and slot 7 links to 3, the call returns index 7 and leaves 3 on top. The generation
// is returned as stored; it is not raised here.
EntityId World::allocate_general() {
    if (live_count_ == 0xffffffffu)
        engine_core::fault("entity live_count overflowed u32::MAX; far more live entities than possible");
    if (free_count_ == 0) return allocate();
    ++live_count_.value;
    const std::uint32_t index = free_top_;
    if (index >= place_count_) location_out_of_range(index);
    Place& place = places_[index];
    // The link to the next free slot lives in the row field, so it must be read before that field
    // is reset below.
    free_top_ = place.at.row;
    --free_count_.value;
    place.at.row = 0;
    place.live = true;
    return EntityId{index, place.generation};
}

// Follows the links from the top of the stack but fills the output from the back, so the bottom
// comes first: 7 -> 3 -> 5 is written as {5, 3, 7}. The count ends the walk, so the bottom slot's
// link is never followed and needs no end marker.
void World::free_list_into(std::vector<std::uint32_t>& out) const {
    out.resize(free_count_);
    std::uint32_t slot = free_top_;
    for (std::size_t k = out.size(); k-- > 0;) {
        if (slot >= place_count_) location_out_of_range(slot);
        out[k] = slot;
        slot = places_[slot].at.row;
    }
}

AllocatorSnapshot World::allocator_snapshot() const {
    AllocatorSnapshot s;
    s.generations.reserve(slot_count_);
    s.live.reserve(slot_count_);
    for (std::uint32_t i = 0; i < slot_count_; ++i) {
        s.generations.push_back(places_[i].generation);
        s.live.push_back(places_[i].live);
    }
    free_list_into(s.free_list);
    s.live_count = live_count_;
    return s;
}

EntityAllocator World::allocator() const {
    auto allocator = EntityAllocator::from_snapshot(allocator_snapshot());
    // from_snapshot can reject a state. Since this one is built from the world's own records, a
    // rejection means those records contradict each other, which is a fault and not an error for
    // the caller.
    if (!allocator) engine_core::fault("the world's slot records always form a consistent allocator state");
    return std::move(*allocator);
}

// Overwrites generations, live flags, counts and the free list, but leaves the table and row of
// live entities alone. rewind_allocator depends on that, because its entities stay where they are
// stored.
void World::adopt(EntityAllocator allocator) {
    AllocatorSnapshot s = allocator.snapshot();
    const auto slots = static_cast<std::uint32_t>(s.generations.size());
    // slots is at least 1 whenever this condition holds, so the subtraction cannot wrap.
    if (slots > place_count_) make_place(slots - 1);
    for (std::uint32_t i = 0; i < slots; ++i) {
        places_[i].generation = s.generations[i];
        places_[i].live = s.live[i];
    }
    // Slots past the adopted count keep their records but must stop counting as live.
    for (std::uint32_t i = slots; i < slot_count_; ++i) places_[i].live = false;
    slot_count_.value = slots;
    live_count_.value = s.live_count;
    // The snapshot's list is the bottom of the stack first, so its last slot ends up on top.
    free_count_.value = static_cast<std::uint32_t>(s.free_list.size());
    // Pushing in list order rebuilds the stack that free_list_into wrote out. The first slot
    // pushed links to whatever free_top_ held before, which does no harm because the count ends
    // every walk of the list.
    for (std::uint32_t slot : s.free_list) {
        places_[slot].at.row = free_top_;
        free_top_ = slot;
    }
}

engine_core::Result<void> World::despawn_general(EntityId id) {
    if (!placed(id)) return std::unexpected(not_found(id));
    // Comes after the lookup, so a dead id yields its ordinary error even while a walk is running.
    check_not_walking();
    Place& place = places_[id.index];
    const Location loc = place.at;
    // A value taken off has left already: what its move left in the row owns nothing to release.
    Archetype& arch = archetype_at(loc.archetype);
    for (auto& column : arch.columns_)
        if (!column->trivially_destructible()) column->release_row(loc.row);
    free_place(id, place, loc, arch);
    return {};
}

engine_core::Result<Location> World::location_of(EntityId id) const {
    ENGINE_TRY(find(id));
    // Settling a taken-off component can move the entity to another table, so the archetype is
    // read only after this step. Settling that table can then shift its rows, so the location is
    // read last.
    settle_taken();
    settle(places_[id.index].at.archetype);
    return places_[id.index].at;
}

EngineError World::not_found(EntityId id) const {
    if (!is_alive(id))
        return EngineError(
                   ErrorCode::ENTITY_NOT_FOUND,
                   fmt::format("entity {} is not alive: it was never created, it has been despawned, or its "
                               "slot has been reused since",
                               to_text(id)))
            .with_hint("hold on to the id returned by spawn, and check is_alive after a despawn");
    return EngineError(ErrorCode::ENTITY_NOT_FOUND,
                       fmt::format("entity {} is alive but has no stored location; this is a bug in the "
                                   "world's bookkeeping, not in the call",
                                   to_text(id)));
}

std::optional<ComponentMask> World::entity_mask(EntityId id) const {
    const Place* place = placed(id);
    if (!place) return std::nullopt;
    const ComponentMask mask = archetype_at(place->at.archetype).mask();
    // A taken-off component is hidden from the mask at once, though the row still sits in the
    // table that has its column. Nothing needs settling to answer this.
    return place->taken == NOTHING_TAKEN ? mask : mask.without(ComponentId{place->taken});
}

std::uint32_t World::ensure_archetype(ComponentMask mask, ColumnList columns) {
    // When the mask already has a table, that table is returned and the columns passed in are not
    // used.
    if (auto found = find_archetype(mask)) return *found;
    // Sorted by component id, so that ids and columns end up in the same ascending order, whatever
    // order the caller supplied.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ComponentId> ids;
    std::vector<std::unique_ptr<Column>> cols;
    ids.reserve(columns.size());
    cols.reserve(columns.size());
    for (auto& [id, column] : columns) {
        ids.push_back(id);
        cols.push_back(std::move(column));
    }
    const auto index = static_cast<std::uint32_t>(archetypes_.size());
    archetypes_.emplace_back(mask, std::move(ids), std::move(cols));
    archetype_count_.value = index + 1;
    archetype_by_mask_.emplace(mask.bits, index);
    edges_.resize(edges_.size() + MAX_COMPONENT_TYPES, NO_PLAN);
    // Keeps mask_order_ ascending by mask bits, independent of creation order: with masks 0, 1 and
    // 4 present, a table for mask 3 goes between 1 and 4.
    auto pos = std::partition_point(mask_order_.begin(), mask_order_.end(),
                                    [&](std::uint32_t a) { return archetypes_[a].mask().bits < mask.bits; });
    mask_order_.insert(pos, index);
    return index;
}

// The rows are those a reader sees, so the table's pending holes and arrivals are settled first.
void World::refresh_locations(std::uint32_t archetype, std::uint32_t first_row) {
    (void)archetype_at(archetype);
    settle_taken();
    settle(archetype);
    relocate(archetype, first_row);
}

void World::relocate(std::uint32_t archetype, std::uint32_t first_row) const {
    const Archetype& arch = archetype_at(archetype);
    const std::span<const EntityId> entities = arch.entities();
    // A first_row equal to the row count is allowed and simply leaves nothing to do.
    if (first_row > entities.size()) detail::row_out_of_range(first_row, entities.size());
    for (std::size_t r = first_row; r < entities.size(); ++r) {
        // A hole stands for no entity, so there is no record to update.
        if (Archetype::is_hole(entities[r])) continue;
        const std::uint32_t index = entities[r].index;
        if (index >= places_.size()) location_out_of_range(index);
        places_[index].at = Location{archetype, static_cast<std::uint32_t>(r)};
    }
}

// Works out once how a row travels between two tables that differ by component id, and files the
// result under that edge. The raw column pointers stay valid when archetypes_ grows, because every
// column is held by its own unique_ptr.
std::uint32_t World::make_plan(std::uint32_t archetype, std::uint32_t target, ComponentId id) {
    const Archetype& src = archetype_at(archetype);
    const Archetype& dst = archetype_at(target);
    MovePlan plan;
    plan.target = target;
    // The differing component is in the source when it is being removed and in the target when it
    // is being added, so its column comes from whichever table has it.
    const Archetype& holder = src.mask().has(id) ? src : dst;
    plan.single = holder.columns_[holder.slot_by_id_[id.value]].get();
    std::vector<ColumnPair> other;
    for (std::size_t i = 0; i < src.component_ids_.size(); ++i) {
        const std::uint8_t j = dst.slot_by_id_[src.component_ids_[i].value];
        // The target has no column for this component, so its value is not carried over.
        if (j == Archetype::NO_SLOT) continue;
        Column* from = src.columns_[i].get();
        Column* to = dst.columns_[j].get();
        // The two type records are compared by address; the same component id with different types
        // must never have its bytes moved across.
        if (&from->type() != &to->type()) engine_core::fault(detail::FOREIGN_VALUE);
        const ColumnPair pair{from, to, static_cast<std::uint32_t>(from->type().size)};
        (from->flat() ? plan.pairs : other).push_back(pair);
    }
    // Flat pairs come first and plan.flat marks where they end: two flat columns and one other
    // give flat = 2 and count = 3.
    plan.flat = static_cast<std::uint32_t>(plan.pairs.size());
    plan.pairs.insert(plan.pairs.end(), other.begin(), other.end());
    plan.count = static_cast<std::uint32_t>(plan.pairs.size());
    const auto index = static_cast<std::uint32_t>(plans_.size());
    plans_.push_back(std::move(plan));
    // The plan is stored by index because plans_ may reallocate as it grows. The bit in planned_
    // has to be set along with the edge, so that the table also shows that a plan exists.
    edge(archetype, id) = index;
    archetypes_[archetype].planned_ |= std::uint64_t{1} << id.value;
    return index;
}

// Restores ascending entity-index order without holes. Rows before sorted_end_ are already
// ascending apart from holes; rows after it are arrivals in whatever order they came. For indices
// [2, hole, 9 | 5] with sorted_end_ = 3, row 0 stays put, order becomes {3, 2} and the table ends
// as 2, 5, 9.
void World::settle(std::uint32_t archetype) const {
    Archetype& arch = archetypes_[archetype];
    if (arch.settled()) return;
    // Nothing live remains, so there is no order to restore.
    if (arch.holes_ == arch.entities_.size()) {
        arch.clear_holes();
        return;
    }
    RecordArray<EntityId>& entities = arch.entities_;
    const std::uint32_t sorted_end = arch.sorted_end_;
    const auto rows = static_cast<std::uint32_t>(entities.size());
    auto by_index = [&](std::uint32_t a, std::uint32_t b) { return entities[a].index < entities[b].index; };
    std::vector<std::uint32_t>& tail = settle_tail_;
    tail.clear();
    for (std::uint32_t r = sorted_end; r < rows; ++r)
        if (!Archetype::is_hole(entities[r])) tail.push_back(r);
    // Arrivals often come in index order already, and the check then saves the sort.
    if (!std::is_sorted(tail.begin(), tail.end(), by_index)) std::sort(tail.begin(), tail.end(), by_index);
    // Rows before the first hole and before the place of the lowest arrival stay where they are.
    std::uint32_t first = std::min(arch.first_hole_, sorted_end);
    if (!tail.empty()) {
        const std::uint32_t lowest = entities[tail.front()].index;
        auto at = std::partition_point(entities.begin(), entities.begin() + sorted_end,
                                       [&](const EntityId& e) { return e.index < lowest; });
        first = std::min(first, static_cast<std::uint32_t>(at - entities.begin()));
    }
    if (tail.empty()) {
        drop_holes(archetype, first, rows - sorted_end);
        return;
    }
    std::vector<std::uint32_t>& order = settle_order_;
    order.clear();
    std::uint32_t s = first;
    std::size_t t = 0;
    // Merges two ascending sequences, the old rows without their holes and the sorted tail, into a
    // list of source rows. Entry k names the row that moves to first + k.
    while (s < sorted_end || t < tail.size()) {
        if (s < sorted_end && Archetype::is_hole(entities[s])) {
            ++s;
        } else if (t == tail.size() || (s < sorted_end && entities[s].index < entities[tail[t]].index)) {
            order.push_back(s++);
        } else {
            order.push_back(tail[t++]);
        }
    }
    // In an ascending order no row moves towards the back: entry k is at least first + k, so
    // copying from the front never overwrites a row still to be read.
    const bool ascending = std::is_sorted(order.begin(), order.end());
    // All columns and the entity list must get the same order, since a row number is the only link
    // between an entity and its values.
    for (auto& column : arch.columns_) column->reorder(first, order, ascending);
    detail::reorder_rows(entities, first, order, ascending);
    arch.sorted_end_ = static_cast<std::uint32_t>(entities.size());
    arch.forget_holes();
    relocate(archetype, first);
}

// Only holes to drop, the common compaction (every despawn leads here): the live rows between two
// holes move as one block in every column, found in one pass that stops at the last hole.
void World::drop_holes(std::uint32_t archetype, std::uint32_t first, std::uint32_t tail_holes) const {
    Archetype& arch = archetypes_[archetype];
    const RecordArray<EntityId>& entities = arch.entities_;
    const std::uint32_t sorted_end = arch.sorted_end_;
    std::vector<detail::RowRun>& runs = settle_runs_;
    runs.clear();
    // The caller found no live arrivals, so every row past sorted_end_ is a hole. Those vanish
    // when the table is cut to its final length, and only the holes before sorted_end_ are counted
    // here.
    std::uint32_t holes = arch.holes_ - tail_holes;
    std::uint32_t to = first;
    std::uint32_t s = first;
    // For rows [A, hole, B, C, hole, D] with first = 1, the runs are {to 1, from 2, length 2} and
    // {to 3, from 5, length 1}, and the table ends with 4 rows.
    while (s < sorted_end) {
        std::uint32_t from = s;
        if (holes != 0) {
            while (s < sorted_end && Archetype::is_hole(entities[s])) {
                ++s;
                --holes;
            }
            from = s;
            while (holes != 0 && s < sorted_end && !Archetype::is_hole(entities[s])) ++s;
        }
        // Past the last hole the rest is one run.
        if (holes == 0) s = sorted_end;
        if (s > from && from != to) runs.push_back({to, from, s - from});
        to += s - from;
    }
    if (holes != 0) engine_core::fault("a table counts every hole it has");
    for (auto& column : arch.columns_) column->shift(runs, to);
    detail::shift_runs(arch.entities_, runs, to);
    arch.sorted_end_ = to;
    arch.forget_holes();
    // Rows before the first run have not moved, so their records still hold. With no runs, only
    // rows at the end were dropped and no location changes.
    if (!runs.empty()) relocate(archetype, runs.front().to);
}

void World::make_taken_room() {
    // An index is listed at most once, so place_count_ entries are always enough, and a full list
    // here means the bookkeeping is broken.
    if (taken_count_ >= place_count_) engine_core::fault("an entity index is listed as taken off only once");
    taken_.resize(place_count_);
}

void World::settle_taken() const {
    for (std::uint32_t k = 0; k < taken_count_; ++k) {
        const std::uint32_t index = taken_[k];
        if (index >= place_count_) location_out_of_range(index);
        Place& place = places_[index];
        place.listed = false;
        settle_taken(index, place);
    }
    taken_count_.value = 0;
}

void World::settle_taken_row(std::uint32_t index, Place& place) const {
    const ComponentId id{place.taken};
    // Cleared only after the id above has been copied out of it; from here on the record no longer
    // marks a component as taken.
    place.taken = NOTHING_TAKEN;
    // The row has not moved since the component was taken off, so the plan made then still leads
    // from its table.
    const std::size_t at = std::size_t{place.at.archetype} * MAX_COMPONENT_TYPES + id.value;
    if (at >= edges_.size()) archetype_out_of_range(place.at.archetype);
    if (edges_[at] == NO_PLAN) engine_core::fault("a component is only taken off across an edge with a plan");
    migrate(EntityId{index, place.generation}, place, plans_[edges_[at]]);
}

void World::settle_all() const {
    // Must come first: carrying out a pending removal leaves a hole in one table and an arrival in
    // another, which the loop below then tidies up.
    settle_taken();
    for (std::uint32_t a = 0; a < archetypes_.size(); ++a) settle(a);
}

// The allocator's own fingerprint (see EntityAllocator::write_checksum), read from the records.
void World::write_allocator_checksum(engine_core::ChecksumHasher& hasher) const {
    hasher.write_u32(slot_count_);
    for (std::uint32_t i = 0; i < slot_count_; ++i) hasher.write_u32(places_[i].generation);
    // The order of the free list is hashed as well as its content, because it decides which
    // indices are handed out next: two worlds with equal entities but different lists would drift
    // apart at the next spawn.
    free_list_into(free_scratch_);
    hasher.write_u32(static_cast<std::uint32_t>(free_scratch_.size()));
    for (std::uint32_t slot : free_scratch_) hasher.write_u32(slot);
}

WalkCounts World::write_checksum(engine_core::ChecksumHasher& hasher) const {
    WalkCounts counts = write_entity_checksum(hasher);
    write_allocator_checksum(hasher);
    return counts;
}

engine_core::Result<void> World::restore_allocator(EntityAllocator allocator) {
    // Adopting replaces the live flags wholesale, so entities already stored here would lose their
    // records while their rows stayed in the tables.
    if (live_count_ != 0)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        "a world snapshot loads into a fresh world; this one already holds live entities")
                .with_hint("build a new World, register the same components, then load into it"));
    adopt(std::move(allocator));
    return {};
}

engine_core::Result<void> World::rewind_allocator(EntityAllocator earlier) {
    bool same_live = earlier.live_count() == live_count_;
    // Equal counts plus every live id here being alive in the earlier state means that both live
    // sets are identical, so the reverse direction needs no check. The generation is part of the
    // id, so a slot reused since then does not match.
    for (std::uint32_t i = 0; same_live && i < slot_count_; ++i)
        if (places_[i].live) same_live = earlier.is_alive(EntityId{i, places_[i].generation});
    if (!same_live)
        return engine_core::fail(
            ErrorCode::INVALID_ARGUMENT,
            "an allocator state can only be put back when the same entities are live as when "
            "it was taken");
    adopt(std::move(earlier));
    return {};
}

// Gives a stored row to an entity that restore_allocator has already made live. It skips
// allocation and enters the table without components.
engine_core::Result<void> World::place_reconstructed(EntityId id) {
    if (!is_alive(id))
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("cannot place entity {}: the restored allocator does not hold it as live",
                                    to_text(id)))
                .with_hint("restore the allocator before placing the entities it accounts for"));
    check_not_walking();
    if (id.index >= place_count_) make_place(id.index);
    // NOWHERE marks a record with no row yet. Entering an entity a second time would leave two
    // rows claiming the same id.
    if (places_[id.index].at.archetype != NOWHERE)
        return engine_core::fail(
            ErrorCode::INVALID_ARGUMENT,
            fmt::format("entity {} already has a location; a snapshot must not place it twice", to_text(id)));
    bool into_hole = false;
    enter(0, id, into_hole);
    return {};
}

}  // namespace engine_ecs
