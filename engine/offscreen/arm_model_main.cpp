// Writes the built-in skinned arm ("modell3d") as a C++ source holding its GLB bytes: a square
// rod over two joints whose upper half bends about x. Run at build time; the output is the only
// file it writes.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/glb_write.hpp"
#include "platform/json/tree.hpp"

namespace {

constexpr int RINGS = 8;      // 7 equal segments along y
constexpr int PER_SIDE = 11;  // vertices across one side of a ring
constexpr int CAP = 16;       // vertices around one cap
// The exact length of the finished GLB. The mesh and animation data alone take 25560 bytes (384
// vertices, 1764 indices, 2 matrices, 20 keys); headers and padded JSON fill the rest. A larger
// mesh can outgrow this value, and main then stops with an error.
constexpr std::size_t GLB_SIZE = 28608;

struct Bytes {
    std::vector<std::uint8_t> data;
    void f32(float v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        data.insert(data.end(), b, b + 4);
    }
    void u16(std::uint16_t v) {
        data.push_back(static_cast<std::uint8_t>(v & 0xff));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
};

struct Vertex {
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 2> uv;
    std::array<std::uint16_t, 4> joints;
    std::array<float, 4> weights;
};

// Rings near the elbow blend between the joints; the rest follow one joint alone.
void skin_ring(int ring, Vertex& v) {
    // Reads the height already stored in v, so the position must be set before the call. Ring r
    // lies at 0.5 + r/7: rings 0 to 2 end at about 0.786 and follow joint 0, rings 5 to 7 start at
    // about 1.214 and follow joint 1. Rings 3 and 4, at about 0.929 and 1.071, lie on either side
    // of the bend at y = 1 and take 12 percent from the other joint. The weights add up to 1 in
    // each case.
    const float y = v.position[1];
    if (y < 0.9f) {
        v.joints = {0, 1, 0, 0};
        v.weights = {1, 0, 0, 0};
    } else if (ring == 3) {
        v.joints = {0, 1, 0, 0};
        v.weights = {0.88f, 0.12f, 0, 0};
    } else if (ring == 4) {
        v.joints = {1, 0, 0, 0};
        v.weights = {0.88f, 0.12f, 0, 0};
    } else {
        v.joints = {1, 0, 0, 0};
        v.weights = {1, 0, 0, 0};
    }
}

// Nine significant digits are enough to read any float back unchanged, so the min and max in the
// JSON match the stored values exactly.
std::string num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
        return 2;
    }
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    const std::array<std::array<float, 3>, 4> normals{{{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}}};
    for (int side = 0; side < 4; ++side) {
        const auto n = normals[static_cast<std::size_t>(side)];
        const std::array<float, 3> t{n[2], 0, -n[0]};  // along the side, so that t x up = n
        // Each side gets 88 vertices of its own, because a corner shared by two sides needs two
        // normals. Side 1 therefore starts at index 88.
        const auto first = static_cast<std::uint16_t>(vertices.size());
        for (int ring = 0; ring < RINGS; ++ring) {
            const float y = 0.5f + static_cast<float>(ring) / 7.0f;
            for (int j = 0; j < PER_SIDE; ++j) {
                const float s = -0.1f + 0.2f * static_cast<float>(j) / (PER_SIDE - 1);
                Vertex v{};
                v.position = {n[0] * 0.1f + t[0] * s, y, n[2] * 0.1f + t[2] * s};
                v.normal = n;
                v.uv = {static_cast<float>(j) / (PER_SIDE - 1), 1.0f - static_cast<float>(ring) / 7.0f};
                skin_ring(ring, v);
                vertices.push_back(v);
            }
        }
        for (int ring = 0; ring + 1 < RINGS; ++ring)
            for (int j = 0; j + 1 < PER_SIDE; ++j) {
                // a and b are neighbours on this ring, d and c the points above them. Both
                // triangles run counter-clockwise seen from outside; the first quad of side 0 has
                // a = 0, b = 1, c = 12, d = 11. The highest index of the whole mesh, 383, fits the
                // 16-bit type.
                const auto a = static_cast<std::uint16_t>(first + ring * PER_SIDE + j);
                const auto b = static_cast<std::uint16_t>(a + 1);
                const auto d = static_cast<std::uint16_t>(a + PER_SIDE);
                const auto c = static_cast<std::uint16_t>(d + 1);
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
    }
    // Caps: 16 points around the square, fanned from the first (collinear fans add no area).
    for (int top = 0; top < 2; ++top) {
        const float y = top ? 1.5f : 0.5f;
        const auto first = static_cast<std::uint16_t>(vertices.size());
        const std::array<std::array<float, 2>, 4> corners{
            {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}}};
        for (int k = 0; k < CAP; ++k) {
            // k / 4 picks the edge and k % 4 the quarter along it: k = 5 lies on the edge from
            // (0.1, -0.1) to (0.1, 0.1) at f = 0.25, giving x = 0.1 and z = -0.05. The outer % 4
            // leads the last edge back to the first corner.
            const auto& from = corners[static_cast<std::size_t>(k / 4)];
            const auto& to = corners[static_cast<std::size_t>((k / 4 + 1) % 4)];
            const float f = static_cast<float>(k % 4) / 4.0f;
            Vertex v{};
            v.position = {from[0] + (to[0] - from[0]) * f, y, from[1] + (to[1] - from[1]) * f};
            v.normal = {0, top ? 1.0f : -1.0f, 0};
            v.uv = {(v.position[0] + 0.1f) * 5.0f, (v.position[2] + 0.1f) * 5.0f};
            v.joints = {static_cast<std::uint16_t>(top), 0, 0, 0};
            v.weights = {1, 0, 0, 0};
            vertices.push_back(v);
        }
        for (int k = 1; k + 1 < CAP; ++k) {
            const auto a = first;
            const auto b = static_cast<std::uint16_t>(first + k);
            const auto c = static_cast<std::uint16_t>(first + k + 1);
            // The points run from -x to +x and then towards +z, an order whose triangles face
            // down. The top cap swaps b and c so that its triangles face up like its normal.
            if (top)
                indices.insert(indices.end(), {a, c, b});
            else
                indices.insert(indices.end(), {a, b, c});
        }
    }

    // One view per attribute, the indices, the inverse binds, the key times and the rotations.
    engine_assets::GlbBuffer buffer;
    auto put = [&buffer](const Bytes& bytes, std::optional<int> target = std::nullopt) {
        buffer.view(bytes.data, target);
    };
    std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    Bytes positions, normal_bytes, uvs, joints, weights, index_bytes, inverse_binds, times, rotations;
    for (const Vertex& v : vertices)
        for (std::size_t i = 0; i < 3; ++i) {
            positions.f32(v.position[i]);
            lo[i] = std::fmin(lo[i], v.position[i]);
            hi[i] = std::fmax(hi[i], v.position[i]);
        }
    for (const Vertex& v : vertices) {
        for (float c : v.normal) normal_bytes.f32(c);
        for (float c : v.uv) uvs.f32(c);
        for (std::uint16_t c : v.joints) joints.u16(c);
        for (float c : v.weights) weights.f32(c);
    }
    for (std::uint16_t i : indices) index_bytes.u16(i);
    // Matrices are stored column by column, one per joint. The first is the identity, since
    // joint_a rests at the origin; the second moves y by -1, undoing joint_b's rest translation of
    // +1 so that vertices turn about the bend.
    for (float c : {1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f})
        inverse_binds.f32(c);
    for (float c : {1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, -1.f, 0.f, 1.f})
        inverse_binds.f32(c);
    constexpr int KEYS = 20;
    for (int k = 1; k <= KEYS; ++k) times.f32(static_cast<float>(k) / 24.0f);
    // joint_b bends to 50 degrees at 10/24 s and back to rest at 20/24 s.
    for (int k = 1; k <= KEYS; ++k) {
        // k = 1 gives 0 degrees, k = 10 gives 50, k = 11 gives 45 and k = 20 gives 0 again. The
        // double factor comes first, so no integer division cuts the fractions.
        const double degrees = k <= 10 ? 50.0 * (k - 1) / 9.0 : 50.0 * (20 - k) / 10.0;
        // A quaternion holds half the angle, here in radians, so 50 degrees is stored as the sine
        // and cosine of 25 degrees. The order written is x, y, z, w.
        const double half = degrees * 3.14159265358979323846 / 360.0;
        rotations.f32(static_cast<float>(std::sin(half)));
        rotations.f32(0);
        rotations.f32(0);
        rotations.f32(static_cast<float>(std::cos(half)));
    }
    // The order of the put calls numbers the views: 0 to 4 for the attributes as listed, then 5
    // indices, 6 inverse binds, 7 times, 8 rotations. The accessors in the JSON use these numbers,
    // so a moved call would pair them with the wrong data.
    for (const Bytes* attribute : {&positions, &normal_bytes, &uvs, &joints, &weights})
        put(*attribute, engine_assets::GLB_ARRAY_BUFFER);
    put(index_bytes, engine_assets::GLB_ELEMENT_ARRAY_BUFFER);
    put(inverse_binds);
    put(times);
    put(rotations);
    const std::vector<std::uint8_t>& bin = buffer.bin();

    const std::string count = std::to_string(vertices.size());
    // Nodes are referred to by position: 2 is joint_a and 3 is joint_b. The skin lists [2,3], so
    // joint index 0 in a vertex means node 2. The key count 20 and the last key time are written
    // out by hand and must change together with KEYS.
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"talvex arm model\"},\"scene\":0,"
        "\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"name\":\"armature\",\"children\":[1,2]},{\"name\":\"arm\",\"mesh\":0,\"skin\":0},"
        "{\"name\":\"joint_a\",\"children\":[3]},{\"name\":\"joint_b\",\"translation\":[0,1,0]}],"
        "\"meshes\":[{\"name\":\"arm\",\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
        "\"TEXCOORD_0\":2,\"JOINTS_0\":3,\"WEIGHTS_0\":4},\"indices\":5,\"material\":0}]}],"
        "\"materials\":[{\"name\":\"arm_material\",\"doubleSided\":true,\"pbrMetallicRoughness\":{"
        "\"baseColorFactor\":[0.55,0.35,0.2,1],\"metallicFactor\":0.25,\"roughnessFactor\":0.65}}],"
        "\"skins\":[{\"name\":\"armature\",\"joints\":[2,3],\"inverseBindMatrices\":6}],"
        "\"animations\":[{\"name\":\"bend\",\"channels\":[{\"sampler\":0,\"target\":{\"node\":3,"
        "\"path\":\"rotation\"}}],\"samplers\":[{\"input\":7,\"output\":8,\"interpolation\":\"LINEAR\"}]}],"
        "\"buffers\":[{\"byteLength\":" +
        std::to_string(bin.size()) + "}],\"bufferViews\":" + platform_json::json_text(buffer.views()) +
        ",\"accessors\":["
        "{\"bufferView\":0,\"componentType\":5126,\"count\":" +
        count + ",\"type\":\"VEC3\",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," + num(lo[2]) +
        "],\"max\":[" + num(hi[0]) + "," + num(hi[1]) + "," + num(hi[2]) +
        "]},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":" +
        count +
        ",\"type\":\"VEC3\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":" +
        count +
        ",\"type\":\"VEC2\"},"
        "{\"bufferView\":3,\"componentType\":5123,\"count\":" +
        count +
        ",\"type\":\"VEC4\"},"
        "{\"bufferView\":4,\"componentType\":5126,\"count\":" +
        count +
        ",\"type\":\"VEC4\"},"
        "{\"bufferView\":5,\"componentType\":5123,\"count\":" +
        std::to_string(indices.size()) +
        ",\"type\":\"SCALAR\"},"
        "{\"bufferView\":6,\"componentType\":5126,\"count\":2,\"type\":\"MAT4\"},"
        "{\"bufferView\":7,\"componentType\":5126,\"count\":20,\"type\":\"SCALAR\",\"min\":[" +
        num(1.0f / 24.0f) + "],\"max\":[" + num(20.0f / 24.0f) +
        "]},"
        "{\"bufferView\":8,\"componentType\":5126,\"count\":20,\"type\":\"VEC4\"}]}";

    // The JSON chunk is padded with blanks so the file has its fixed size.
    const std::size_t fixed = 12 + 8 + 8 + bin.size();
    // The fixed part is the 12-byte file header, two 8-byte chunk headers and the binary data. The
    // size test comes first so that the subtraction after it cannot wrap below zero; the second
    // test keeps the JSON chunk a multiple of 4 bytes, as GLB requires.
    if (fixed + json.size() > GLB_SIZE || (GLB_SIZE - fixed) % 4 != 0) {
        std::fprintf(stderr, "the arm model does not fit in %zu bytes\n", GLB_SIZE);
        return 1;
    }
    std::string padded = json;
    padded.resize(GLB_SIZE - fixed, ' ');
    const std::vector<std::uint8_t> glb = engine_assets::glb_file(padded, &bin);

    std::string source =
        "// Made at build time by engine_arm_model; not edited by hand.\n"
        "#include \"engine/offscreen/arm_model.hpp\"\n\n"
        "namespace engine_offscreen {\nnamespace {\nconstexpr std::uint8_t BYTES[] = {";
    for (std::size_t i = 0; i < glb.size(); ++i) {
        if (i % 24 == 0) source += "\n";
        source += std::to_string(glb[i]) + ",";
    }
    source +=
        "\n};\n}  // namespace\n\nstd::span<const std::uint8_t> arm_model_glb() {\n    return BYTES;\n}\n\n"
        "}  // namespace engine_offscreen\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    // Checked after close, because buffered output may fail only when it is flushed; a file that
    // could not be opened ends here too.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
