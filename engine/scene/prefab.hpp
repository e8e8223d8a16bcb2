#pragma once
// Prefab and entity-scene texts: templates for an entity (its components as snapshot names with
// RON value texts) with an optional tree of children placed by local transforms, and flat lists
// of such templates. Read only; component values are kept as text for the spawner's registry to
// read, so a wrong value is never reported here.
//
// Fields a record does not declare are skipped, so templates can carry notes for other tools.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_scene {

struct PrefabComponent {
    // The component type's snapshot name in a SnapshotRegistry.
    std::string name;
    // One value of that type as RON text, not parsed here.
    std::string value;

    bool operator==(const PrefabComponent&) const = default;
};

// Every field on its own defaults to the identity; floats are taken as written.
struct PrefabTransform {
    std::array<float, 3> translation{0.0f, 0.0f, 0.0f};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};

    bool operator==(const PrefabTransform&) const = default;
};

struct ChildPrefab;

struct Prefab {
    std::string name;
    std::vector<PrefabComponent> components;
    std::vector<ChildPrefab> children;

    // INVALID_ARGUMENT with the RON reader's position and reason in the message.
    static engine_core::Result<Prefab> from_ron_str(std::string_view text);

    // Written out in the source: the two records compare through each other.
    bool operator==(const Prefab&) const;
};

struct ChildPrefab {
    PrefabTransform local;
    Prefab prefab;

    bool operator==(const ChildPrefab&) const;
};

struct EntityScene {
    std::vector<Prefab> entities;

    static engine_core::Result<EntityScene> from_ron_str(std::string_view text);
    // The same from a text given up to the read, as a file's just read is: the memory of what
    // was read goes back as the read goes on, so a large scene's text and records are not held
    // at once.
    static engine_core::Result<EntityScene> from_ron_text(std::string text);

    bool operator==(const EntityScene&) const = default;
};

}  // namespace engine_scene
