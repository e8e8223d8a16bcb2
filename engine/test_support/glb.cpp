/*
 * Builds small GLB files in memory for tests. Each typed call on the writer appends its bytes as a
 * buffer view and stores an accessor's JSON; finish() then joins these with the caller's JSON and
 * packs text and binary into one container. Accessor indices follow the order of the calls, and
 * the two sample models write those indices as literals in their JSON, so their calls can't be
 * reordered without changing the text.
 */
#include "engine/test_support/glb.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/core/image.hpp"
#include "platform/json/tree.hpp"

namespace engine_test_support {

namespace {

// A view of the vector's own memory, not a copy, so it is valid only while the vector lives and
// keeps its size. Three floats give 12 bytes.
template <class T>
std::span<const std::uint8_t> raw(const std::vector<T>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// Gives the encoded bytes of a 2x2 PNG: red and green in the first row, blue and white in the
// second.
std::vector<std::uint8_t> png_2x2() {
    const engine_core::Rgba8Image image(2, 2,
                                        {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    // mkstemp overwrites the six X's in place, so the path has to be a mutable string; afterwards
    // it holds the real file name.
    std::string path = "/tmp/talvex-glb-XXXXXX";
    // The PNG writer writes files only; a file of our own is read back at once.
    const int fd = mkstemp(path.data());
    // Only the unique name is needed, as save() and fopen() both work by path.
    close(fd);
    (void)image.save(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> out;
    // `c` is an int so that EOF stays distinct from the byte 0xFF, which can occur in a PNG.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    std::remove(path.c_str());
    return out;
}

}  // namespace

std::size_t GlbWriter::view(std::span<const std::uint8_t> bytes) {
    return buffer_.view(bytes);
}

// `count` is in elements, not in numbers or bytes: nine floats as VEC3 are 36 bytes with a count
// of 3. The index returned is the accessor's, which differs from the view's once view() or
// accessor() has been called directly.
std::size_t GlbWriter::counted(std::span<const std::uint8_t> bytes, std::size_t count, int component,
                               std::string_view type) {
    const std::size_t v = view(bytes);
    return accessor("{\"bufferView\":" + std::to_string(v) +
                    ",\"componentType\":" + std::to_string(component) +
                    ",\"count\":" + std::to_string(count) + ",\"type\":\"" + std::string(type) + "\"}");
}

// Any name other than the four listed counts as 16 components, which fits MAT4: 32 floats make 2
// matrices.
static std::size_t components(std::string_view type) {
    return type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
}

std::size_t GlbWriter::floats(const std::vector<float>& values, std::string_view type) {
    return counted(raw(values), values.size() / components(type), engine_assets::GLB_FLOAT, type);
}
std::size_t GlbWriter::u16s(const std::vector<std::uint16_t>& values, std::string_view type) {
    return counted(raw(values), values.size() / components(type), engine_assets::GLB_UNSIGNED_SHORT, type);
}
std::size_t GlbWriter::u32s(const std::vector<std::uint32_t>& values, std::string_view type) {
    return counted(raw(values), values.size() / components(type), engine_assets::GLB_UNSIGNED_INT, type);
}
// The text is stored as given, with no check, and lands in the document unchanged; its index is
// its place in the list.
std::size_t GlbWriter::accessor(std::string json) {
    accessors_.push_back(std::move(json));
    return accessors_.size() - 1;
}

// The asset member always comes first, so each later section can start with its own comma.
// Sections without content are left out whole, and an empty `rest` adds no trailing comma.
std::string GlbWriter::json(std::string_view rest) const {
    std::string out = "{\"asset\":{\"version\":\"2.0\"}";
    if (!buffer_.bin().empty())
        out += ",\"buffers\":[{\"byteLength\":" + std::to_string(buffer_.bin().size()) + "}]";
    if (!buffer_.views().items().empty())
        out += ",\"bufferViews\":" + platform_json::json_text(buffer_.views());
    if (!accessors_.empty()) {
        out += ",\"accessors\":[";
        for (std::size_t i = 0; i < accessors_.size(); ++i) out += (i ? "," : "") + accessors_[i];
        out += "]";
    }
    if (!rest.empty()) out += "," + std::string(rest);
    return out + "}";
}

// Without data a null pointer is passed for the binary chunk, in step with json(), which then
// names no buffer. Nothing is changed, so the writer can be finished more than once with different
// text.
std::vector<std::uint8_t> GlbWriter::finish(std::string_view rest) const {
    return glb_container(json(rest), buffer_.bin().empty() ? nullptr : &buffer_.bin());
}

std::vector<std::uint8_t> glb_container(std::string_view json, const std::vector<std::uint8_t>* bin) {
    return engine_assets::glb_file(json, bin);
}

std::vector<std::uint8_t> cube_glb() {
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
    // Each face: its normal axis, sign, and two in-plane axes.
    for (int axis = 0; axis < 3; ++axis)
        for (const float sign : {1.0f, -1.0f}) {
            // Taking the axes in cyclic order makes u cross v point along +axis: for axis 0 they
            // are y and z.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // The number of vertices so far, so the second face starts at 4 and its indices become
            // 4, 5, 6, 4, 6, 7. Corners are not shared between faces because each face has its own
            // normal.
            const auto base = static_cast<std::uint16_t>(positions.size() / 3);
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& c : corners) {
                float p[3];
                p[axis] = 0.5f * sign;
                p[u] = c[0];
                // Mirroring this axis on the negative faces reverses their winding, so the
                // triangles run counter-clockwise seen from outside on all six faces.
                p[v] = c[1] * sign;
                float n[3] = {0, 0, 0};
                n[axis] = sign;
                positions.insert(positions.end(), p, p + 3);
                normals.insert(normals.end(), n, n + 3);
                uvs.push_back(c[0] + 0.5f);
                // Flipped, since v grows downwards in glTF: the corner (-0.5, -0.5) gets the
                // coordinates (0, 1).
                uvs.push_back(0.5f - c[1]);
            }
            for (const int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
        }
    GlbWriter glb;
    glb.floats(positions, "VEC3");
    glb.floats(normals, "VEC3");
    glb.floats(uvs, "VEC2");
    glb.u16s(indices, "SCALAR");
    // The image is a bare view without an accessor. Four views precede it, so its index is 4, and
    // the JSON refers to it by `bufferView`.
    const std::size_t image = glb.view(png_2x2());
    return glb.finish(
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"material":0}]}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1],"metallicFactor":0,)"
        R"("roughnessFactor":0.75,"baseColorTexture":{"index":0}},"emissiveFactor":[0.1,0.2,0.3]}],)"
        R"("textures":[{"source":0}],"images":[{"bufferView":)" +
        std::to_string(image) + R"(,"mimeType":"image/png"}],"nodes":[{"mesh":0}])");
}

std::vector<std::uint8_t> skinned_strip_glb() {
    // Six vertices in two rows of three along +Y: joint 0 holds the bottom, joint 1 the top.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0};
    const std::vector<std::uint16_t> indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
    // Four joint slots for each vertex, matched by position with the weights below. The middle row
    // names joints 0 and 1 at 0.5 each, so it bends halfway; unused slots have weight 0. The
    // numbers index the skin's `joints` list, where joint 1 is node 2.
    const std::vector<std::uint16_t> joints = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                               0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> weights = {1,    0,    0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0,
                                        0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1,    0,    0, 0};
    // Column by column, as glTF stores matrices: the -1 in the second one is its y translation,
    // which undoes node 2's translation of +1 in the rest pose.
    const std::vector<float> inverse_binds = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    const std::vector<float> times = {0, 0.5f, 1};
    // Quaternions as x, y, z, w, one for each time: no turn, 45 degrees about Z at 0.5 (sine and
    // cosine of 22.5 degrees), then no turn again, so the clip ends where it began.
    const std::vector<float> rotations = {0, 0, 0, 1, 0, 0, 0.38268343f, 0.9238795f, 0, 0, 0, 1};
    GlbWriter glb;
    glb.floats(positions, "VEC3");
    glb.u16s(indices, "SCALAR");
    glb.u16s(joints, "VEC4");
    glb.floats(weights, "VEC4");
    glb.floats(inverse_binds, "MAT4");
    glb.floats(times, "SCALAR");
    glb.floats(rotations, "VEC4");
    return glb.finish(
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":2,"WEIGHTS_0":3},"indices":1}]}],)"
        R"("nodes":[{"mesh":0,"skin":0},{"children":[2],"translation":[0,0,0]},)"
        R"({"translation":[0,1,0],"rotation":[0,0,0,1],"scale":[1,1,1]}],)"
        R"("skins":[{"joints":[1,2],"inverseBindMatrices":4}],)"
        R"("animations":[{"name":"wave","samplers":[{"input":5,"output":6,"interpolation":"LINEAR"}],)"
        R"("channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}}]}])");
}

}  // namespace engine_test_support
