/*
 * Draws into or clears offscreen targets on a headless device, reads them back and compares bytes.
 * The cases cover row padding, a lost device, sizes the device refuses, the order of rows, depth
 * testing and the resolve of 4x samples. Tests that read pixels take the same path: record or
 * draw, submit, then read_rgba8, whose tightly packed result the pixel helper indexes with y
 * counted from the top.
 */
#include "engine/gpu/target.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_gpu {
namespace {

using engine_test_support::draw;
using engine_test_support::FailsWith;
using engine_test_support::HeadlessTest;
using engine_test_support::render_pipeline;

namespace gpu = platform_gpu;
using Px = std::array<std::uint8_t, 4>;

// Expects tightly packed rows and does not check its range, so x and y must lie inside the image.
// In an 8-pixel-wide image, x 7 and y 0 start at byte 28, and x 0 and y 7 at byte 224.
Px pixel(const std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    std::size_t i = (std::size_t{y} * width + x) * 4;
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

TEST(RowPitch, PaddedToTheCopyAlignment) {
    struct Case {
        std::uint32_t width, pitch;
    };
    // 64 pixels fill 256 bytes exactly, and the 65th starts a second block. 1920 pixels take 7680
    // bytes, already 30 whole blocks, so nothing is added.
    for (Case c : {Case{1, 256}, Case{64, 256}, Case{65, 512}, Case{128, 512}, Case{1920, 7680}})
        EXPECT_EQ(padded_bytes_per_row(c.width), c.pitch) << c.width;
}

TEST_F(HeadlessTest, RedClearReadsBackAsBytesTwiceWithRowPaddingDropped) {
    // Width 65 needs 512-byte rows of which 260 bytes are pixels.
    RenderTarget t = RenderTarget(ctx(), 65, 3);
    EXPECT_EQ(t.padded_row_bytes(), 512u);
    EXPECT_EQ(t.readback_buffer().size(), 512u * 3);
    gpu::CommandEncoder e = ctx().device().create_command_encoder();
    t.begin_clear_pass(e, {1, 0, 0, 1});
    ctx().queue().submit(e.finish());
    // The second round fails if the first left the staging buffer mapped, since both use the same
    // one.
    for (int round = 0; round < 2; ++round) {
        auto bytes = t.read_rgba8(ctx());
        ASSERT_TRUE(bytes) << bytes.error().to_text();
        ASSERT_EQ(bytes->size(), 65u * 3 * 4);
        // Checks each pixel, not just the first: padding left in would show up from pixel 65 on,
        // where the second row begins.
        for (std::size_t i = 0; i < bytes->size(); i += 4)
            ASSERT_EQ((Px{(*bytes)[i], (*bytes)[i + 1], (*bytes)[i + 2], (*bytes)[i + 3]}),
                      (Px{255, 0, 0, 255}))
                << i;
    }
}

TEST_F(HeadlessTest, ReadBackOfALostDeviceIsAnError) {
    RenderTarget t = RenderTarget(ctx(), 4, 4);
    ctx().device().simulate_loss();
    auto bytes = t.read_rgba8(ctx());
    EXPECT_THAT(bytes, FailsWith(engine_core::ErrorCode::GPU_DEVICE_LOST));
    // Drops the messages that the deliberate loss caused, so that they do not count as unexpected
    // errors.
    errors_.clear();
}

TEST_F(HeadlessTest, ReadBackOfATargetWhoseTextureWasNeverCreatedIsAnError) {
    const std::uint32_t limit = ctx().device().limits().max_texture_dimension_2d;
    struct Case {
        std::uint32_t width, height;
    };
    // Too wide, too tall and empty are separate cases, as a check of one side alone would let
    // another through.
    for (Case c : {Case{limit + 1, 2}, Case{2, limit + 1}, Case{0, 4}}) {
        RenderTarget t = RenderTarget(ctx(), c.width, c.height);
        errors_.clear();  // the device said so when the texture was refused
        auto bytes = t.read_rgba8(ctx());
        ASSERT_FALSE(bytes) << c.width << "x" << c.height;
        EXPECT_EQ(bytes.error().code, engine_core::ErrorCode::INVALID_DIMENSIONS);
        EXPECT_NE(bytes.error().message.find(std::to_string(c.width) + "x" + std::to_string(c.height)),
                  std::string::npos)
            << bytes.error().message;
        EXPECT_NE(bytes.error().message.find(std::to_string(limit)), std::string::npos)
            << bytes.error().message;
        // The read gives up before it records any GPU work, so it adds no device error to the list
        // cleared above.
        EXPECT_TRUE(errors_.empty()) << errors_.front();
    }
    // A default-made target has no colour texture at all; the test for an empty handle comes
    // before the size comparison and catches it.
    auto none = RenderTarget().read_rgba8(ctx());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, engine_core::ErrorCode::INVALID_DIMENSIONS);
}

// The top half of clip space (y up) is the first rows of the read-back; depth is tested against
// the target's own depth attachment.
constexpr const char* TRIANGLES = R"(
#ifdef STAGE_VERTEX
layout(location = 0) out vec4 color;
void vs() {
    // Two triangles: a far red one over the whole top half, a near green one in its left part.
    const vec3 p[6] = vec3[6](vec3(-1, 0, 0.8), vec3(3, 0, 0.8), vec3(-1, 2, 0.8),
                              vec3(-1, 0, 0.2), vec3(0, 0, 0.2), vec3(-1, 1, 0.2));
    int i = gl_VertexID < 3 ? gl_VertexID + 3 : gl_VertexID - 3;   // near one first
    gl_Position = vec4(p[i].xy, p[i].z, 1.0);
    color = i < 3 ? vec4(1, 0, 0, 1) : vec4(0, 1, 0, 1);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 out_color;
void fs() { out_color = color; }
#endif
)";

class TriangleTest : public HeadlessTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TriangleTest, TopRowsFirstWithDepthTestAndOptionalMultisampling) {
    bool msaa = GetParam();
    RenderTarget t = RenderTarget(ctx(), 8, 8, msaa);
    // The pipeline's sample count has to match the attachments it draws into, so it is taken from
    // the target. Both triangles wind the same way, so back-face culling keeps both or drops both.
    gpu::RenderPipeline pipeline = render_pipeline(ctx(), {.label = "triangles",
                                                           .source = TRIANGLES,
                                                           .sample_count = t.sample_count(),
                                                           .cull = gpu::CullMode::Back,
                                                           .depth_test = true});
    ASSERT_TRUE(pipeline.is_valid());
    draw(ctx(), t, pipeline, {.vertices = 6, .clear = {0, 0, 1, 1}, .multisampled = msaa, .depth = true});

    auto bytes = t.read_rgba8(ctx());
    ASSERT_TRUE(bytes);
    // Row 3 has its centre at y = 1 - 2 * 3.5 / 8 = 0.125 and column 0 at x = -0.875, inside both
    // triangles. The red one comes later but lies at depth 0.8 behind 0.2, so green stays only if
    // the depth test works.
    EXPECT_EQ(pixel(*bytes, 8, 0, 3), (Px{0, 255, 0, 255}));  // near triangle wins, drawn first
    // The centre (0.875, 0.875) is outside the green triangle and inside the red one.
    EXPECT_EQ(pixel(*bytes, 8, 7, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*bytes, 8, 0, 7), (Px{0, 0, 255, 255}));  // bottom half: clear colour
    EXPECT_EQ(pixel(*bytes, 8, 7, 7), (Px{0, 0, 255, 255}));
}

// false draws straight into the single-sampled textures, true goes through the 4x ones; the
// expected pixels are the same because none of them lies on an edge.
INSTANTIATE_TEST_SUITE_P(Samples, TriangleTest, ::testing::Values(false, true));

TEST_F(HeadlessTest, MultisampledEdgeResolvesToAnInBetweenValue) {
    // A diagonal edge through 4x samples leaves some pixels neither fully red nor fully black.
    RenderTarget t = RenderTarget(ctx(), 8, 8, true);
    gpu::RenderPipeline pipeline = render_pipeline(ctx(), {.label = "edge",
                                                           .source = R"(
#ifdef STAGE_VERTEX
void vs() {
    const vec2 p[3] = vec2[3](vec2(-1, -1), vec2(1, -1), vec2(-1, 1));
    gl_Position = vec4(p[gl_VertexID], 0.5, 1.0);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) out vec4 out_color;
void fs() { out_color = vec4(1, 0, 0, 1); }
#endif
)",
                                                           .sample_count = 4});
    // The 4x samples may be discarded after the pass, since the read-back uses the resolved
    // single-sampled texture.
    draw(ctx(), t, pipeline, {.clear = {0, 0, 0, 1}, .multisampled = true, .store = gpu::StoreOp::Discard});
    auto bytes = t.read_rgba8(ctx());
    ASSERT_TRUE(bytes);
    int partial = 0;
    // The edge runs through the centres of the pixels whose column equals their row. One with two
    // of its four samples covered resolves to about half of 255; without a resolve, red would be 0
    // or 255 everywhere.
    for (std::size_t i = 0; i < bytes->size(); i += 4)
        if ((*bytes)[i] > 0 && (*bytes)[i] < 255) ++partial;
    EXPECT_GT(partial, 0);
    EXPECT_EQ(pixel(*bytes, 8, 0, 7)[0], 255);  // bottom-left inside
    EXPECT_EQ(pixel(*bytes, 8, 7, 0)[0], 0);    // top-right outside
}

}  // namespace
}  // namespace engine_gpu
