/*
 * Saves a world to bytes, loads it back and copies one world into another, using the per-component
 * callbacks of the registry's entries. Saving and loading share one layout: component names,
 * allocator state, then each live entity with its named blocks. A merge uses the same serialize
 * and deserialize callbacks to carry values across, then runs the rewriters over the copies.
 * Component ids are positions in the world's list of names, so loading and merging both compare
 * those lists before they touch a world. Saving and merging refuse a component that no entry
 * covers, since its value would be lost.
 */
#include "engine/ecs/snapshot.hpp"

#include <bit>

#include <fmt/format.h>

#include "engine/core/text.hpp"
#include "engine/ecs/entity_codec.hpp"

namespace engine_ecs {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// ["a", "b"]: each name in quoted form.
template <class Names>
std::string list_form(const Names& names) {
    std::string out = "[";
    bool first = true;
    for (const auto& name : names) {
        if (!first) out += ", ";
        first = false;
        engine_core::append_quoted(out, std::string_view(name));
    }
    out += "]";
    return out;
}

// Order counts as well as content: ["a", "b"] and ["b", "a"] differ, because the position of a
// name is its component id. The two sides may hold different string types, hence the comparison
// through string_view.
template <class A, class B>
bool same_names(const A& a, const B& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::string_view(a[i]) != std::string_view(b[i])) return false;
    return true;
}

// Used for error text only, so an id past the end of the names gives a placeholder and not a
// second failure.
std::string_view name_of(const World& world, int id) {
    const auto& names = world.registry().names();
    return static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : "<unknown>";
}

// One bit per component id that has an entry. Callers compute `mask & ~covered` to find what an
// entity holds beyond that: a mask of 0b1011 against 0b0011 leaves 0b1000, and countr_zero names
// id 3.
std::uint64_t covered_mask(const std::vector<SerdeComponent>& entries) {
    std::uint64_t mask = 0;
    for (const SerdeComponent& e : entries) mask |= ComponentMask::single(e.id).bits;
    return mask;
}

}  // namespace

namespace detail {

EngineError block_error(std::string_view name, DecodeError error) {
    return EngineError(ErrorCode::INVALID_ARGUMENT,
                       fmt::format("a snapshot block for {} is not valid {}: {}", engine_core::quoted(name),
                                   BINARY_ENCODING_NAME, describe(error)));
}

EngineError ron_error(std::string_view name, std::string_view reader_text) {
    return EngineError(ErrorCode::INVALID_ARGUMENT, fmt::format("a prefab value for {} is not valid RON: {}",
                                                                engine_core::quoted(name), reader_text))
        .with_hint("write the component's value as RON matching its type");
}

// rewrite_entity_refs and merge_world test the entity's mask before they call a rewriter, so this
// error means that the mask and the stored values disagree, or that a rewriter was called without
// that test.
EngineError rewriter_missing_value(EntityId entity) {
    return EngineError(
        ErrorCode::INVALID_ARGUMENT,
        fmt::format("an entity-ref rewriter ran on entity {}, which does not hold the component it "
                    "rewrites; this is a bug in merge_from's bookkeeping",
                    to_text(entity)));
}

}  // namespace detail

EngineError duplicate_snapshot_name(std::string_view name) {
    return EngineError(ErrorCode::INVALID_ARGUMENT,
                       fmt::format("the snapshot name {} is already registered", engine_core::quoted(name)))
        .with_hint("give every serialisable component one stable, unique name");
}

// `which` is the step of register_entity_refs that failed: 0 when the world has no id for the
// type, 1 when the id has no entry here, and otherwise the entry already has a rewriter. The last
// case has no hint, as registering in another order would not help.
EngineError rewriter_type_error(std::string_view type_name, int which) {
    const std::string hint = "register_serializable the type before register_entity_refs";
    switch (which) {
        case 0:
            return EngineError(
                       ErrorCode::COMPONENT_NOT_REGISTERED,
                       fmt::format("component type {} is not registered in this world, so it has no id an "
                                   "entity-ref rewriter could attach to",
                                   type_name))
                .with_hint(hint);
        case 1:
            return EngineError(
                       ErrorCode::COMPONENT_NOT_REGISTERED,
                       fmt::format("component type {} has no serialiser, so there is no snapshot entry to "
                                   "hold its entity-ref rewriter",
                                   type_name))
                .with_hint(hint);
        default:
            return EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format(
                    "component type {} already has an entity-ref rewriter; a second one would be ambiguous",
                    type_name));
    }
}

// The caller has already refused a repeated name; this refuses a repeated id. Two entries for one
// id would write the same value twice for each entity that holds it.
Result<void> SnapshotRegistry::add_entry(SerdeComponent entry) {
    for (const SerdeComponent& e : entries_)
        if (e.id == entry.id)
            return engine_core::fail(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format(
                    "component id {} is already registered for snapshots under another name; {} would be a "
                    "second serialiser for the same type",
                    entry.id.value, engine_core::quoted(entry.name)));
    entries_.push_back(std::move(entry));
    // Ascending id order fixes the order of blocks in a snapshot and of rewriter calls, whatever
    // order the serialisers were registered in.
    if (entries_.size() > 1)
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const SerdeComponent& a, const SerdeComponent& b) { return a.id < b.id; });
    rebuild_index();
    return {};
}

// Positions shift when an entry is sorted in, so the whole index is made anew: adding id 1 to
// entries with ids 0 and 2 moves the entry of id 2 from position 1 to 2. Run it after any change
// to the order of entries_, or find returns the wrong entry.
void SnapshotRegistry::rebuild_index() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
}

Result<void> SnapshotRegistry::insert_from_ron(World& world, EntityId entity, std::string_view name,
                                               std::string_view text) const {
    const SerdeComponent* entry = find(name);
    if (!entry)
        return engine_core::fail(
            EngineError(ErrorCode::COMPONENT_NOT_REGISTERED,
                        fmt::format("a prefab names a component {} that no serialiser covers",
                                    engine_core::quoted(name)))
                .with_hint("register_serializable every component a prefab may name"));
    // register_serializable sets from_ron only for a type with read_ron; for the others the
    // pointer is null and must not be called.
    if (!entry->from_ron) return std::unexpected(detail::ron_error(name, "this component has no RON form"));
    return entry->from_ron(world, entity, text, entry->name);
}

// Stops at the first error, and entities handled before it keep their rewritten ids. List an
// entity once: a second run would look up ids that are already targets.
Result<void> SnapshotRegistry::rewrite_entity_refs(World& world, std::span<const EntityId> entities,
                                                   const EntityRemap& remap) const {
    for (EntityId e : entities) {
        auto mask = world.entity_mask(e);
        if (!mask)
            return engine_core::fail(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("rewrite_entity_refs was given entity {}, which is not live and has "
                            "no components to rewrite",
                            to_text(e)));
        for (const SerdeComponent& entry : entries_) {
            // Without the mask test the rewriter would fail with rewriter_missing_value on an
            // entity that lacks the component.
            if (!entry.rewriter || !mask->has(entry.id)) continue;
            auto r = entry.rewriter(world, e, remap);
            if (!r) return r;
        }
    }
    return {};
}

// The order of writes here is the format, and decode_snapshot reads in the same order; a change to
// one needs the same change in the other.
Result<std::vector<std::uint8_t>> SnapshotRegistry::serialize_world(const World& world) const {
    const std::uint64_t covered = covered_mask(entries_);
    const std::vector<EntityId> live = world.live_entities();
    std::vector<std::uint8_t> out;
    BinaryWriter w(out);

    const auto& names = world.registry().names();
    w.length(names.size());
    for (std::string_view name : names) w.text(name);
    const EntityAllocator& allocator = world.allocator();
    // The allocator's four parts, from the generations to the live count, are read back as one by
    // read_allocator_snapshot.
    w.length(allocator.generations().size());
    for (std::uint32_t g : allocator.generations()) w.u32(g);
    w.length(allocator.live().size());
    for (bool flag : allocator.live()) w.boolean(flag);
    w.length(allocator.free_list().size());
    for (std::uint32_t slot : allocator.free_list()) w.u32(slot);
    w.u32(allocator.live_count());

    w.length(live.size());
    std::vector<std::uint8_t> scratch;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;  // entry, end offset in scratch
    for (EntityId e : live) {
        const std::uint64_t mask = world.entity_mask(e).value_or(ComponentMask{}).bits;
        // Checked before any of this entity's values are written. The lowest uncovered id is the
        // one reported.
        if (const std::uint64_t uncovered = mask & ~covered) {
            const int k = std::countr_zero(uncovered);
            return engine_core::fail(
                EngineError(ErrorCode::COMPONENT_NOT_REGISTERED,
                            fmt::format("entity {} holds component id {} ({}), which no serialiser covers; "
                                        "serialising would lose it silently",
                                        to_text(e), k, name_of(world, k)))
                    .with_hint("call register_serializable for every component a saved world may hold"));
        }
        scratch.clear();
        blocks.clear();
        // The number of blocks comes ahead of them in the output and is known only once every
        // entry has been asked, so the values go to scratch first. An entry the entity does not
        // hold returns false and leaves no block.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].serialize(world, e, scratch)) blocks.emplace_back(i, scratch.size());
        write_binary(w, e);
        w.length(blocks.size());
        std::size_t begin = 0;
        // Each block starts where the one before it ended: values of 4 and 6 bytes give the ends 4
        // and 10, and so the ranges 0 to 4 and 4 to 10.
        for (auto [i, end] : blocks) {
            w.text(entries_[i].name);
            w.bytes(std::span(scratch).subspan(begin, end - begin));
            begin = end;
        }
    }
    return out;
}

namespace {

// Both fields are views, so the snapshot bytes must outlive the LoadedSnapshot.
struct LoadedBlock {
    std::string_view name;
    std::span<const std::uint8_t> data;
};
// The blocks of all entities lie in one vector, and an entity names its run in it. If the first
// entity has two blocks and the second three, their runs are (0, 2) and (2, 3) as first block and
// count.
struct LoadedEntity {
    EntityId id;
    std::size_t first_block;
    std::size_t block_count;
};
struct LoadedSnapshot {
    std::vector<std::string_view> manifest;
    AllocatorSnapshot allocator;
    std::vector<LoadedEntity> entities;
    std::vector<LoadedBlock> blocks;
};

// Reads the whole input without a world at hand, so bytes that do not decode are refused before
// the load changes anything. Names are not looked up here; deserialize_world does that.
Result<LoadedSnapshot, DecodeError> decode_snapshot(std::span<const std::uint8_t> bytes) {
    BinaryReader in(bytes);
    LoadedSnapshot s;
    auto names = ENGINE_TRY(in.length());
    // The count comes from the input before any of the names it promises, so the room to reserve
    // is asked of the reader and not taken from the count directly.
    s.manifest.reserve(in.reserve_for(names, sizeof(std::string_view)));
    for (std::uint64_t i = 0; i < names; ++i) {
        auto name = ENGINE_TRY(in.text());
        s.manifest.push_back(name);
    }
    auto allocator = ENGINE_TRY(read_allocator_snapshot(in));
    s.allocator = std::move(allocator);
    auto entities = ENGINE_TRY(in.length());
    s.entities.reserve(in.reserve_for(entities, sizeof(LoadedEntity)));
    for (std::uint64_t i = 0; i < entities; ++i) {
        auto id = ENGINE_TRY(read_entity_id(in));
        auto count = ENGINE_TRY(in.length());
        LoadedEntity entity{id, s.blocks.size(), 0};
        for (std::uint64_t b = 0; b < count; ++b) {
            auto name = ENGINE_TRY(in.text());
            auto data = ENGINE_TRY(in.bytes());
            s.blocks.push_back(LoadedBlock{name, data});
        }
        entity.block_count = s.blocks.size() - entity.first_block;
        s.entities.push_back(entity);
    }
    return s;
}

}  // namespace

// Decoding, the manifest check and the allocator check come before the first change to the world.
// From restore_allocator on, an error returns without taking back what was already placed, unlike
// in merge_world, so a world whose load failed is not one to go on with.
Result<void> SnapshotRegistry::deserialize_world(World& world, std::span<const std::uint8_t> bytes) const {
    auto decoded = decode_snapshot(bytes);
    if (!decoded)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("a world snapshot is not valid {}: {}", BINARY_ENCODING_NAME,
                                             describe(decoded.error())));
    LoadedSnapshot& s = *decoded;
    const auto& names = world.registry().names();
    if (!same_names(s.manifest, names))
        return engine_core::fail(
            EngineError(
                ErrorCode::SNAPSHOT_SCHEMA_MISMATCH,
                fmt::format("the snapshot's component manifest {} does not match this world's {}; component "
                            "ids come from registration order and reach the checksum",
                            list_form(s.manifest), list_form(names)))
                .with_hint("register the same component types in the same order before loading"));
    auto allocator = ENGINE_TRY(EntityAllocator::from_snapshot(std::move(s.allocator)));
    // Read now, because the allocator is moved into the world on the next line and the count is
    // needed for the check at the end.
    const std::uint32_t live = allocator.live_count();
    ENGINE_TRY(world.restore_allocator(std::move(allocator)));
    for (const LoadedEntity& entity : s.entities) {
        // The restored allocator already counts the id as live; the entity still has to be placed
        // before its components are inserted.
        ENGINE_TRY(world.place_reconstructed(entity.id));
        for (std::size_t b = entity.first_block; b < entity.first_block + entity.block_count; ++b) {
            const SerdeComponent* entry = find(s.blocks[b].name);
            if (!entry)
                return engine_core::fail(
                    ErrorCode::SNAPSHOT_SCHEMA_MISMATCH,
                    fmt::format("the snapshot holds a component named {} that no serialiser covers",
                                engine_core::quoted(s.blocks[b].name)));
            ENGINE_TRY(entry->deserialize(world, entity.id, s.blocks[b].data, entry->name));
        }
    }
    // serialize_world writes an entry for every live entity, even one with no components, so the
    // counts agree in an unaltered save. An allocator with 3 live ids and only 2 entities listed
    // is refused.
    const auto placed = static_cast<std::uint32_t>(s.entities.size());
    if (placed != live)
        return engine_core::fail(
            EngineError(
                ErrorCode::SNAPSHOT_SCHEMA_MISMATCH,
                fmt::format("the snapshot places {} entities, but its allocator accounts for {} as live; the "
                            "two must agree or the loaded world would hold live ids without a location and "
                            "mix a checksum over only part of itself",
                            placed, live))
                .with_hint("an allocator snapshot and its entity blocks must come from one unaltered save"));
    return {};
}

// Works in two passes: the first copies every entity with its values as they are, the second
// rewrites the ids inside the copies. One pass would not do, since an entity can refer to another
// that is copied after it and has no target id yet.
Result<EntityRemap> SnapshotRegistry::merge_world(World& target, const World& source) const {
    if (&target == &source)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        "merge_from needs two different worlds, but was asked to merge a world into itself")
                .with_hint("merge from a separate world"));
    const auto& source_names = source.registry().names();
    const auto& guest_names = target.registry().names();
    if (!same_names(source_names, guest_names))
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("merge_from needs source and guest registered identically, but their component "
                            "manifests differ: source {} vs guest {}; component ids come from registration "
                            "order and the mask mapping would be wrong",
                            list_form(source_names), list_form(guest_names)))
                .with_hint("register the same component types in the same order in both worlds"));

    const std::uint64_t covered = covered_mask(entries_);
    std::vector<EntityRemap::Pair> pairs;
    pairs.reserve(source.allocator().live_count());
    // A failed merge leaves the target as it was: the copies go, and the allocator forgets them
    // (their slots on the free list, the generations they bumped, the slots they opened).
    const EntityAllocator allocator_before = target.allocator();
    // Every error return after the first spawn must go through undo. It finds the copies through
    // `pairs`, so that list must stay intact until the merge has succeeded.
    auto undo = [&](EngineError error) -> Result<EntityRemap> {
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) (void)target.despawn(it->second);
        if (!target.rewind_allocator(allocator_before))
            engine_core::fault("a failed merge despawns exactly the copies it spawned");
        return std::unexpected(std::move(error));
    };
    std::vector<std::uint8_t> block;
    for (EntityId s : source.live_entities()) {
        const std::uint64_t mask = source.entity_mask(s).value_or(ComponentMask{}).bits;
        if (const std::uint64_t uncovered = mask & ~covered) {
            const int k = std::countr_zero(uncovered);
            return undo(
                EngineError(ErrorCode::COMPONENT_NOT_REGISTERED,
                            fmt::format("source entity {} holds component id {} ({}), which no serialiser "
                                        "covers; merging would lose it silently",
                                        to_text(s), k, name_of(source, k)))
                    .with_hint("register_serializable every component a merged world may hold"));
        }
        const EntityId guest = target.spawn();
        // Recorded before any value is copied, so that when a deserialize below fails, undo also
        // despawns this half-filled copy.
        pairs.emplace_back(s, guest);
        for (const SerdeComponent& entry : entries_) {
            // serialize appends, so without the clear the block would still begin with the
            // previous component's bytes.
            block.clear();
            if (!entry.serialize(source, s, block)) continue;
            if (auto r = entry.deserialize(target, guest, block, entry.name); !r)
                return undo(std::move(r.error()));
        }
    }
    // Passes a copy of `pairs`; moving it would leave undo with nothing to despawn if a later step
    // failed.
    auto remap = EntityRemap::from_pairs(pairs);
    if (!remap) return undo(std::move(remap.error()));
    for (const auto& [s, guest] : remap->pairs()) {
        const ComponentMask mask = target.entity_mask(guest).value_or(ComponentMask{});
        for (const SerdeComponent& entry : entries_) {
            if (!entry.rewriter || !mask.has(entry.id)) continue;
            // The remap holds every live source entity, so a rewriter that uses resolve_or_err
            // fails here only on a reference to an id that is not live in the source. That fails
            // the whole merge.
            if (auto r = entry.rewriter(target, guest, *remap); !r) return undo(std::move(r.error()));
        }
    }
    return remap;
}

// This world is the target, which merge_world takes first.
Result<EntityRemap> World::merge_from(const World& source, const SnapshotRegistry& registry) {
    return registry.merge_world(*this, source);
}

}  // namespace engine_ecs
