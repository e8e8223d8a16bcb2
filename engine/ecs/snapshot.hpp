#pragma once
// The snapshot registry: for one kind of world, the component types whose values can leave and
// re-enter it (world snapshots, merges, prefab text, entity-reference rewrites), each under a
// stable snapshot name with the callbacks that move one value between the world and its bytes
// or text. Entries are kept in ascending component id order.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/remap.hpp"
#include "engine/ecs/world.hpp"
#include "platform/ron/error.hpp"

namespace engine_ecs {

// A component with a compact binary form: `write_binary` appends the value, `read_binary` reads
// one value from the front of the reader and leaves the rest.
template <class T>
concept Serializable = Component<T> && requires(const T& value, BinaryWriter& out, BinaryReader& in) {
    value.write_binary(out);
    { T::read_binary(in) } -> std::same_as<Result<T, DecodeError>>;
};

// A component with a RON text form: `read_ron` reads the whole text as one value, or gives the
// reader's error with its position.
template <class T>
concept RonReadable = requires(std::string_view text) {
    { T::read_ron(text) } -> std::same_as<engine_core::Result<T, platform_ron::Error>>;
};

struct SerdeComponent {
    std::string name;
    ComponentId id;
    // Appends the entity's value as a block; false (nothing appended) when it holds none.
    bool (*serialize)(const World& world, EntityId entity, std::vector<std::uint8_t>& out) = nullptr;
    // Decodes one value from the block and inserts it, replacing a value already held.
    engine_core::Result<void> (*deserialize)(World& world, EntityId entity,
                                             std::span<const std::uint8_t> block,
                                             std::string_view name) = nullptr;
    // Reads one value from RON text and inserts it likewise; null for a type without a text form.
    engine_core::Result<void> (*from_ron)(World& world, EntityId entity, std::string_view text,
                                          std::string_view name) = nullptr;
    // Rewrites the entity ids inside the entity's value; empty unless register_entity_refs set it.
    std::function<engine_core::Result<void>(World&, EntityId, const EntityRemap&)> rewriter;
};

namespace detail {
engine_core::EngineError block_error(std::string_view name, DecodeError error);
engine_core::EngineError ron_error(std::string_view name, std::string_view reader_text);
engine_core::EngineError rewriter_missing_value(EntityId entity);

template <Serializable T>
bool serialize_block(const World& world, EntityId entity, std::vector<std::uint8_t>& out) {
    const T* value = world.get<T>(entity);
    if (!value) return false;
    BinaryWriter writer(out);
    value->write_binary(writer);
    return true;
}

template <Serializable T>
engine_core::Result<void> deserialize_block(World& world, EntityId entity,
                                            std::span<const std::uint8_t> block, std::string_view name) {
    BinaryReader reader(block);
    Result<T, DecodeError> value = T::read_binary(reader);
    if (!value) return std::unexpected(block_error(name, value.error()));
    return world.insert(entity, std::move(*value));
}

template <class T>
engine_core::Result<void> from_ron_text(World& world, EntityId entity, std::string_view text,
                                        std::string_view name) {
    engine_core::Result<T, platform_ron::Error> value = T::read_ron(text);
    if (!value) return std::unexpected(ron_error(name, value.error().to_string()));
    return world.insert(entity, std::move(*value));
}
}  // namespace detail

class SnapshotRegistry {
public:
    SnapshotRegistry() = default;

    // Registers T in the world (keeping an id it already has) and adds its entry under `name`.
    template <Serializable T>
    engine_core::Result<void> register_serializable(World& world, std::string_view name);

    // Attaches the function that rewrites the entity ids inside a T through a remap.
    template <Component T>
    engine_core::Result<void> register_entity_refs(
        const World& world, std::function<engine_core::Result<void>(T&, const EntityRemap&)> rewrite);

    void rebuild_index();

    // Puts the value a prefab gives as RON text for the component `name` on the entity.
    engine_core::Result<void> insert_from_ron(World& world, EntityId entity, std::string_view name,
                                              std::string_view text) const;
    // Runs every rewriter that applies to each listed entity, in list order.
    engine_core::Result<void> rewrite_entity_refs(World& world, std::span<const EntityId> entities,
                                                  const EntityRemap& remap) const;

    // The world as snapshot bytes: component manifest, allocator state, every live entity with
    // its components as named blocks. The world is not changed.
    engine_core::Result<std::vector<std::uint8_t>> serialize_world(const World& world) const;
    // Loads snapshot bytes into a fresh world that registered the same types in the same order.
    engine_core::Result<void> deserialize_world(World& world, std::span<const std::uint8_t> bytes) const;
    // Copies every live entity of `source` into `target` as new entities and rewrites their
    // entity references to the copies. On failure the target is left exactly as it was.
    engine_core::Result<EntityRemap> merge_world(World& target, const World& source) const;

    const std::vector<SerdeComponent>& entries() const { return entries_; }
    const SerdeComponent* find(std::string_view name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &entries_[it->second];
    }

private:
    engine_core::Result<void> add_entry(SerdeComponent entry);

    std::vector<SerdeComponent> entries_;
    // Lookups only.
    std::map<std::string, std::size_t, std::less<>> index_;
};

// --- templates -------------------------------------------------------------------------------

engine_core::EngineError duplicate_snapshot_name(std::string_view name);

template <Serializable T>
engine_core::Result<void> SnapshotRegistry::register_serializable(World& world, std::string_view name) {
    if (index_.contains(name)) return std::unexpected(duplicate_snapshot_name(name));
    auto id = ENGINE_TRY(world.register_<T>());
    SerdeComponent entry;
    entry.name = std::string(name);
    entry.id = id;
    entry.serialize = &detail::serialize_block<T>;
    entry.deserialize = &detail::deserialize_block<T>;
    if constexpr (RonReadable<T>) entry.from_ron = &detail::from_ron_text<T>;
    return add_entry(std::move(entry));
}

engine_core::EngineError rewriter_type_error(std::string_view type_name, int which);

template <Component T>
engine_core::Result<void> SnapshotRegistry::register_entity_refs(
    const World& world, std::function<engine_core::Result<void>(T&, const EntityRemap&)> rewrite) {
    auto id = world.registry().id_of<T>();
    if (!id) return std::unexpected(rewriter_type_error(T::REGISTRY_NAME, 0));
    auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const SerdeComponent& e) { return e.id == *id; });
    if (entry == entries_.end()) return std::unexpected(rewriter_type_error(T::REGISTRY_NAME, 1));
    if (entry->rewriter) return std::unexpected(rewriter_type_error(T::REGISTRY_NAME, 2));
    entry->rewriter = [rewrite = std::move(rewrite)](World& w, EntityId e,
                                                     const EntityRemap& remap) -> engine_core::Result<void> {
        T* value = w.get_mut<T>(e);
        if (!value) return std::unexpected(detail::rewriter_missing_value(e));
        return rewrite(*value, remap);
    };
    return {};
}

}  // namespace engine_ecs
