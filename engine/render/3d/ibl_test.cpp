#include "engine/render/3d/ibl.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

CubeSource uniform_source(Float3 c, std::uint32_t size) {
    CubeSource s;
    s.size = size;
    for (auto& face : s.faces) face.assign(std::size_t{size} * size, c);
    return s;
}

// Each face of size 2 holds its face index in red and the texel index in green.
CubeSource labelled_source() {
    CubeSource s;
    s.size = 2;
    for (std::size_t f = 0; f < 6; ++f) {
        for (int i = 0; i < 4; ++i) s.faces[f].push_back({static_cast<float>(f), static_cast<float>(i), 0});
    }
    return s;
}

TEST(Ibl, SampleCubePicksTheFaceAndFiltersBilinearly) {
    const CubeSource s = labelled_source();
    struct Case {
        Float3 direction;
        float face;
    };
    for (const Case& c :
         {Case{{1, 0.2f, 0.1f}, 0}, Case{{-1, 0, 0}, 1}, Case{{0.1f, 1, 0}, 2}, Case{{0, -1, 0.3f}, 3},
          Case{{0, 0, 1}, 4}, Case{{0, 0.2f, -1}, 5}, Case{{1, 1, 0}, 0},  // a tie goes to x first
          Case{{0, -1, -1}, 3},                                            // then to y
          Case{{0, 0, 0}, 1}}) {                                           // nothing points anywhere: -X
        EXPECT_EQ(sample_cube(s, c.direction)[0], c.face)
            << c.direction[0] << c.direction[1] << c.direction[2];
    }
    // Along +Z's centre all four texels weigh the same; at a corner direction one texel counts.
    EXPECT_FLOAT_EQ(sample_cube(s, {0, 0, 1})[1], 1.5f);
    EXPECT_FLOAT_EQ(sample_cube(s, cube_texel_direction(4, 1, 0, 2))[1], 1.0f);
    // Every texel's own direction reads back that texel.
    for (std::uint32_t f = 0; f < 6; ++f) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            const Float3 v = sample_cube(s, cube_texel_direction(f, i % 2, i / 2, 2));
            EXPECT_EQ(v, (Float3{static_cast<float>(f), static_cast<float>(i), 0})) << f << " " << i;
        }
    }
    // Short faces and no size read as black rather than past the data.
    CubeSource short_faces = labelled_source();
    short_faces.faces[4].resize(1);
    EXPECT_EQ(sample_cube(short_faces, cube_texel_direction(4, 1, 1, 2)), (Float3{0, 0, 0}));
    EXPECT_EQ(sample_cube(CubeSource{{}, 0}, {0, 0, 1}), (Float3{0, 0, 0}));
}

TEST(Ibl, AUniformEnvironmentStaysUniformThroughEveryPrefilter) {
    const Float3 c{0.3f, 0.6f, 0.9f};
    const CubeSource s = uniform_source(c, 8);
    for (std::uint32_t mip = 0; mip < IBL_SPECULAR_MIPS; ++mip) {
        const CubeFaces faces = prefilter_specular(s, mip);
        ASSERT_EQ(faces[0].size(), std::size_t{64u >> mip} * (64u >> mip));
        for (const auto& face : faces) {
            for (const Float3& t : face) {
                for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(t[k], c[k], 1e-5f);
            }
        }
    }
    for (const auto& face : prefilter_irradiance(s)) {
        ASSERT_EQ(face.size(), 256u);
        for (const Float3& t : face) EXPECT_NEAR(t[1], c[1], 1e-5f);
    }
    // Mip 0 is the plain bilinear resampling of the source.
    const CubeSource labelled = labelled_source();
    const CubeFaces mip0 = prefilter_specular(labelled, 0);
    EXPECT_EQ(mip0[2][100], sample_cube(labelled, cube_texel_direction(2, 100 % 64, 100 / 64, 64)));
    // Values above 1 survive the filtering and are clamped only when stored.
    CubeSource bright = uniform_source({0, 0, 0}, 2);
    for (auto& face : bright.faces) face[0] = {4, 4, 4};
    EXPECT_NEAR(sample_cube(bright, {0, 0, 1})[0], 1.0f, 1e-6f);
    EXPECT_EQ(ibl_byte(4.0f), 255);
    EXPECT_EQ(ibl_byte(-1.0f), 0);
    EXPECT_EQ(ibl_byte(0.5f), 128);
}

TEST(Ibl, TheStudioSkyHasItsHorizonNadirAndSun) {
    const CubeSource s = studio_source();
    ASSERT_EQ(s.size, 128u);
    const auto near = [](Float3 a, Float3 b, float eps) {
        return std::abs(a[0] - b[0]) < eps && std::abs(a[1] - b[1]) < eps && std::abs(a[2] - b[2]) < eps;
    };
    // Just above and below the horizon (exactly on it the filter mixes both sides).
    EXPECT_TRUE(near(sample_cube(s, {0.6f, 0.05f, -0.8f}), {0.42f, 0.45f, 0.5f}, 0.015f));
    EXPECT_TRUE(near(sample_cube(s, {0, -1, 0}), {0.10f, 0.09f, 0.08f}, 0.005f));
    EXPECT_TRUE(near(sample_cube(s, {0.6f, -0.05f, -0.8f}), {0.20f, 0.18f, 0.16f}, 0.015f));
    EXPECT_TRUE(near(sample_cube(s, {-0.29777503f, 0.8436959f, 0.44666252f}), {1, 1, 1}, 0.02f));
}

TEST(Ibl, TheBrdfTableSplitsReflectanceIntoScaleAndBias) {
    const auto table = brdf_table();
    ASSERT_EQ(table.size(), 64u * 64u);
    for (const auto& [scale, bias] : table) {
        EXPECT_GE(scale, 0.0f);
        EXPECT_GE(bias, 0.0f);
        EXPECT_LE(scale + bias, 1.05f);
    }
    // Smooth and head-on: nearly everything is reflected, almost all of it through the scale.
    const auto [scale, bias] = table[63];
    EXPECT_GT(scale + bias, 0.9f);
    EXPECT_LT(bias, 0.05f);
    // Grazing views put more into the bias than head-on ones.
    EXPECT_GT(table[64 * 10][1], table[64 * 10 + 63][1]);
}

class IblGpuTest : public engine_test_support::HeadlessTest {};

TEST_F(IblGpuTest, StudioAndDummyMapsBuildTheirCubesAndTable) {
    const EnvironmentMap studio = EnvironmentMap::studio(ctx());
    EXPECT_EQ(studio.specular.size(), (platform_gpu::Extent3d{64, 64, 6}));
    EXPECT_EQ(studio.irradiance.size(), (platform_gpu::Extent3d{16, 16, 6}));
    EXPECT_EQ(studio.brdf_lut.size(), (platform_gpu::Extent3d{64, 64, 1}));
    const EnvironmentMap dummy = EnvironmentMap::dummy(ctx());
    EXPECT_EQ(dummy.specular.size(), (platform_gpu::Extent3d{1, 1, 6}));
    EXPECT_EQ(dummy.brdf_lut.size(), (platform_gpu::Extent3d{1, 1, 1}));
}

}  // namespace
}  // namespace engine_render
