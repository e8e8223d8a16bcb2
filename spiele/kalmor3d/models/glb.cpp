#include "spiele/kalmor3d/models/glb.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/fault.hpp"

namespace kalmor3d::models {

namespace {

using nlohmann::json;

constexpr int FLOAT = 5126, UNSIGNED_SHORT = 5123, UNSIGNED_INT = 5125;
constexpr int ARRAY_BUFFER = 34962, ELEMENT_ARRAY_BUFFER = 34963;

class Chunks {
public:
    // Appends the values as one view with one accessor; gives the accessor's index.
    template <class T>
    std::size_t accessor(const T* values, std::size_t count, std::size_t components, int type_code,
                         const char* type, std::optional<int> target, bool bounds = false) {
        const std::size_t offset = bin_.size();
        const std::size_t bytes = count * components * sizeof(T);
        bin_.resize(offset + bytes);
        if (bytes > 0) std::memcpy(bin_.data() + offset, values, bytes);
        while (bin_.size() % 4 != 0) bin_.push_back(0);
        json view{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
        if (target) view["target"] = *target;
        views_.push_back(std::move(view));
        json a{{"bufferView", views_.size() - 1},
               {"componentType", type_code},
               {"count", count},
               {"type", type}};
        if (bounds && count > 0) {
            std::vector<float> lo(components, 0), hi(components, 0);
            for (std::size_t c = 0; c < components; ++c) {
                lo[c] = hi[c] = static_cast<float>(values[c]);
                for (std::size_t i = 1; i < count; ++i) {
                    lo[c] = std::min(lo[c], static_cast<float>(values[i * components + c]));
                    hi[c] = std::max(hi[c], static_cast<float>(values[i * components + c]));
                }
            }
            a["min"] = lo;
            a["max"] = hi;
        }
        accessors_.push_back(std::move(a));
        return accessors_.size() - 1;
    }
    json views() const { return views_; }
    json accessors() const { return accessors_; }
    const std::vector<std::uint8_t>& bin() const { return bin_; }

private:
    std::vector<std::uint8_t> bin_;
    json views_ = json::array();
    json accessors_ = json::array();
};

template <class V>
const auto* first(const V& v) {
    return v.empty() ? nullptr : v.front().data();
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string interpolation(engine_assets::Interpolation i) {
    switch (i) {
        case engine_assets::Interpolation::Step:
            return "STEP";
        case engine_assets::Interpolation::CubicSpline:
            return "CUBICSPLINE";
        default:
            return "LINEAR";
    }
}

std::string path(engine_assets::ChannelPath p) {
    switch (p) {
        case engine_assets::ChannelPath::Rotation:
            return "rotation";
        case engine_assets::ChannelPath::Scale:
            return "scale";
        default:
            return "translation";
    }
}

}  // namespace

std::vector<std::uint8_t> write_glb(const engine_assets::ModelData& model) {
    if (!model.images.empty()) engine_core::fault("the model writer takes models without images");
    Chunks chunks;
    json primitives = json::array();
    for (const engine_assets::Primitive& p : model.primitives) {
        json attributes;
        attributes["POSITION"] =
            chunks.accessor(first(p.positions), p.positions.size(), 3, FLOAT, "VEC3", ARRAY_BUFFER, true);
        if (!p.normals.empty())
            attributes["NORMAL"] =
                chunks.accessor(first(p.normals), p.normals.size(), 3, FLOAT, "VEC3", ARRAY_BUFFER);
        if (p.joints && p.weights) {
            attributes["JOINTS_0"] =
                chunks.accessor(first(*p.joints), p.joints->size(), 4, UNSIGNED_SHORT, "VEC4", ARRAY_BUFFER);
            attributes["WEIGHTS_0"] =
                chunks.accessor(first(*p.weights), p.weights->size(), 4, FLOAT, "VEC4", ARRAY_BUFFER);
        }
        json primitive{{"attributes", attributes}};
        if (!p.indices.empty())
            primitive["indices"] = chunks.accessor(p.indices.data(), p.indices.size(), 1, UNSIGNED_INT,
                                                   "SCALAR", ELEMENT_ARRAY_BUFFER);
        if (p.material) primitive["material"] = *p.material;
        primitives.push_back(std::move(primitive));
    }

    json materials = json::array();
    for (const engine_assets::MaterialData& m : model.materials)
        materials.push_back({{"pbrMetallicRoughness",
                              {{"baseColorFactor", m.base_color_factor},
                               {"metallicFactor", m.metallic_factor},
                               {"roughnessFactor", m.roughness_factor}}},
                             {"emissiveFactor", m.emissive_factor}});

    // Nodes: the skin's joints first (in joint order), then the node that carries the mesh.
    json nodes = json::array();
    json doc{{"asset", {{"version", "2.0"}, {"generator", "kalmor model builder"}}}};
    if (model.skin) {
        const engine_assets::SkinData& s = *model.skin;
        for (std::size_t j = 0; j < s.joints.size(); ++j) {
            json node{{"translation", s.rest_translations[j]},
                      {"rotation", s.rest_rotations[j]},
                      {"scale", s.rest_scales[j]}};
            json children = json::array();
            for (std::size_t c = 0; c < s.parents.size(); ++c)
                if (s.parents[c] == j) children.push_back(c);
            if (!children.empty()) node["children"] = children;
            nodes.push_back(std::move(node));
        }
        json skin{{"joints", json::array()}};
        for (std::size_t j = 0; j < s.joints.size(); ++j) skin["joints"].push_back(j);
        if (!s.inverse_bind_matrices.empty())
            skin["inverseBindMatrices"] = chunks.accessor(
                first(s.inverse_bind_matrices), s.inverse_bind_matrices.size(), 16, FLOAT, "MAT4", {});
        doc["skins"] = json::array({skin});
    }
    json mesh_node{{"mesh", 0}};
    if (model.skin) mesh_node["skin"] = 0;
    nodes.push_back(mesh_node);

    json scene_nodes = json::array();
    if (model.skin)
        for (std::size_t j = 0; j < model.skin->parents.size(); ++j)
            if (!model.skin->parents[j]) scene_nodes.push_back(j);
    scene_nodes.push_back(nodes.size() - 1);

    json animations = json::array();
    for (const engine_assets::AnimationData& a : model.animations) {
        json samplers = json::array(), channels = json::array();
        for (const engine_assets::Channel& c : a.channels) {
            const std::size_t per_key = c.path == engine_assets::ChannelPath::Rotation ? 4 : 3;
            const std::size_t input =
                chunks.accessor(c.times.data(), c.times.size(), 1, FLOAT, "SCALAR", {}, true);
            const std::size_t output = chunks.accessor(c.values.data(), c.values.size() / per_key, per_key,
                                                       FLOAT, per_key == 4 ? "VEC4" : "VEC3", {});
            samplers.push_back(
                {{"input", input}, {"output", output}, {"interpolation", interpolation(c.interpolation)}});
            channels.push_back(
                {{"sampler", samplers.size() - 1}, {"target", {{"node", c.joint}, {"path", path(c.path)}}}});
        }
        json animation{{"samplers", samplers}, {"channels", channels}};
        if (a.name) animation["name"] = *a.name;
        animations.push_back(std::move(animation));
    }

    doc["scene"] = 0;
    doc["scenes"] = json::array({{{"nodes", scene_nodes}}});
    doc["nodes"] = nodes;
    doc["meshes"] = json::array({{{"primitives", primitives}}});
    doc["materials"] = materials;
    if (!animations.empty()) doc["animations"] = animations;
    doc["buffers"] = json::array({{{"byteLength", chunks.bin().size()}}});
    doc["bufferViews"] = chunks.views();
    doc["accessors"] = chunks.accessors();

    std::string text = doc.dump();
    while (text.size() % 4 != 0) text.push_back(' ');
    const std::vector<std::uint8_t>& bin = chunks.bin();
    std::vector<std::uint8_t> out;
    put_u32(out, 0x46546C67);  // "glTF"
    put_u32(out, 2);
    put_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    put_u32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    put_u32(out, static_cast<std::uint32_t>(bin.size()));
    put_u32(out, 0x004E4942);  // "BIN"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

}  // namespace kalmor3d::models
