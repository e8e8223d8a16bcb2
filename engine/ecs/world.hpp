#pragma once
// The entity-component store. It hands out entity ids, knows the registered component types,
// keeps every entity's components in the archetype of its exact component set, records where
// each entity's row is, and fingerprints its whole content.
//
// Orders are part of determinism: archetypes are walked in ascending mask order, rows in
// ascending entity index, and the checksum walk goes by EntityId; hash tables are used for
// lookups only.
//
// Structural changes cost the same whatever the size of the tables they touch: a leaving row
// becomes a hole, an arriving row is appended, and only the moved entity's location is
// rewritten. Every read that observes rows (queries, for_each, id lists, locations, archetypes,
// the checksum walk) first settles the tables it sees into their ordered, hole-free form, in one
// pass over the rows that move, so it sees exactly what shifting rows at once would have left.
// A table whose holes pass three quarters of its rows is compacted right away, which keeps memory
// bounded and pays for itself out of the removals that made the holes. An entity that returns to
// a table it left since the last compaction (a component taken off and put back, a freed index
// spawned again) goes back into a hole of its index, which is already its ordered place. Each
// archetype keeps its edges to the archetypes one component away, so a change looks no mask up.
// An entity spawned together with its components enters the table of its whole set directly,
// never the tables in between.
// Values that need no destructor are left alone when their entity is despawned.
//
// Taking a component off moves no row at once: the value is handed back, the entity's record
// notes the component as gone and its row stays where it is until a read settles it (or another
// change of the same entity needs the row moved). Putting the same component back before that
// fills the row again in place, so the common take-off-and-put-back costs no move at all. Every
// answer in between (get, entity_mask, a second remove) already treats the component as gone.
//
// What invalidates a reference: a pointer from `get` or `get_mut` aims into a column's storage,
// so it dangles after the next spawn, despawn, insert of a new component type, remove or
// placement of a loaded entity, of this or any other entity, and after any read that settles
// rows following such a call. Do not hold it across either.
//
// Every file that touches the store is compiled with the engine's floating-point rules, a
// game's included: float_build.hpp stops a build that was told otherwise.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/float_build.hpp"
#include "engine/ecs/archetype.hpp"
#include "engine/ecs/column.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/record_array.hpp"
#include "engine/ecs/remap.hpp"

namespace engine_ecs {

class SnapshotRegistry;

struct Location {
    std::uint32_t archetype = 0;
    std::uint32_t row = 0;
    bool operator==(const Location&) const = default;
};

// What the checksum walk mixed.
struct WalkCounts {
    std::uint64_t values = 0;
    std::uint32_t entities = 0;
    bool operator==(const WalkCounts&) const = default;
};

class World {
public:
    // One archetype (index 0, the empty mask), no types, no entities.
    World();
    World(World&&) noexcept = default;
    World& operator=(World&&) noexcept = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- types -------------------------------------------------------------------------------
    template <Component T>
    engine_core::Result<ComponentId> register_() {
        return registry_.register_<T>();
    }
    const ComponentRegistry& registry() const { return registry_; }
    ComponentRegistry& registry() { return registry_; }
    // The single bit of T's id, or nothing when T is not registered.
    template <Component T>
    std::optional<ComponentMask> mask_of() const {
        auto id = registry_.id_of<T>();
        if (!id) return std::nullopt;
        return ComponentMask::single(*id);
    }
    // Only for types already known to be registered.
    template <Component T>
    ComponentId component_id_of() const {
        auto id = registry_.id_of<T>();
        if (!id) engine_core::fault("component_id_of is only called after mask_of confirmed registration");
        return *id;
    }

    // --- entities ----------------------------------------------------------------------------
    // A new live entity without components.
    EntityId spawn();
    // A new live entity holding `values`, placed straight in the table of its whole set: one row
    // entered and each value moved in once, where spawn and one insert per value would move the
    // row along every table in between. The same entity, id and content as that sequence.
    // COMPONENT_NOT_REGISTERED for a type never registered, INVALID_ARGUMENT for a type given
    // twice; on either nothing is spawned.
    template <Component... Ts>
    engine_core::Result<EntityId> spawn_with(Ts... values);
    // Removes the entity with all its components and frees its id.
    [[gnu::always_inline]] inline engine_core::Result<void> despawn(EntityId id);
    bool is_alive(EntityId id) const {
        return id.index < slot_count_ && places_[id.index].live &&
               places_[id.index].generation == id.generation;
    }
    // Where the entity's row is in the settled table.
    engine_core::Result<Location> location_of(EntityId id) const;
    std::optional<ComponentMask> entity_mask(EntityId id) const;

    // --- components --------------------------------------------------------------------------
    // Gives the entity `value`. An existing T is overwritten in place (the old value is
    // destroyed); otherwise the entity moves to the archetype of its set plus T.
    template <Component T>
    [[gnu::always_inline]] inline engine_core::Result<void> insert(EntityId id, T value);
    // Takes T off the entity and hands it back; nothing when the entity lacks T or T was never
    // registered. A dead id is ENTITY_NOT_FOUND.
    template <Component T>
    [[gnu::always_inline]] inline engine_core::Result<std::optional<T>> remove(EntityId id);

    // The entity's T, or nullptr for any miss (dead id, unregistered type, entity without T).
    // The pointer lives until the next structural change (the file comment says which).
    template <Component T>
    const T* get(EntityId id) const;
    // As `get`, writable; the same lifetime rule holds.
    template <Component T>
    T* get_mut(EntityId id);

    // --- queries: lists of copies in the fixed order (archetypes by ascending mask, rows by
    // ascending entity index). Unregistered types give an empty list.
    template <Component T>
    std::vector<std::tuple<EntityId, T>> collect1() const {
        return collect<T>();
    }
    template <Component A, Component B>
    std::vector<std::tuple<EntityId, A, B>> collect2() const {
        return collect<A, B>();
    }
    template <Component A, Component B, Component C>
    std::vector<std::tuple<EntityId, A, B, C>> collect3() const {
        return collect<A, B, C>();
    }
    template <Component... Ts>
    std::vector<std::tuple<EntityId, Ts...>> collect() const;

    // Visits every holder of all of Ts in the collect order with references to its values in
    // place: the fast road for systems that only change values. The callback must not spawn,
    // despawn, add or remove components (overwriting one it holds is fine); the world stops the
    // program if it tries.
    template <Component... Ts, class F>
    void for_each(F&& visit);

    // Ids of every entity whose archetype holds all bits of `mask`, in archetype order.
    std::vector<EntityId> entities_with(ComponentMask mask) const;
    // Every placed entity, ascending by id.
    std::vector<EntityId> live_entities() const;

    // --- archetypes --------------------------------------------------------------------------
    // The archetype of `mask`, made from `columns` when none exists (else they are dropped).
    std::uint32_t ensure_archetype(ComponentMask mask, ColumnList columns);
    // Re-records the location of every entity from `first_row` to the archetype's end.
    void refresh_locations(std::uint32_t archetype, std::uint32_t first_row);
    const std::vector<Archetype>& archetypes() const {
        settle_all();
        return archetypes_;
    }
    // Archetype indices ascending by mask.
    const std::vector<std::uint32_t>& mask_order() const { return mask_order_; }

    // --- fingerprint -------------------------------------------------------------------------
    // Every placed entity by ascending id: its index, generation and row record.
    WalkCounts write_entity_checksum(engine_core::ChecksumHasher& hasher) const;
    void write_allocator_checksum(engine_core::ChecksumHasher& hasher) const;
    WalkCounts write_checksum(engine_core::ChecksumHasher& hasher) const;

    // --- snapshots ---------------------------------------------------------------------------
    AllocatorSnapshot allocator_snapshot() const;
    // The id allocator's state, as a value: the world keeps it in its own per-entity records.
    EntityAllocator allocator() const;
    // Replaces the allocator of a world that holds no live entity.
    engine_core::Result<void> restore_allocator(EntityAllocator allocator);
    // Puts back an allocator state taken earlier, after every entity spawned since has been
    // despawned again, so that the free list, generations and next ids are as they were.
    engine_core::Result<void> rewind_allocator(EntityAllocator earlier);
    // Places an id that the restored allocator holds as live, without components.
    engine_core::Result<void> place_reconstructed(EntityId id);
    // Copies every live entity of `source` into this world under new ids; see SnapshotRegistry.
    engine_core::Result<EntityRemap> merge_from(const World& source, const SnapshotRegistry& registry);

private:
    // By entity index, one small record so that a structural change touches one place: where the
    // placed entity's row is (archetype NOWHERE when none is), the slot's generation and whether
    // it is live (the id allocator's state lives here, not in tables of its own), the row it last
    // left, and the component taken off it whose row has not moved yet (see the file comment).
    // A free slot's record links to the slot freed before it in `at.row`: the free list is a
    // stack through the records, so a despawn writes no other table.
    // Any hole of its index in a table is its ordered place there, so the row is tried in
    // whichever table it enters next. `listed` says the index is on the list of rows to settle,
    // which it stays on across a despawn and a new holder of the index.
    static constexpr std::uint32_t NOWHERE = UINT32_MAX;
    static constexpr std::uint16_t NOTHING_TAKEN = UINT16_MAX;
    struct Place {
        Location at{NOWHERE, 0};
        std::uint32_t generation = 0;
        std::uint32_t left_row = UINT32_MAX;
        std::uint16_t taken = NOTHING_TAKEN;
        bool listed = false;
        bool live = false;
    };

    // Checked against a kept count: the vector's own size divides by the record size.
    const Archetype& archetype_at(std::uint32_t index) const {
        if (index >= archetype_count_) archetype_out_of_range(index);
        return archetypes_[index];
    }
    Archetype& archetype_at(std::uint32_t index) {
        if (index >= archetype_count_) archetype_out_of_range(index);
        return archetypes_[index];
    }
    // The table itself, for the settling that const reads do.
    Archetype& table(std::uint32_t index) const {
        if (index >= archetype_count_) archetype_out_of_range(index);
        return archetypes_[index];
    }
    [[noreturn]] void archetype_out_of_range(std::uint32_t index) const;
    [[noreturn]] void location_out_of_range(std::uint32_t index) const;
    std::optional<std::uint32_t> find_archetype(ComponentMask mask) const {
        auto it = archetype_by_mask_.find(mask.bits);
        if (it == archetype_by_mask_.end()) return std::nullopt;
        return it->second;
    }
    // One direction of an edge: the archetype an entity reaches by adding or taking off one
    // component, and the pairs of columns its values travel through, worked out once so that a
    // change looks up neither an archetype nor a column. Flat pairs come first and move as bytes.
    struct ColumnPair {
        Column* from;
        Column* to;
        std::uint32_t size;
    };
    struct MovePlan {
        std::uint32_t target = 0;
        std::uint32_t flat = 0;
        std::uint32_t count = 0;
        // The changed component's column: the target's when it is added, the source's when it is
        // taken off.
        Column* single = nullptr;
        std::vector<ColumnPair> pairs;
    };
    static constexpr std::uint32_t NO_PLAN = UINT32_MAX;
    std::uint32_t& edge(std::uint32_t archetype, ComponentId id) {
        const std::size_t at = std::size_t{archetype} * MAX_COMPONENT_TYPES + id.value;
        if (at >= edges_.size()) archetype_out_of_range(archetype);
        return edges_[at];
    }
    // The plan from `archetype` across component `id`, made (and the neighbour archetype with it,
    // for T added) on the first crossing.
    template <Component T>
    const MovePlan& plan_across(std::uint32_t archetype, ComponentId id) {
        std::uint32_t plan = edge(archetype, id);
        if (plan == NO_PLAN) plan = add_plan<T>(archetype, id);
        return plans_[plan];
    }
    template <Component T>
    std::uint32_t add_plan(std::uint32_t archetype, ComponentId id);
    // Every case the inline paths of insert and remove leave: errors, a row that moves, a first
    // crossing of an edge, an entity with another component taken off, a call inside for_each.
    template <Component T>
    [[gnu::noinline]] engine_core::Result<void> insert_general(EntityId id, T value);
    // The entity's row moves to the archetype with T added.
    template <Component T>
    [[gnu::noinline]] engine_core::Result<void> insert_moving(EntityId id, Place& place, ComponentId tid,
                                                              T value);
    template <Component T>
    [[gnu::noinline]] engine_core::Result<std::optional<T>> remove_general(EntityId id);
    // Hands T's value back out of `column` (T's in the entity's table, whose copy of the column's
    // block address is `block`: see block_of) and notes it as taken off; the row stays (see the
    // file comment).
    template <Component T>
    [[gnu::always_inline]] inline engine_core::Result<std::optional<T>> take_off(EntityId id, Place& place,
                                                                                 Column& column,
                                                                                 ComponentId tid,
                                                                                 std::byte* block);
    // T's values in `arch`, whose column of id `raw` is `column`: plain bytes through the table's
    // copy of the block address, one load nearer than the column's own.
    template <Component T>
    [[gnu::always_inline]] static T* block_of(const Archetype& arch, std::uint32_t raw,
                                              TypedColumn<T>& column) {
        if constexpr (std::is_trivially_copyable_v<T>)
            return reinterpret_cast<T*>(arch.data_by_id_[raw % MAX_COMPONENT_TYPES]);
        else
            return column.values_mut().data();
    }
    std::uint32_t make_plan(std::uint32_t archetype, std::uint32_t target, ComponentId id);
    // Moves the placed entity along `plan` (see `enter`), carrying every value whose column
    // both archetypes have, records its new location and leaves its old row (see `leave`);
    // returns its row in the target. The changed component's column is left one row short when
    // the entity was appended, for the caller to fill.
    [[gnu::always_inline]] std::uint32_t migrate(EntityId id, Place& place, const MovePlan& plan) const {
        const Location from = place.at;
        Archetype& dst = table(plan.target);
        const ColumnPair* pair = plan.pairs.data();
        const ColumnPair* const flat_end = pair + plan.flat;
        const ColumnPair* const end = pair + plan.count;
        std::uint32_t row;
        if (dst.is_hole_of(place.left_row, id.index)) {
            row = place.left_row;
            dst.refill(row, id);
            for (; pair != flat_end; ++pair) pair->to->flat_copy_from(*pair->from, from.row, row, pair->size);
            for (; pair != end; ++pair) pair->from->move_row_into(from.row, *pair->to, row);
        } else {
            row = dst.append_entity(id);
            for (; pair != flat_end; ++pair) pair->to->flat_push_from(*pair->from, from.row, pair->size);
            for (; pair != end; ++pair) pair->from->move_row_to_end(from.row, *pair->to);
        }
        place.at = Location{plan.target, row};
        place.left_row = from.row;
        drop_row(table(from.archetype), from.archetype, from.row);
        return row;
    }
    // Every case the inline path of despawn leaves: errors, values with a destructor, a call
    // inside for_each.
    [[gnu::noinline]] engine_core::Result<void> despawn_general(EntityId id);
    // The despawned entity's record, its id and its row at `loc` in `arch` let go of; the row
    // becomes a hole (see `drop_row`). The index is known here, so the row's own id is not read
    // back.
    void free_place(EntityId id, Place& place, Location loc, Archetype& arch) {
        place.taken = NOTHING_TAKEN;
        place.at.archetype = NOWHERE;
        place.left_row = loc.row;
        // A placed record is a live entity (see `placed`).
        place.live = false;
        --live_count_.value;
        // One compare on the common path: a slot whose generation reaches RETIRED_GENERATION
        // (or was there already) is never handed out again.
        static_assert(RETIRED_GENERATION == UINT32_MAX);
        if (place.generation < RETIRED_GENERATION - 1) [[likely]] {
            ++place.generation;
            place.at.row = free_top_;
            free_top_ = id.index;
            ++free_count_.value;
        } else {
            place.generation = RETIRED_GENERATION;
        }
        drop_row(arch, loc.archetype, loc.row);
    }
    // The table's part of leaving: the last row is dropped at once (nothing behind it moves),
    // any other becomes a hole; then the table is compacted if holes pass three quarters of it.
    // `arch` is table `archetype`, which the caller has at hand.
    [[gnu::always_inline]] void drop_row(Archetype& arch, std::uint32_t archetype, std::uint32_t row) const {
        if (std::size_t{row} + 1 == arch.entities_.size())
            arch.pop_last();
        else
            arch.vacate(row);
        if (arch.wants_compaction()) settle(archetype);
    }
    // Where the entity can enter `archetype`: the hole of its index it last left if that is in
    // this table, else a new row at the end. Records the location.
    std::uint32_t enter(std::uint32_t archetype, EntityId id, bool& into_hole) {
        Archetype& arch = archetype_at(archetype);
        if (id.index >= place_count_) location_out_of_range(id.index);
        Place& place = places_[id.index];
        into_hole = arch.is_hole_of(place.left_row, id.index);
        std::uint32_t row;
        if (into_hole) {
            arch.refill(place.left_row, id);
            row = place.left_row;
        } else {
            row = arch.append_entity(id);
        }
        place.at = Location{archetype, row};
        return row;
    }
    // Gives the table its ordered, hole-free form and re-records the locations of the rows that
    // moved. Settling changes no observable content, so reads may do it.
    void settle(std::uint32_t archetype) const;
    // The part of settle for a table with no arrivals: its holes go, `tail_holes` of them past
    // the sorted rows, and the rows from `first` on close up.
    void drop_holes(std::uint32_t archetype, std::uint32_t first, std::uint32_t tail_holes) const;
    void settle_all() const;
    // Moves the row of every entity with a component taken off into the table it now belongs to.
    void settle_taken() const;
    // The same for one entity, before a change that needs its row where its components are.
    void settle_taken(std::uint32_t index, Place& place) const {
        if (place.taken != NOTHING_TAKEN) settle_taken_row(index, place);
    }
    void settle_taken_row(std::uint32_t index, Place& place) const;
    // Room for the record of entity index `index`.
    void make_place(std::uint32_t index) {
        // Room grows in steps that double; a record is made when an index first reaches it.
        places_.extend_to(std::size_t{index} + 1);
        place_count_.value = index + 1;
    }
    // A live id: the most recently freed slot, else a new one. Stops the program when the live
    // count would pass 4294967295.
    EntityId allocate() {
        // Inline: a new slot while none is free to reuse.
        if (free_count_ != 0 || live_count_ == 0xffffffffu) [[unlikely]]
            return allocate_general();
        ++live_count_.value;
        const std::uint32_t index = slot_count_;
        if (index >= place_count_) make_place(index);
        slot_count_.value = index + 1;
        Place& place = places_[index];
        place.generation = 0;
        place.live = true;
        return EntityId{index, 0};
    }
    [[gnu::noinline]] EntityId allocate_general();
    // Takes the allocator state in: generations, live flags and free list; slots past its count
    // stop being slots.
    void adopt(EntityAllocator allocator);
    // The free slots, the bottom of the stack first, into `out`.
    void free_list_into(std::vector<std::uint32_t>& out) const;
    // The checks and lookups of spawn_with for a list of types it has not been given last:
    // errors, and the table and columns it records for the spawns that follow.
    template <Component... Ts>
    [[gnu::noinline]] engine_core::Result<void> prepare_spawn();
    // Room on the list of taken-off rows for every index there is.
    [[gnu::noinline]] void make_taken_room();
    void relocate(std::uint32_t archetype, std::uint32_t first_row) const;
    // The entity's current row, settled or not.
    engine_core::Result<Location> find(EntityId id) const {
        if (const Place* place = placed(id)) return place->at;
        return std::unexpected(not_found(id));
    }
    engine_core::EngineError not_found(EntityId id) const;
    engine_core::EngineError not_registered(std::string_view name) const;
    void check_not_walking() const {
        if (walking_ != 0) engine_core::fault("the world's rows cannot change while for_each walks them");
    }
    // An entity is placed only while alive, so a placed record of the same generation is a live
    // entity: one record read instead of the allocator's two arrays.
    const Place* placed(EntityId id) const {
        if (id.index >= place_count_) return nullptr;
        const Place& place = places_[id.index];
        if (place.at.archetype == NOWHERE || place.generation != id.generation) return nullptr;
        return &place;
    }
    Place* placed_record(EntityId id) {
        if (id.index >= place_count_) return nullptr;
        Place& place = places_[id.index];
        if (place.at.archetype == NOWHERE || place.generation != id.generation) return nullptr;
        return &place;
    }
    // The hot paths' form: the live entity's record and its table, or nullptr for the general
    // path. NOWHERE is past every table, so one compare both tells a placed record and bounds its
    // table; a placed record past the tables reaches the general path, which stops on it.
    Archetype* placed_table(EntityId id, Place*& place) {
        static_assert(NOWHERE == UINT32_MAX);
        if (id.index >= place_count_) return nullptr;
        Place& record = places_[id.index];
        if (record.at.archetype >= archetype_count_ || record.generation != id.generation) return nullptr;
        place = &record;
        return &archetypes_[record.at.archetype];
    }

    ComponentRegistry registry_;
    // Mutable: reads settle tables (see the file comment).
    mutable std::vector<Archetype> archetypes_;
    // archetypes_.size(), kept so that a bounds check needs no division by the record size; it
    // moves with the vector and leaves a moved-from world with none.
    struct Count {
        std::uint32_t value = 0;
        Count() = default;
        Count(Count&& other) noexcept : value(std::exchange(other.value, 0)) {}
        Count& operator=(Count&& other) noexcept {
            value = std::exchange(other.value, 0);
            return *this;
        }
        operator std::uint32_t() const { return value; }
    };
    Count archetype_count_;
    // Lookups only: nothing iterates it.
    std::unordered_map<std::uint64_t, std::uint32_t> archetype_by_mask_;
    std::vector<std::uint32_t> mask_order_;
    // By archetype, then component id: the plan across that edge, or NO_PLAN while unused.
    std::vector<std::uint32_t> edges_;
    std::vector<MovePlan> plans_;
    // By entity index (see Place), and its size, kept for the same reason as archetype_count_.
    mutable RecordArray<Place> places_;
    Count place_count_;
    // The id allocator's slots are the first slot_count_ records (a snapshot may leave fewer than
    // there are records). free_top_ is the most recently freed slot (see Place), valid while
    // free_count_ is not 0.
    Count slot_count_;
    Count live_count_;
    Count free_count_;
    std::uint32_t free_top_ = 0;
    // Reused by the fingerprint, which writes the free list bottom first.
    mutable std::vector<std::uint32_t> free_scratch_;
    // The first taken_count_ entries are the indices whose record is `listed`: the rows a read
    // may have to move (see Place). An index is listed at most once, so room for every index
    // there is lasts until the next new index.
    mutable std::vector<std::uint32_t> taken_;
    mutable Count taken_count_;
    // Reused by every settle, so settling allocates nothing once warm.
    mutable std::vector<std::uint32_t> settle_tail_;
    mutable std::vector<std::uint32_t> settle_order_;
    mutable std::vector<detail::RowRun> settle_runs_;
    int walking_ = 0;
    // The list of types the last spawn_with was given, its table and that table's column for each
    // type in the list's order: a run of spawns of one kind looks nothing up. Tables and their
    // columns are never removed and never move in memory, so the record stays true; a move takes
    // it along and leaves the moved-from world without one.
    template <class... Ts>
    static inline char spawn_kind_ = 0;
    struct SpawnRecord {
        const char* kind = nullptr;
        std::uint32_t archetype = NOWHERE;
        std::array<Column*, MAX_COMPONENT_TYPES> columns{};
        SpawnRecord() = default;
        SpawnRecord(SpawnRecord&& other) noexcept { *this = std::move(other); }
        SpawnRecord& operator=(SpawnRecord&& other) noexcept {
            kind = std::exchange(other.kind, nullptr);
            archetype = other.archetype;
            columns = other.columns;
            return *this;
        }
    };
    SpawnRecord spawn_record_;
};

// --- templates -------------------------------------------------------------------------------

template <Component T>
std::uint32_t World::add_plan(std::uint32_t archetype, ComponentId id) {
    const ComponentMask mask = archetype_at(archetype).mask();
    const ComponentMask other{mask.bits ^ ComponentMask::single(id).bits};
    std::optional<std::uint32_t> target = find_archetype(other);
    if (!target) {
        ColumnList columns = archetype_at(archetype).empty_columns();
        if (mask.has(id))
            std::erase_if(columns, [&](const auto& pair) { return pair.first == id; });
        else
            columns.emplace_back(id, std::make_unique<TypedColumn<T>>());
        target = ensure_archetype(other, std::move(columns));
    }
    return make_plan(archetype, *target, id);
}

template <Component... Ts>
engine_core::Result<void> World::prepare_spawn() {
    static_assert(sizeof...(Ts) <= MAX_COMPONENT_TYPES);
    const std::array<std::uint32_t, sizeof...(Ts)> raw{registry_.find_id(component_type<Ts>())...};
    const std::array<std::string_view, sizeof...(Ts)> names{Ts::REGISTRY_NAME...};
    ComponentMask mask;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == ComponentRegistry::UNREGISTERED) return std::unexpected(not_registered(names[i]));
        const ComponentId tid{static_cast<std::uint16_t>(raw[i])};
        if (mask.has(tid))
            return engine_core::fail(engine_core::ErrorCode::INVALID_ARGUMENT,
                                     "spawn_with was given the same component type twice");
        mask = mask.with(tid);
    }
    std::optional<std::uint32_t> archetype = find_archetype(mask);
    if (!archetype) {
        ColumnList columns;
        (columns.emplace_back(
             ComponentId{static_cast<std::uint16_t>(registry_.find_id(component_type<Ts>()))},
             std::make_unique<TypedColumn<Ts>>()),
         ...);
        archetype = ensure_archetype(mask, std::move(columns));
    }
    Archetype& arch = archetype_at(*archetype);
    const std::array<Column*, sizeof...(Ts)> columns{[&] {
        TypedColumn<Ts>* column =
            arch.column_at(arch.slot_by_id_[registry_.find_id(component_type<Ts>())]).template as<Ts>();
        if (!column) engine_core::fault(detail::FOREIGN_VALUE);
        return static_cast<Column*>(column);
    }()...};
    spawn_record_.kind = &spawn_kind_<Ts...>;
    spawn_record_.archetype = *archetype;
    std::copy(columns.begin(), columns.end(), spawn_record_.columns.begin());
    return {};
}

template <Component... Ts>
engine_core::Result<EntityId> World::spawn_with(Ts... values) {
    static_assert(sizeof...(Ts) >= 1);
    check_not_walking();
    if (spawn_record_.kind != &spawn_kind_<Ts...>) [[unlikely]]
        ENGINE_TRY(prepare_spawn<Ts...>());
    const EntityId id = allocate();
    bool into_hole = false;
    const std::uint32_t row = enter(spawn_record_.archetype, id, into_hole);
    // The record's columns are of Ts, in order (see prepare_spawn).
    const auto put = [&]<Component T>(Column* untyped, T&& value) {
        auto* column = static_cast<TypedColumn<T>*>(untyped);
        const std::span<T> stored = column->values_mut();
        if (row < stored.size())
            stored[row] = std::move(value);
        else if (row == stored.size())
            column->push_back(std::move(value));
        else
            detail::row_out_of_range(row, stored.size());
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (put(spawn_record_.columns[I], std::move(values)), ...);
    }
    (std::index_sequence_for<Ts...>{});
    return id;
}

inline engine_core::Result<void> World::despawn(EntityId id) {
    // Inline: a live entity whose values need no destructor, outside for_each.
    Place* place = nullptr;
    Archetype* arch = placed_table(id, place);
    if (!arch || walking_ != 0 || arch->releases_values_) [[unlikely]]
        return despawn_general(id);
    free_place(id, *place, place->at, *arch);
    return {};
}

template <Component T>
engine_core::Result<void> World::insert(EntityId id, T value) {
    // Inline: a live entity whose row has the slot, holding T or having had it taken off.
    Place* place = nullptr;
    const Archetype* table = placed_table(id, place);
    const std::uint32_t raw = registry_.find_id(component_type<T>());
    if (!table || raw == ComponentRegistry::UNREGISTERED) [[unlikely]]
        return insert_general<T>(id, std::move(value));
    const Archetype& arch = *table;
    const ComponentId tid{static_cast<std::uint16_t>(raw)};
    Column* untyped = arch.column_by_id_[raw % MAX_COMPONENT_TYPES];
    if (!untyped) return insert_moving<T>(id, *place, tid, std::move(value));
    TypedColumn<T>* column = untyped->as<T>();
    if (!column) engine_core::fault(detail::FOREIGN_VALUE);
    const std::size_t rows = column->values_mut().size();
    if (place->at.row >= rows) detail::row_out_of_range(place->at.row, rows);
    block_of<T>(arch, raw, *column)[place->at.row] = std::move(value);
    if (place->taken == tid.value) place->taken = NOTHING_TAKEN;
    return {};
}

template <Component T>
engine_core::Result<void> World::insert_general(EntityId id, T value) {
    Place* place = placed_record(id);
    if (!place) return std::unexpected(not_found(id));
    const std::uint32_t raw = registry_.find_id(component_type<T>());
    if (raw == ComponentRegistry::UNREGISTERED) return std::unexpected(not_registered(T::REGISTRY_NAME));
    const ComponentId tid{static_cast<std::uint16_t>(raw)};
    Archetype& arch = archetype_at(place->at.archetype);
    if (arch.mask().has(tid)) {
        // Overwrites the value, or puts back the one taken off (its row still has the slot).
        std::span<T> values = arch.column_mut<T>(arch.slot_by_id_[tid.value]);
        if (place->at.row >= values.size()) detail::row_out_of_range(place->at.row, values.size());
        values[place->at.row] = std::move(value);
        if (place->taken == tid.value) place->taken = NOTHING_TAKEN;
        return {};
    }
    return insert_moving<T>(id, *place, tid, std::move(value));
}

template <Component T>
engine_core::Result<void> World::insert_moving(EntityId id, Place& place, ComponentId tid, T value) {
    check_not_walking();
    settle_taken(id.index, place);
    const MovePlan& plan = plan_across<T>(place.at.archetype, tid);
    TypedColumn<T>* column = plan.single->template as<T>();
    if (!column) engine_core::fault(detail::FOREIGN_VALUE);
    const std::uint32_t row = migrate(id, place, plan);
    const std::span<T> values = column->values_mut();
    if (row < values.size())
        values[row] = std::move(value);
    else if (row == values.size())
        column->push_back(std::move(value));
    else
        detail::row_out_of_range(row, values.size());
    return {};
}

template <Component T>
engine_core::Result<std::optional<T>> World::remove(EntityId id) {
    // Inline: a live entity with nothing else taken off, across an edge crossed before.
    Place* place = nullptr;
    const Archetype* table = placed_table(id, place);
    const std::uint32_t raw = registry_.find_id(component_type<T>());
    if (!table || raw == ComponentRegistry::UNREGISTERED || place->taken != NOTHING_TAKEN || walking_ != 0)
        [[unlikely]]
        return remove_general<T>(id);
    const ComponentId tid{static_cast<std::uint16_t>(raw)};
    const Archetype& arch = *table;
    Column* column = arch.column_by_id_[raw % MAX_COMPONENT_TYPES];
    if (!column) return std::optional<T>{};
    if (((arch.planned_ >> tid.value) & 1) == 0) [[unlikely]]
        return remove_general<T>(id);
    return take_off<T>(id, *place, *column, tid, arch.data_by_id_[tid.value]);
}

template <Component T>
engine_core::Result<std::optional<T>> World::remove_general(EntityId id) {
    Place* place = placed_record(id);
    if (!place) return std::unexpected(not_found(id));
    const std::uint32_t raw = registry_.find_id(component_type<T>());
    if (raw == ComponentRegistry::UNREGISTERED) return std::optional<T>{};
    const ComponentId tid{static_cast<std::uint16_t>(raw)};
    if (place->taken == tid.value || !archetype_at(place->at.archetype).mask().has(tid))
        return std::optional<T>{};
    check_not_walking();
    settle_taken(id.index, *place);
    // The plan is made now, so the archetype the entity will settle into is made in the same
    // order as if its row moved at once.
    Column& column = *plan_across<T>(place->at.archetype, tid).single;
    return take_off<T>(id, *place, column, tid, archetype_at(place->at.archetype).data_by_id_[tid.value]);
}

template <Component T>
engine_core::Result<std::optional<T>> World::take_off(EntityId id, Place& place, Column& untyped,
                                                      ComponentId tid, std::byte* block) {
    TypedColumn<T>* column = untyped.as<T>();
    if (!column) engine_core::fault(detail::FOREIGN_TAKEN_VALUE);
    const std::span<T> values = column->values_mut();
    if (place.at.row >= values.size()) detail::row_out_of_range(place.at.row, values.size());
    T* data;
    if constexpr (std::is_trivially_copyable_v<T>)
        data = reinterpret_cast<T*>(block);
    else
        data = values.data();
    // Built in place in the result, so the value is moved once.
    engine_core::Result<std::optional<T>> taken(std::in_place, std::in_place, std::move(data[place.at.row]));
    place.taken = tid.value;
    if (!place.listed) {
        if (taken_count_ >= taken_.size()) [[unlikely]]
            make_taken_room();
        place.listed = true;
        taken_[taken_count_.value++] = id.index;
    }
    return taken;
}

template <Component T>
const T* World::get(EntityId id) const {
    auto tid = registry_.id_of<T>();
    if (!tid) return nullptr;
    const Place* place = placed(id);
    if (!place || place->taken == tid->value) return nullptr;
    const Location* loc = &place->at;
    const Archetype& arch = archetype_at(loc->archetype);
    auto slot = arch.column_slot(*tid);
    if (!slot) return nullptr;
    std::span<const T> values = arch.column<T>(*slot);
    return loc->row < values.size() ? &values[loc->row] : nullptr;
}

template <Component T>
T* World::get_mut(EntityId id) {
    auto tid = registry_.id_of<T>();
    if (!tid) return nullptr;
    const Place* place = placed(id);
    if (!place || place->taken == tid->value) return nullptr;
    const Location* loc = &place->at;
    Archetype& arch = archetype_at(loc->archetype);
    auto slot = arch.column_slot(*tid);
    if (!slot) return nullptr;
    std::span<T> values = arch.column_mut<T>(*slot);
    return loc->row < values.size() ? &values[loc->row] : nullptr;
}

template <Component... Ts>
std::vector<std::tuple<EntityId, Ts...>> World::collect() const {
    static_assert(sizeof...(Ts) >= 1);
    std::vector<std::tuple<EntityId, Ts...>> out;
    if (registry_.size() == 0) return out;
    settle_all();
    const std::array<std::optional<ComponentId>, sizeof...(Ts)> ids{registry_.id_of<Ts>()...};
    ComponentMask query;
    for (const auto& id : ids) {
        if (!id) return out;
        query = query.with(*id);
    }
    std::size_t total = 0;
    for (std::uint32_t a : mask_order_) {
        const Archetype& arch = archetype_at(a);
        if (arch.mask().contains(query)) total += arch.rows();
    }
    out.reserve(total);
    constexpr const char* missing = sizeof...(Ts) == 1
                                        ? "a matching archetype has a column for every component of the mask"
                                        : "column exists";
    for (std::uint32_t a : mask_order_) {
        const Archetype& arch = archetype_at(a);
        if (!arch.mask().contains(query) || arch.rows() == 0) continue;
        std::array<std::size_t, sizeof...(Ts)> slots{};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto slot = arch.column_slot(*ids[i]);
            if (!slot) engine_core::fault(missing);
            slots[i] = *slot;
        }
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const std::tuple<std::span<const Ts>...> columns{arch.column<Ts>(slots[I])...};
            const std::span<const EntityId> entities = arch.entities();
            const std::size_t rows = entities.size();
            if (((std::get<I>(columns).size() < rows) || ...)) detail::row_out_of_range(rows, 0);
            for (std::size_t r = 0; r < rows; ++r) out.emplace_back(entities[r], std::get<I>(columns)[r]...);
        }
        (std::index_sequence_for<Ts...>{});
    }
    return out;
}

template <Component... Ts, class F>
void World::for_each(F&& visit) {
    static_assert(sizeof...(Ts) >= 1);
    if (registry_.size() == 0) return;
    const std::array<std::optional<ComponentId>, sizeof...(Ts)> ids{registry_.id_of<Ts>()...};
    ComponentMask query;
    for (const auto& id : ids) {
        if (!id) return;
        query = query.with(*id);
    }
    settle_all();
    struct Guard {
        int& depth;
        explicit Guard(int& d) : depth(d) { ++depth; }
        ~Guard() { --depth; }
    } guard(walking_);
    for (std::uint32_t a : mask_order_) {
        Archetype& arch = archetype_at(a);
        if (!arch.mask().contains(query) || arch.rows() == 0) continue;
        std::array<std::size_t, sizeof...(Ts)> slots{};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto slot = arch.column_slot(*ids[i]);
            if (!slot) engine_core::fault("column exists");
            slots[i] = *slot;
        }
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const std::tuple<std::span<Ts>...> columns{arch.column_mut<Ts>(slots[I])...};
            const EntityId* entities = arch.entities().data();
            const std::size_t rows = arch.entities().size();
            if (((std::get<I>(columns).size() < rows) || ...)) detail::row_out_of_range(rows, 0);
            const std::tuple<Ts*...> data{std::get<I>(columns).data()...};
            for (std::size_t r = 0; r < rows; ++r) visit(entities[r], std::get<I>(data)[r]...);
        }
        (std::index_sequence_for<Ts...>{});
    }
}

}  // namespace engine_ecs
