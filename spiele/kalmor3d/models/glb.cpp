/*
 * Turns a model into the two halves of a GLB: a binary chunk with the number arrays and a JSON
 * document that describes them. write_glb sends each array through GlbBuffer, which gives back the
 * accessor's index, and puts that index into the JSON where glTF expects a reference. Primitives
 * come first, then materials, the joint nodes, the mesh node and the clips. Nodes, samplers and
 * accessors refer to each other by position alone, so the order in which they are pushed is part
 * of the format.
 */
#include "spiele/kalmor3d/models/glb.hpp"

#include <span>
#include <string>
#include <tuple>

#include "engine/assets/glb_write.hpp"
#include "engine/core/fault.hpp"
#include "platform/json/tree.hpp"

namespace kalmor3d::models {

namespace {

using engine_assets::GLB_ARRAY_BUFFER;
using engine_assets::GLB_ELEMENT_ARRAY_BUFFER;
using engine_assets::GLB_FLOAT;
using engine_assets::GLB_UNSIGNED_INT;
using engine_assets::GLB_UNSIGNED_SHORT;
using platform_json::json_object;
using platform_json::TextValue;

TextValue count(std::size_t n) {
    return TextValue::of_unsigned(n);
}

// Takes any range of floats, and passes them on as 32-bit values rather than widening them to
// double.
template <class Floats>
TextValue floats(const Floats& values) {
    TextValue out = TextValue::of_seq();
    for (float v : values) out.push(TextValue::of_f32(v));
    return out;
}

// Replaces the member, or adds it; the document is written with its keys in byte order.
void set(TextValue& object, const std::string& key, TextValue value) {
    // member gives a pointer into the object or null, so an existing value is overwritten in place
    // and no key appears twice.
    if (TextValue* existing = platform_json::member(object, key)) {
        *existing = std::move(value);
        return;
    }
    object.add_entry(TextValue::of_text(key), std::move(value));
}

// The components of a list of fixed-size arrays, one after the other.
template <class V>
auto flat(const V& v) {
    using Element = typename V::value_type;
    // A view, not a copy: two Vec3 give a span of six floats that is valid while `v` lives
    // unchanged. The empty case is split off because front() on an empty vector is undefined.
    return std::span<const typename Element::value_type>(v.empty() ? nullptr : v.front().data(),
                                                         v.size() * std::tuple_size_v<Element>);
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
    // Nothing below reads the images, so without this stop they would be lost without notice.
    if (!model.images.empty()) engine_core::fault("the model writer takes models without images");
    engine_assets::GlbBuffer chunks;
    TextValue primitives = TextValue::of_seq();
    for (const engine_assets::Primitive& p : model.primitives) {
        // The trailing true is passed for positions and, further down, for key times: the two
        // places where glTF demands min and max on the accessor.
        TextValue attributes = TextValue::of_map();
        set(attributes, "POSITION",
            count(chunks.accessor(flat(p.positions), 3, GLB_FLOAT, "VEC3", GLB_ARRAY_BUFFER, true)));
        if (!p.normals.empty())
            set(attributes, "NORMAL",
                count(chunks.accessor(flat(p.normals), 3, GLB_FLOAT, "VEC3", GLB_ARRAY_BUFFER)));
        // glTF wants joints and weights in matching sets, so a primitive that has only one of the
        // two is written without either.
        if (p.joints && p.weights) {
            set(attributes, "JOINTS_0",
                count(chunks.accessor(flat(*p.joints), 4, GLB_UNSIGNED_SHORT, "VEC4", GLB_ARRAY_BUFFER)));
            set(attributes, "WEIGHTS_0",
                count(chunks.accessor(flat(*p.weights), 4, GLB_FLOAT, "VEC4", GLB_ARRAY_BUFFER)));
        }
        TextValue primitive = json_object({{"attributes", std::move(attributes)}});
        if (!p.indices.empty())
            set(primitive, "indices",
                count(chunks.accessor(std::span<const std::uint32_t>(p.indices), 1, GLB_UNSIGNED_INT,
                                      "SCALAR", GLB_ELEMENT_ARRAY_BUFFER)));
        // Without an index a glTF reader uses its default material.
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
        // Joint j becomes node j, because the joints are pushed before any other node. The child
        // lists, the skin's joint list and the clips' targets all count on this. The rest arrays
        // must be as long as `joints`.
        for (std::size_t j = 0; j < s.joints.size(); ++j) {
            TextValue node = json_object({{"translation", floats(s.rest_translations[j])},
                                          {"rotation", floats(s.rest_rotations[j])},
                                          {"scale", floats(s.rest_scales[j])}});
            TextValue children = TextValue::of_seq();
            // glTF stores children where the model stores parents, so the list is turned round by
            // a scan: parents {none, 0, 0} give node 0 the children 1 and 2. An empty parent
            // equals no j, so a root is nobody's child.
            for (std::size_t c = 0; c < s.parents.size(); ++c)
                if (s.parents[c] == j) children.push(count(c));
            // Left out for a leaf, since glTF does not allow an empty children list.
            if (!children.items().empty()) set(node, "children", std::move(children));
            nodes.push(std::move(node));
        }
        TextValue joints = TextValue::of_seq();
        for (std::size_t j = 0; j < s.joints.size(); ++j) joints.push(count(j));
        TextValue skin = json_object({{"joints", std::move(joints)}});
        // glTF takes missing inverse binds as identity matrices.
        if (!s.inverse_bind_matrices.empty())
            set(skin, "inverseBindMatrices",
                count(chunks.accessor(flat(s.inverse_bind_matrices), 16, GLB_FLOAT, "MAT4")));
        set(doc, "skins", TextValue::of_seq({std::move(skin)}));
    }
    // With six joints this is node 6, without a skin node 0. The 0s are the only mesh and the only
    // skin in the file.
    TextValue mesh_node = json_object({{"mesh", count(0)}});
    if (model.skin) set(mesh_node, "skin", count(0));
    nodes.push(std::move(mesh_node));

    TextValue scene_nodes = TextValue::of_seq();
    // Only joints without a parent are listed, as a glTF scene names root nodes and reaches the
    // others through their children.
    if (model.skin)
        for (std::size_t j = 0; j < model.skin->parents.size(); ++j)
            if (!model.skin->parents[j]) scene_nodes.push(count(j));
    // The mesh node was pushed last, so it is the last index; this has to be read before `nodes`
    // is moved into the document.
    scene_nodes.push(count(nodes.items().size() - 1));

    TextValue animations = TextValue::of_seq();
    for (const engine_assets::AnimationData& a : model.animations) {
        TextValue samplers = TextValue::of_seq(), channels = TextValue::of_seq();
        for (const engine_assets::Channel& c : a.channels) {
            // A rotation key is a quaternion of four floats, a translation or scale key has three;
            // twelve rotation values are thus three keys.
            const std::size_t per_key = c.path == engine_assets::ChannelPath::Rotation ? 4 : 3;
            const std::size_t input =
                chunks.accessor(std::span<const float>(c.times), 1, GLB_FLOAT, "SCALAR", std::nullopt, true);
            const std::size_t output = chunks.accessor(std::span<const float>(c.values), per_key, GLB_FLOAT,
                                                       per_key == 4 ? "VEC4" : "VEC3");
            samplers.push(
                json_object({{"input", count(input)},
                             {"output", count(output)},
                             {"interpolation", TextValue::of_text(interpolation(c.interpolation))}}));
            // Each channel has a sampler of its own, pushed just before, so its index is the
            // current count less one.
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
    // Accessors must all be in by now: the buffer's length and the two tables below are taken from
    // `chunks` as it stands.
    if (!animations.items().empty()) set(doc, "animations", std::move(animations));
    set(doc, "buffers", TextValue::of_seq({json_object({{"byteLength", count(chunks.bin().size())}})}));
    set(doc, "bufferViews", chunks.views());
    set(doc, "accessors", chunks.accessors());

    // Sorted keys make the text independent of the order of the set() calls above, so equal models
    // give equal bytes.
    std::string text =
        platform_json::json_text(doc, platform_json::JsonStyle::Compact, platform_json::KeyOrder::Sorted);
    return engine_assets::glb_file(text, &chunks.bin());
}

}  // namespace kalmor3d::models
