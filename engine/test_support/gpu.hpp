#pragma once
// GPU tests: a headless context per test whose GPU errors fail it, and the few lines every test
// repeats to draw one pipeline into an offscreen target.
//
//     TEST_F(HeadlessTest, PaintsRed) {
//         RenderTarget t = RenderTarget(ctx(), 4, 4);
//         auto pipeline = fullscreen_pipeline(ctx(), {"red", "layout(location = 0) out vec4 c; "
//                                                            "void fs() { c = vec4(1, 0, 0, 1); }"});
//         draw(ctx(), t, pipeline);
//         auto bytes = t.read_rgba8(ctx());
//     }

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_test_support {

// GL debug errors, shader failures and misuse the GPU layer detects fail the test; a test that
// provokes one on purpose clears `errors_`.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const engine_gpu::GpuContext& ctx() const { return *ctx_; }

    std::optional<engine_gpu::GpuContext> ctx_;
    std::vector<std::string> errors_;
};

// One module holding both stages, entry points "vs" and "fs", drawing into one RGBA8 colour.
struct PipelineSetup {
    std::string label;
    std::string source;
    std::vector<platform_gpu::BindGroupLayout> layouts{};
    std::uint32_t sample_count = 1;
    platform_gpu::CullMode cull{};  // no culling (spelt so that X11's None macro cannot reach it)
    bool depth_test = false;        // against a Depth32Float attachment, nearer passes
};
platform_gpu::RenderPipeline render_pipeline(const engine_gpu::GpuContext& ctx, const PipelineSetup& setup);

// The same with the vertex stage given: one triangle over the whole target with `uv` (0, 0) at
// the top-left pixel, in front of the fragment stage in `setup.source`.
platform_gpu::RenderPipeline fullscreen_pipeline(const engine_gpu::GpuContext& ctx, PipelineSetup setup);

struct DrawSetup {
    std::vector<platform_gpu::BindGroup> bind_groups{};  // set as groups 0, 1, ...
    std::uint32_t vertices = 3;
    platform_gpu::Color clear{};
    bool multisampled = false;  // draw into the target's multisampled views, resolving the colour
    bool depth = false;         // with the target's depth attachment
    platform_gpu::StoreOp store = platform_gpu::StoreOp::Store;
};
// Records one render pass into the target and submits it.
void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
          const platform_gpu::RenderPipeline& pipeline, const DrawSetup& setup = {});

}  // namespace engine_test_support
