/*
 * Supplies component types that each stress a different need of a store: plain values, an empty
 * type, an entity reference, an owned list, a resource with counted releases and a numbered
 * family. Each carries a fixed registry name and writes its own checksum, which is what the
 * Component concept asks for beyond its move, copy and destroy rules.
 */
#pragma once
// Small component types for the store's tests.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/ecs/entity.hpp"

namespace engine_ecs::testing {

struct Pos {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Pos";
    float x = 0, y = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_f32(x);
        h.write_f32(y);
    }
    bool operator==(const Pos&) const = default;
};

struct Vel {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Vel";
    float dx = 0, dy = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_f32(dx);
        h.write_f32(dy);
    }
    bool operator==(const Vel&) const = default;
};

struct Hp {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Hp";
    std::int32_t value = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_i32(value); }
    bool operator==(const Hp&) const = default;
};

// A marker: its presence is its meaning.
struct Marker {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Marker";
    void write_checksum(engine_core::ChecksumHasher&) const {}
    bool operator==(const Marker&) const = default;
};

struct Link {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Link";
    EntityId target;
    void write_checksum(engine_core::ChecksumHasher& h) const { target.write_checksum(h); }
    bool operator==(const Link&) const = default;
};

// Owns a byte list.
struct Bytes {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Bytes";
    std::vector<std::uint8_t> data;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        // The length goes in before the elements, so that where one list ends and the next value
        // starts affects the checksum.
        h.write_u32(static_cast<std::uint32_t>(data.size()));
        for (auto b : data) h.write_u8(b);
    }
    bool operator==(const Bytes&) const = default;
};

// Owns a resource that counts its own releases, so a test sees every value released exactly once.
struct Tracked {
    static constexpr std::string_view REGISTRY_NAME = "test::parts::Tracked";
    struct Resource {
        int tag;
        int* releases;
        // The counter is borrowed, so it must outlive every Resource that points at it.
        ~Resource() { ++*releases; }
    };
    std::unique_ptr<Resource> resource;

    Tracked(int tag, int* releases) : resource(std::make_unique<Resource>(tag, releases)) {}
    // A copy gets its own Resource with the same tag and counter, so one value and one copy add
    // two releases in the end. Copying an empty value gives an empty value.
    Tracked(const Tracked& other)
        : resource(other.resource ? std::make_unique<Resource>(other.resource->tag, other.resource->releases)
                                  : nullptr) {}
    // Moving leaves the source's pointer null, so destroying the source counts nothing and its tag
    // reads -1.
    Tracked(Tracked&&) noexcept = default;
    Tracked& operator=(Tracked&&) noexcept = default;
    // The copy is complete before the old resource is released, so self-assignment works and a
    // failed allocation leaves the target as it was.
    Tracked& operator=(const Tracked& other) {
        *this = Tracked(other);
        return *this;
    }
    int tag() const { return resource ? resource->tag : -1; }
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_i32(tag()); }
};

// N distinct types with distinct registry names, for the registry's limit.
template <int N>
struct Filler {
    static constexpr auto NAME_BUFFER = [] {
        std::array<char, 16> s{'t', 'e', 's', 't', ':', ':', 'F', 'i', 'l', 'l', 'e', 'r'};
        // Two digits are always written, so N must stay within 0 to 99: 5 gives "05" and 12 gives
        // "12".
        s[12] = static_cast<char>('0' + N / 10);
        s[13] = static_cast<char>('0' + N % 10);
        return s;
    }();
    // The view covers the 12 letters of the prefix and two digits, leaving out the two zero bytes
    // that fill the array.
    static constexpr std::string_view REGISTRY_NAME{NAME_BUFFER.data(), 14};
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_u8(N); }
};

}  // namespace engine_ecs::testing
