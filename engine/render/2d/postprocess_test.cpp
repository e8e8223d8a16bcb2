/*
 * Checks bloom and grading at two levels: the list of passes with their uniform floats, and pixels
 * read back after a chain has run. The fixture supplies a fresh material registry per test, and
 * each picture is put into targets[0] with `current` set to 0 before the chain runs. The last test
 * drives the whole offscreen render with and without anti-aliasing and bloom.
 */
#include "engine/render/2d/postprocess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_test_support::pixel_at;

using engine_gpu::Compositor;
using engine_gpu::MaterialRegistry;
using engine_gpu::PassChain;
using engine_gpu::RenderTarget;

// Undoes the packing of the uniforms, so a test can compare values instead of bytes.
std::vector<float> floats_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}

class PostprocessTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The registry needs the context, which is ready only after the base SetUp; hence the
        // optional.
        registry_.emplace(MaterialRegistry(ctx()));
    }
    void TearDown() override {
        // Releases the registry's GPU objects before the base class tears down.
        registry_.reset();
        HeadlessTest::TearDown();
    }
    // White on the left half, black on the right, drawn into a target.
    void half_white(const RenderTarget& target) {
        const SpriteSheet sheet = SpriteSheet::new_(1, 1, 1, 1).value();
        SpriteRenderer r = SpriteRenderer::new_(ctx(), sheet, target).value();
        auto [w, h] = target.size();
        r.draw(ctx(), target, pixel_space_matrix(w, h), SpriteBatch{}, {0, 0, 0});
        // Two pixels stretched over the whole target: at width 16, columns 0 to 7 are white and 8
        // to 15 black.
        const std::vector<std::uint32_t> picture{0xFFFFFFFFu, 0xFF000000u};
        r.draw_image(ctx(), target, pixel_space_matrix(w, h), 0, 0, static_cast<std::int32_t>(w),
                     static_cast<std::int32_t>(h), 2, 1, picture);
    }
    std::optional<MaterialRegistry> registry_;
};

// The pass count is 2 + 2 * blur_passes, so 0, 3 and 1 give 2, 8 and 4. The knees 0 and NaN both
// end up at the floor of 0.0001. Width 8 gives a texel of 0.125, and width 0 counts as 1.
TEST_F(PostprocessTest, BloomChainHasThresholdBlursAndCombineWithFlooredParameters) {
    Bloom bloom = Bloom::register_(ctx(), *registry_);
    RenderTarget scene = RenderTarget(ctx(), 4, 4);
    struct Case {
        std::uint32_t blur_passes;
        float knee;
        std::uint32_t width;
        std::size_t passes;
        float used_knee;
        float texel_x;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Case c : {Case{0, 0.2f, 8, 2, 0.2f, 0.125f}, Case{3, 0.0f, 8, 8, 0.0001f, 0.125f},
                   Case{1, nan, 0, 4, 0.0001f, 1.0f}}) {
        PassChain chain;
        bloom.append_passes(chain, {0.65f, c.knee, 0.5f, c.blur_passes}, c.width, 4, scene);
        ASSERT_EQ(chain.passes().size(), c.passes) << c.blur_passes;
        EXPECT_EQ(chain.passes().front().material, bloom.threshold);
        EXPECT_EQ(floats_of(chain.passes().front().uniforms)[1], c.used_knee);
        EXPECT_EQ(chain.passes().back().material, bloom.combine);
        // Compares addresses: the chain refers to the caller's target and does not copy it.
        EXPECT_EQ(chain.passes().back().aux, &scene);
        // Without blurs, pass 1 is already the combine pass. The 0.25 below is one over the height
        // of 4.
        if (c.blur_passes > 0) {
            EXPECT_EQ(floats_of(chain.passes()[1].uniforms), (std::vector<float>{1, 0, c.texel_x, 0.25f}));
            EXPECT_EQ(floats_of(chain.passes()[2].uniforms), (std::vector<float>{0, 1, c.texel_x, 0.25f}));
        }
    }
}

TEST_F(PostprocessTest, BloomSpreadsOnlyWhenItBlurs) {
    Bloom bloom = Bloom::register_(ctx(), *registry_);
    for (std::uint32_t blur : {0u, 3u}) {
        Compositor a = Compositor(ctx(), 16, 4);
        RenderTarget scene = RenderTarget(ctx(), 16, 4);
        // Both need the same picture: the threshold pass starts from the compositor's, and combine
        // adds the bloom to `scene`.
        half_white(a.targets[0]);
        half_white(scene);
        a.current = 0;
        PassChain chain;
        bloom.append_passes(chain, {0.5f, 0.2f, 1.0f, blur}, 16, 4, scene);
        a.run(ctx(), *registry_, chain);
        auto out = a.read_final(ctx());
        ASSERT_TRUE(out);
        // Deep in the white half bloom can only add, and the clamp holds the sum at 255.
        EXPECT_EQ(pixel_at(*out, 16, 2, 2), (std::array<std::uint8_t, 4>{255, 255, 255, 255})) << blur;
        // Column 8 is the first black one, so any light there must have come across the edge
        // through the blur.
        std::uint8_t next_to_edge = pixel_at(*out, 16, 8, 2)[0];
        if (blur == 0) {
            EXPECT_EQ(next_to_edge, 0);
        } else {
            EXPECT_GT(next_to_edge, 20);
            // Column 15 is farthest from the edge and has to receive less.
            EXPECT_LT(pixel_at(*out, 16, 15, 2)[0], next_to_edge);
        }
        EXPECT_EQ(pixel_at(*out, 16, 8, 2)[3], 255);
    }
}

TEST_F(PostprocessTest, GradeIdentityAndGrey) {
    ColorGrade grade = ColorGrade::register_(ctx(), *registry_);
    struct Case {
        GradeSettings settings;
        std::array<std::uint8_t, 4> expected;
    };
    // Scene (0.2, 0.6, 0.8, 0.5) = (51, 153, 204, 128); luma 0.2126 * 0.2 + 0.7152 * 0.6 + 0.0722 * 0.8.
    const std::uint8_t grey = static_cast<std::uint8_t>(std::lround(255 * (0.04252 + 0.42912 + 0.05776)));
    // With saturation 0 each channel becomes the luma, 0.5294 * 255 = 135. In the third case
    // brightness 2 makes blue 1.6 and the tint halves it to 0.8 = 204; clamping before the tint
    // would give 128. Contrast 0 moves every channel to 0.5, which is 128. Alpha stays as it was
    // throughout.
    for (Case c : {Case{{}, {51, 153, 204, 128}}, Case{{1, 1, 0, {1, 1, 1}}, {grey, grey, grey, 128}},
                   Case{{2, 1, 1, {1, 1, 0.5f}}, {102, 255, 204, 128}},
                   Case{{1, 0, 1, {1, 1, 1}}, {128, 128, 128, 128}}}) {
        Compositor comp = Compositor(ctx(), 4, 4);
        auto encoder = ctx().device().create_command_encoder("scene");
        comp.targets[0].begin_clear_pass(encoder, {0.2, 0.6, 0.8, 0.5});
        ctx().queue().submit(encoder.finish());
        comp.current = 0;
        PassChain chain;
        grade.append_pass(chain, c.settings);
        comp.run(ctx(), *registry_, chain);
        auto out = comp.read_final(ctx());
        ASSERT_TRUE(out);
        auto p = pixel_at(*out, 4, 1, 1);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(p[ch], c.expected[ch], 1) << c.settings.brightness << " " << ch;
    }
}

TEST_F(PostprocessTest, SceneColourReadsAResolvedPictureWithOrWithoutBloom) {
    auto draw = [](const engine_gpu::GpuContext& ctx, const RenderTarget& target) {
        auto encoder = ctx.device().create_command_encoder("scene");
        platform_gpu::RenderPassColorAttachment color;
        bool msaa = static_cast<bool>(target.msaa_color_view());
        // A multisampled target is drawn through its own view and resolved into the plain colour
        // view. Without the resolve target the picture would never reach the view that a
        // single-sampled draw writes directly.
        color.view = msaa ? target.msaa_color_view() : target.color_view();
        if (msaa) color.resolve_target = target.color_view();
        color.clear_value = {0.2, 0.3, 0.4, 1};
        platform_gpu::RenderPassDescriptor rp;
        rp.label = "scene";
        rp.color_attachments.push_back(color);
        // The pass draws nothing; its clear colour is the whole scene.
        encoder.begin_render_pass(rp).end();
        ctx.queue().submit(encoder.finish());
    };
    for (bool aa : {false, true})
        for (bool bloom : {false, true}) {
            RenderQuality q;
            q.anti_aliasing = aa;
            q.bloom = bloom;
            auto out = render_scene3d_colour(ctx(), 8, 4, q, draw);
            ASSERT_TRUE(out) << out.error().to_text();
            ASSERT_EQ(out->size(), 8u * 4 * 4);
            // Below the bloom threshold, so bloom leaves the picture as drawn.
            auto p = pixel_at(*out, 8, 5, 2);
            // The luma is 0.2126 * 0.2 + 0.7152 * 0.3 + 0.0722 * 0.4, about 0.29. That is below
            // the threshold of 0.65, so the bloom weight is 0 and all four combinations must
            // agree.
            EXPECT_NEAR(p[0], 51, 1) << aa << bloom;
            EXPECT_NEAR(p[1], 77, 1) << aa << bloom;
            EXPECT_NEAR(p[2], 102, 1) << aa << bloom;
        }
}

}  // namespace
}  // namespace engine_render
