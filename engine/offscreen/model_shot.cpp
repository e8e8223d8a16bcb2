// The mesh demos and model shots: each one picture on a headless context of its own, dropped
// with everything else before the call returns.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/gpu/compositor.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/offscreen/scene3d_gpu.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/3d/mesh.hpp"
#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/model_skinned.hpp"

namespace engine_offscreen {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

using Float3 = std::array<float, 3>;

constexpr float PI = 3.14159265358979f;

// Shared by render_demo and model_camera, which each compare the names themselves, so a new camera
// name needs a branch in both and an entry in this hint.
EngineError unknown_camera(const std::string& camera) {
    return EngineError(ErrorCode::ASSET_MISSING, fmt::format("unknown camera: {}", camera))
        .with_hint("known cameras: perspective, isometric");
}

Result<std::vector<engine_render::Mesh>> demo_meshes(const std::string& name) {
    if (name == "cube") return std::vector{engine_render::Mesh::cube()};
    if (name == "textured") return std::vector{engine_render::Mesh::textured_quad_grid(64)};
    return engine_core::fail(
        EngineError(ErrorCode::ASSET_MISSING, fmt::format("unknown demo scene: {}", name))
            .with_hint("known demos: cube, textured"));
}

// Both model paths take their sun from here, so a skinned and a static model are lit alike; the
// skinned path also fits its light matrix to this direction.
engine_render::Sun model_sun() {
    return engine_render::Sun{{-0.35f, -1.0f, -0.25f}, {1.0f, 0.98f, 0.95f}, 3.0f};
}

// Fields not set here keep SkyEnvironment's own defaults. The static and the skinned path both use
// this, so a change shows in both kinds of model shot but not in the demos, which are drawn
// without an environment.
engine_render::SkyEnvironment model_environment() {
    engine_render::SkyEnvironment e;
    e.ambient = {0.12f, 0.13f, 0.16f};
    e.ground_ambient = {0.06f, 0.0585f, 0.064f};
    e.horizon = {0.52f, 0.6f, 0.72f};
    e.zenith = {0.1f, 0.22f, 0.46f};
    e.sun_tint = {1.3f, 1.15f, 0.85f};
    e.clear_color = {0.08f, 0.09f, 0.11f};
    e.sky = true;
    e.tonemap = true;
    e.ssao = true;
    return e;
}

engine_assets::MaterialData plain_material(engine_assets::Vec4 colour, float roughness) {
    engine_assets::MaterialData m;
    m.base_color_factor = colour;
    m.metallic_factor = 0.0f;
    m.roughness_factor = roughness;
    return m;
}

// The sixteen values read the same in row-major and column-major order. Model shots place their
// objects with this matrix, the floor included, so the model's positions, its box and the floor
// all share one space.
engine_core::Mat4 identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

struct Box {
    Float3 min;
    Float3 max;
};

// A NaN coordinate never wins a comparison, so it never replaces a running bound.
Box model_box(const engine_assets::ModelData& model) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Box b{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const auto& p : model.primitives)
        for (const auto& v : p.positions)
            for (std::size_t i = 0; i < 3; ++i) {
                if (v[i] < b.min[i]) b.min[i] = v[i];
                if (v[i] > b.max[i]) b.max[i] = v[i];
            }
    // An axis that never received a usable coordinate is still inverted here and collapses to
    // zero. Without this, an empty model would carry opposite infinities into the centre and
    // radius, and their sum is NaN.
    for (std::size_t i = 0; i < 3; ++i)
        if (b.min[i] > b.max[i]) b.min[i] = b.max[i] = 0.0f;
    return b;
}

// Half the box diagonal, which is the radius of the sphere around the box: a 2 x 2 x 2 box gives
// 0.5 * sqrt(12), about 1.73. The minimum of 0.25 keeps a single-point model from shrinking the
// isometric view extent to zero.
float box_radius(const Box& b) {
    const float dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
    return std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), 0.25f);
}

// Aims at the middle of the box from a distance that grows with its radius, so the framing follows
// the model's size. Both direction vectors have unit length, which makes d the true distance from
// eye to target; a replacement has to be normalised too.
Result<engine_render::Camera> model_camera(const std::string& name, const Box& b, float aspect) {
    const Float3 c{(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2};
    const float r = box_radius(b);
    engine_render::Camera camera;
    Float3 dir;
    float d = 0;
    if (name == "perspective") {
        // For a radius of 1.732, d is about 6.04 and the far plane about 22.97. The sphere around
        // the box spans d - r to d + r, here 4.31 to 7.77, so it stays well between the near and
        // far planes.
        d = 3.2f * r + 0.5f;
        dir = {0.5228396f, 0.41080257f, 0.74691373f};
        camera.projection = engine_render::Perspective{0.7853982f, aspect, 0.05f, 10.0f + 4.0f * r + d};
    } else if (name == "isometric") {
        d = 3.5f * r + 1.0f;
        dir = {0.57735026f, 0.57735026f, 0.57735026f};
        camera.projection = engine_render::Orthographic{1.3f * r, aspect, 0.01f, 10.0f + 4.0f * r + d};
    } else {
        return engine_core::fail(unknown_camera(name));
    }
    camera.eye = {c[0] + d * dir[0], c[1] + d * dir[1], c[2] + d * dir[2]};
    camera.target = {c[0], c[1], c[2]};
    camera.up = {0, 1, 0};
    return camera;
}

// Turns the floor quad into a mesh the renderers accept, with the normal straight up to agree with
// the winding that ground_plane chooses. It works from the model's box, so the floor moves and
// scales with the model.
engine_render::Model ground_model(const Box& b) {
    const GroundPlane g = ground_plane(b.min, b.max);
    engine_render::Model m;
    for (std::size_t i = 0; i < 4; ++i) {
        engine_render::Vertex3d v;
        v.position = {g.positions[i][0], g.positions[i][1], g.positions[i][2]};
        v.normal = {0, 1, 0};
        v.uv = g.uvs[i];
        v.tangent = {0, 0, -1, 1};
        m.vertices.push_back(v);
    }
    m.indices.assign(g.indices.begin(), g.indices.end());
    return m;
}

// The function-local static is built on first use and lives until the program ends, so the
// returned reference may be kept across calls.
const engine_assets::MaterialData& ground_material() {
    static const engine_assets::MaterialData m = plain_material({0.55f, 0.55f, 0.58f, 1.0f}, 0.9f);
    return m;
}

Result<Rgba8Image> picture(std::uint32_t width, std::uint32_t height,
                           Result<std::vector<std::uint8_t>> pixels) {
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    return Rgba8Image(width, height, std::move(*pixels));
}

// Drawn twice, into each compositor's first target, so the combine pass has the untouched frame.
Result<Rgba8Image> with_bloom(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height,
                              const engine_render::SceneDraw& draw) {
    engine_render::RenderQuality q;
    q.anti_aliasing = true;
    q.bloom = true;
    return picture(width, height, engine_render::render_scene3d_colour(ctx, width, height, q, draw));
}

// Needs a model with a skin and at least one animation, because it dereferences the one and takes
// the front of the other; render_model tests for both before calling. The first animation is the
// one played, at anim_time. Primitives without joints are wrapped as rigid models so that one
// renderer can draw the whole scene.
Result<Rgba8Image> render_model_skinned(const engine_gpu::GpuContext& ctx, std::uint32_t width,
                                        std::uint32_t height, const engine_assets::ModelData& model,
                                        const engine_render::Camera& camera, const Box& box, float anim_time,
                                        bool ground) {
    const auto renderer = engine_render::SkinnedShadowedRenderer(ctx, true);
    const std::vector<engine_render::JointMatrix> pose =
        engine_render::animated_skin_matrices(*model.skin, model.animations.front(), anim_time);
    struct Built {
        engine_render::SkinnedDrawModel drawable;
        bool skinned = false;
    };
    std::vector<Built> built;
    built.reserve(model.primitives.size());
    for (std::size_t i = 0; i < model.primitives.size(); ++i) {
        const engine_assets::Primitive& p = model.primitives[i];
        if (p.joints) {
            built.push_back({ENGINE_TRY(renderer.build_model(ctx, model, i)), true});
            continue;
        }
        const engine_render::Model mesh = ENGINE_TRY(engine_render::model_from_primitive(p));
        static const engine_assets::MaterialData fallback = plain_material({1, 1, 1, 1}, 0.5f);
        const engine_assets::MaterialData* material = &fallback;
        if (p.material) {
            // Valid indices run from 0 to size - 1: with two materials, index 2 is refused here,
            // before it could read past the end.
            if (*p.material >= model.materials.size())
                return engine_core::fail(
                    ErrorCode::MODEL_INVALID,
                    fmt::format("a primitive names material {}, which does not exist", *p.material));
            material = &model.materials[*p.material];
        }
        built.push_back({ENGINE_TRY(renderer.build_drawable(ctx, engine_render::SkinnedModel::rigid(mesh),
                                                            *material, model.images)),
                         false});
    }
    std::optional<engine_render::SkinnedDrawModel> floor;
    if (ground)
        floor = ENGINE_TRY(renderer.build_drawable(ctx, engine_render::SkinnedModel::rigid(ground_model(box)),
                                                   ground_material(), {}));

    // Both lists hold pointers into built and floor, so neither of those may change from here
    // until the picture is finished. The floor goes into drawn alone: left out of casters, its
    // large extent cannot widen the light fit and so coarsen the shadow map over the model.
    std::vector<engine_render::SkinnedSceneObject> drawn, casters;
    if (floor) drawn.push_back({identity(), &*floor, {}});
    for (const Built& b : built) {
        engine_render::SkinnedSceneObject o{identity(), &b.drawable, {}};
        if (b.skinned) o.joint_matrices = pose;
        drawn.push_back(o);
        casters.push_back(std::move(o));
    }
    const engine_render::Sun sun = model_sun();
    const engine_render::Mat4 light =
        engine_render::fit_skinned_light_view_projection_posed(casters, sun.direction);
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx, 1024);
    const engine_render::SkyEnvironment environment = model_environment();
    const engine_core::Mat4 vp = camera.view_projection();
    const Float3 eye{camera.eye.x, camera.eye.y, camera.eye.z};
    // Capturing by reference works because with_bloom returns finished pixels, so the locals
    // outlive the calls to the lambda. It must draw the same thing on each call, since one picture
    // needs more than one.
    return with_bloom(ctx, width, height,
                      [&](const engine_gpu::GpuContext& c, const engine_gpu::RenderTarget& t) {
                          renderer.draw_scene_with_light(c, t, shadow_map, vp, eye, light, drawn, casters,
                                                         sun, environment);
                      });
}

}  // namespace

Result<void> check_scene3d_dimensions(const engine_gpu::GpuContext& ctx, std::uint32_t width,
                                      std::uint32_t height) {
    ENGINE_TRY(check_nonzero(width, height));
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    if (width > limit || height > limit)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_DIMENSIONS,
                fmt::format("width and height must not exceed {} pixels, the limit this engine currently "
                            "requests from the graphics device; got {}x{}",
                            limit, width, height))
                .with_hint("choose a width and a height within the requested limit"));
    return {};
}

Result<void> check_nonzero(std::uint32_t width, std::uint32_t height) {
    if (width != 0 && height != 0) return {};
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_DIMENSIONS,
                    fmt::format("width and height must both be at least 1 pixel, got {}x{}", width, height))
            .with_hint("choose a width and a height of 1 or greater"));
}

// The quad lies at the lowest y of the box, so the model stands on it, and it reaches three radii
// plus one to each side of the centre. For a box from (-1, 0, -1) to (1, 2, 1) the radius is about
// 1.73, which puts the corners at y = 0 with x and z at plus or minus 6.2.
GroundPlane ground_plane(std::array<float, 3> min, std::array<float, 3> max) {
    const float cx = (min[0] + max[0]) / 2, cz = (min[2] + max[2]) / 2, y = min[1];
    const float s = 3.0f * box_radius(Box{min, max}) + 1.0f;
    GroundPlane g;
    g.positions = {{{cx - s, y, cz - s}, {cx - s, y, cz + s}, {cx + s, y, cz + s}, {cx + s, y, cz - s}}};
    g.uvs = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    // Seen from above, both triangles run counter-clockwise, so the cross product of their edges
    // points to +y like the normal set in ground_model. Changing the corner order on its own would
    // turn the floor's face downwards.
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

// The size and both names are checked before the context is opened, so a bad request fails without
// touching the GPU. The zero check must also stay ahead of the aspect ratio, which divides by the
// height.
Result<Rgba8Image> render_demo(const std::string& demo, const std::string& camera_name, std::uint32_t width,
                               std::uint32_t height) {
    ENGINE_TRY(check_nonzero(width, height));
    const std::vector<engine_render::Mesh> meshes = ENGINE_TRY(demo_meshes(demo));
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    engine_render::Camera camera;
    if (camera_name == "perspective") {
        camera.projection = engine_render::Perspective{PI / 4, aspect, 0.1f, 100.0f};
        camera.eye = {2.5f, 2.0f, 4.0f};
    } else if (camera_name == "isometric") {
        // Dividing by sqrt(3) puts the eye ten units from the origin along the diagonal: d is
        // about 5.77, and three times its square is 100.
        const float d = 10.0f / std::sqrt(3.0f);
        camera.projection = engine_render::Orthographic{2.6f, aspect, 0.1f, 100.0f};
        camera.eye = {d, d, d};
    } else {
        return engine_core::fail(unknown_camera(camera_name));
    }
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    const engine_gpu::GpuContext ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    if (width > limit || height > limit)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_DIMENSIONS,
                fmt::format("width and height must not exceed {} pixels, the limit this engine currently "
                            "requests from the graphics device (not necessarily the device's own "
                            "maximum); got {}x{}",
                            limit, width, height))
                .with_hint("choose a width and a height within the requested limit"));
    const engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx, width, height);
    const engine_render::Renderer renderer = engine_render::Renderer(ctx);
    renderer.draw(ctx, target, camera, meshes);
    return picture(width, height, target.read_rgba8(ctx));
}

Result<Rgba8Image> render_model(const engine_assets::ModelData& model, const std::string& camera_name,
                                std::uint32_t width, std::uint32_t height, float anim_time, bool ground) {
    ENGINE_TRY(check_nonzero(width, height));
    if (model.primitives.empty())
        return engine_core::fail(EngineError(ErrorCode::MODEL_INVALID, "the model has no drawable primitives")
                                     .with_hint("the glTF/GLB must contain at least one mesh primitive"));
    const engine_gpu::GpuContext ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    ENGINE_TRY(check_scene3d_dimensions(ctx, width, height));
    const Box box = model_box(model);
    const engine_render::Camera camera =
        ENGINE_TRY(model_camera(camera_name, box, static_cast<float>(width) / static_cast<float>(height)));
    // All three conditions matter: render_model_skinned reads the skin and the first animation,
    // and without a jointed primitive there is nothing to pose. A model with a skin but no
    // animation takes the static path, where anim_time has no effect.
    const bool skinned = model.skin && !model.animations.empty() &&
                         std::any_of(model.primitives.begin(), model.primitives.end(),
                                     [](const engine_assets::Primitive& p) { return p.joints.has_value(); });
    if (skinned) return render_model_skinned(ctx, width, height, model, camera, box, anim_time, ground);

    const auto renderer = engine_render::ShadowedModelRenderer(ctx, true);
    std::vector<engine_render::ShadowDrawModel> drawables;
    drawables.reserve(model.primitives.size() + 1);
    for (std::size_t i = 0; i < model.primitives.size(); ++i)
        drawables.push_back(ENGINE_TRY(renderer.build_model(ctx, model, i)));
    std::optional<engine_render::ShadowDrawModel> floor;
    if (ground) floor = ENGINE_TRY(renderer.build_drawable(ctx, ground_model(box), ground_material(), {}));
    std::vector<engine_render::SceneObject> drawn, casters;
    if (floor) drawn.push_back({identity(), &*floor});
    // The scene objects keep addresses of the drawables, so that vector is filled completely
    // before this loop. As in the skinned path, the floor is drawn but is not a caster.
    for (const auto& d : drawables) {
        drawn.push_back({identity(), &d});
        casters.push_back({identity(), &d});
    }
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx, 1024);
    const engine_render::Sun sun = model_sun();
    const engine_render::SkyEnvironment environment = model_environment();
    const engine_core::Mat4 vp = camera.view_projection();
    const Float3 eye{camera.eye.x, camera.eye.y, camera.eye.z};
    return with_bloom(
        ctx, width, height, [&](const engine_gpu::GpuContext& c, const engine_gpu::RenderTarget& t) {
            renderer.draw_scene(c, t, shadow_map, vp, eye, drawn, casters, {}, sun, environment);
        });
}

}  // namespace engine_offscreen
