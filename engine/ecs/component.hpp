#pragma once
// Component types: what a stored type must offer, the small id each world gives it in
// registration order, the 64-bit masks built from those ids, and the registry that hands them out.

#include <array>
#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"

namespace engine_ecs {

// A type the store can keep. Its registry name is a fixed text naming it by its full path
// ("kalmor3d::parts::Position"); it travels in snapshot manifests, so it is declared with the
// type and never derived from the C++ type. `write_checksum` mixes the value field by field in
// a fixed order (an owned list as its length and its elements). Values move without throwing,
// so columns never fall back to copying when they grow.
template <class T>
concept Component =
    std::is_object_v<T> && !std::is_const_v<T> && std::is_nothrow_move_constructible_v<T> &&
    std::is_nothrow_move_assignable_v<T> && std::is_copy_constructible_v<T> &&
    std::is_nothrow_destructible_v<T> && requires(const T& value, engine_core::ChecksumHasher& hasher) {
    { T::REGISTRY_NAME } -> std::convertible_to<std::string_view>;
    value.write_checksum(hasher);
};

// The operations the store needs of one component type without knowing it; the table's address
// is the type's identity.
struct ComponentType {
    std::string_view name;
    std::size_t size;
    std::size_t align;
    void (*move_construct)(void* dst, void* src) noexcept;
    void (*copy_construct)(void* dst, const void* src);
    void (*destroy)(void* value) noexcept;
    void (*write_checksum)(const void* value, engine_core::ChecksumHasher& hasher);
};

namespace detail {
template <Component T>
inline constexpr ComponentType COMPONENT_TYPE{
    T::REGISTRY_NAME,
    sizeof(T),
    alignof(T),
    [](void* dst, void* src) noexcept { ::new (dst) T(std::move(*static_cast<T*>(src))); },
    [](void* dst, const void* src) { ::new (dst) T(*static_cast<const T*>(src)); },
    [](void* value) noexcept { static_cast<T*>(value)->~T(); },
    [](const void* value, engine_core::ChecksumHasher& hasher) {
        static_cast<const T*>(value)->write_checksum(hasher);
    },
};
}  // namespace detail

template <Component T>
constexpr const ComponentType& component_type() {
    return detail::COMPONENT_TYPE<T>;
}

struct ComponentId {
    std::uint16_t value = 0;
    auto operator<=>(const ComponentId&) const = default;
};

// "ComponentId(3)" and "[ComponentId(0), ComponentId(3)]".
std::string debug_text(ComponentId id);
std::string debug_text(std::span<const ComponentId> ids);

inline constexpr std::size_t MAX_COMPONENT_TYPES = 64;

// A set of component ids: bit n is set when the component with id n is held.
struct ComponentMask {
    std::uint64_t bits = 0;

    static constexpr ComponentMask single(ComponentId id) {
        return ComponentMask{std::uint64_t{1} << id.value};
    }
    constexpr bool has(ComponentId id) const { return (bits >> id.value) & 1u; }
    constexpr bool contains(ComponentMask other) const { return (other.bits & ~bits) == 0; }
    constexpr ComponentMask with(ComponentId id) const { return ComponentMask{bits | single(id).bits}; }
    constexpr ComponentMask without(ComponentId id) const { return ComponentMask{bits & ~single(id).bits}; }
    constexpr int count() const { return std::popcount(bits); }
    // The id of every set bit, ascending.
    std::vector<ComponentId> ids() const;

    constexpr ComponentMask operator|(ComponentMask other) const { return ComponentMask{bits | other.bits}; }
    auto operator<=>(const ComponentMask&) const = default;
};

class ComponentRegistry {
public:
    ComponentRegistry() = default;

    // The type's id: the number of types registered before it. A registered type is found even
    // in a full registry; a 65th distinct type is refused with TOO_MANY_COMPONENT_TYPES.
    template <Component T>
    engine_core::Result<ComponentId> register_() {
        return register_type(component_type<T>());
    }
    engine_core::Result<ComponentId> register_type(const ComponentType& type);

    template <Component T>
    std::optional<ComponentId> id_of() const {
        return id_of_type(component_type<T>());
    }
    std::optional<ComponentId> id_of_type(const ComponentType& type) const {
        const std::uint32_t id = find_id(type);
        if (id == UNREGISTERED) return std::nullopt;
        return ComponentId{static_cast<std::uint16_t>(id)};
    }
    // As id_of_type, as a plain number that stays in a register on the store's hot paths.
    static constexpr std::uint32_t UNREGISTERED = UINT32_MAX;
    std::uint32_t find_id(const ComponentType& type) const {
        // An empty table ends the probe at its first slot.
        for (std::size_t i = slot_of(&type);; i = (i + 1) % TABLE_SIZE) {
            if (table_[i].type == &type) return table_[i].id.value;
            if (table_[i].type == nullptr) return UNREGISTERED;
        }
    }

    // Registry names in registration order: a world's component manifest.
    const std::vector<std::string_view>& names() const { return names_; }
    // The type of each id, in id order.
    const std::vector<const ComponentType*>& types() const { return types_; }
    std::size_t size() const { return names_.size(); }

private:
    // The type-to-id lookup: open addressing over twice the type limit, so a probe is short and
    // never allocates. It is used for lookups only; its order reaches no result.
    static constexpr std::size_t TABLE_SIZE = 2 * MAX_COMPONENT_TYPES;
    struct Slot {
        const ComponentType* type = nullptr;
        ComponentId id;
    };
    static std::size_t slot_of(const ComponentType* type) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(type) * 0x9e3779b97f4a7c15ull) >>
                                        57);
    }

    std::vector<std::string_view> names_;
    std::vector<const ComponentType*> types_;
    std::array<Slot, TABLE_SIZE> table_{};
};

}  // namespace engine_ecs
