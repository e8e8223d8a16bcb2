#pragma once
// The scene-like document of the RON benchmarks: its records and their field tables, shared by the
// benchmark and the program that reads a scene once in a process of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"

namespace bench::ron_scene {

enum class NodeKind { Empty, Mesh, Light, Camera };

struct Node {
    std::uint64_t id = 0;
    std::string name;
    std::optional<std::uint64_t> parent;
    NodeKind kind = NodeKind::Empty;
    std::array<float, 3> position{};
    // A unit quaternion (x, y, z, w).
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::string mesh;
    std::vector<std::string> tags;
};

struct Scene {
    std::uint32_t version = 0;
    std::vector<Node> nodes;
};

// Built on first use, as the engine's tables are.
inline const platform_ron::Record<Scene>& scene_record() {
    static const platform_ron::EnumSpec kinds{"NodeKind", {"Empty", "Mesh", "Light", "Camera"}};
    static const platform_ron::Record<Node> node{
        "Node",
        {
            platform_ron::field("id", &Node::id),
            platform_ron::field("name", &Node::name),
            platform_ron::field("parent", &Node::parent),
            platform_ron::field("kind", &Node::kind, platform_ron::unit_enum<NodeKind>(kinds)),
            platform_ron::field("position", &Node::position),
            platform_ron::field("rotation", &Node::rotation),
            platform_ron::field("scale", &Node::scale),
            platform_ron::field("mesh", &Node::mesh),
            platform_ron::field("tags", &Node::tags),
        }};
    static const platform_ron::Record<Scene> scene{
        "Scene",
        {
            platform_ron::field("version", &Scene::version),
            platform_ron::field("nodes", &Scene::nodes, platform_ron::list_of(node)),
        }};
    return scene;
}

inline engine_core::Result<platform_ron::Value, platform_ron::Error> read_value(std::string_view text) {
    return platform_ron::read_document<platform_ron::Value>(
        text, [](platform_ron::Reader& r) { return r.read_value(); });
}

inline engine_core::Result<Scene, platform_ron::Error> read_scene(std::string_view text,
                                                                  platform_ron::Options options = {}) {
    return platform_ron::read_document<Scene>(
        text, [](platform_ron::Reader& r) { return scene_record().read(r); }, options);
}

}  // namespace bench::ron_scene
