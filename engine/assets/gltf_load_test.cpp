/*
 * Feeds small glTF files to load_glb and load_glb_path and compares the resulting ModelData, or
 * the refusal, with literal values. The input is a ready-made cube or strip, hand-written JSON, or
 * a GlbWriter that is fed binary data and then finished with a fragment of JSON. That JSON names
 * accessors by number, and the number is the order in which the writer was fed, so data added in
 * the middle of a test renumbers what comes after it. Whole imports, a table of refusals, and odd
 * input that still loads but leaves an attribute empty are covered in turn.
 */
#include "engine/assets/gltf_load.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/glb.hpp"
#include "engine/test_support/png.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::GlbWriter;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoHint;
using engine_test_support::MessageThat;
using engine_test_support::TempDir;
using ::testing::AllOf;
using ::testing::StartsWith;

using Bytes = std::vector<std::uint8_t>;

// Turns JSON text into bare file bytes with no GLB container around it, so load_glb has to
// recognise plain JSON by its content.
Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A member of the root JSON object, without the outer braces, so that further members can be
// joined on with a comma. Its POSITION 0 relies on the positions being the first accessor in the
// file, as triangle_writer arranges.
const std::string TRIANGLE = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}])";

// Starts a file with three corners at (0,0,0), (1,0,0) and (0,1,0), which take 36 bytes and become
// accessor 0 in buffer view 0. Whatever a caller adds next is therefore accessor 1.
GlbWriter triangle_writer() {
    GlbWriter glb;
    glb.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    return glb;
}

TEST(GltfLoad, CubeImportsItsGeometryMaterialAndTexture) {
    auto model = load_glb(engine_test_support::cube_glb());
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    ASSERT_EQ(model->primitives.size(), 1u);
    const Primitive& p = model->primitives[0];
    // A cube corner needs one copy per face because the normals differ, so 6 faces of 4 corners
    // give 24 vertices, and 6 faces of 2 triangles give 36 indices.
    EXPECT_EQ(p.positions.size(), 24u);
    EXPECT_EQ(p.normals.size(), 24u);
    EXPECT_EQ(p.uvs.size(), 24u);
    EXPECT_EQ(p.indices.size(), 36u);
    EXPECT_EQ(p.positions[0], (Vec3{0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(p.normals[0], (Vec3{1, 0, 0}));
    EXPECT_EQ(p.uvs[2], (Vec2{1, 0}));
    EXPECT_EQ(p.material, 0u);
    EXPECT_FALSE(p.joints.has_value());
    // Generated: one unit tangent per vertex, at right angles to its normal.
    ASSERT_EQ(p.tangents.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        const Vec4& t = p.tangents[i];
        const Vec3& n = p.normals[i];
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0f, 1e-6f);
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-6f);
        // The fourth component is the sign of the bitangent, so a value other than plus or minus
        // one would scale it.
        EXPECT_TRUE(t[3] == 1.0f || t[3] == -1.0f);
    }
    ASSERT_EQ(model->materials.size(), 1u);
    const MaterialData& m = model->materials[0];
    EXPECT_EQ(m.base_color_factor, (Vec4{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(m.metallic_factor, 0.0f);
    EXPECT_EQ(m.roughness_factor, 0.75f);
    EXPECT_EQ(m.emissive_factor, (Vec3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(m.base_color_texture, 0u);
    EXPECT_FALSE(m.normal_texture.has_value());
    // With no normal texture the scale still holds the glTF default of 1, not zero.
    EXPECT_EQ(m.normal_scale, 1.0f);
    ASSERT_EQ(model->images.size(), 1u);
    EXPECT_EQ(model->images[0].width, 2u);
    EXPECT_EQ(model->images[0].pixels[0], 255);
    EXPECT_FALSE(model->skin.has_value());
}

TEST(GltfLoad, JsonGltfImportsWhatItCanCarry) {
    // Every URI is refused, so a JSON glTF carries no buffer: materials and nodes only.
    auto model = load_glb(text_bytes(
        R"({"asset":{"version":"2.0"},"materials":[{"pbrMetallicRoughness":{"roughnessFactor":0.5},)"
        R"("normalTexture":{"index":0,"scale":2}}],"textures":[{}],"nodes":[{"translation":[1,2,3]}]})"));
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    EXPECT_TRUE(model->primitives.empty());
    ASSERT_EQ(model->materials.size(), 1u);
    EXPECT_EQ(model->materials[0].roughness_factor, 0.5f);
    // The JSON gives no metallicFactor, so the glTF default of 1 has to be filled in.
    EXPECT_EQ(model->materials[0].metallic_factor, 1.0f);
    // A texture without source names no image; its scale stays with the normal slot.
    EXPECT_FALSE(model->materials[0].normal_texture.has_value());
    EXPECT_EQ(model->materials[0].normal_scale, 2.0f);
}

TEST(GltfLoad, SkinnedStripImportsSkinRestPoseAndClip) {
    auto model = load_glb(engine_test_support::skinned_strip_glb());
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    ASSERT_TRUE(model->skin.has_value());
    const SkinData& s = *model->skin;
    // These are node indices in the file, not positions in the skin's own list.
    EXPECT_EQ(s.joints, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(s.parents, (std::vector<std::optional<std::size_t>>{std::nullopt, 0}));
    EXPECT_EQ(s.rest_translations[1], (Vec3{0, 1, 0}));
    EXPECT_EQ(s.rest_rotations[0], (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(s.rest_scales[0], (Vec3{1, 1, 1}));
    ASSERT_EQ(s.inverse_bind_matrices.size(), 2u);
    // Matrices are column-major, so element 13 is the y translation. The second joint rests one
    // unit up, and its inverse bind matrix moves it back down by one.
    EXPECT_EQ(s.inverse_bind_matrices[1][13], -1.0f);
    const Primitive& p = model->primitives.at(0);
    ASSERT_TRUE(p.joints && p.weights);
    EXPECT_EQ((*p.joints)[2], (std::array<std::uint16_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ((*p.weights)[2], (Vec4{0.5f, 0.5f, 0, 0}));
    EXPECT_TRUE(p.tangents.empty());
    ASSERT_EQ(model->animations.size(), 1u);
    const AnimationData& a = model->animations[0];
    EXPECT_EQ(a.name, "wave");
    ASSERT_EQ(a.channels.size(), 1u);
    EXPECT_EQ(a.channels[0].joint, 1u);
    EXPECT_EQ(a.channels[0].path, ChannelPath::Rotation);
    EXPECT_EQ(a.channels[0].times, (std::vector<float>{0, 0.5f, 1}));
    // A rotation key is a quaternion of four floats, so three times need 3 x 4 = 12 values, kept
    // as one flat list.
    EXPECT_EQ(a.channels[0].values.size(), 12u);
}

TEST(GltfLoad, JointMatrixIsDecomposedIntoItsRestPose) {
    // Scale 2 on x, a quarter turn about z, then a move by (3, 4, 5), column-major.
    const std::string doc =
        R"({"asset":{"version":"2.0"},"nodes":[{"matrix":[0,2,0,0, -1,0,0,0, 0,0,1,0, 3,4,5,1]}],)"
        R"("skins":[{"joints":[0]}]})";
    // The first column (0,2,0) has length 2, which is the x scale, and once divided by it points
    // along y, which is x after a quarter turn about z. The second column has length 1. The last
    // column is the translation and is taken as it stands.
    auto model = load_glb(text_bytes(doc));
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    const SkinData& s = *model->skin;
    // A skin that gives no inverse bind matrices yields an empty list and not a list of
    // identities, so code that uses the skin must handle both forms.
    EXPECT_TRUE(s.inverse_bind_matrices.empty());
    EXPECT_EQ(s.rest_translations[0], (Vec3{3, 4, 5}));
    EXPECT_NEAR(s.rest_scales[0][0], 2, 1e-6);
    EXPECT_NEAR(s.rest_scales[0][1], 1, 1e-6);
    // A turn of 90 degrees about z is the quaternion (0, 0, sin 45, cos 45), hence the same 0.7071
    // in z and w.
    EXPECT_NEAR(s.rest_rotations[0][2], 0.70710678f, 1e-6);
    EXPECT_NEAR(s.rest_rotations[0][3], 0.70710678f, 1e-6);
}

// One row of the refusal table: a label for the failure trace, the complete file to load, and what
// the error must say.
struct Refusal {
    const char* name;
    Bytes file;
    // Compared as a prefix, so a row may end at a colon and leave the detailed reason after it
    // open.
    const char* message;
};

// Overwrites four bytes at a byte offset in a copy, so one good file can serve several rows. In a
// GLB, offset 4 holds the version, 8 the total length and 12 the length of the first chunk. The
// memcpy avoids any need for alignment.
Bytes with_u32(Bytes b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
}

// Zero-filled binary chunks of four and eight bytes. The parentheses matter, since braces would
// make one-element vectors holding the number itself.
const Bytes FOUR(4), EIGHT(8);

std::vector<Refusal> refusals() {
    const Bytes triangle = triangle_writer().finish(TRIANGLE);
    // The calls below fix the accessor numbers that clip is given: 1 good times, 2 two VEC3
    // values, 3 times running backwards, 4 a single VEC3, 5 an accessor with no data, 6 three
    // scalars, 7 an empty list, 8 times ending in a NaN. Inserting a call shifts the later ones
    // and makes the rows test something else.
    GlbWriter anim = triangle_writer();
    anim.floats({0, 1}, "SCALAR");
    anim.floats({0, 0, 0, 1, 1, 1}, "VEC3");
    anim.floats({1, 0}, "SCALAR");
    anim.floats({0, 0, 0}, "VEC3");
    // Has a count but names no buffer view. The importer reports such an accessor as having no
    // keyframe times or values, depending on which side of the sampler uses it.
    anim.accessor(R"({"componentType":5126,"count":2,"type":"SCALAR"})");
    anim.floats({0, 1, 2}, "SCALAR");
    anim.floats({}, "SCALAR");
    anim.floats({0, std::numeric_limits<float>::quiet_NaN()}, "SCALAR");
    // Node 0 carries the mesh and is no joint, node 1 is the joint of the first skin, and node 2
    // belongs only to the second skin. Since just the first skin is imported, a channel on node 2
    // is refused like one on node 0.
    const std::string nodes = R"("nodes":[{"mesh":0},{},{}],"skins":[{"joints":[1]},{"joints":[2]}])";
    // Builds a file with one animation of one channel, where input is the accessor of the times
    // and output that of the values. For example clip(3, 2, 1, "translation") gives a valid joint
    // and valid values but the times 1, 0.
    auto clip = [&](int input, int output, int node, const char* path) {
        return anim.finish(TRIANGLE + "," + nodes + R"(,"animations":[{"samplers":[{"input":)" +
                           std::to_string(input) + R"(,"output":)" + std::to_string(output) +
                           R"(}],"channels":[{"sampler":0,"target":{"node":)" + std::to_string(node) +
                           R"(,"path":")" + path + R"("}}]}])");
    };
    GlbWriter jpeg;
    // No texture or material uses this image, yet the import must still fail, because every image
    // in the file is decoded.
    const std::size_t jpeg_view = jpeg.view(Bytes{0xff, 0xd8, 0xff, 0xe0});
    GlbWriter bad_png;
    bad_png.view(Bytes{1, 2, 3, 4});
    // A 1x1 picture whose one pixel byte is changed, its chunk CRCs fixed: only the zlib checksum,
    // alone in the last image chunk, tells.
    engine_test_support::PngLayout damaged = engine_test_support::rgb_png(1, 1, {10, 20, 30});
    // Changes the pixel after the stream and its checksum were made, so the two no longer agree.
    // The file is assembled only later, by file(), which is why the chunk CRCs match the changed
    // bytes.
    damaged.stream[damaged.pixel_offset(0, 0)] ^= 1;
    // A zlib stream ends with a four-byte checksum, so this split leaves it by itself in the final
    // chunk. A decoder that stopped once it had all the pixels would accept the picture.
    damaged.idat_splits = {damaged.stream.size() - 4};
    GlbWriter damaged_png;
    damaged_png.view(damaged.file());
    GlbWriter ibm = triangle_writer();
    // 32 floats make two 4x4 matrices, one more than the single joint of the skin that uses them.
    ibm.floats(std::vector<float>(32, 0), "MAT4");

    // The numbers in the rows sit just past what fits. Two translation keys need 2 x 3 = 6 floats,
    // but accessor 4 holds 3. Three morph weights cannot be shared evenly between two times. A
    // 9-byte buffer is set against a chunk of 8.
    return {
        {"bad magic", Bytes{'g', 'l', 'T', 'x', 2, 0, 0, 0}, "not a readable glTF/GLB: "},
        {"bad version", with_u32(triangle, 4, 1),
         "not a readable glTF/GLB: the GLB container is version 1, not 2"},
        {"bad length", with_u32(triangle, 8, 4096), "not a readable glTF/GLB: the GLB header gives a length"},
        {"chunk past the end", with_u32(triangle, 12, 1u << 30),
         "not a readable glTF/GLB: a GLB chunk reaches past the end of the file"},
        {"dangling index",
         triangle_writer().finish(R"("meshes":[{"primitives":[{"attributes":{"POSITION":7}}]}])"),
         "not a readable glTF/GLB: accessor index 7 is out of range (1 exist)"},
        {"buffer without chunk", text_bytes(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4}]})"),
         "glTF buffer names the binary chunk, but the GLB carries none"},
        {"data uri buffer",
         text_bytes(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":1,"uri":"data:,A"}]})"),
         "glTF buffer lives in an external resource (data:,A); this loader reads only self-contained GLB"},
        {"uri buffer in glb",
         engine_test_support::glb_container(
             R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"a.bin"}]})", &FOUR),
         "glTF buffer lives in an external resource (a.bin); this loader reads only self-contained GLB"},
        {"buffer longer than chunk",
         engine_test_support::glb_container(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":9}]})",
                                            &EIGHT),
         "glTF buffer needs 9 bytes but the binary chunk holds 8"},
        {"uri image", triangle_writer().finish(R"("images":[{"uri":"a.png"}])"),
         "texture image lives in an external resource (a.png); this loader reads only self-contained GLB"},
        {"unused jpeg",
         jpeg.finish(R"("images":[{"bufferView":)" + std::to_string(jpeg_view) +
                     R"(,"mimeType":"image/jpeg"}])"),
         "embedded texture has type image/jpeg; this loader decodes PNG through the engine's own image path"},
        {"broken png", bad_png.finish(R"("images":[{"bufferView":0,"mimeType":"image/png"}])"),
         "texture image: "},
        {"damaged png pixels", damaged_png.finish(R"("images":[{"bufferView":0,"mimeType":"image/png"}])"),
         "texture image: cannot read pixels of png: "},
        {"inverse binds mismatch",
         ibm.finish(TRIANGLE + R"(,"nodes":[{},{}],"skins":[{"joints":[0],"inverseBindMatrices":1}])"),
         "a skin has 1 joints but 2 inverse bind matrices"},
        {"missing position",
         triangle_writer().finish(R"("meshes":[{"primitives":[{"attributes":{"NORMAL":0}}]}])"),
         "a mesh primitive has no POSITION attribute"},
        {"missing times", clip(5, 2, 1, "translation"), "an animation channel has no keyframe times"},
        {"missing values", clip(1, 5, 1, "translation"), "an animation channel has no keyframe values"},
        {"joint of the second skin", clip(1, 2, 2, "translation"),
         "an animation channel targets a node that is not a skin joint"},
        {"no joint", clip(1, 2, 0, "scale"), "an animation channel targets a node that is not a skin joint"},
        {"times go backwards", clip(3, 2, 1, "translation"),
         "an animation channel's keyframe time 1 is not finite or goes backwards"},
        {"empty times", clip(7, 2, 1, "translation"), "an animation channel has no keyframe times"},
        {"time not a number", clip(8, 2, 1, "translation"),
         "an animation channel's keyframe time 1 is not finite or goes backwards"},
        {"too few values", clip(1, 4, 1, "translation"),
         "an animation channel has 2 keyframe times but 3 values, which do not fit them"},
        {"weights do not fit", clip(1, 6, 0, "weights"),
         "an animation channel has 2 keyframe times but 3 values, which do not fit them"},
    };
}

TEST(GltfLoad, RefusalsAreModelInvalidWithTheirMessage) {
    // The trace names the row, without which a failure in this loop would not show which file
    // caused it.
    for (const Refusal& r : refusals()) {
        SCOPED_TRACE(r.name);
        EXPECT_THAT(load_glb(r.file), FailsWith(ErrorCode::MODEL_INVALID));
        EXPECT_THAT(load_glb(r.file),
                    AllOf(MessageThat(StartsWith(r.message)), HasNoFile(), HasNoAsset(), HasNoHint()));
    }
}

// An accessor that does not fit its view does not fail the import: the attribute comes back empty
// and the rest of the primitive is kept. The first bad one starts at 12 and needs 36 bytes, so it
// ends at 48 in a view of 36.
TEST(GltfLoad, AccessorOutsideItsBufferReadsAsEmpty) {
    GlbWriter glb = triangle_writer();
    glb.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    // Normals whose range ends one element past their view, and texture coordinates whose
    // offset would wrap around 64 bits.
    glb.accessor(R"({"bufferView":1,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC3"})");
    // The offset is 2^64 - 4, so adding the 8 bytes of one VEC2 wraps round to 4, which would pass
    // a plain comparison with the view's 36 bytes.
    glb.accessor(
        R"({"bufferView":1,"byteOffset":18446744073709551612,"componentType":5126,"count":1,"type":"VEC2"})");
    // The count is 2^62, and at four bytes each the size wraps to exactly 0. A range check has to
    // avoid the multiplication or catch its overflow.
    glb.accessor(R"({"bufferView":1,"componentType":5125,"count":4611686018427387904,"type":"SCALAR"})");
    auto model = load_glb(glb.finish(
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":2,"TEXCOORD_0":3},"indices":4}]}])"));
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    const Primitive& p = model->primitives[0];
    EXPECT_EQ(p.positions.size(), 3u);
    EXPECT_TRUE(p.normals.empty());
    EXPECT_TRUE(p.uvs.empty());
    EXPECT_TRUE(p.indices.empty());
}

// The reverse of the refused case where the buffer is longer than its chunk: surplus bytes at the
// end of the chunk are ignored.
TEST(GltfLoad, ChunkLongerThanTheBufferImports) {
    GlbWriter glb = triangle_writer();
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)" +
        TRIANGLE + "}";
    Bytes bin = glb.data();
    // Grows the 36 bytes of positions to 64, while the JSON still declares a buffer of 36.
    bin.resize(64, 0xee);
    auto model = load_glb(engine_test_support::glb_container(json, &bin));
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    EXPECT_EQ(model->primitives[0].positions[1], (Vec3{1, 0, 0}));
}

// Input and result for one triangle. Empty uvs or indices mean that the file leaves them out
// altogether, and an empty expected list means that no tangents may be made.
struct TangentCase {
    const char* name;
    // Flat floats, three per vertex. There must be nine, because the check on the imported normals
    // reads all of them by index.
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint32_t> indices;
    std::vector<Vec4> expected;
};

TEST(GltfLoad, TangentsAreGeneratedOrLeftEmpty) {
    const std::vector<float> up = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uv = {0, 0, 1, 0, 0, 1};
    // The edges in texture space are (1,1) and (2,2), whose determinant 1 x 2 - 2 x 1 is zero, so
    // they give no tangent direction.
    const std::vector<float> collinear = {0, 0, 1, 1, 2, 2};
    // In the first row u grows along x, so the tangent is x with sign +1; turning v over keeps x
    // and makes the sign -1. The fallback results equal the cross product of the normal with an
    // axis not parallel to it: z cross x is y, and x cross y is z.
    const std::vector<TangentCase> cases = {
        {"from the uvs", up, uv, {}, {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}},
        {"flipped v", up, {0, 0, 1, 0, 0, -1}, {}, {{1, 0, 0, -1}, {1, 0, 0, -1}, {1, 0, 0, -1}}},
        {"collinear uvs on +z fall back to x", up, collinear, {}, {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}}},
        {"collinear uvs on +x fall back to y",
         {1, 0, 0, 1, 0, 0, 1, 0, 0},
         collinear,
         {},
         {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
        {"index count not a multiple of three", up, uv, {0, 1, 2, 0}, {}},
        {"index equal to the vertex count", up, uv, {0, 1, 3}, {}},
        {"no uvs", up, {}, {}, {}},
    };
    for (const TangentCase& c : cases) {
        SCOPED_TRACE(c.name);
        GlbWriter glb = triangle_writer();
        glb.floats(c.normals, "VEC3");
        std::string attributes = R"("POSITION":0,"NORMAL":1)";
        // The writer returns the new accessor's number, so the JSON stays right whether or not
        // texture coordinates come before the indices.
        if (!c.uvs.empty()) attributes += R"(,"TEXCOORD_0":)" + std::to_string(glb.floats(c.uvs, "VEC2"));
        std::string indices;
        if (!c.indices.empty()) indices = R"(,"indices":)" + std::to_string(glb.u32s(c.indices, "SCALAR"));
        auto model = load_glb(
            glb.finish(R"("meshes":[{"primitives":[{"attributes":{)" + attributes + "}" + indices + "}]}]"));
        ASSERT_TRUE(model.has_value()) << model.error().to_text();
        EXPECT_EQ(model->primitives[0].tangents, c.expected);
        // Indices that rule out tangents, such as four of them or a 3 with only three vertices,
        // are still imported unchanged.
        EXPECT_EQ(model->primitives[0].indices, c.indices);
        // The normals as given, whether the tangents were made, refused on the way or not begun.
        EXPECT_EQ(model->primitives[0].normals,
                  (std::vector<Vec3>{{c.normals[0], c.normals[1], c.normals[2]},
                                     {c.normals[3], c.normals[4], c.normals[5]},
                                     {c.normals[6], c.normals[7], c.normals[8]}}));
    }
}

// Tangents made from normals stored as normalised 16-bit integers, next to float ones.
TEST(GltfLoad, NarrowNormalsMakeTheSameTangentsAsFloatOnes) {
    const std::vector<float> uv = {0, 0, 1, 0, 0, 1};
    // Slot 0 holds the result from float normals and slot 1 that from 16-bit ones, matching the
    // loop variable.
    std::vector<Vec3> normals[2];
    std::vector<Vec4> tangents[2];
    for (int narrow = 0; narrow < 2; ++narrow) {
        GlbWriter glb = triangle_writer();
        if (narrow) {
            // A normalised signed 16-bit value is divided by 32767, so these become exactly 1 and
            // can be compared without a tolerance.
            const std::int16_t up[] = {0, 0, 32767, 0, 0, 32767, 0, 0, 32767};
            const std::size_t view = glb.view({reinterpret_cast<const std::uint8_t*>(up), sizeof up});
            glb.accessor(R"({"bufferView":)" + std::to_string(view) +
                         R"(,"componentType":5122,"normalized":true,"count":3,"type":"VEC3"})");
        } else {
            glb.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
        }
        // Either branch above adds one accessor, so the normals are number 1 and these coordinates
        // number 2 in both passes, and the same JSON fits both.
        glb.floats(uv, "VEC2");
        auto model = load_glb(glb.finish(
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2}}]}])"));
        ASSERT_TRUE(model.has_value()) << model.error().to_text();
        normals[narrow] = model->primitives[0].normals;
        tangents[narrow] = model->primitives[0].tangents;
    }
    EXPECT_EQ(normals[1], (std::vector<Vec3>(3, Vec3{0, 0, 1})));
    EXPECT_EQ(normals[1], normals[0]);
    EXPECT_EQ(tangents[1], (std::vector<Vec4>(3, Vec4{1, 0, 0, 1})));
    EXPECT_EQ(tangents[1], tangents[0]);
}

// Interleaved, normalised and narrow data read as the same values as tightly packed wide data.
TEST(GltfLoad, AccessorLayoutsReadTheSameValues) {
    Bytes bin;
    // Appends raw bytes and pads to a multiple of four, so that the next array starts aligned. The
    // three bytes of index8 at 72 are followed by one of padding, which puts index16 at 76.
    const auto put = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bin.insert(bin.end(), p, p + size);
        while (bin.size() % 4 != 0) bin.push_back(0);
    };
    // Three vertices, each a position and a texture coordinate side by side (stride 20).
    const float interleaved[] = {0, 0, 0, 0, 0.5f, 1, 0, 0, 1, 0.25f, 0, 1, 0, 0.75f, 1};
    const std::uint16_t uv16[] = {0, 65535, 32768, 0, 65535, 32768};
    // The same three indices in each width the importer reads. They are out of order so that a
    // list which was dropped or renumbered would show.
    const std::uint8_t index8[] = {2, 0, 1};
    const std::uint16_t index16[] = {2, 0, 1};
    const std::uint32_t index32[] = {2, 0, 1};
    const std::uint8_t joints8[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::uint16_t joints16[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The order of these calls and the padding fix the byte offsets written out in the JSON below:
    // 0, 60, 72, 76, 84, 96 and 108. A change to an array's size or place has to be repeated
    // there.
    put(interleaved, sizeof interleaved);
    put(uv16, sizeof uv16);
    put(index8, sizeof index8);
    put(index16, sizeof index16);
    put(index32, sizeof index32);
    put(joints8, sizeof joints8);
    put(joints16, sizeof joints16);
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
        R"(}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":60,"byteStride":20},)"
        R"({"buffer":0,"byteOffset":60,"byteLength":12},{"buffer":0,"byteOffset":72,"byteLength":3},)"
        R"({"buffer":0,"byteOffset":76,"byteLength":6},{"buffer":0,"byteOffset":84,"byteLength":12},)"
        R"({"buffer":0,"byteOffset":96,"byteLength":12},{"buffer":0,"byteOffset":108,"byteLength":24}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC2"},)"
        R"({"bufferView":1,"componentType":5123,"normalized":true,"count":3,"type":"VEC2"},)"
        R"({"bufferView":2,"componentType":5121,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":3,"componentType":5123,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":4,"componentType":5125,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":5,"componentType":5121,"count":3,"type":"VEC4"},)"
        R"({"bufferView":6,"componentType":5123,"count":3,"type":"VEC4"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1,"JOINTS_0":6},"indices":3},)"
        R"({"attributes":{"POSITION":0,"TEXCOORD_0":2,"JOINTS_0":7},"indices":4},)"
        R"({"attributes":{"POSITION":0,"TEXCOORD_0":2},"indices":5}]}]})";
    auto model = load_glb(engine_test_support::glb_container(json, &bin));
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    ASSERT_EQ(model->primitives.size(), 3u);
    // 32768 of 65535 is slightly more than a half, so comparing with 0.5 would fail.
    const float half = 32768.0f / 65535.0f;
    const std::vector<Vec2> narrow_uvs = {{0, 1}, {half, 0}, {1, half}};
    const std::vector<std::array<std::uint16_t, 4>> joints = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
    // The primitives differ in index width, 8, 16 and 32 bits, and must end up with the same
    // 32-bit list.
    for (const Primitive& p : model->primitives) {
        EXPECT_EQ(p.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        EXPECT_EQ(p.indices, (std::vector<std::uint32_t>{2, 0, 1}));
    }
    EXPECT_EQ(model->primitives[0].uvs, (std::vector<Vec2>{{0, 0.5f}, {1, 0.25f}, {0.75f, 1}}));
    EXPECT_EQ(model->primitives[1].uvs, narrow_uvs);
    EXPECT_EQ(model->primitives[2].uvs, narrow_uvs);
    EXPECT_EQ(model->primitives[0].joints, joints);
    EXPECT_EQ(model->primitives[1].joints, joints);
}

TEST(GltfLoad, MorphTargetsWeightsAndChannelsImport) {
    GlbWriter glb = triangle_writer();
    glb.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    glb.floats({0, 1}, "SCALAR");
    glb.floats({0, 1}, "SCALAR");
    // Accessor 1 is the target's position offsets, 2 the times and 3 the weights. With one morph
    // target, two times need 2 x 1 weights. The channel is accepted although node 0 is no joint,
    // because its path is weights.
    auto model = load_glb(glb.finish(
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":1,"TANGENT":1}]}],)"
        R"("weights":[0.25]}],"nodes":[{"mesh":0}],)"
        R"("animations":[{"samplers":[{"input":2,"output":3,"interpolation":"STEP"}],)"
        R"("channels":[{"sampler":0,"target":{"node":0,"path":"weights"}}]},{}])"));
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    const Primitive& p = model->primitives[0];
    ASSERT_EQ(p.morph_targets.size(), 1u);
    EXPECT_EQ(p.morph_targets[0].positions.size(), 3u);
    // The target has no NORMAL, so the list is empty and not filled with zeros.
    EXPECT_TRUE(p.morph_targets[0].normals.empty());
    // The default weights are written on the mesh in glTF, and the importer hands them to the
    // primitive.
    EXPECT_EQ(p.morph_weights, std::vector<float>{0.25f});
    // The second animation is an empty object and is still kept, so positions in this list match
    // those in the file.
    ASSERT_EQ(model->animations.size(), 2u);
    ASSERT_EQ(model->animations[0].morph_channels.size(), 1u);
    EXPECT_EQ(model->animations[0].morph_channels[0].interpolation, Interpolation::Step);
    EXPECT_EQ(model->animations[0].morph_channels[0].weights, (std::vector<float>{0, 1}));
    EXPECT_FALSE(model->animations[1].name.has_value());
}

TEST(GltfLoad, PathLoadNamesTheFile) {
    TempDir dir("glb");
    // The reason after the path is the operating system's own text for a file that does not exist.
    EXPECT_THAT(load_glb_path(dir / "missing.glb"),
                FailsWith(ErrorCode::IO_READ_FAILED,
                          "cannot read " + (dir / "missing.glb").string() + ": No such file or directory"));
    // Plain JSON under a .glb name: the contents decide the format, so the refusal is about the
    // mesh and not the container. The path then goes in front of load_glb's own message.
    const auto path = dir.write(
        "bad.glb", "{\"asset\":{\"version\":\"2.0\"},\"meshes\":[{\"primitives\":[{\"attributes\":{}}]}]}");
    EXPECT_THAT(
        load_glb_path(path),
        FailsWith(ErrorCode::MODEL_INVALID, path.string() + ": a mesh primitive has no POSITION attribute"));
    const auto cube = engine_test_support::cube_glb();
    // Built from a pair of iterators, so the zero bytes inside the binary file are kept.
    const auto good = dir.write("cube.glb", std::string(cube.begin(), cube.end()));
    // Compares whole results, so a field that only one of the two ways of loading filled in would
    // fail here.
    EXPECT_EQ(load_glb_path(good), load_glb(cube));
}

}  // namespace
}  // namespace engine_assets
