/*
 * Flattens a loaded model into one sealed little-endian payload and rebuilds it, accepting a range
 * of older format versions. The `put_` functions append fields in a fixed order and the `read_`
 * functions take them back in that order, with version checks around fields added later. No names
 * or offsets are stored, so one field out of step shifts everything after it. Reads go through
 * `Reader`, which checks the bytes left before taking any. Baking runs glTF loading, writing and
 * the manifest entry in turn; lookup goes from manifest to file to reader.
 */
#include "engine/assets/model_bake.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <limits>

#include "engine/assets/file_read.hpp"
#include "engine/assets/gltf_load.hpp"
#include "engine/assets/roots.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
namespace fs = std::filesystem;

// ---- writing ----

namespace {

// Stores the bit pattern, which `Reader::f32` casts back, so no value is rounded on the way.
void put_f32(Bytes& out, float v) {
    put_u32(out, std::bit_cast<std::uint32_t>(v));
}

// Faults instead of truncating: a list of 2^32 items would otherwise be written with count 0, and
// its items would be read as the next fields.
std::uint32_t narrow(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max())
        engine_core::fault("a baked model cannot hold a list or index beyond 32 bits");
    return static_cast<std::uint32_t>(n);
}

void put_count(Bytes& out, std::size_t n) {
    put_u32(out, narrow(n));
}

template <std::size_t N>
void put_floats(Bytes& out, const std::array<float, N>& v) {
    for (const float f : v) put_f32(out, f);
}

// A 32-bit count followed by the items with nothing between them, the layout that `Reader::count`
// and `run` expect. An empty list is four zero bytes.
template <class T, class F>
void put_run(Bytes& out, const std::vector<T>& items, F&& each) {
    put_count(out, items.size());
    for (const T& item : items) each(item);
}

// One byte when absent, five when present: index 7 is the tag 1 and then 7 as 32 bits.
void put_opt_index(Bytes& out, const std::optional<std::size_t>& index) {
    out.push_back(index ? 1 : 0);
    if (index) put_u32(out, narrow(*index));
}

void put_f32_run(Bytes& out, const std::vector<float>& v) {
    put_run(out, v, [&](float f) { put_f32(out, f); });
}

template <std::size_t N>
void put_vec_run(Bytes& out, const std::vector<std::array<float, N>>& v) {
    put_run(out, v, [&](const std::array<float, N>& e) { put_floats(out, e); });
}

// Writes the newest layout, the one `read_primitive` follows when all its version checks hold.
// Joints and weights carry a tag because an absent list differs from an empty one: absent is the
// byte 0, empty is the byte 1 and a zero count.
void put_primitive(Bytes& out, const Primitive& p) {
    put_vec_run(out, p.positions);
    put_vec_run(out, p.normals);
    put_vec_run(out, p.uvs);
    put_vec_run(out, p.tangents);
    put_run(out, p.indices, [&](std::uint32_t i) { put_u32(out, i); });
    out.push_back(p.joints ? 1 : 0);
    if (p.joints)
        put_run(out, *p.joints, [&](const std::array<std::uint16_t, 4>& j) {
            for (const std::uint16_t v : j) put_u16(out, v);
        });
    out.push_back(p.weights ? 1 : 0);
    if (p.weights) put_vec_run(out, *p.weights);
    put_opt_index(out, p.material);
    put_run(out, p.morph_targets, [&](const MorphTarget& t) {
        put_vec_run(out, t.positions);
        put_vec_run(out, t.normals);
    });
    put_f32_run(out, p.morph_weights);
}

// The normal texture and its scale come last because older versions end before them;
// `read_material` stops there for such files.
void put_material(Bytes& out, const MaterialData& m) {
    put_floats(out, m.base_color_factor);
    put_f32(out, m.metallic_factor);
    put_f32(out, m.roughness_factor);
    put_floats(out, m.emissive_factor);
    put_opt_index(out, m.base_color_texture);
    put_opt_index(out, m.metallic_roughness_texture);
    put_opt_index(out, m.emissive_texture);
    put_opt_index(out, m.normal_texture);
    put_f32(out, m.normal_scale);
}

// Each list carries its own count although they should agree; `read_skin` compares the counts
// after reading.
void put_skin(Bytes& out, const SkinData& s) {
    put_run(out, s.joints, [&](std::size_t j) { put_u32(out, narrow(j)); });
    put_vec_run(out, s.inverse_bind_matrices);
    put_run(out, s.parents, [&](const std::optional<std::size_t>& p) { put_opt_index(out, p); });
    put_vec_run(out, s.rest_translations);
    put_vec_run(out, s.rest_rotations);
    put_vec_run(out, s.rest_scales);
}

// The name is stored as a byte count and raw bytes without a terminator. Enum values go out as
// single bytes, so renumbering `ChannelPath` or `Interpolation` would change the meaning of files
// already baked.
void put_animation(Bytes& out, const AnimationData& a) {
    out.push_back(a.name ? 1 : 0);
    if (a.name) {
        put_count(out, a.name->size());
        out.insert(out.end(), a.name->begin(), a.name->end());
    }
    put_run(out, a.channels, [&](const Channel& c) {
        put_u32(out, narrow(c.joint));
        out.push_back(static_cast<std::uint8_t>(c.path));
        out.push_back(static_cast<std::uint8_t>(c.interpolation));
        put_f32_run(out, c.times);
        put_f32_run(out, c.values);
    });
    put_run(out, a.morph_channels, [&](const MorphChannel& c) {
        put_u32(out, narrow(c.node));
        out.push_back(static_cast<std::uint8_t>(c.interpolation));
        put_f32_run(out, c.times);
        put_f32_run(out, c.weights);
    });
}

}  // namespace

// The skin goes before the animations because the reader checks each channel's joint against the
// skin's joint count. A change to this order or to a record's fields has to be mirrored in
// `read_payload`, with a version check if older files are still to be read.
Bytes write_baked_model(const ModelData& model) {
    Bytes out;
    put_run(out, model.primitives, [&](const Primitive& p) { put_primitive(out, p); });
    put_run(out, model.materials, [&](const MaterialData& m) { put_material(out, m); });
    put_run(out, model.images, [&](const engine_core::Rgba8Image& image) {
        put_u32(out, image.width);
        put_u32(out, image.height);
        out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    });
    out.push_back(model.skin ? 1 : 0);
    if (model.skin) put_skin(out, *model.skin);
    put_run(out, model.animations, [&](const AnimationData& a) { put_animation(out, a); });
    return write_sealed(MDL0, BAKED_MODEL_VERSION, out);
}

// ---- the reader ----

EngineError Reader::corrupt(std::string message) const {
    // The qualified name is needed: inside the class, plain `corrupt` finds this one-argument
    // member and hides the free function.
    return engine_assets::corrupt(asset_, std::move(message));
}

Result<void> Reader::need(std::uint64_t n) const {
    // Compared as 64 bits, so a large request is refused before it is narrowed to a `std::size_t`.
    // Asking for exactly what remains is allowed, and nothing is consumed.
    if (n > remaining())
        return std::unexpected(
            corrupt(fmt::format("a baked model wants {} more bytes but only {} remain", n, remaining())));
    return {};
}

Result<std::uint8_t> Reader::u8() {
    std::array<std::uint8_t, 1> b{};
    ENGINE_TRY(read(b));
    return b[0];
}

Result<std::uint16_t> Reader::u16() {
    std::array<std::uint8_t, 2> b{};
    ENGINE_TRY(read(b));
    return get_u16(b, 0);
}

Result<std::uint32_t> Reader::u32() {
    std::array<std::uint8_t, 4> b{};
    ENGINE_TRY(read(b));
    return get_u32(b, 0);
}

Result<float> Reader::f32() {
    return std::bit_cast<float>(ENGINE_TRY(u32()));
}

// `min_size` is the fewest bytes one item can take, not always its real size. A count of 1000 with
// a minimum of 12 is refused unless 12000 bytes remain after the count, so callers may reserve for
// the returned number. The product is taken in 64 bits so that it cannot wrap in 32.
Result<std::size_t> Reader::count(std::size_t min_size) {
    const std::uint32_t n = ENGINE_TRY(u32());
    ENGINE_TRY(need(std::uint64_t{n} * min_size));
    return n;
}

// Takes all of `out` or nothing: on a short payload the sealed file is not advanced and `out`
// keeps its contents.
Result<void> Reader::read(std::span<std::uint8_t> out) {
    ENGINE_TRY(need(out.size()));
    file_.read(out);
    return {};
}

// The length stays 64-bit until it has been checked, because an image's size is computed from two
// 32-bit sides.
Result<Bytes> Reader::block(std::uint64_t n) {
    ENGINE_TRY(need(n));
    return values<std::uint8_t>(static_cast<std::size_t>(n));
}

namespace {

// Lists of plain numbers are copied in one piece: the payload is little-endian like the host.
static_assert(std::endian::native == std::endian::little);

// `size` is the item's width in the file and must equal its width in memory, since the bytes are
// copied directly into the vector. A `Vec3` run passes 12, three floats of 4 bytes; padding in the
// type would break that and trips the fault.
template <class T>
Result<std::vector<T>> run(Reader& r, std::size_t size) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t n = ENGINE_TRY(r.count(size));
    if (sizeof(T) != size) engine_core::fault("a run's element size is its type's size");
    return r.values<T>(n);
}

template <std::size_t N>
Result<std::vector<std::array<float, N>>> vec_run(Reader& r, std::size_t size) {
    return run<std::array<float, N>>(r, size);
}

}  // namespace

Result<std::vector<float>> Reader::f32_run() {
    return run<float>(*this, 4);
}

Result<std::vector<Vec3>> Reader::vec3_run() {
    return vec_run<3>(*this, 12);
}
Result<std::vector<Vec4>> Reader::vec4_run() {
    return vec_run<4>(*this, 16);
}

// Consumes one byte or five, mirroring `put_opt_index`. The tag has to be exact, as any other
// value suggests the fields are out of step.
Result<std::optional<std::size_t>> Reader::opt_index() {
    const std::uint8_t tag = ENGINE_TRY(u8());
    if (tag == 0) return std::nullopt;
    if (tag != 1)
        return std::unexpected(
            corrupt(fmt::format("an Option tag is {}, not 0 (absent) or 1 (present)", tag)));
    return std::size_t{ENGINE_TRY(u32())};
}

namespace {

// A present/absent tag whose bad values are named by `what` ("a joints tag").
Result<bool> tag(Reader& r, std::string_view what) {
    const std::uint8_t t = ENGINE_TRY(r.u8());
    if (t > 1) return std::unexpected(r.corrupt(fmt::format("{} is {}, not 0 or 1", what, t)));
    return t == 1;
}

Result<Interpolation> interpolation(Reader& r) {
    const std::uint8_t t = ENGINE_TRY(r.u8());
    // The range check comes before the cast, so no value outside the three known tags becomes an
    // `Interpolation`.
    if (t > 2) return std::unexpected(r.corrupt(fmt::format("an interpolation tag is {}, not 0, 1 or 2", t)));
    return static_cast<Interpolation>(t);
}

// The fewest bytes a record takes in a payload of `version`: an empty list is its 4-byte count,
// an absent part its 1-byte tag. A count of records is checked against these, so a damaged
// count can reserve no more records than the rest of the file could hold.
std::size_t primitive_bytes(std::uint16_t version) {
    // positions, normals, uvs, indices; joints, weights and material tags; then tangents (3) and
    // morph targets with their weights (4).
    return 4 * 4 + 3 + (version >= 3 ? 4 : 0) + (version >= 4 ? 4 + 4 : 0);
}

// 39 bytes before version 3, 44 from then on. A field added to the format must be added here under
// its version too.
std::size_t material_bytes(std::uint16_t version) {
    // nine factors and three texture tags; then the normal texture tag and scale (3).
    return 9 * 4 + 3 + (version >= 3 ? 1 + 4 : 0);
}

// 5 bytes before version 4 and 9 from then on, for an animation without name or channels.
std::size_t animation_bytes(std::uint16_t version) {
    // name tag and channels; then morph channels (4).
    return 1 + 4 + (version >= 4 ? 4 : 0);
}

// joint, path, interpolation, times, values.
constexpr std::size_t CHANNEL_BYTES = 4 + 1 + 1 + 4 + 4;
// node, interpolation, times, weights.
constexpr std::size_t MORPH_CHANNEL_BYTES = 4 + 1 + 4 + 4;
// positions and normals.
constexpr std::size_t MORPH_TARGET_BYTES = 4 + 4;

// Fields an older version lacks are skipped without consuming bytes and keep the defaults of
// `Primitive`. The tangents sit between the uvs and the indices, so their version check has to
// stay at that point.
Result<Primitive> read_primitive(Reader& r) {
    Primitive p;
    p.positions = ENGINE_TRY(r.vec3_run());
    p.normals = ENGINE_TRY(r.vec3_run());
    p.uvs = ENGINE_TRY(vec_run<2>(r, 8));
    if (r.version() >= 3) p.tangents = ENGINE_TRY(r.vec4_run());
    p.indices = ENGINE_TRY(run<std::uint32_t>(r, 4));
    if (ENGINE_TRY(tag(r, "a joints tag"))) {
        // The extra parentheses keep the comma inside the template arguments from splitting the
        // macro's argument.
        p.joints = ENGINE_TRY((run<std::array<std::uint16_t, 4>>(r, 8)));
    }
    if (ENGINE_TRY(tag(r, "a weights tag"))) p.weights = ENGINE_TRY(r.vec4_run());
    p.material = ENGINE_TRY(r.opt_index());
    if (r.version() >= 4) {
        // The count is checked at 8 bytes per target, two empty lists, before the vector is
        // resized to it.
        const std::size_t n = ENGINE_TRY(r.count(MORPH_TARGET_BYTES));
        p.morph_targets.resize(n);
        for (MorphTarget& t : p.morph_targets) {
            t.positions = ENGINE_TRY(r.vec3_run());
            t.normals = ENGINE_TRY(r.vec3_run());
        }
        p.morph_weights = ENGINE_TRY(r.f32_run());
    }
    return p;
}

// Before version 3 the record ends after the emissive texture, and the normal map fields keep the
// values `MaterialData` starts with.
Result<MaterialData> read_material(Reader& r) {
    MaterialData m;
    for (float& f : m.base_color_factor) f = ENGINE_TRY(r.f32());
    m.metallic_factor = ENGINE_TRY(r.f32());
    m.roughness_factor = ENGINE_TRY(r.f32());
    for (float& f : m.emissive_factor) f = ENGINE_TRY(r.f32());
    m.base_color_texture = ENGINE_TRY(r.opt_index());
    m.metallic_roughness_texture = ENGINE_TRY(r.opt_index());
    m.emissive_texture = ENGINE_TRY(r.opt_index());
    if (r.version() >= 3) {
        m.normal_texture = ENGINE_TRY(r.opt_index());
        m.normal_scale = ENGINE_TRY(r.f32());
    }
    return m;
}

Result<engine_core::Rgba8Image> read_image(Reader& r) {
    const std::uint32_t width = ENGINE_TRY(r.u32());
    const std::uint32_t height = ENGINE_TRY(r.u32());
    // Multiplied in 64 bits and limited so that `pixels * 4` still fits. `block` then compares
    // that size with the bytes left, so a huge size in a short file fails before memory is taken
    // for it.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > (std::uint64_t{1} << 62) - 1)
        return std::unexpected(
            r.corrupt(fmt::format("a {}x{} image overflows a std::size_t", width, height)));
    return engine_core::Rgba8Image(width, height, ENGINE_TRY(r.block(pixels * 4)));
}

Result<SkinData> read_skin(Reader& r) {
    SkinData s;
    const std::size_t n_joints = ENGINE_TRY(r.count(4));
    s.joints.resize(n_joints);
    for (std::size_t& j : s.joints) j = ENGINE_TRY(r.u32());
    s.inverse_bind_matrices = ENGINE_TRY(vec_run<16>(r, 64));
    // A minimum of 1, because a joint without a parent is a lone tag byte.
    const std::size_t n_parents = ENGINE_TRY(r.count(1));
    s.parents.reserve(n_parents);
    for (std::size_t i = 0; i < n_parents; ++i) s.parents.push_back(ENGINE_TRY(r.opt_index()));
    s.rest_translations = ENGINE_TRY(r.vec3_run());
    s.rest_rotations = ENGINE_TRY(r.vec4_run());
    s.rest_scales = ENGINE_TRY(r.vec3_run());
    // The lists are parallel, with entry i of each describing joint i, so their lengths must
    // match. Inverse bind matrices may be missing altogether, but a partial list is refused: with
    // 3 joints, 0 or 3 matrices pass and 2 do not.
    const std::size_t n = s.joints.size();
    if (s.parents.size() != n || s.rest_translations.size() != n || s.rest_rotations.size() != n ||
        s.rest_scales.size() != n ||
        (!s.inverse_bind_matrices.empty() && s.inverse_bind_matrices.size() != n))
        return std::unexpected(r.corrupt(
            fmt::format("a baked skin is inconsistent: {} joints, {} parents, {} inverse bind matrices, rest "
                        "lists {}/{}/{}",
                        n, s.parents.size(), s.inverse_bind_matrices.size(), s.rest_translations.size(),
                        s.rest_rotations.size(), s.rest_scales.size())));
    return s;
}

// `joint_count` is the size of the skin already read. Without a skin, any joint channel is
// refused, while morph channels are still accepted.
Result<AnimationData> read_animation(Reader& r, bool has_skin, std::size_t joint_count) {
    AnimationData a;
    if (ENGINE_TRY(tag(r, "a name tag"))) {
        const std::size_t n = ENGINE_TRY(r.count(1));
        std::string name(n, '\0');
        ENGINE_TRY(r.read(std::span(reinterpret_cast<std::uint8_t*>(name.data()), n)));
        // `decode_utf8` moves `pos` past each character it accepts, so the loop needs no step of
        // its own. `at` keeps the start of the current sequence for the message.
        for (std::size_t pos = 0; pos < name.size();) {
            const std::size_t at = pos;
            if (!engine_core::decode_utf8(name, pos))
                return std::unexpected(r.corrupt(fmt::format(
                    "an animation name is not valid utf-8: invalid utf-8 sequence from index {}", at)));
        }
        a.name = std::move(name);
    }
    const std::size_t n_channels = ENGINE_TRY(r.count(CHANNEL_BYTES));
    a.channels.reserve(n_channels);
    for (std::size_t i = 0; i < n_channels; ++i) {
        Channel c;
        c.joint = ENGINE_TRY(r.u32());
        // Checked while reading, so every channel of a returned animation names a joint that
        // exists in the skin.
        if (!has_skin || c.joint >= joint_count)
            return std::unexpected(
                r.corrupt(fmt::format("an animation channel targets joint {}, but the model has {} joints",
                                      c.joint, has_skin ? joint_count : 0)));
        const std::uint8_t path = ENGINE_TRY(r.u8());
        if (path > 2)
            return std::unexpected(r.corrupt(fmt::format("a channel path tag is {}, not 0, 1 or 2", path)));
        c.path = static_cast<ChannelPath>(path);
        c.interpolation = ENGINE_TRY(interpolation(r));
        c.times = ENGINE_TRY(r.f32_run());
        c.values = ENGINE_TRY(r.f32_run());
        a.channels.push_back(std::move(c));
    }
    if (r.version() >= 4) {
        // A new count with its own minimum size, 13 bytes for a morph channel against 14 for a
        // joint channel.
        const std::size_t n = ENGINE_TRY(r.count(MORPH_CHANNEL_BYTES));
        a.morph_channels.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            MorphChannel c;
            c.node = ENGINE_TRY(r.u32());
            c.interpolation = ENGINE_TRY(interpolation(r));
            c.times = ENGINE_TRY(r.f32_run());
            c.weights = ENGINE_TRY(r.f32_run());
            a.morph_channels.push_back(std::move(c));
        }
    }
    return a;
}

// Everything after the version: the model, or the first fault its payload shows.
Result<ModelData> read_payload(SealedReader& file, std::string_view asset) {
    // The version picks the layout, so it is settled before any field is read; a version outside
    // the range has no layout here.
    if (file.version() < OLDEST_BAKED_MODEL_VERSION || file.version() > BAKED_MODEL_VERSION)
        return std::unexpected(
            corrupt(asset, fmt::format("this file is baked model format version {}, this engine "
                                       "reads {} through {}",
                                       file.version(), OLDEST_BAKED_MODEL_VERSION, BAKED_MODEL_VERSION)));
    Reader r(file, asset, file.version());
    ModelData model;
    // Each record count is checked against the smallest record of this file's version, which
    // bounds the `reserve` that follows by the bytes that remain.
    const std::size_t n_primitives = ENGINE_TRY(r.count(primitive_bytes(file.version())));
    model.primitives.reserve(n_primitives);
    for (std::size_t i = 0; i < n_primitives; ++i) model.primitives.push_back(ENGINE_TRY(read_primitive(r)));
    const std::size_t n_materials = ENGINE_TRY(r.count(material_bytes(file.version())));
    model.materials.reserve(n_materials);
    for (std::size_t i = 0; i < n_materials; ++i) model.materials.push_back(ENGINE_TRY(read_material(r)));
    // An image of no pixels is still its width and height, 8 bytes.
    const std::size_t n_images = ENGINE_TRY(r.count(8));
    model.images.reserve(n_images);
    for (std::size_t i = 0; i < n_images; ++i) model.images.push_back(ENGINE_TRY(read_image(r)));
    if (ENGINE_TRY(tag(r, "a skin tag"))) model.skin = ENGINE_TRY(read_skin(r));
    const std::size_t n_animations = ENGINE_TRY(r.count(animation_bytes(file.version())));
    model.animations.reserve(n_animations);
    const std::size_t joints = model.skin ? model.skin->joints.size() : 0;
    for (std::size_t i = 0; i < n_animations; ++i)
        model.animations.push_back(ENGINE_TRY(read_animation(r, model.skin.has_value(), joints)));
    // A correct payload is used up exactly. Leftover bytes mean the writer and the reader disagree
    // on the layout, even if each field looked valid.
    if (r.remaining() != 0)
        return std::unexpected(r.corrupt(
            fmt::format("a baked model has {} trailing bytes after its last field", r.remaining())));
    return model;
}

}  // namespace

Result<ModelData> read_baked_model(std::span<const std::uint8_t> data, std::string_view asset) {
    return read_baked_model_with_key(data, asset, built_in_key());
}

Result<ModelData> read_baked_model_with_key(std::span<const std::uint8_t> data, std::string_view asset,
                                            SealKey key) {
    SealedReader file =
        ENGINE_TRY(SealedReader::open(data, key, MDL0, ErrorCode::ASSET_DECRYPT_FAILED, asset));
    // Kept as a `Result` instead of being unwrapped: returning early on a payload error would skip
    // `finish` and report the symptom in place of the damage.
    Result<ModelData> model = read_payload(file, asset);
    // A damaged file is reported as damaged before anything its payload says.
    ENGINE_TRY(file.finish());
    return model;
}

// ---- bake and lookup ----

std::string baked_model_relative_name(std::string_view relative) {
    return baked_name(relative, BakedKind::Model);
}

Result<BakedFile> bake_model(const fs::path& source_path, std::string_view relative,
                             const fs::path& out_dir) {
    auto model = load_glb_path(source_path);
    if (!model) {
        // Only an invalid model becomes BAKE_REFUSED, with the source path put before the loader's
        // message. Other failures keep their own code, so callers can still tell them apart.
        if (model.error().code != ErrorCode::MODEL_INVALID) return std::unexpected(std::move(model.error()));
        return std::unexpected(
            EngineError(ErrorCode::BAKE_REFUSED,
                        fmt::format("refusing to bake {}: {}", source_path.string(), model.error().message))
                .with_asset(std::string(relative))
                .with_hint("a broken source is refused rather than baked into something unusable"));
    }
    std::string baked = baked_model_relative_name(relative);
    const Bytes bytes = write_baked_model(*model);
    // The write uses `baked` before the next step moves it into the entry, so the two cannot be
    // swapped.
    fs::path path = ENGINE_TRY(write_baked_file(out_dir, baked, bytes));
    BakeEntry entry =
        ENGINE_TRY(entry_after_bake(source_path, relative, std::move(baked), BakedKind::Model, bytes));
    return BakedFile{std::move(entry), std::move(path)};
}

Result<ModelData> load_baked_model_from_manifest(const fs::path& bake_dir, std::string_view relative,
                                                 const std::optional<fs::path>& source_path) {
    const BakeManifest manifest = ENGINE_TRY(BakeManifest::load(bake_dir));
    // A null result means the manifest does not list the asset, which is reported as missing
    // before any baked file is opened.
    const BakeEntry* entry = manifest.entry_for(relative);
    if (!entry)
        return std::unexpected(EngineError(ErrorCode::ASSET_MISSING,
                                           fmt::format("the bake manifest in {} holds no entry for {}",
                                                       bake_dir.string(), engine_core::quoted(relative)))
                                   .with_asset(std::string(relative))
                                   .with_hint("bake the directory the scene's assets live in"));
    // The comparison with the source runs only when the caller passes its path. Without one the
    // baked file is used as it stands, so a machine that has no sources can still load it.
    if (source_path) {
        // The entry stores the checksum as text, so the fresh one is formatted the same way. A
        // source that cannot be read fails the load here.
        const std::string now = engine_core::to_hex64(ENGINE_TRY(file_checksum(*source_path)));
        if (now != entry->source_checksum)
            return std::unexpected(
                EngineError(ErrorCode::BAKED_ASSET_STALE,
                            fmt::format("{} was baked from checksum {} but its source now reads {}", relative,
                                        entry->source_checksum, now))
                    .with_asset(std::string(relative))
                    .with_hint("run engine bake again, or load without --baked"));
    }
    // The manifest is a file like any other: its baked name must stay inside the bake directory.
    ENGINE_TRY(checked_relative(entry->baked));
    const fs::path path = bake_dir / fs::path(entry->baked);
    const auto bytes = read_whole_file(path, FileKind::Baked);
    if (!bytes)
        return std::unexpected(EngineError(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read baked model {}: {}", path.string(), bytes.error().message())));
    // The file's path, not the manifest name, is passed as the asset, so a corruption error points
    // at the baked file itself.
    return read_baked_model_with_key(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), path.string(),
        built_in_key());
}

}  // namespace engine_assets
