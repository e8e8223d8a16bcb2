/*
 * Checks the table bytes on the CPU, then runs the grading pass on a GPU and reads the pixels
 * back. The fixture's source() turns a byte ramp into a render target, graded() pushes it through
 * a fresh pass, and table() supplies a visibly non-identity grade. An identity table gives a
 * numeric comparison with the input, and the warm table is compared with a stored image.
 */
#include "engine/render/3d/lut_grade.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/post_pass.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_gpu::RenderTarget;

// Covers the size floor, the byte order and the rounding without needing a GPU.
TEST(LutGrade, SmallRequestsGiveTheEightCornersOfTheColourCube) {
    for (std::uint32_t requested : {0u, 1u, 2u}) {
        EXPECT_EQ(lut_size(requested), 2u);
        const auto t = identity_lut_texels(lut_size(requested));
        ASSERT_EQ(t.size(), 32u);
        // The three bits of i are x, y and z, because red runs fastest: i 5 is binary 101, so red
        // and blue are full and green is 0.
        for (std::size_t i = 0; i < 8; ++i) {
            const std::array<std::uint8_t, 4> expected{static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                                                       static_cast<std::uint8_t>(i & 2 ? 255 : 0),
                                                       static_cast<std::uint8_t>(i & 4 ? 255 : 0), 255};
            EXPECT_EQ((std::array{t[4 * i], t[4 * i + 1], t[4 * i + 2], t[4 * i + 3]}), expected) << i;
        }
    }
    // 3 is the smallest request that is returned unchanged by the comparison rather than by the
    // floor.
    EXPECT_EQ(lut_size(3), 3u);
    // n = 5: steps of 63.75 rounded; red runs fastest, blue slowest.
    const auto t = identity_lut_texels(5);
    ASSERT_EQ(t.size(), 5u * 5u * 5u * 4u);
    // This is texel 82, starting at byte 328. Red 127.5 rounds to 128, green 63.75 to 64 and blue
    // 191.25 to 191.
    const std::size_t texel = (3 * 25 + 1 * 5 + 2) * 4;  // x 2, y 1, z 3
    EXPECT_EQ((std::array{t[texel], t[texel + 1], t[texel + 2]}),
              (std::array<std::uint8_t, 3>{128, 64, 191}));
}

// A source frame holding a red/green ramp with blue in bands and alpha falling to the right.
std::vector<std::uint8_t> ramp(std::uint32_t w, std::uint32_t h) {
    // Both w and h must be at least 2, since the ramps divide by w - 1 and h - 1.
    std::vector<std::uint8_t> p;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Blue takes the values 0, 85, 170 and 255 in blocks of 20 pixels that shift along the
            // diagonal: x 45, y 25 gives (2 + 1) % 4 = 3, hence 255. Alpha runs from 255 at the
            // left edge to 127 at the right, so a pass that lost alpha would show.
            p.insert(p.end(), {static_cast<std::uint8_t>(x * 255 / (w - 1)),
                               static_cast<std::uint8_t>(y * 255 / (h - 1)),
                               static_cast<std::uint8_t>(((x / 20 + y / 20) % 4) * 85),
                               static_cast<std::uint8_t>(255 - x * 128 / (w - 1))});
        }
    }
    return p;
}

// Helpers that need the headless GPU context: they make a source frame, grade it and build a
// custom table.
class LutGradeTest : public engine_test_support::HeadlessTest {
protected:
    // Draws the bytes into a render target, since apply takes its source as one. The shader uses
    // texelFetch at the fragment's own position, so each pixel receives exactly one texel with no
    // filtering, and later comparisons can use the input bytes as the reference.
    RenderTarget source(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& pixels) {
        const gpu::Device& d = ctx().device();
        RenderTarget t = RenderTarget(ctx(), w, h);
        gpu::BindGroupLayout layout =
            d.create_bind_group_layout({"copy", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
        gpu::TextureView view = gpu_util::rgba8_texture(ctx(), "copy", w, h, pixels).create_view();
        auto pipeline = engine_test_support::fullscreen_pipeline(
            ctx(), {"copy",
                    "layout(binding = 0) uniform sampler2D f; layout(location = 0) out vec4 c; "
                    "void fs() { c = texelFetch(f, ivec2(gl_FragCoord.xy), 0); }",
                    {layout}});
        // texelFetch ignores filtering, but the layout pairs a texture with a sampler, so both
        // entries are filled.
        gpu::BindGroup group = d.create_bind_group(
            {"copy",
             layout,
             {gpu::BindGroupEntry::of_view(0, view),
              gpu::BindGroupEntry::of_sampler(1, gpu_util::clamp_sampler(ctx(), "copy", false))}});
        engine_test_support::draw(ctx(), t, pipeline, {{group}});
        return t;
    }

    // A failed read-back is recorded as a test failure and yields an empty vector, which the
    // caller's size check then catches.
    std::vector<std::uint8_t> graded(const RenderTarget& src, const ColorLut& lut, bool on) {
        RenderTarget out = RenderTarget(ctx(), src.width(), src.height());
        LutGradePass(ctx()).apply(ctx(), out, src, lut, on);
        auto pixels = out.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    // A warm, faded grade: every texel of an identity table of size n pushed through `f`.
    ColorLut table(std::uint32_t n) {
        // n goes in without passing through lut_size, so callers must give at least 2.
        std::vector<std::uint8_t> texels = identity_lut_texels(n);
        for (std::size_t i = 0; i < texels.size(); i += 4) {
            // All three channels are read before any is written back, because every output depends
            // on the luma of the original colour.
            const float r = texels[i] / 255.0f, g = texels[i + 1] / 255.0f, b = texels[i + 2] / 255.0f;
            const float luma = 0.3f * r + 0.59f * g + 0.11f * b;
            // The offsets and factors keep results inside a byte: red spans 0.1 to 0.95, green
            // 0.08 to 0.88 and blue 0.05 to 0.65. Black therefore becomes roughly (26, 20, 13).
            texels[i] =
                static_cast<std::uint8_t>(std::lround(255.0f * (0.1f + 0.85f * (0.5f * r + 0.5f * luma))));
            texels[i + 1] = static_cast<std::uint8_t>(std::lround(255.0f * (0.08f + 0.8f * luma)));
            texels[i + 2] =
                static_cast<std::uint8_t>(std::lround(255.0f * (0.05f + 0.6f * (0.3f * b + 0.7f * luma))));
        }
        gpu::TextureDescriptor d;
        d.label = "color lut";
        d.size = {n, n, n};
        d.dimension = gpu::TextureDimension::D3;
        d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
        gpu::Texture t = ctx().device().create_texture(d);
        gpu::TexelCopyBufferLayout layout;
        layout.bytes_per_row = 4 * n;
        layout.rows_per_image = n;
        ctx().queue().write_texture({t}, std::as_bytes(std::span(texels)), layout, {n, n, n});
        // The stored n must equal the texture's edge, as the shader computes its texel centres
        // from it.
        return {post_pass::linear_sampler(ctx(), "color lut sampler"), t.create_view(), n};
    }
};

TEST_F(LutGradeTest, OffCopiesTheSourceAndAnIdentityTableKeepsEveryColourWithinOneStep) {
    const std::vector<std::uint8_t> pixels = ramp(64, 48);
    const RenderTarget src = source(64, 48, pixels);
    // With the pass off the table must have no influence, so the bytes have to match exactly,
    // alpha included.
    EXPECT_EQ(graded(src, ColorLut::identity(ctx(), 17), false), pixels);
    // Even 2 texels per axis are enough here, because linear interpolation between the corners of
    // an identity cube gives the identity again.
    for (std::uint32_t n : {2u, 16u, 33u}) {
        SCOPED_TRACE(n);
        const ColorLut lut = ColorLut::identity(ctx(), n);
        EXPECT_EQ(lut.size, n);
        const auto out = graded(src, lut, true);
        ASSERT_EQ(out.size(), pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(out[i], pixels[i]);  // alpha passes through
            } else {
                worst = std::max(worst, std::abs(int{out[i]} - int{pixels[i]}));
            }
        }
        // The slack covers rounding: n 33 has steps of about 7.97 that are stored as whole bytes,
        // and the filtered result is rounded once more.
        EXPECT_LE(worst, 2);
    }
}

TEST_F(LutGradeTest, GradedAndUngradedFramesMatchTheirGoldenImages) {
    std::vector<std::uint8_t> pixels = ramp(160, 120);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // opaque, to view the PNGs
    const RenderTarget src = source(160, 120, pixels);
    auto plain = graded(src, table(16), false);
    auto warm = graded(src, table(16), true);
    // The grade lifts black and pulls the colours toward a warm grey.
    EXPECT_GT(warm[0], 20);
    // The first pixel of the ramp is black, so it shows the table's lifted corner with red above
    // blue. These reads must come before the vector is moved into the image below.
    EXPECT_GT(warm[0], warm[2]);
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/lut_ungraded.png",
                                                    engine_core::Rgba8Image(160, 120, std::move(plain))));
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/lut_graded.png",
                                                    engine_core::Rgba8Image(160, 120, std::move(warm)),
                                                    {0.01, 2}));
}

}  // namespace
}  // namespace engine_render
