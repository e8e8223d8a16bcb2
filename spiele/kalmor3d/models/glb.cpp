#include "spiele/kalmor3d/models/glb.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/fault.hpp"
#include "platform/json/tree.hpp"

namespace kalmor3d::models {

namespace {

using platform_json::json_object;
using platform_json::TextValue;

TextValue count(std::size_t n) {
    return TextValue::of_unsigned(n);
}

template <class Floats>
TextValue floats(const Floats& values) {
    TextValue out = TextValue::of_seq();
    for (float v : values) out.push(TextValue::of_f32(v));
    return out;
}

// Replaces the member, or adds it; the document is written with its keys in byte order.
void set(TextValue& object, const std::string& key, TextValue value) {
    if (TextValue* existing = platform_json::member(object, key)) {
        *existing = std::move(value);
        return;
    }
    object.add_entry(TextValue::of_text(key), std::move(value));
}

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
        TextValue view = json_object({{"buffer", TextValue::of_signed(0)},
                                      {"byteOffset", TextValue::of_unsigned(offset)},
                                      {"byteLength", TextValue::of_unsigned(bytes)}});
        if (target) set(view, "target", TextValue::of_signed(*target));
        views_.push(std::move(view));
        TextValue a = json_object({{"bufferView", TextValue::of_unsigned(views_.items().size() - 1)},
                                   {"componentType", TextValue::of_signed(type_code)},
                                   {"count", TextValue::of_unsigned(count)},
                                   {"type", TextValue::of_text(type)}});
        if (bounds && count > 0) {
            std::vector<float> lo(components, 0), hi(components, 0);
            for (std::size_t c = 0; c < components; ++c) {
                lo[c] = hi[c] = static_cast<float>(values[c]);
                for (std::size_t i = 1; i < count; ++i) {
                    lo[c] = std::min(lo[c], static_cast<float>(values[i * components + c]));
                    hi[c] = std::max(hi[c], static_cast<float>(values[i * components + c]));
                }
            }
            set(a, "min", floats(lo));
            set(a, "max", floats(hi));
        }
        accessors_.push(std::move(a));
        return accessors_.items().size() - 1;
    }
    const TextValue& views() const { return views_; }
    const TextValue& accessors() const { return accessors_; }
    const std::vector<std::uint8_t>& bin() const { return bin_; }

private:
    std::vector<std::uint8_t> bin_;
    TextValue views_ = TextValue::of_seq();
    TextValue accessors_ = TextValue::of_seq();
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
    TextValue primitives = TextValue::of_seq();
    for (const engine_assets::Primitive& p : model.primitives) {
        TextValue attributes = TextValue::of_map();
        set(attributes, "POSITION",
            count(chunks.accessor(first(p.positions), p.positions.size(), 3, FLOAT, "VEC3", ARRAY_BUFFER,
                                  true)));
        if (!p.normals.empty())
            set(attributes, "NORMAL",
                count(chunks.accessor(first(p.normals), p.normals.size(), 3, FLOAT, "VEC3", ARRAY_BUFFER)));
        if (p.joints && p.weights) {
            set(attributes, "JOINTS_0",
                count(chunks.accessor(first(*p.joints), p.joints->size(), 4, UNSIGNED_SHORT, "VEC4",
                                      ARRAY_BUFFER)));
            set(attributes, "WEIGHTS_0",
                count(chunks.accessor(first(*p.weights), p.weights->size(), 4, FLOAT, "VEC4", ARRAY_BUFFER)));
        }
        TextValue primitive = json_object({{"attributes", std::move(attributes)}});
        if (!p.indices.empty())
            set(primitive, "indices",
                count(chunks.accessor(p.indices.data(), p.indices.size(), 1, UNSIGNED_INT, "SCALAR",
                                      ELEMENT_ARRAY_BUFFER)));
        if (p.material) set(primitive, "material", count(*p.material));
        primitives.push(std::move(primitive));
    }

    TextValue materials = TextValue::of_seq();
    for (const engine_assets::MaterialData& m : model.materials)
        materials.push(
            json_object({{"pbrMetallicRoughness",
                          json_object({{"baseColorFactor", floats(m.base_color_factor)},
                                       {"metallicFactor", TextValue::of_f32(m.metallic_factor)},
                                       {"roughnessFactor", TextValue::of_f32(m.roughness_factor)}})},
                         {"emissiveFactor", floats(m.emissive_factor)}}));

    // Nodes: the skin's joints first (in joint order), then the node that carries the mesh.
    TextValue nodes = TextValue::of_seq();
    TextValue doc =
        json_object({{"asset", json_object({{"version", TextValue::of_text("2.0")},
                                            {"generator", TextValue::of_text("kalmor model builder")}})}});
    if (model.skin) {
        const engine_assets::SkinData& s = *model.skin;
        for (std::size_t j = 0; j < s.joints.size(); ++j) {
            TextValue node = json_object({{"translation", floats(s.rest_translations[j])},
                                          {"rotation", floats(s.rest_rotations[j])},
                                          {"scale", floats(s.rest_scales[j])}});
            TextValue children = TextValue::of_seq();
            for (std::size_t c = 0; c < s.parents.size(); ++c)
                if (s.parents[c] == j) children.push(count(c));
            if (!children.items().empty()) set(node, "children", std::move(children));
            nodes.push(std::move(node));
        }
        TextValue joints = TextValue::of_seq();
        for (std::size_t j = 0; j < s.joints.size(); ++j) joints.push(count(j));
        TextValue skin = json_object({{"joints", std::move(joints)}});
        if (!s.inverse_bind_matrices.empty())
            set(skin, "inverseBindMatrices",
                count(chunks.accessor(first(s.inverse_bind_matrices), s.inverse_bind_matrices.size(), 16,
                                      FLOAT, "MAT4", {})));
        set(doc, "skins", TextValue::of_seq({std::move(skin)}));
    }
    TextValue mesh_node = json_object({{"mesh", count(0)}});
    if (model.skin) set(mesh_node, "skin", count(0));
    nodes.push(std::move(mesh_node));

    TextValue scene_nodes = TextValue::of_seq();
    if (model.skin)
        for (std::size_t j = 0; j < model.skin->parents.size(); ++j)
            if (!model.skin->parents[j]) scene_nodes.push(count(j));
    scene_nodes.push(count(nodes.items().size() - 1));

    TextValue animations = TextValue::of_seq();
    for (const engine_assets::AnimationData& a : model.animations) {
        TextValue samplers = TextValue::of_seq(), channels = TextValue::of_seq();
        for (const engine_assets::Channel& c : a.channels) {
            const std::size_t per_key = c.path == engine_assets::ChannelPath::Rotation ? 4 : 3;
            const std::size_t input =
                chunks.accessor(c.times.data(), c.times.size(), 1, FLOAT, "SCALAR", {}, true);
            const std::size_t output = chunks.accessor(c.values.data(), c.values.size() / per_key, per_key,
                                                       FLOAT, per_key == 4 ? "VEC4" : "VEC3", {});
            samplers.push(
                json_object({{"input", count(input)},
                             {"output", count(output)},
                             {"interpolation", TextValue::of_text(interpolation(c.interpolation))}}));
            channels.push(json_object(
                {{"sampler", count(samplers.items().size() - 1)},
                 {"target",
                  json_object({{"node", count(c.joint)}, {"path", TextValue::of_text(path(c.path))}})}}));
        }
        TextValue animation =
            json_object({{"samplers", std::move(samplers)}, {"channels", std::move(channels)}});
        if (a.name) set(animation, "name", TextValue::of_text(*a.name));
        animations.push(std::move(animation));
    }

    set(doc, "scene", count(0));
    set(doc, "scenes", TextValue::of_seq({json_object({{"nodes", std::move(scene_nodes)}})}));
    set(doc, "nodes", std::move(nodes));
    set(doc, "meshes", TextValue::of_seq({json_object({{"primitives", std::move(primitives)}})}));
    set(doc, "materials", std::move(materials));
    if (!animations.items().empty()) set(doc, "animations", std::move(animations));
    set(doc, "buffers", TextValue::of_seq({json_object({{"byteLength", count(chunks.bin().size())}})}));
    set(doc, "bufferViews", chunks.views());
    set(doc, "accessors", chunks.accessors());

    std::string text =
        platform_json::json_text(doc, platform_json::JsonStyle::Compact, platform_json::KeyOrder::Sorted);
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
