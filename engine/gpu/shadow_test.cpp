/*
 * Checks the shadow map's shape and the direction of its depth comparison on a headless device.
 * The comparison test fills a map with one known depth, then samples it in a full-screen draw with
 * reference depths below, at and above that value. The lit fraction ends up in the red channel,
 * which is read back as a byte.
 */
#include "engine/gpu/shadow.hpp"

#include <gtest/gtest.h>

#include "engine/gpu/target.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_gpu {
namespace {

using engine_test_support::draw;
using engine_test_support::fullscreen_pipeline;
using engine_test_support::HeadlessTest;

namespace gpu = platform_gpu;

TEST_F(HeadlessTest, ShadowMapOfSize1024IsOneLayerAndOneMip) {
    ShadowMap m = ShadowMap(ctx(), SHADOW_MAP_SIZE);
    EXPECT_EQ(m.size, 1024u);
    EXPECT_EQ(m.view.size(), (gpu::Extent3d{1024, 1024, 1}));
    EXPECT_EQ(m.view.format(), gpu::TextureFormat::Depth32Float);
    EXPECT_EQ(m.view.sample_count(), 1u);
}

// Samples the shadow map through its own bind group (group 0) with the reference depth from a
// uniform at group 1 binding 0, and writes the lit fraction to red.
constexpr const char* SAMPLE = R"(
layout(binding = 0) uniform sampler2DShadow shadow_map;
layout(std140, binding = 16) uniform Reference { vec4 reference; };
layout(location = 0) out vec4 out_color;
void fs() { out_color = vec4(texture(shadow_map, vec3(0.5, 0.5, reference.x)), 0.0, 0.0, 1.0); }
)";

TEST_F(HeadlessTest, ComparisonCountsAReferenceEqualToTheStoredDepthAsLit) {
    const gpu::Device& device = ctx().device();
    ShadowMap m = ShadowMap(ctx(), 16);
    {
        // The pass draws nothing: its clear value alone leaves 0.5 in the map. A float holds 0.5
        // exactly, so the equal case below does not hang on rounding.
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = m.view;
        depth.depth_clear_value = 0.5f;
        gpu::RenderPassDescriptor rp;
        rp.label = "shadow";
        rp.depth_stencil_attachment = depth;
        gpu::CommandEncoder e = device.create_command_encoder();
        e.begin_render_pass(rp).end();
        ctx().queue().submit(e.finish());
    }
    gpu::BindGroupLayoutEntry u;
    u.binding = 0;
    u.visibility = gpu::ShaderStage::FRAGMENT;
    u.type = gpu::BindingType::UniformBuffer;
    gpu::BindGroupLayout ulayout = device.create_bind_group_layout({"reference", {u}});
    // The layouts are listed in group order, map first and uniform second, and the bind groups
    // passed to draw must follow the same order.
    gpu::RenderPipeline pipeline =
        fullscreen_pipeline(ctx(), {.label = "sample", .source = SAMPLE, .layouts = {m.layout, ulayout}});
    ASSERT_TRUE(pipeline.is_valid());

    struct Case {
        float reference;
        std::uint8_t lit;
    };
    // Against a stored 0.5, references 0.25 and 0.5 pass less-or-equal and give 1.0, stored as
    // 255, while 0.75 fails and gives 0. The texels are all equal, so linear filtering has nothing
    // to blend.
    for (Case c : {Case{0.25f, 255}, Case{0.5f, 255}, Case{0.75f, 0}}) {
        // A std140 vec4 takes 16 bytes, hence four floats although the shader reads x alone.
        const float ref[4] = {c.reference, 0, 0, 0};
        gpu::Buffer ubuf =
            device.create_buffer_init("reference", std::as_bytes(std::span(ref)), gpu::BufferUsage::UNIFORM);
        gpu::BindGroup ugroup =
            device.create_bind_group({"reference", ulayout, {gpu::BindGroupEntry::of_buffer(0, ubuf)}});
        RenderTarget t = RenderTarget(ctx(), 2, 2);
        draw(ctx(), t, pipeline, {.bind_groups = {m.bind_group, ugroup}});
        auto bytes = t.read_rgba8(ctx());
        ASSERT_TRUE(bytes);
        EXPECT_EQ((*bytes)[0], c.lit) << "reference " << c.reference;
    }
}

}  // namespace
}  // namespace engine_gpu
