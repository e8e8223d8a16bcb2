/*
 * Draws small procedural models through the lit renderer on a headless device, reads the pixels
 * back and compares them. The helpers at the top build geometry, materials and a fixed light
 * set-up, and the fixture owns one single-sample renderer with a fixed camera and sun that the
 * tests adjust before they draw. Most checks compare two renders of the same scene instead of
 * absolute colours, so they hold across small shading changes. The exact colours are those of
 * untouched background pixels, and the image-based case is held against a stored picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/render/3d/model_lit.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_gpu::RenderTarget;
using engine_test_support::pixel_at;

using engine_core::IDENTITY_MATRIX;
// Side in pixels of the square target a test draws into unless it passes its own size.
constexpr std::uint32_t CELL = 40;

// A unit sphere of latitude rings, counter-clockwise from outside, tangents along +longitude.
Model sphere(int rings, int segments) {
    constexpr float PI = 3.14159265f;
    Model m;
    for (int r = 0; r <= rings; ++r) {
        // Runs from the +y pole at ring 0 to the -y pole at the last ring, both ends included, so
        // there are rings + 1 rows.
        const float theta = PI * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            // The last column repeats the position of the first, so u can reach 1 there without
            // the texture wrapping back across one strip. sphere(4, 6) therefore has 5 * 7 = 35
            // vertices.
            const float phi = 2 * PI * static_cast<float>(s) / static_cast<float>(segments);
            const engine_core::Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta),
                                      -std::sin(theta) * std::sin(phi)};
            // On a unit sphere around the origin the position is also the normal. The tangent is
            // the derivative of the position by phi, scaled to length 1, which stays defined at
            // the poles where the rings shrink to a point.
            m.vertices.push_back({n,
                                  n,
                                  {static_cast<float>(s) / static_cast<float>(segments),
                                   static_cast<float>(r) / static_cast<float>(rings)},
                                  {-std::sin(phi), 0, -std::cos(phi), 1}});
        }
    }
    const auto at = [&](int r, int s) { return static_cast<std::uint32_t>(r * (segments + 1) + s); };
    // Six indices per cell, pole cells included, where one of the two triangles has no area.
    // Keeping them makes the count simply rings * segments * 6.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            m.indices.insert(m.indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s),
                                               at(r + 1, s + 1), at(r, s + 1)});
    return m;
}

engine_assets::MaterialData material(std::array<float, 4> rgba, float metallic, float roughness) {
    engine_assets::MaterialData m;
    m.base_color_factor = rgba;
    m.metallic_factor = metallic;
    m.roughness_factor = roughness;
    return m;
}

// Tone mapping is on here, so a test that compares shading linearly has to switch it off.
SkyEnvironment studio_light(bool sky) {
    SkyEnvironment e;
    e.ambient = {0.3f, 0.32f, 0.36f};
    e.ground_ambient = {0.12f, 0.1f, 0.08f};
    e.horizon = {0.52f, 0.6f, 0.72f};
    e.zenith = {0.1f, 0.22f, 0.46f};
    e.sun_tint = {1.3f, 1.15f, 0.85f};
    e.clear_color = {0.05f, 0.05f, 0.06f};
    e.sky = sky;
    e.tonemap = true;
    return e;
}

class LitRendererTest : public engine_test_support::HeadlessTest {
protected:
    // The base set-up runs before the renderer is built from ctx(), and TearDown() goes the other
    // way round, so the renderer's GPU handles are gone before the base is torn down.
    void SetUp() override {
        HeadlessTest::SetUp();
        renderer_.emplace(LitModelRenderer(ctx()));
        camera_.target = {0, 0, 0};
        camera_.yaw = 0.3f;
        camera_.pitch = 0.35f;
        camera_.distance = 3.0f;
        camera_.fov_y = 0.8f;
        sun_.direction = {-0.5f, -0.8f, -0.6f};
        sun_.intensity = 2.5f;
    }
    void TearDown() override {
        renderer_.reset();
        HeadlessTest::TearDown();
    }

    LitModelRenderer& r() { return *renderer_; }

    LitDrawModel drawable(Model model, const engine_assets::MaterialData& m) {
        // The image list is empty, so the material passed in must not name a texture.
        auto d = r().build_drawable(ctx(), std::move(model), m, {});
        EXPECT_TRUE(d);
        return std::move(*d);
    }

    // One model in a square target of `size`, read back.
    std::vector<std::uint8_t> render(const LitDrawModel& model, const SkyEnvironment& env,
                                     std::uint32_t size = CELL, const Mat4& model_matrix = IDENTITY_MATRIX) {
        const RenderTarget target = RenderTarget(ctx(), size, size);
        r().draw(ctx(), target, camera_.view_projection(1.0f), camera_.eye(), model_matrix, model, sun_, env);
        auto pixels = target.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    std::optional<LitModelRenderer> renderer_;
    OrbitCamera camera_;
    Sun sun_;
};

TEST_F(LitRendererTest, AMaterialNamingAMissingImageFails) {
    engine_assets::MaterialData m = material({1, 1, 1, 1}, 0, 0.5f);
    // With three images the valid indices are 0 to 2, so 3 is the first one past the end and 2,
    // tried below, is the last good one.
    m.normal_texture = 3;
    const std::vector<engine_core::Rgba8Image> three(3, engine_core::Rgba8Image(1, 1, {255, 255, 255, 255}));
    const auto bad = r().build_drawable(ctx(), sphere(4, 6), m, three);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, engine_core::ErrorCode::MODEL_INVALID);
    EXPECT_EQ(bad.error().message, "a material names image 3, which does not exist");
    EXPECT_FALSE(bad.error().hint);

    m.normal_texture = 2;
    const auto good = r().build_drawable(ctx(), sphere(4, 6), m, three);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->index_count, 4u * 6u * 6u);
    EXPECT_EQ(good->model.vertices.size(), 5u * 7u);
}

TEST_F(LitRendererTest, ClearingTheEnvironmentGoesBackToTheHemisphericAmbient) {
    const LitDrawModel ball = drawable(sphere(16, 24), material({0.8f, 0.3f, 0.2f, 1}, 0.5f, 0.4f));
    // Taken before any environment was set; the last check wants exactly these bytes back, so
    // nothing of the environment may linger in the renderer.
    const auto fresh = render(ball, studio_light(false));
    EXPECT_FALSE(r().image_based_lighting());

    const EnvironmentMap studio = EnvironmentMap::studio(ctx());
    r().set_environment(ctx(), &studio);
    EXPECT_TRUE(r().image_based_lighting());
    const auto lit = render(ball, studio_light(false));
    EXPECT_NE(lit, fresh);

    r().set_environment(ctx(), nullptr);
    EXPECT_FALSE(r().image_based_lighting());
    EXPECT_EQ(render(ball, studio_light(false)), fresh);
}

TEST_F(LitRendererTest, RoughnessBelowTheFloorShadesAsTheFloor) {
    const auto zero =
        render(drawable(sphere(16, 24), material({0.6f, 0.6f, 0.6f, 1}, 0, 0.0f)), studio_light(false));
    const auto floor =
        render(drawable(sphere(16, 24), material({0.6f, 0.6f, 0.6f, 1}, 0, 0.04f)), studio_light(false));
    // The control: without a visible difference at 0.3, the equality of the other two would prove
    // nothing about roughness.
    const auto above =
        render(drawable(sphere(16, 24), material({0.6f, 0.6f, 0.6f, 1}, 0, 0.3f)), studio_light(false));
    EXPECT_EQ(zero, floor);
    EXPECT_NE(zero, above);
}

// A square facing +z, its tangent along +x.
Model facing_square() {
    Model m;
    // Corners run counter-clockwise from the bottom left as seen from +z. v points down, so the
    // top left corner (-1, 1) gets uv (0, 0).
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        m.vertices.push_back({{x, y, 0}, {0, 0, 1}, {(x + 1) / 2, (1 - y) / 2}, {1, 0, 0, 1}});
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

TEST_F(LitRendererTest, ANormalMapTiltsTheShadingAlongTheTangent) {
    camera_.yaw = 0;
    camera_.pitch = 0;
    // Unit length, so the untilted normal (0, 0, 1) meets the sun with a cosine of 0.6.
    sun_.direction = {-0.8f, 0.0f, -0.6f};  // from the +x side
    sun_.intensity = 1.0f;
    SkyEnvironment env = studio_light(false);
    // Without the tone curve the red values follow the lighting directly.
    env.tonemap = false;
    const auto texel = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return engine_core::Rgba8Image(1, 1, {r, g, b, 255});
    };
    // A byte b stands for b / 255 * 2 - 1. 218 gives about 0.71 and 38 about -0.70, so the second
    // map leans the normal 45 degrees towards +x (cosine to the sun about 0.99) and the third
    // leans it as far the other way (cosine below 0, no direct sun). 128 gives 0.004 and not 0,
    // hence the tolerance of 2 for the flat map.
    const std::vector<engine_core::Rgba8Image> maps{texel(128, 128, 255), texel(218, 128, 218),
                                                    texel(38, 128, 218)};
    const auto centre_red = [&](std::optional<std::size_t> map, float scale) {
        engine_assets::MaterialData m = material({0.5f, 0.5f, 0.5f, 1}, 0, 0.8f);
        m.normal_texture = map;
        m.normal_scale = scale;
        auto square = r().build_drawable(ctx(), facing_square(), m, maps);
        EXPECT_TRUE(square);
        return static_cast<int>(pixel_at(render(*square, env), CELL, CELL / 2, CELL / 2)[0]);
    };
    const int plain = centre_red(std::nullopt, 1.0f);
    // Leaves room below, so that a drop of more than 15 can show.
    EXPECT_GT(plain, 40);
    EXPECT_NEAR(centre_red(0, 1.0f), plain, 2);  // the flat map is the geometric normal
    EXPECT_GT(centre_red(1, 1.0f), plain + 10);  // turned towards the sun
    EXPECT_LT(centre_red(2, 1.0f), plain - 15);  // turned away from it
    EXPECT_NEAR(centre_red(1, 0.0f), plain, 2);  // no scale, no tilt
}

TEST_F(LitRendererTest, TheBackgroundIsTheClearColourOrTheSky) {
    // The model sits outside the view: only the background is left.
    const LitDrawModel ball = drawable(sphere(8, 12), material({1, 1, 1, 1}, 0, 0.5f));
    const Mat4 away = ModelInstance{0, {0, 0, 50}, 0, 1}.model_matrix();
    SkyEnvironment env = studio_light(false);
    env.clear_color = {0.2f, 0.4f, 0.6f};
    const auto plain = render(ball, env, 8, away);
    // The clear colour arrives as 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, although
    // tone mapping is on: the curve is not applied to it.
    for (std::uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(pixel_at(plain, 8, i % 8, i / 8), (std::array<std::uint8_t, 4>{51, 102, 153, 255}));

    env.sky = true;
    const auto sky = render(ball, env, 8, away);
    const auto top = pixel_at(sky, 8, 4, 0);
    EXPECT_NE(top, (std::array<std::uint8_t, 4>{51, 102, 153, 255}));
    EXPECT_GT(top[2], top[0]);  // a blue sky
}

TEST_F(LitRendererTest, AMultisampledRendererDrawsIntoAMultisampledTarget) {
    // The fixture's renderer has one sample and cannot draw into this target, so the test builds
    // its own, and builds the ball with it too.
    LitModelRenderer msaa = LitModelRenderer(ctx(), true);
    EXPECT_EQ(msaa.sample_count(), 4u);
    auto ball = msaa.build_drawable(ctx(), sphere(16, 24), material({0.2f, 0.7f, 0.3f, 1}, 0, 0.5f), {});
    ASSERT_TRUE(ball);
    const RenderTarget target = RenderTarget(ctx(), CELL, CELL, true);
    msaa.draw(ctx(), target, camera_.view_projection(1.0f), camera_.eye(), IDENTITY_MATRIX, *ball, sun_,
              studio_light(false));
    const auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    const auto centre = pixel_at(*pixels, CELL, CELL / 2, CELL / 2);
    EXPECT_GT(centre[1], centre[0]);
    EXPECT_GT(centre[1], 60);
    // A corner the ball does not reach keeps the clear colour: 0.05 * 255 = 12.75 rounds to 13 and
    // 0.06 * 255 = 15.3 to 15.
    EXPECT_EQ(pixel_at(*pixels, CELL, 0, 0), (std::array<std::uint8_t, 4>{13, 13, 15, 255}));
}

// Roughness rising to the right, a dielectric row above a metal row, in the studio environment.
TEST_F(LitRendererTest, SpheresUnderImageBasedLighting) {
    const EnvironmentMap studio = EnvironmentMap::studio(ctx());
    r().set_environment(ctx(), &studio);
    constexpr std::uint32_t COLUMNS = 5, ROWS = 2;
    const float roughness[COLUMNS] = {0.05f, 0.25f, 0.5f, 0.75f, 1.0f};
    // Five by two cells of 40 pixels at 4 bytes each, 64000 bytes.
    std::vector<std::uint8_t> sheet(std::size_t{COLUMNS} * CELL * ROWS * CELL * 4);
    for (std::uint32_t row = 0; row < ROWS; ++row)
        for (std::uint32_t col = 0; col < COLUMNS; ++col) {
            const LitDrawModel ball = drawable(
                sphere(24, 32), material({0.9f, 0.6f, 0.3f, 1}, row == 0 ? 0.0f : 1.0f, roughness[col]));
            const auto cell = render(ball, studio_light(false));
            // Copies a cell row by row, since its rows are 160 bytes long and those of the sheet
            // 800. Row 3 of the cell at row 1, column 2 lands at (40 + 3) * 800 + 2 * 160 = 34720.
            for (std::uint32_t y = 0; y < CELL; ++y)
                std::copy_n(cell.begin() + std::ptrdiff_t{y} * CELL * 4, CELL * 4,
                            sheet.begin() + (std::ptrdiff_t{row} * CELL + y) * COLUMNS * CELL * 4 +
                                std::ptrdiff_t{col} * CELL * 4);
        }
    EXPECT_TRUE(engine_test_support::matches_golden(
        "engine/render/3d/testdata/lit_sphere_row.png",
        engine_core::Rgba8Image(COLUMNS * CELL, ROWS * CELL, sheet), {0.01, 2}));
}

}  // namespace
}  // namespace engine_render
