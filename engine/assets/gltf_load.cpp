/*
 * Turns the bytes of a self-contained GLB into a ModelData in stages. `parse` splits the
 * container, reads the JSON and has `read_document` copy it into plain structs, checking the
 * references between lists so that later stages can index directly. The import functions then
 * decode buffers, images, the skin, primitives and animations; animations need the node-to-joint
 * table that the skin step fills. Accessor data is reached through `locate`, which checks the byte
 * range before an element is read. Buffers are spans into the caller's bytes, so those must stay
 * alive during the whole call.
 */
#include "engine/assets/gltf_load.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "engine/assets/cipher.hpp"
#include "engine/assets/file_read.hpp"
#include "platform/json/reader.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using platform_json::TextValue;

namespace {

// The document reader's own failures: a text that goes after "not a readable glTF/GLB: ".
template <class T>
using Load = std::expected<T, std::string>;

// Shared by `parse`, which puts its prefix before a reader's text, and by the import steps, which
// pass complete messages.
EngineError invalid(std::string message) {
    return EngineError(ErrorCode::MODEL_INVALID, std::move(message));
}

// These words are stored lowest byte first, so the letters run backwards in the hex: 0x46546C67 is
// the bytes 67 6C 54 46, which spell glTF.
constexpr std::uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
constexpr std::uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr std::uint32_t CHUNK_BIN = 0x004E4942;

// ---- JSON access ----

// The last of repeated keys wins, as with the common JSON readers.
const TextValue* member(const TextValue& object, std::string_view key) {
    // The scan runs through all entries instead of stopping at the first match, which is what lets
    // a later duplicate replace an earlier one. The result points into the tree and is null when
    // the key is absent.
    const TextValue* found = nullptr;
    for (std::size_t i = 0; i < object.entry_count(); ++i)
        if (object.key(i).text() == key) found = &object.value(i);
    return found;
}

// An absent key gives null and no error; only a present value of another kind fails. The caller
// decides whether absence matters, as read_document does for "asset".
Load<const TextValue*> object_at(const TextValue& object, std::string_view key) {
    const TextValue* v = member(object, key);
    if (v && v->kind() != TextValue::Kind::Map)
        return std::unexpected(fmt::format("\"{}\" is not an object", key));
    return v;
}

// Null means the key is absent, which differs from a pointer to an empty list. Callers must test
// the pointer before they walk the items.
Load<const std::vector<TextValue>*> array_at(const TextValue& object, std::string_view key) {
    const TextValue* v = member(object, key);
    if (!v) return nullptr;
    if (v->kind() != TextValue::Kind::Seq) return std::unexpected(fmt::format("\"{}\" is not an array", key));
    return &v->items();
}

Load<std::uint64_t> as_unsigned(const TextValue& v, std::string_view key) {
    if (!v.is_unsigned()) return std::unexpected(fmt::format("\"{}\" is not a non-negative integer", key));
    return v.unsigned_value();
}

Load<std::optional<std::uint64_t>> unsigned_at(const TextValue& object, std::string_view key) {
    const TextValue* v = member(object, key);
    if (!v) return std::nullopt;
    // ENGINE_TRY hands out the value or returns the error from the enclosing function, so a wrong
    // kind is reported and not mistaken for an absent key.
    return ENGINE_TRY(as_unsigned(*v, key));
}

// A number may be held as an unsigned, a signed or a float value, so all three are tried; taking
// only the float form would refuse a factor written without a fraction.
Load<std::optional<double>> number_at(const TextValue& object, std::string_view key) {
    const TextValue* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_unsigned()) return static_cast<double>(v->unsigned_value());
    if (v->is_signed()) return static_cast<double>(v->signed_value());
    if (v->is_float()) return v->number();
    return std::unexpected(fmt::format("\"{}\" is not a number", key));
}

Load<std::optional<std::string>> text_at(const TextValue& object, std::string_view key) {
    const TextValue* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->kind() != TextValue::Kind::Text)
        return std::unexpected(fmt::format("\"{}\" is not a string", key));
    return v->text();
}

// A fixed-length number array, or `fallback` when absent.
template <std::size_t N>
Load<std::array<float, N>> floats_at(const TextValue& object, std::string_view key,
                                     std::array<float, N> fallback) {
    const std::vector<TextValue>* items = ENGINE_TRY(array_at(object, key));
    if (!items) return fallback;
    // `fallback` stands in for an absent array only. One of the wrong length is an error and is
    // neither padded nor cut.
    if (items->size() != N) return std::unexpected(fmt::format("\"{}\" does not hold {} numbers", key, N));
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const TextValue& v = (*items)[i];
        if (v.is_unsigned())
            out[i] = static_cast<float>(v.unsigned_value());
        else if (v.is_signed())
            out[i] = static_cast<float>(v.signed_value());
        else if (v.is_float())
            out[i] = static_cast<float>(v.number());
        else
            return std::unexpected(fmt::format("\"{}\" holds something that is not a number", key));
    }
    return out;
}

// ---- the document ----

struct BufferDoc {
    // A buffer with a URI is accepted while reading and refused in import_buffers, because its
    // data would lie outside the file.
    std::optional<std::string> uri;
    std::uint64_t byte_length = 0;
};
struct ViewDoc {
    std::uint64_t buffer = 0;  // checked against the imported buffers when used
    // Counted from the start of the buffer, whereas an accessor's offset is counted from the start
    // of its view.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // Bytes from one element to the next; when absent, `locate` takes the elements as tightly
    // packed.
    std::optional<std::uint64_t> stride;
};
struct AccessorDoc {
    // An accessor without a view passes the reader, but `locate` gives none for it.
    std::optional<std::size_t> view;
    std::uint64_t offset = 0;
    // The raw component type code. Unknown codes are kept here and turned away when `locate` finds
    // no size for them.
    std::uint64_t component = 0;
    bool normalized = false;
    std::uint64_t count = 0;
    std::string type;
    bool sparse = false;
};
struct ImageDoc {
    std::optional<std::string> uri;
    std::optional<std::size_t> view;
    std::string mime;
};
struct MaterialDoc {
    MaterialData data;
    // Texture indices; resolved to images when the model is built.
    std::optional<std::size_t> base, metal, emissive, normal;
};
struct NodeDoc {
    // Node indices. The file stores only this direction, so import_skin inverts it to find
    // parents.
    std::vector<std::size_t> children;
    std::optional<std::size_t> mesh;
    Vec3 translation = {0, 0, 0};
    // Ordered x, y, z, w, so the default is the identity rotation.
    Vec4 rotation = {0, 0, 0, 1};
    Vec3 scale = {1, 1, 1};
};
struct SkinDoc {
    // Node indices. A joint's number is its position in this list, not the node index, and
    // import_skin builds the table from one to the other.
    std::vector<std::size_t> joints;
    std::optional<std::size_t> inverse_binds;
};
using Attributes = std::vector<std::pair<std::string, std::size_t>>;
struct PrimitiveDoc {
    Attributes attributes;
    std::optional<std::size_t> indices;
    std::optional<std::size_t> material;
    std::vector<Attributes> targets;
};
struct MeshDoc {
    std::vector<PrimitiveDoc> primitives;
    // The mesh's default morph weights, copied into each of its primitives.
    std::vector<float> weights;
};
struct SamplerDoc {
    std::size_t input = 0;
    std::size_t output = 0;
    Interpolation interpolation = Interpolation::Linear;
};
struct ChannelDoc {
    // Indexes the samplers of the same animation, not a list shared by the document.
    std::size_t sampler = 0;
    std::size_t node = 0;
    std::string path;
};
struct AnimationDoc {
    std::optional<std::string> name;
    std::vector<ChannelDoc> channels;
    std::vector<SamplerDoc> samplers;
};
// Once read_document has returned this, the indices between the lists are known to be in range,
// apart from a view's buffer. The import functions rely on that and subscript without testing, so
// a new reference field needs its own check while reading.
struct Document {
    std::vector<BufferDoc> buffers;
    std::vector<ViewDoc> views;
    std::vector<AccessorDoc> accessors;
    std::vector<ImageDoc> images;
    std::vector<std::optional<std::size_t>> textures;  // each texture's source image
    std::vector<MaterialDoc> materials;
    std::vector<NodeDoc> nodes;
    std::vector<SkinDoc> skins;
    std::vector<MeshDoc> meshes;
    std::vector<AnimationDoc> animations;
};

// An index that must name one of `limit` objects of `what`.
Load<std::size_t> index_below(std::uint64_t v, std::size_t limit, std::string_view what) {
    // Compared in 64 bits before the cast, so a huge number cannot wrap into the valid range where
    // std::size_t is narrower. With a limit of 3, the values 0 to 2 pass; with 0, none does.
    if (v >= limit)
        return std::unexpected(fmt::format("{} index {} is out of range ({} exist)", what, v, limit));
    return static_cast<std::size_t>(v);
}

Load<std::optional<std::size_t>> optional_index(const TextValue& object, std::string_view key,
                                                std::size_t limit, std::string_view what) {
    const std::optional<std::uint64_t> v = ENGINE_TRY(unsigned_at(object, key));
    if (!v) return std::nullopt;
    return ENGINE_TRY(index_below(*v, limit, what));
}

Load<std::size_t> required_index(const TextValue& object, std::string_view key, std::size_t limit,
                                 std::string_view what) {
    // An index out of range has already failed here, so an empty value can only mean that the key
    // is missing.
    const std::optional<std::size_t> v = ENGINE_TRY(optional_index(object, key, limit, what));
    if (!v) return std::unexpected(fmt::format("a {} reference \"{}\" is missing", what, key));
    return *v;
}

// Calls `each` with every element (an object) of the array `key`; absent is an empty array.
template <class F>
Load<void> each_object(const TextValue& object, std::string_view key, F&& each) {
    const std::vector<TextValue>* items = ENGINE_TRY(array_at(object, key));
    if (!items) return {};
    for (const TextValue& item : *items) {
        if (item.kind() != TextValue::Kind::Map)
            return std::unexpected(fmt::format("an element of \"{}\" is not an object", key));
        // A failure inside `each` leaves that callback first and is passed on here, so the first
        // bad element ends the reading of the whole document.
        ENGINE_TRY(each(item));
    }
    return {};
}

// A value that is not an array counts as 0 here without an error; each_object reports the wrong
// kind when it reaches that key.
std::size_t array_size(const TextValue& root, std::string_view key) {
    const TextValue* v = member(root, key);
    return v && v->kind() == TextValue::Kind::Seq ? v->items().size() : 0;
}

// Translation, rotation and scale of a column-major matrix without shear.
void decompose(const std::array<float, 16>& m, NodeDoc& node) {
    // In column-major order column c starts at m[c * 4], so the fourth column, elements 12 to 14,
    // is the translation.
    node.translation = {m[12], m[13], m[14]};
    double s[3];
    // Each of the first three columns is a rotated axis times its scale, so its length is the size
    // of that scale, with the sign lost.
    for (int c = 0; c < 3; ++c)
        s[c] = std::sqrt(double{m[c * 4]} * m[c * 4] + double{m[c * 4 + 1]} * m[c * 4 + 1] +
                         double{m[c * 4 + 2]} * m[c * 4 + 2]);
    // The determinant's sign tells whether the matrix mirrors, which the lengths above cannot
    // show.
    const double det = double{m[0]} * (double{m[5]} * m[10] - double{m[9]} * m[6]) -
                       double{m[4]} * (double{m[1]} * m[10] - double{m[9]} * m[2]) +
                       double{m[8]} * (double{m[1]} * m[6] - double{m[5]} * m[2]);
    // A rotation cannot mirror, so the flip is put on the x scale whichever axis it came from. For
    // the diagonal 2, -3, 4 the determinant is -24 and the scale becomes -2, 3, 4; what remains is
    // the diagonal -1, -1, 1, a half turn about z, which together gives the same matrix.
    if (det < 0) s[0] = -s[0];
    node.scale = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
    // r[row][col] of the pure rotation.
    double r[3][3];
    // A column scaled to zero has no direction left, so the identity's column takes its place and
    // the division by zero is avoided.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r[row][c] = s[c] != 0 ? m[c * 4 + row] / s[c] : (row == c ? 1 : 0);
    double x, y, z, w;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // The four branches differ in which quaternion component is taken from the diagonal. Each
    // picks one that is well away from zero, because the others are divided by it: a half turn has
    // w = 0 and would break this first branch. For the identity the trace is 3, k is 0.25 and w is
    // 1.
    if (trace > 0) {
        const double k = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / k;
        x = (r[2][1] - r[1][2]) * k;
        y = (r[0][2] - r[2][0]) * k;
        z = (r[1][0] - r[0][1]) * k;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double k = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
        w = (r[2][1] - r[1][2]) / k;
        x = 0.25 * k;
        y = (r[0][1] + r[1][0]) / k;
        z = (r[0][2] + r[2][0]) / k;
    } else if (r[1][1] > r[2][2]) {
        const double k = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
        w = (r[0][2] - r[2][0]) / k;
        x = (r[0][1] + r[1][0]) / k;
        y = 0.25 * k;
        z = (r[1][2] + r[2][1]) / k;
    } else {
        const double k = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
        w = (r[1][0] - r[0][1]) / k;
        x = (r[0][2] + r[2][0]) / k;
        y = (r[1][2] + r[2][1]) / k;
        z = 0.25 * k;
    }
    node.rotation = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                     static_cast<float>(w)};
}

// Names are not filtered, so a bad index under a name the importer never asks for still fails the
// file. Repeated names are all kept, and `attribute` later takes the last.
Load<Attributes> attributes_of(const TextValue& object, std::size_t accessors) {
    Attributes out;
    for (std::size_t i = 0; i < object.entry_count(); ++i) {
        const std::string& name = object.key(i).text();
        const std::uint64_t v = ENGINE_TRY(as_unsigned(object.value(i), name));
        out.emplace_back(name, ENGINE_TRY(index_below(v, accessors, "accessor")));
    }
    return out;
}

Load<std::optional<std::size_t>> texture_ref(const TextValue& material, std::string_view key,
                                             std::size_t textures, float* scale) {
    const TextValue* ref = ENGINE_TRY(object_at(material, key));
    if (!ref) return std::nullopt;
    // `scale` is written only when the reference exists, so the caller's starting value survives
    // an absent texture. A null pointer means the caller has no use for it.
    if (scale) *scale = static_cast<float>(ENGINE_TRY(number_at(*ref, "scale")).value_or(1.0));
    // A reference that is present must name a texture; only its complete absence counts as no
    // texture.
    return ENGINE_TRY(required_index(*ref, "index", textures, "texture"));
}

// Copies strings and numbers out of the tree, so the result does not depend on `root` afterwards.
// It stops at the first error and hands back no partial document.
Load<Document> read_document(const TextValue& root) {
    if (root.kind() != TextValue::Kind::Map)
        return std::unexpected(std::string("the document is not an object"));
    const TextValue* asset = ENGINE_TRY(object_at(root, "asset"));
    if (!asset) return std::unexpected(std::string("the document has no \"asset\""));
    const std::optional<std::string> version = ENGINE_TRY(text_at(*asset, "version"));
    // The dot is part of the test: "2.0" and "2.1" pass, while "20" and a missing version fail.
    if (!version || !version->starts_with("2."))
        return std::unexpected(fmt::format("the asset version is {}, not 2.x", version.value_or("missing")));

    Document doc;
    // All counts are taken before any list is read, because references also point forwards: nodes
    // name meshes that are read later, and a child may come after its parent in the same list.
    const std::size_t n_views = array_size(root, "bufferViews"), n_accessors = array_size(root, "accessors"),
                      n_images = array_size(root, "images"), n_textures = array_size(root, "textures"),
                      n_materials = array_size(root, "materials"), n_nodes = array_size(root, "nodes"),
                      n_meshes = array_size(root, "meshes"), n_skins = array_size(root, "skins");

    ENGINE_TRY(each_object(root, "buffers", [&](const TextValue& b) -> Load<void> {
        BufferDoc buffer;
        buffer.uri = ENGINE_TRY(text_at(b, "uri"));
        const std::optional<std::uint64_t> length = ENGINE_TRY(unsigned_at(b, "byteLength"));
        if (!length) return std::unexpected(std::string("a buffer has no \"byteLength\""));
        buffer.byte_length = *length;
        doc.buffers.push_back(std::move(buffer));
        return {};
    }));
    ENGINE_TRY(each_object(root, "bufferViews", [&](const TextValue& v) -> Load<void> {
        ViewDoc view;
        const std::optional<std::uint64_t> buffer = ENGINE_TRY(unsigned_at(v, "buffer"));
        const std::optional<std::uint64_t> length = ENGINE_TRY(unsigned_at(v, "byteLength"));
        // Buffer and length have no default, while a missing offset means 0. The buffer index
        // stays unchecked here and is compared with the imported buffers at each use.
        if (!buffer || !length)
            return std::unexpected(std::string("a buffer view lacks its buffer or length"));
        view.buffer = *buffer;
        view.length = *length;
        view.offset = ENGINE_TRY(unsigned_at(v, "byteOffset")).value_or(0);
        view.stride = ENGINE_TRY(unsigned_at(v, "byteStride"));
        doc.views.push_back(view);
        return {};
    }));
    ENGINE_TRY(each_object(root, "accessors", [&](const TextValue& a) -> Load<void> {
        AccessorDoc accessor;
        accessor.view = ENGINE_TRY(optional_index(a, "bufferView", n_views, "buffer view"));
        accessor.offset = ENGINE_TRY(unsigned_at(a, "byteOffset")).value_or(0);
        const std::optional<std::uint64_t> component = ENGINE_TRY(unsigned_at(a, "componentType"));
        const std::optional<std::uint64_t> count = ENGINE_TRY(unsigned_at(a, "count"));
        const std::optional<std::string> type = ENGINE_TRY(text_at(a, "type"));
        if (!component || !count || !type)
            return std::unexpected(std::string("an accessor lacks its component type, count or type"));
        accessor.component = *component;
        accessor.count = *count;
        accessor.type = *type;
        if (const TextValue* n = member(a, "normalized")) {
            if (n->kind() != TextValue::Kind::Bool)
                return std::unexpected(std::string("\"normalized\" is not a boolean"));
            accessor.normalized = n->boolean();
        }
        // Only the presence of the key is noted, since `locate` refuses sparse accessors and
        // nothing needs the contents.
        accessor.sparse = member(a, "sparse") != nullptr;
        doc.accessors.push_back(std::move(accessor));
        return {};
    }));
    ENGINE_TRY(each_object(root, "images", [&](const TextValue& i) -> Load<void> {
        ImageDoc image;
        image.uri = ENGINE_TRY(text_at(i, "uri"));
        image.view = ENGINE_TRY(optional_index(i, "bufferView", n_views, "buffer view"));
        image.mime = ENGINE_TRY(text_at(i, "mimeType")).value_or("");
        // This guarantees that an image without a URI has a view, which import_images depends on
        // when it dereferences the view.
        if (!image.uri && !image.view)
            return std::unexpected(std::string("an image has neither URI nor buffer view"));
        doc.images.push_back(std::move(image));
        return {};
    }));
    ENGINE_TRY(each_object(root, "textures", [&](const TextValue& t) -> Load<void> {
        // A texture without a source still takes its slot as an empty entry. Dropping it would
        // shift all later textures away from the indices the materials hold.
        doc.textures.push_back(ENGINE_TRY(optional_index(t, "source", n_images, "image")));
        return {};
    }));
    ENGINE_TRY(each_object(root, "materials", [&](const TextValue& m) -> Load<void> {
        MaterialDoc material;
        MaterialData& d = material.data;
        // The defaults of 1 in this block apply when the object exists but lacks a factor. Without
        // the object, the fields keep what MaterialData starts with.
        if (const TextValue* pbr = ENGINE_TRY(object_at(m, "pbrMetallicRoughness"))) {
            d.base_color_factor = ENGINE_TRY(floats_at<4>(*pbr, "baseColorFactor", {1, 1, 1, 1}));
            d.metallic_factor =
                static_cast<float>(ENGINE_TRY(number_at(*pbr, "metallicFactor")).value_or(1.0));
            d.roughness_factor =
                static_cast<float>(ENGINE_TRY(number_at(*pbr, "roughnessFactor")).value_or(1.0));
            material.base = ENGINE_TRY(texture_ref(*pbr, "baseColorTexture", n_textures, nullptr));
            material.metal = ENGINE_TRY(texture_ref(*pbr, "metallicRoughnessTexture", n_textures, nullptr));
        }
        d.emissive_factor = ENGINE_TRY(floats_at<3>(m, "emissiveFactor", {0, 0, 0}));
        material.emissive = ENGINE_TRY(texture_ref(m, "emissiveTexture", n_textures, nullptr));
        float scale = 1;
        material.normal = ENGINE_TRY(texture_ref(m, "normalTexture", n_textures, &scale));
        d.normal_scale = material.normal ? scale : 1.0f;
        doc.materials.push_back(std::move(material));
        return {};
    }));
    ENGINE_TRY(each_object(root, "nodes", [&](const TextValue& n) -> Load<void> {
        NodeDoc node;
        // Children are checked against the number of nodes counted up front, so a node may name
        // one that has not been read yet.
        if (const std::vector<TextValue>* children = ENGINE_TRY(array_at(n, "children")))
            for (const TextValue& c : *children)
                node.children.push_back(
                    ENGINE_TRY(index_below(ENGINE_TRY(as_unsigned(c, "children")), n_nodes, "node")));
        node.mesh = ENGINE_TRY(optional_index(n, "mesh", n_meshes, "mesh"));
        // The index is checked and then dropped: import_skin takes the document's first skin and
        // does not ask which node uses it.
        ENGINE_TRY(optional_index(n, "skin", n_skins, "skin"));
        // A matrix takes precedence, and the separate parts are then not read at all. Since the
        // key is known to exist, the empty fallback passed below is not used.
        if (member(n, "matrix")) {
            decompose(ENGINE_TRY(floats_at<16>(n, "matrix", {})), node);
        } else {
            node.translation = ENGINE_TRY(floats_at<3>(n, "translation", {0, 0, 0}));
            node.rotation = ENGINE_TRY(floats_at<4>(n, "rotation", {0, 0, 0, 1}));
            node.scale = ENGINE_TRY(floats_at<3>(n, "scale", {1, 1, 1}));
        }
        doc.nodes.push_back(std::move(node));
        return {};
    }));
    ENGINE_TRY(each_object(root, "skins", [&](const TextValue& s) -> Load<void> {
        SkinDoc skin;
        const std::vector<TextValue>* joints = ENGINE_TRY(array_at(s, "joints"));
        // An absent list and an empty one are refused alike, so import_skin always has at least
        // one joint.
        if (!joints || joints->empty()) return std::unexpected(std::string("a skin has no joints"));
        for (const TextValue& j : *joints)
            skin.joints.push_back(
                ENGINE_TRY(index_below(ENGINE_TRY(as_unsigned(j, "joints")), n_nodes, "node")));
        skin.inverse_binds = ENGINE_TRY(optional_index(s, "inverseBindMatrices", n_accessors, "accessor"));
        doc.skins.push_back(std::move(skin));
        return {};
    }));
    ENGINE_TRY(each_object(root, "meshes", [&](const TextValue& m) -> Load<void> {
        MeshDoc mesh;
        ENGINE_TRY(each_object(m, "primitives", [&](const TextValue& p) -> Load<void> {
            PrimitiveDoc primitive;
            const TextValue* attributes = ENGINE_TRY(object_at(p, "attributes"));
            if (!attributes) return std::unexpected(std::string("a mesh primitive has no \"attributes\""));
            primitive.attributes = ENGINE_TRY(attributes_of(*attributes, n_accessors));
            primitive.indices = ENGINE_TRY(optional_index(p, "indices", n_accessors, "accessor"));
            primitive.material = ENGINE_TRY(optional_index(p, "material", n_materials, "material"));
            ENGINE_TRY(each_object(p, "targets", [&](const TextValue& t) -> Load<void> {
                primitive.targets.push_back(ENGINE_TRY(attributes_of(t, n_accessors)));
                return {};
            }));
            mesh.primitives.push_back(std::move(primitive));
            return {};
        }));
        // Unlike the arrays read by floats_at, this one may have any length, so its numbers are
        // converted one at a time.
        if (const std::vector<TextValue>* weights = ENGINE_TRY(array_at(m, "weights")))
            for (const TextValue& w : *weights) {
                if (w.is_float())
                    mesh.weights.push_back(static_cast<float>(w.number()));
                else if (w.is_unsigned())
                    mesh.weights.push_back(static_cast<float>(w.unsigned_value()));
                else if (w.is_signed())
                    mesh.weights.push_back(static_cast<float>(w.signed_value()));
                else
                    return std::unexpected(std::string("a mesh weight is not a number"));
            }
        doc.meshes.push_back(std::move(mesh));
        return {};
    }));
    ENGINE_TRY(each_object(root, "animations", [&](const TextValue& a) -> Load<void> {
        AnimationDoc animation;
        animation.name = ENGINE_TRY(text_at(a, "name"));
        // Samplers must be read before the channels: a channel's sampler index is checked against
        // animation.samplers.size(), which would still be 0 in the other order, whatever the order
        // of the keys in the file.
        ENGINE_TRY(each_object(a, "samplers", [&](const TextValue& s) -> Load<void> {
            SamplerDoc sampler;
            sampler.input = ENGINE_TRY(required_index(s, "input", n_accessors, "accessor"));
            sampler.output = ENGINE_TRY(required_index(s, "output", n_accessors, "accessor"));
            // A missing interpolation means linear, as glTF defines it; an unknown name is an
            // error and does not fall back.
            const std::string how = ENGINE_TRY(text_at(s, "interpolation")).value_or("LINEAR");
            if (how == "LINEAR")
                sampler.interpolation = Interpolation::Linear;
            else if (how == "STEP")
                sampler.interpolation = Interpolation::Step;
            else if (how == "CUBICSPLINE")
                sampler.interpolation = Interpolation::CubicSpline;
            else
                return std::unexpected(fmt::format("an animation sampler has the interpolation {}", how));
            animation.samplers.push_back(sampler);
            return {};
        }));
        ENGINE_TRY(each_object(a, "channels", [&](const TextValue& c) -> Load<void> {
            ChannelDoc channel;
            channel.sampler = ENGINE_TRY(required_index(c, "sampler", animation.samplers.size(), "sampler"));
            const TextValue* target = ENGINE_TRY(object_at(c, "target"));
            if (!target) return std::unexpected(std::string("an animation channel has no \"target\""));
            channel.node = ENGINE_TRY(required_index(*target, "node", n_nodes, "node"));
            // A missing path becomes an empty string, which the test below refuses. After that
            // test only four names are possible, and import_animation relies on this when it
            // treats the last case as scale.
            channel.path = ENGINE_TRY(text_at(*target, "path")).value_or("");
            if (channel.path != "translation" && channel.path != "rotation" && channel.path != "scale" &&
                channel.path != "weights")
                return std::unexpected(
                    fmt::format("an animation channel has the target path \"{}\"", channel.path));
            animation.channels.push_back(std::move(channel));
            return {};
        }));
        doc.animations.push_back(std::move(animation));
        return {};
    }));
    return doc;
}

// ---- the container ----

struct Container {
    // A view into the file's bytes, not a copy; the same holds for `bin`.
    std::string_view json;
    // Empty when the file has no binary chunk, which import_buffers treats differently from a
    // chunk of length 0.
    std::optional<std::span<const std::uint8_t>> bin;
};

Load<Container> split_container(std::span<const std::uint8_t> bytes) {
    // Bytes that do not begin with the magic are handed on whole as JSON text. A plain glTF
    // document therefore parses too, but without a binary chunk it passes import_buffers only if
    // it lists no buffers. The size is tested first, so a very short input is not read past its
    // end.
    if (bytes.size() < 4 || get_u32(bytes, 0) != GLB_MAGIC)
        return Container{std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         std::nullopt};
    if (bytes.size() < 12) return std::unexpected(std::string("the GLB header is cut short"));
    const std::uint32_t version = get_u32(bytes, 4);
    if (version != 2) return std::unexpected(fmt::format("the GLB container is version {}, not 2", version));
    const std::uint32_t length = get_u32(bytes, 8);
    // The length must match exactly, so both a truncated file and one with extra bytes at the end
    // are refused.
    if (length != bytes.size())
        return std::unexpected(fmt::format("the GLB header gives a length of {} bytes but the file holds {}",
                                           length, bytes.size()));
    Container out;
    bool first = true;
    // `at` never passes the end: the header was checked above, and each step adds only sizes that
    // have been compared with what is left.
    for (std::size_t at = 12; at < bytes.size();) {
        if (bytes.size() - at < 8) return std::unexpected(std::string("a GLB chunk header is cut short"));
        const std::uint32_t chunk = get_u32(bytes, at);
        const std::uint32_t type = get_u32(bytes, at + 4);
        at += 8;
        // Compared with the bytes left and not as at + chunk > size, a sum that could wrap where
        // std::size_t has 32 bits.
        if (chunk > bytes.size() - at)
            return std::unexpected(std::string("a GLB chunk reaches past the end of the file"));
        const std::span<const std::uint8_t> body = bytes.subspan(at, chunk);
        at += chunk;
        // The JSON chunk has to come first. After it, the first binary chunk is taken, and further
        // ones or chunks of other types are stepped over, though their lengths are still checked.
        if (first) {
            if (type != CHUNK_JSON) return std::unexpected(std::string("the first GLB chunk is not JSON"));
            out.json = std::string_view(reinterpret_cast<const char*>(body.data()), body.size());
            first = false;
        } else if (type == CHUNK_BIN && !out.bin) {
            out.bin = body;
        }
    }
    // Reached by a file that is nothing but its 12-byte header, for which the loop does not run.
    if (first) return std::unexpected(std::string("the GLB has no JSON chunk"));
    return out;
}

// Fills `bin` only on success, with a span into `bytes` and not a copy. The JSON tree dies on
// return, which is fine because the document owns its strings.
Result<Document> parse(std::span<const std::uint8_t> bytes,
                       std::optional<std::span<const std::uint8_t>>& bin) {
    auto fail = [](const std::string& text) { return invalid("not a readable glTF/GLB: " + text); };
    Load<Container> container = split_container(bytes);
    if (!container) return std::unexpected(fail(container.error()));
    // GLB pads its JSON chunk with spaces, which the reader takes as blanks.
    platform_json::JsonReader reader(container->json);
    auto root = reader.read_value();
    if (!root) return std::unexpected(fail(root.error().to_text()));
    if (auto end = reader.finish(); !end) return std::unexpected(fail(end.error().to_text()));
    Load<Document> doc = read_document(*root);
    if (!doc) return std::unexpected(fail(doc.error()));
    bin = container->bin;
    return std::move(*doc);
}

// ---- accessor data ----

bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    // The builtin returns true on overflow and stores the wrapped result anyway, so `out` may be
    // used only when this gives false.
    return __builtin_add_overflow(a, b, &out);
}
bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    return __builtin_mul_overflow(a, b, &out);
}

// Gives 0 for a type the importer does not handle, such as MAT2 or MAT3, and `locate` takes that
// as unreadable.
std::size_t components_of(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT4") return 16;
    return 0;
}

// Bytes in one component of each glTF type: signed and unsigned bytes, signed and unsigned shorts,
// unsigned ints and floats. A code added here must also be handled in float_component, whose
// default case takes what is left as unsigned int.
std::size_t component_size(std::uint64_t component) {
    switch (component) {
        case 5120:
        case 5121:
            return 1;
        case 5122:
        case 5123:
            return 2;
        case 5125:
        case 5126:
            return 4;
        default:
            return 0;
    }
}

// Where an accessor's elements lie, every offset computed in 64 bits and kept inside its view
// and buffer; none when they cannot be read.
struct Located {
    // The first byte of element 0, with the view's and the accessor's offsets both applied.
    // Component c of element i starts i * stride + c * component size further on.
    const std::uint8_t* base = nullptr;
    std::size_t count = 0;
    // In bytes and never less than one element, though it can be larger when attributes are
    // interleaved.
    std::size_t stride = 0;
    std::size_t components = 0;
    std::uint64_t component = 0;
    bool normalized = false;
};

// Each buffer is its stretch of the binary chunk, read in place: the file's bytes outlive the import.
using Buffers = std::vector<std::span<const std::uint8_t>>;

// Resolves accessor, view and buffer in turn and checks that each lies within the next. `index`
// must already be in range, as read_document ensures. A type other than `type` gives none, and
// whether that is an error is up to the caller.
std::optional<Located> locate(const Document& doc, const Buffers& buffers, std::size_t index,
                              std::string_view type) {
    const AccessorDoc& a = doc.accessors[index];
    const std::size_t components = components_of(a.type);
    const std::size_t size = component_size(a.component);
    if (a.type != type || components == 0 || size == 0 || a.sparse || !a.view) return std::nullopt;
    const ViewDoc& v = doc.views[*a.view];
    if (v.buffer >= buffers.size()) return std::nullopt;
    const std::span<const std::uint8_t> buffer = buffers[v.buffer];
    std::uint64_t view_end = 0;
    // The sum is tested for overflow before the comparison; a wrapped sum could be small and pass
    // as an end inside the buffer.
    if (add_overflows(v.offset, v.length, view_end) || view_end > buffer.size()) return std::nullopt;
    const std::uint64_t element = components * size;
    const std::uint64_t stride = v.stride.value_or(element);
    // A stride shorter than one element would make neighbouring elements overlap.
    if (stride < element) return std::nullopt;
    Located out{
        buffer.data() + v.offset, 0, static_cast<std::size_t>(stride), components, a.component, a.normalized};
    // An empty accessor is readable and has no elements. It must leave here, because count - 1
    // below would wrap around to the largest 64-bit value.
    if (a.count == 0) return out;
    std::uint64_t span = 0, end = 0;
    // The last element needs only its own bytes, not a full stride. Three VEC3 floats with a
    // stride of 16 span 2 * 16 + 12 = 44 bytes, so with an accessor offset of 4 the view must hold
    // at least 48.
    if (mul_overflows(a.count - 1, stride, span) || add_overflows(span, element, span) ||
        add_overflows(a.offset, span, end) || end > v.length)
        return std::nullopt;
    out.base += a.offset;
    out.count = static_cast<std::size_t>(a.count);
    return out;
}

template <class T>
T load_le(const std::uint8_t* p) {
    // Copied and not read through a cast pointer, because nothing requires the offsets or the
    // stride to be multiples of the component size, and a misaligned read is undefined.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Floats, with normalised integers mapped to [0, 1] or [-1, 1] and plain ones taken as numbers.
float float_component(const Located& at, const std::uint8_t* p) {
    switch (at.component) {
        case 5126:
            return load_le<float>(p);
        case 5120: {
            const auto c = static_cast<float>(static_cast<std::int8_t>(*p));
            // The signed range reaches one step further down than up: -128 / 127 is about -1.008,
            // which the clamp brings back to -1. The shorts below are treated the same way.
            return at.normalized ? std::max(c / 127.0f, -1.0f) : c;
        }
        case 5121:
            return at.normalized ? *p / 255.0f : static_cast<float>(*p);
        case 5122: {
            const auto c = static_cast<float>(load_le<std::int16_t>(p));
            return at.normalized ? std::max(c / 32767.0f, -1.0f) : c;
        }
        case 5123: {
            const auto c = static_cast<float>(load_le<std::uint16_t>(p));
            return at.normalized ? c / 65535.0f : c;
        }
        // Only unsigned int is left, since `locate` lets no other code through. The division is
        // done in double because a float cannot hold 4294967295 exactly.
        default: {
            const auto c = static_cast<double>(load_le<std::uint32_t>(p));
            return static_cast<float>(at.normalized ? c / 4294967295.0 : c);
        }
    }
}

// An accessor of N float components per element (of any component type).
template <std::size_t N>
std::optional<Located> locate_floats(const Document& doc, const Buffers& buffers, std::size_t index,
                                     std::string_view type) {
    std::optional<Located> at = locate(doc, buffers, index, type);
    if (!at || at->components != N) return std::nullopt;
    return at;
}

template <std::size_t N>
std::array<float, N> float_element(const Located& at, std::size_t i) {
    std::array<float, N> out;
    // `i` is not checked here and must be below at.count.
    const std::uint8_t* p = at.base + i * at.stride;
    // A float element is contiguous even inside a larger stride, so it can be copied in one piece;
    // other types are converted component by component.
    if (at.component == 5126) {
        std::memcpy(out.data(), p, sizeof out);
        return out;
    }
    const std::size_t size = component_size(at.component);
    for (std::size_t c = 0; c < N; ++c) out[c] = float_component(at, p + c * size);
    return out;
}

template <std::size_t N>
std::vector<std::array<float, N>> read_located(const Located& at) {
    std::vector<std::array<float, N>> out(at.count);
    // This shortcut needs both conditions: with interleaved data the stride is larger, and one
    // block copy would pull in the neighbouring attributes.
    if (at.component == 5126 && at.stride == sizeof(out[0])) {
        // Tightly packed floats are the elements' own bytes.
        if (at.count != 0) std::memcpy(out.data(), at.base, at.count * sizeof(out[0]));
        return out;
    }
    for (std::size_t i = 0; i < at.count; ++i) out[i] = float_element<N>(at, i);
    return out;
}

template <std::size_t N>
std::optional<std::vector<std::array<float, N>>> read_floats(const Document& doc, const Buffers& buffers,
                                                             std::size_t index, std::string_view type) {
    const std::optional<Located> at = locate_floats<N>(doc, buffers, index, type);
    if (!at) return std::nullopt;
    return read_located<N>(*at);
}

// Gives the components in one row without element borders: three VEC4 elements become 12 floats.
// check_keyframes later compares that total with the number of keyframe times.
std::optional<std::vector<float>> read_flat(const Document& doc, const Buffers& buffers, std::size_t index,
                                            std::string_view type) {
    const std::optional<Located> at = locate(doc, buffers, index, type);
    if (!at) return std::nullopt;
    const std::size_t size = component_size(at->component);
    std::vector<float> out;
    out.reserve(at->count * at->components);
    for (std::size_t i = 0; i < at->count; ++i)
        for (std::size_t c = 0; c < at->components; ++c)
            out.push_back(float_component(*at, at->base + i * at->stride + c * size));
    return out;
}

// An accessor of N unsigned integer components per element, each no wider than T; float
// components cannot be read as integers.
template <class T, std::size_t N>
std::optional<Located> locate_unsigned(const Document& doc, const Buffers& buffers, std::size_t index,
                                       std::string_view type) {
    std::optional<Located> at = locate(doc, buffers, index, type);
    if (!at || at->components != N) return std::nullopt;
    // Signed types are refused as well as floats. The size limit keeps values from being cut: a
    // 16-bit target takes bytes and shorts but not 32-bit integers.
    if ((at->component != 5121 && at->component != 5123 && at->component != 5125) ||
        component_size(at->component) > sizeof(T))
        return std::nullopt;
    return at;
}

// The elements widened into `out`, which holds the accessor's count of them (each a T, or N Ts).
template <class T, std::size_t N, class Element>
void widen_into(const Located& at, Element* out) {
    // The block copy below is right only if an element is exactly its N values, with no padding
    // between or after them.
    static_assert(sizeof(Element) == N * sizeof(T));
    const std::size_t size = component_size(at.component);
    if (size == sizeof(T) && at.stride == sizeof(Element)) {
        // An empty vector may give a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (at.count != 0) std::memcpy(out, at.base, at.count * sizeof(Element));
        return;
    }
    // The general path, for a stride with gaps or components narrower than T. Each value is read
    // at its stored width and then widened, so a byte of 200 becomes 200 and is not scaled,
    // whatever `normalized` says.
    for (std::size_t i = 0; i < at.count; ++i)
        for (std::size_t c = 0; c < N; ++c) {
            const std::uint8_t* p = at.base + i * at.stride + c * size;
            const T v = size == 1   ? *p
                        : size == 2 ? load_le<std::uint16_t>(p)
                                    : static_cast<T>(load_le<std::uint32_t>(p));
            if constexpr (N == 1)
                out[i] = v;
            else
                out[i][c] = v;
        }
}

template <class T, std::size_t N>
std::optional<std::vector<std::array<T, N>>> read_unsigned(const Document& doc, const Buffers& buffers,
                                                           std::size_t index, std::string_view type) {
    const std::optional<Located> at = locate_unsigned<T, N>(doc, buffers, index, type);
    if (!at) return std::nullopt;
    // Sized before the call, because widen_into writes at.count elements without checking the
    // room.
    std::vector<std::array<T, N>> out(at->count);
    widen_into<T, N>(*at, out.data());
    return out;
}

// Triangle-list indices widened to u32; empty when they cannot be read.
std::vector<std::uint32_t> read_indices(const Document& doc, const Buffers& buffers, std::size_t index) {
    const std::optional<Located> at = locate_unsigned<std::uint32_t, 1>(doc, buffers, index, "SCALAR");
    if (!at) return {};
    std::vector<std::uint32_t> out(at->count);
    widen_into<std::uint32_t, 1>(*at, out.data());
    return out;
}

std::optional<std::size_t> attribute(const Attributes& attributes, std::string_view name) {
    std::optional<std::size_t> found;
    // Does not stop at the first match, so the last of repeated names wins, as in `member`.
    for (const auto& [key, index] : attributes)
        if (key == name) found = index;
    return found;
}

// ---- tangents ----

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 scaled(const Vec3& a, float k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}
float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

// Adds each triangle's tangent to the sums in `out`'s first three components and its bitangent
// to `b_sum`; false, with the sums unfinished, at an index that names no vertex. Without indices
// the vertices are taken three at a time.
template <bool INDEXED>
bool sum_tangents(const Primitive& p, std::vector<Vec4>& out, std::vector<Vec3>& b_sum) {
    // Expects one uv per position and a number of corners divisible by 3. The caller checks both,
    // and without them the reads below would run past the arrays.
    const std::size_t n = p.positions.size();
    const std::size_t corners = INDEXED ? p.indices.size() : n;
    const std::uint32_t* index = p.indices.data();
    for (std::size_t k = 0; k < corners; k += 3) {
        std::uint32_t i0 = 0, i1 = 0, i2 = 0;
        if constexpr (INDEXED) {
            i0 = index[k], i1 = index[k + 1], i2 = index[k + 2];
            // The three results are joined with | so that a triangle costs one branch instead of
            // three. The test has to come before the first use of the indices.
            if ((i0 >= n) | (i1 >= n) | (i2 >= n)) return false;
        } else {
            i0 = static_cast<std::uint32_t>(k), i1 = i0 + 1, i2 = i0 + 2;
        }
        const Vec3 e1 = sub(p.positions[i1], p.positions[i0]), e2 = sub(p.positions[i2], p.positions[i0]);
        const float du1 = p.uvs[i1][0] - p.uvs[i0][0], dv1 = p.uvs[i1][1] - p.uvs[i0][1];
        const float du2 = p.uvs[i2][0] - p.uvs[i0][0], dv2 = p.uvs[i2][1] - p.uvs[i0][1];
        // Twice the signed area of the triangle in texture space; it is negative where the texture
        // is mirrored.
        const float det = du1 * dv2 - du2 * dv1;
        // A triangle with almost no texture area has no usable direction, and dividing by it would
        // swamp the sums. Written as a negated comparison so that a NaN is skipped as well.
        if (!(std::fabs(det) > std::numeric_limits<float>::epsilon())) continue;
        const float r = 1.0f / det;
        // Solves e1 = du1 * t + dv1 * b and e2 = du2 * t + dv2 * b for t and b. With edges along x
        // and y and uv steps (1, 0) and (0, 1), the determinant is 1, t is (1, 0, 0) and b is (0,
        // 1, 0).
        const Vec3 t = scaled(sub(scaled(e1, dv2), scaled(e2, dv1)), r);
        const Vec3 b = scaled(sub(scaled(e2, du1), scaled(e1, du2)), r);
        // The contributions are added without normalising, so a vertex shared by several triangles
        // ends up with a blend of their directions.
        for (const std::uint32_t i : {i0, i1, i2})
            for (int c = 0; c < 3; ++c) {
                out[i][c] += t[c];
                b_sum[i][c] += b[c];
            }
    }
    return true;
}

// Reads the normals at `normals` into p.normals and gives the tangents generated from them and
// p's positions, uvs and indices, or none where they cannot be made. Until the last pass the
// normals' array holds the bitangents' sums, and each normal is read from the file as its
// tangent is finished: a large model's import touches one array fewer of new memory.
std::vector<Vec4> read_normals_and_make_tangents(Primitive& p, const Located& normals) {
    const std::size_t n = p.positions.size();
    const bool indexed = !p.indices.empty();
    // Generation needs uvs and normals for each vertex and whole triangles. Otherwise the normals
    // are still read and the tangents stay empty, which is no error.
    if (n == 0 || p.uvs.size() != n || normals.count != n || (indexed ? p.indices.size() : n) % 3 != 0) {
        p.normals = read_located<3>(normals);
        return {};
    }
    // Value-initialised, so zeros; a fill with a given value goes element by element.
    // Arrays of their own until the end, which the compiler knows apart from p's.
    std::vector<Vec4> out(n);
    std::vector<Vec3> b_sum(n);
    // A bad index may leave both arrays half summed. They are dropped, and the normals are read
    // into an array of their own.
    if (!(indexed ? sum_tangents<true>(p, out, b_sum) : sum_tangents<false>(p, out, b_sum))) {
        p.normals = read_located<3>(normals);
        return {};
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 m = float_element<3>(normals, i);
        const Vec3 t_sum{out[i][0], out[i][1], out[i][2]};
        // Removes the part of the summed tangent that points along the normal, leaving it in the
        // surface. The formula is exact for a normal of length 1.
        const Vec3 t_ortho = sub(t_sum, scaled(m, dot(m, t_sum)));
        Vec3 t;
        // Fails when no triangle gave this vertex a direction, when opposite contributions
        // cancelled out, or when the length is NaN; the other branch then finds a substitute.
        if (const float len = length(t_ortho); len > 1e-8f) {
            t = scaled(t_ortho, 1.0f / len);
        } else {
            // Picks the axis along which the normal is smallest, so that the cross product stays
            // well away from zero. For the normal (0, 0, 1) that is the x axis, and the tangent
            // becomes (0, 1, 0).
            const float ax = std::fabs(m[0]), ay = std::fabs(m[1]), az = std::fabs(m[2]);
            const Vec3 axis =
                (ax <= ay && ax <= az) ? Vec3{1, 0, 0} : (az < ay ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
            const Vec3 c = cross(m, axis);
            const float c_len = length(c);
            // The product vanishes only when the normal itself is close to zero; the x axis then
            // serves as a fixed answer.
            t = c_len > 1e-8f ? scaled(c, 1.0f / c_len) : Vec3{1, 0, 0};
        }
        // The fourth component records handedness: cross(normal, tangent) * w points to the side
        // of the summed bitangent. Mirrored uvs give -1, and a sum of zero gives 1.
        const float w = dot(cross(m, t), b_sum[i]) < 0 ? -1.0f : 1.0f;
        out[i] = {t[0], t[1], t[2], w};
        // The bitangent sum was needed for the last time just above, so its slot can take the
        // normal now. Doing this any earlier would spoil w.
        b_sum[i] = m;
    }
    p.normals = std::move(b_sum);
    return out;
}

// ---- building the model ----

Result<Buffers> import_buffers(const Document& doc, const std::optional<std::span<const std::uint8_t>>& bin) {
    Buffers buffers;
    // With no binary chunk, only a document that lists no buffers can go on. The first buffer
    // decides the message: without a URI it expected the chunk, with one it points outside the
    // file.
    if (!bin) {
        if (doc.buffers.empty()) return buffers;
        const BufferDoc& first = doc.buffers.front();
        if (!first.uri)
            return std::unexpected(invalid("glTF buffer names the binary chunk, but the GLB carries none"));
        return std::unexpected(invalid(fmt::format(
            "glTF buffer lives in an external resource ({}); this loader reads only self-contained GLB",
            *first.uri)));
    }
    for (const BufferDoc& b : doc.buffers) {
        if (b.uri)
            return std::unexpected(invalid(fmt::format(
                "glTF buffer lives in an external resource ({}); this loader reads only self-contained GLB",
                *b.uri)));
        // The chunk may be longer than the buffer, because it is padded to 4 bytes; only a shorter
        // one is an error. The check also keeps the narrowing cast below from losing bits.
        if (b.byte_length > bin->size())
            return std::unexpected(invalid(fmt::format(
                "glTF buffer needs {} bytes but the binary chunk holds {}", b.byte_length, bin->size())));
        buffers.push_back(bin->first(static_cast<std::size_t>(b.byte_length)));
    }
    return buffers;
}

Result<std::vector<engine_core::Rgba8Image>> import_images(const Document& doc, const Buffers& buffers) {
    std::vector<engine_core::Rgba8Image> images;
    // All images are decoded, including those no material uses, and one failure ends the import.
    // Positions therefore match the document's list, and a texture's source can be used as an
    // index into the result.
    for (const ImageDoc& image : doc.images) {
        if (image.uri)
            return std::unexpected(invalid(fmt::format(
                "texture image lives in an external resource ({}); this loader reads only self-contained GLB",
                *image.uri)));
        if (image.mime != "image/png")
            return std::unexpected(invalid(fmt::format(
                "embedded texture has type {}; this loader decodes PNG through the engine's own image path",
                image.mime)));
        // The view is set here: read_document demands a URI or a view, and images with a URI were
        // turned away above.
        const ViewDoc& view = doc.views[*image.view];
        if (view.buffer >= buffers.size())
            return std::unexpected(
                invalid(fmt::format("image view names buffer {}, which does not exist", view.buffer)));
        const std::span<const std::uint8_t> buffer = buffers[view.buffer];
        std::uint64_t end = 0;
        // Both values come from the file, so the sum is tested for overflow before it is compared;
        // the subspan below has no check of its own.
        if (add_overflows(view.offset, view.length, end) || end > buffer.size())
            return std::unexpected(invalid("image view reaches past the end of its buffer"));
        auto decoded = engine_core::Rgba8Image::from_png_bytes(
            buffer.subspan(static_cast<std::size_t>(view.offset), static_cast<std::size_t>(view.length)));
        if (!decoded) return std::unexpected(invalid("texture image: " + decoded.error().message));
        images.push_back(std::move(*decoded));
    }
    return images;
}

// Follows a material's texture to its image. No texture and a texture without a source both come
// out as no image.
std::optional<std::size_t> image_of(const Document& doc, const std::optional<std::size_t>& texture) {
    if (!texture) return std::nullopt;
    return doc.textures[*texture];
}

Result<std::optional<SkinData>> import_skin(const Document& doc, const Buffers& buffers,
                                            std::vector<std::optional<std::size_t>>& joint_of_node) {
    // Sized for all nodes even when there is no skin, because import_animation looks up its target
    // node here without a bounds check.
    joint_of_node.assign(doc.nodes.size(), std::nullopt);
    if (doc.skins.empty()) return std::nullopt;
    // Only the document's first skin is imported.
    const SkinDoc& s = doc.skins.front();
    SkinData skin;
    // Inverts the joint list: joints {5, 2} set entry 5 to 0 and entry 2 to 1, and the other nodes
    // stay empty.
    for (std::size_t j = 0; j < s.joints.size(); ++j) joint_of_node[s.joints[j]] = j;
    skin.joints = s.joints;
    // Must cover all nodes before the loop over the joints, since a joint's parent may come
    // anywhere in the node list.
    std::vector<std::optional<std::size_t>> parent_of(doc.nodes.size());
    for (std::size_t n = 0; n < doc.nodes.size(); ++n)
        for (const std::size_t child : doc.nodes[n].children) parent_of[child] = n;
    for (const std::size_t node : s.joints) {
        const std::optional<std::size_t> parent = parent_of[node];
        // Parents are joint numbers, not nodes. A joint with no parent node, or with one outside
        // the skin, counts as a root. The parent's own transform is not folded into the rest pose
        // in that case.
        skin.parents.push_back(parent ? joint_of_node[*parent] : std::nullopt);
        skin.rest_translations.push_back(doc.nodes[node].translation);
        skin.rest_rotations.push_back(doc.nodes[node].rotation);
        skin.rest_scales.push_back(doc.nodes[node].scale);
    }
    if (s.inverse_binds)
        if (auto matrices = read_floats<16>(doc, buffers, *s.inverse_binds, "MAT4"))
            skin.inverse_bind_matrices = std::move(*matrices);
    // An empty list is accepted; any other must hold one matrix per joint, since the two lists are
    // matched by position.
    if (!skin.inverse_bind_matrices.empty() && skin.inverse_bind_matrices.size() != skin.joints.size())
        return std::unexpected(invalid(fmt::format("a skin has {} joints but {} inverse bind matrices",
                                                   skin.joints.size(), skin.inverse_bind_matrices.size())));
    return skin;
}

Result<Primitive> import_primitive(const Document& doc, const Buffers& buffers, const PrimitiveDoc& source,
                                   const MeshDoc& mesh) {
    Primitive p;
    const std::optional<std::size_t> position = attribute(source.attributes, "POSITION");
    // The one attribute a primitive cannot do without. A missing accessor and an unreadable one
    // give the same error, whereas the optional attributes are left empty in both cases.
    auto positions = position ? read_floats<3>(doc, buffers, *position, "VEC3") : std::nullopt;
    if (!positions) return std::unexpected(invalid("a mesh primitive has no POSITION attribute"));
    p.positions = std::move(*positions);
    // Only located for now. How the normals are read depends on whether the file brings tangents,
    // which is known further down.
    std::optional<Located> normals;
    if (const auto a = attribute(source.attributes, "NORMAL"))
        normals = locate_floats<3>(doc, buffers, *a, "VEC3");
    if (const auto a = attribute(source.attributes, "TEXCOORD_0"))
        p.uvs = read_floats<2>(doc, buffers, *a, "VEC2").value_or(std::vector<Vec2>{});
    // The uvs and indices have to be in `p` before the tangents, because the generator works from
    // them.
    if (source.indices) p.indices = read_indices(doc, buffers, *source.indices);
    std::optional<std::vector<Vec4>> tangents;
    if (const auto a = attribute(source.attributes, "TANGENT"))
        tangents = read_floats<4>(doc, buffers, *a, "VEC4");
    // Tangents from the file are taken as they are. Otherwise they are generated, which also reads
    // the normals; without normals both stay empty.
    if (tangents) {
        p.tangents = std::move(*tangents);
        if (normals) p.normals = read_located<3>(*normals);
    } else if (normals) {
        p.tangents = read_normals_and_make_tangents(p, *normals);
    }
    if (const auto a = attribute(source.attributes, "JOINTS_0"))
        p.joints = read_unsigned<std::uint16_t, 4>(doc, buffers, *a, "VEC4");
    if (const auto a = attribute(source.attributes, "WEIGHTS_0"))
        p.weights = read_floats<4>(doc, buffers, *a, "VEC4");
    // A target is added even when neither attribute can be read, so that its position still
    // matches its entry in the morph weights.
    for (const Attributes& target : source.targets) {
        MorphTarget t;
        if (const auto a = attribute(target, "POSITION"))
            t.positions = read_floats<3>(doc, buffers, *a, "VEC3").value_or(std::vector<Vec3>{});
        if (const auto a = attribute(target, "NORMAL"))
            t.normals = read_floats<3>(doc, buffers, *a, "VEC3").value_or(std::vector<Vec3>{});
        p.morph_targets.push_back(std::move(t));
    }
    p.morph_weights = mesh.weights;
    p.material = source.material;
    return p;
}

// Beyond what the format promises: keyframes that a sampler can walk without leaving its lists.
Result<void> check_keyframes(const std::vector<float>& times, std::size_t values, std::size_t per_key,
                             Interpolation interpolation) {
    if (times.empty()) return std::unexpected(invalid("an animation channel has no keyframe times"));
    // Equal neighbouring times are allowed; only a step backwards fails. A NaN needs the finite
    // test, since it would pass the comparison.
    for (std::size_t i = 0; i < times.size(); ++i)
        if (!std::isfinite(times[i]) || (i > 0 && times[i] < times[i - 1]))
            return std::unexpected(invalid(
                fmt::format("an animation channel's keyframe time {} is not finite or goes backwards", i)));
    // A cubic spline stores three entries per keyframe: the incoming tangent, the value and the
    // outgoing tangent.
    const std::size_t per_time = interpolation == Interpolation::CubicSpline ? 3 : 1;
    // Four times on a linear rotation need 4 * 1 * 4 = 16 floats, and 48 as a cubic spline. Morph
    // weights with four linear times and 8 values also fit, as two weights per keyframe. `times`
    // is not empty here, so the remainder below never divides by zero.
    const std::size_t keys = times.size() * per_time;
    // Morph weights give any whole number of weights per keyframe (per_key 0).
    const bool fits = per_key == 0 ? values % keys == 0 && values > 0 : values == keys * per_key;
    if (!fits)
        return std::unexpected(invalid(
            fmt::format("an animation channel has {} keyframe times but {} values, which do not fit them",
                        times.size(), values)));
    return {};
}

Result<AnimationData> import_animation(const Document& doc, const Buffers& buffers,
                                       const AnimationDoc& source,
                                       const std::vector<std::optional<std::size_t>>& joint_of_node) {
    AnimationData animation;
    animation.name = source.name;
    for (const ChannelDoc& channel : source.channels) {
        // In range because read_document checked it against this animation's own samplers.
        const SamplerDoc& sampler = source.samplers[channel.sampler];
        auto times = read_flat(doc, buffers, sampler.input, "SCALAR");
        if (!times) return std::unexpected(invalid("an animation channel has no keyframe times"));
        const bool weights = channel.path == "weights";
        // The number of floats per keyframe, which also selects the accessor type below. Morph
        // weights use 0 because their number is not fixed by the path.
        const std::size_t per_key = weights ? 0 : channel.path == "rotation" ? 4 : 3;
        auto values = read_flat(doc, buffers, sampler.output,
                                weights        ? "SCALAR"
                                : per_key == 4 ? "VEC4"
                                               : "VEC3");
        if (!values) return std::unexpected(invalid("an animation channel has no keyframe values"));
        // Morph weights drive the mesh of a node that need not be a joint, so they are stored
        // under the node index and leave the loop before the joint lookup.
        if (weights) {
            ENGINE_TRY(check_keyframes(*times, values->size(), 0, sampler.interpolation));
            animation.morph_channels.push_back(
                {channel.node, sampler.interpolation, std::move(*times), std::move(*values)});
            continue;
        }
        const std::optional<std::size_t> joint = joint_of_node[channel.node];
        // A channel moving any other node is an error and not skipped, so one such channel fails
        // the whole load.
        if (!joint)
            return std::unexpected(invalid("an animation channel targets a node that is not a skin joint"));
        // Has to come before the lists are moved into the channel, since it reads their contents
        // and sizes.
        ENGINE_TRY(check_keyframes(*times, values->size(), per_key, sampler.interpolation));
        const ChannelPath path = channel.path == "translation" ? ChannelPath::Translation
                                 : channel.path == "rotation"  ? ChannelPath::Rotation
                                                               : ChannelPath::Scale;
        animation.channels.push_back(
            {*joint, path, sampler.interpolation, std::move(*times), std::move(*values)});
    }
    return animation;
}

}  // namespace

// The order of the steps matters: buffers come before everything that reads accessors or views,
// and the skin before the animations. The first failure is returned and the partly built model is
// dropped.
Result<ModelData> load_glb(std::span<const std::uint8_t> bytes) {
    std::optional<std::span<const std::uint8_t>> bin;
    const Document doc = ENGINE_TRY(parse(bytes, bin));
    const Buffers buffers = ENGINE_TRY(import_buffers(doc, bin));
    ModelData model;
    model.images = ENGINE_TRY(import_images(doc, buffers));
    for (const MaterialDoc& m : doc.materials) {
        // The factors were filled in while reading; the copy gets its texture references turned
        // into image indices, so the finished model no longer needs the texture list.
        MaterialData d = m.data;
        d.base_color_texture = image_of(doc, m.base);
        d.metallic_roughness_texture = image_of(doc, m.metal);
        d.emissive_texture = image_of(doc, m.emissive);
        d.normal_texture = image_of(doc, m.normal);
        model.materials.push_back(d);
    }
    // Filled by import_skin as a second result and read by import_animation, so these two must
    // stay in this order.
    std::vector<std::optional<std::size_t>> joint_of_node;
    model.skin = ENGINE_TRY(import_skin(doc, buffers, joint_of_node));
    // The primitives of all meshes go into one flat list in file order, each carrying its mesh's
    // morph weights. The transforms of the nodes that use a mesh are not applied to it.
    for (const MeshDoc& mesh : doc.meshes)
        for (const PrimitiveDoc& primitive : mesh.primitives)
            model.primitives.push_back(ENGINE_TRY(import_primitive(doc, buffers, primitive, mesh)));
    for (const AnimationDoc& animation : doc.animations)
        model.animations.push_back(ENGINE_TRY(import_animation(doc, buffers, animation, joint_of_node)));
    return model;
}

Result<ModelData> load_glb_path(const std::filesystem::path& path) {
    // The import works on spans into these bytes, so they are held in a local until load_glb has
    // returned.
    const auto bytes = read_whole_file(path, FileKind::Model);
    if (!bytes)
        return std::unexpected(
            EngineError(ErrorCode::IO_READ_FAILED,
                        fmt::format("cannot read {}: {}", path.string(), bytes.error().message())));
    auto model = load_glb(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    // The path is put in front of the message while the error code stays as it was, so callers can
    // still tell an invalid model from a file that could not be read.
    if (!model) {
        EngineError e = std::move(model.error());
        e.message = path.string() + ": " + e.message;
        return std::unexpected(std::move(e));
    }
    return model;
}

}  // namespace engine_assets
