/*
 * Checks the GLB writer from two sides: the container field by field at fixed offsets, and
 * GlbBuffer by comparing its JSON exactly and then loading the finished file through load_glb. The
 * expected indices and offsets follow from the order of the accessor calls, so a call added or
 * moved changes the numbers after it.
 */
#include "engine/assets/glb_write.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/gltf_load.hpp"
#include "platform/json/tree.hpp"

namespace engine_assets {
namespace {

using platform_json::json_object;
using platform_json::json_text;
using platform_json::TextValue;

// Puts the lowest byte first whatever the host's byte order. The top byte is cast before its
// shift, since 0x80 or more shifted by 24 does not fit the int it is promoted to.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The container: each chunk padded to 4 bytes (the JSON with blanks, the data with zeros), the
// lengths in the header, and no binary chunk for a document without one.
TEST(GlbFile, PadsEachChunkAndCountsTheWholeFile) {
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
    const auto file = glb_file(R"({"a":1})", &data);
    // The header, a chunk header and 7 bytes of JSON padded to 8, then a chunk header and 5 bytes
    // of data padded to 8: 44 bytes.
    ASSERT_EQ(file.size(), 12u + 8 + 8 + 8 + 8);
    EXPECT_EQ(u32_at(file, 0), 0x46546C67u);
    EXPECT_EQ(u32_at(file, 4), 2u);
    EXPECT_EQ(u32_at(file, 8), file.size());
    EXPECT_EQ(u32_at(file, 12), 8u);
    EXPECT_EQ(u32_at(file, 16), 0x4E4F534Au);
    EXPECT_EQ(std::string(file.begin() + 20, file.begin() + 28), "{\"a\":1} ");
    EXPECT_EQ(u32_at(file, 28), 8u);
    EXPECT_EQ(u32_at(file, 32), 0x004E4942u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 36, file.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));

    // This text is 27 bytes long, so one blank brings it to 28.
    const auto bare = glb_file(R"({"asset":{"version":"2.0"}})", nullptr);
    EXPECT_EQ(bare.size(), 12u + 8 + 28);
    EXPECT_EQ(u32_at(bare, 8), bare.size());
}

// Views start on 4-byte boundaries and name their targets; accessors count elements and carry
// their bounds when asked. The importer reads back what was written.
TEST(GlbBuffer, WritesWhatTheImporterReadsBack) {
    GlbBuffer buffer;
    const std::vector<float> positions = {0, 0, 0, 2, -1, 0, 0, 3, 0.5f};
    // One 2-byte value ends the chunk at 38 bytes, which forces two zeros before the next view at
    // 40.
    const std::vector<std::uint16_t> odd = {7};
    const std::vector<std::uint32_t> indices = {0, 1, 2};
    EXPECT_EQ(
        buffer.accessor(std::span<const float>(positions), 3, GLB_FLOAT, "VEC3", GLB_ARRAY_BUFFER, true), 0u);
    EXPECT_EQ(buffer.accessor(std::span<const std::uint16_t>(odd), 1, GLB_UNSIGNED_SHORT, "SCALAR"), 1u);
    EXPECT_EQ(buffer.accessor(std::span<const std::uint32_t>(indices), 1, GLB_UNSIGNED_INT, "SCALAR",
                              GLB_ELEMENT_ARRAY_BUFFER),
              2u);
    EXPECT_EQ(json_text(buffer.views()), R"([{"buffer":0,"byteOffset":0,"byteLength":36,"target":34962},)"
                                         R"({"buffer":0,"byteOffset":36,"byteLength":2},)"
                                         R"({"buffer":0,"byteOffset":40,"byteLength":12,"target":34963}])");
    EXPECT_EQ(
        json_text(buffer.accessors()),
        R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0.0,-1.0,0.0],"max":[2.0,3.0,0.5]},)"
        R"({"bufferView":1,"componentType":5123,"count":1,"type":"SCALAR"},)"
        R"({"bufferView":2,"componentType":5125,"count":3,"type":"SCALAR"}])");
    // 36 bytes of positions, 2 for the short, 2 of padding and 12 of indices.
    EXPECT_EQ(buffer.bin().size(), 52u);

    // The mesh uses accessors 0 and 2; accessor 1 is there to upset the alignment between them.
    // The document is put together after the last accessor call, so the byte length and both lists
    // are final.
    const TextValue doc = json_object(
        {{"asset", json_object({{"version", TextValue::of_text("2.0")}})},
         {"buffers",
          TextValue::of_seq({json_object({{"byteLength", TextValue::of_unsigned(buffer.bin().size())}})})},
         {"bufferViews", buffer.views()},
         {"accessors", buffer.accessors()},
         {"meshes",
          TextValue::of_seq({json_object(
              {{"primitives", TextValue::of_seq({json_object(
                                  {{"attributes", json_object({{"POSITION", TextValue::of_unsigned(0)}})},
                                   {"indices", TextValue::of_unsigned(2)}})})}})})}});
    auto model = load_glb(glb_file(json_text(doc), &buffer.bin()));
    ASSERT_TRUE(model) << model.error().to_text();
    ASSERT_EQ(model->primitives.size(), 1u);
    EXPECT_EQ(model->primitives[0].positions,
              (std::vector<std::array<float, 3>>{{0, 0, 0}, {2, -1, 0}, {0, 3, 0.5f}}));
    EXPECT_EQ(model->primitives[0].indices, indices);
}

}  // namespace
}  // namespace engine_assets
