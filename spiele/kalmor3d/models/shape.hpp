#pragma once
// A small kit for the game's own models: boxes, cylinders, cones, domes, roofs, crystals and
// rocks added to one model, one primitive per colour, optionally bound to the joints of a simple
// skin. Positions are given in tiles (one tile is one world unit) and the finished model is
// divided by its draw scale, so that the scene's scale brings it back to its authored size.
//
// Axes as in the 3D view: +x to the side, +y up, +z forward; a model stands on y = 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/model_data.hpp"

namespace kalmor3d::models {

using engine_assets::Vec3;
using engine_assets::Vec4;

struct Colour {
    float r = 1, g = 1, b = 1;
};

// sRGB bytes as the 2D pictures give them, to a linear colour.
Colour rgb(int r, int g, int b);

struct Finish {
    float metallic = 0.0f;
    float roughness = 0.8f;
    float glow = 0.0f;  // emitted light as a share of the colour
};

class Shape {
public:
    // The material of a colour and finish, made on first use.
    std::size_t material(Colour colour, Finish finish = {});

    // Binds what is added from now on to one joint of the skin (see `joint`).
    void bind(std::size_t joint) { bound_ = joint; }
    // A joint at `head` (model space, rest pose), below `parent`; gives its index.
    std::size_t joint(Vec3 head, std::optional<std::size_t> parent);

    // An axis-aligned box.
    void box(std::size_t m, Vec3 lo, Vec3 hi);
    // A box turned about +y by `yaw` around its centre.
    void box_turned(std::size_t m, Vec3 centre, Vec3 size, float yaw);
    // A cylinder (or a cone, with `top_radius` 0) from `a` to `b`, closed at both ends.
    void cylinder(std::size_t m, Vec3 a, Vec3 b, float radius, float top_radius, int segments = 16);
    void upright(std::size_t m, Vec3 base, float radius, float height, int segments = 16) {
        cylinder(m, base, {base[0], base[1] + height, base[2]}, radius, radius, segments);
    }
    // Half a sphere squashed to `height` on a base circle.
    void dome(std::size_t m, Vec3 base, float radius, float height, int segments = 16);
    // A low sphere-like rock; `seed` varies its facets.
    void rock(std::size_t m, Vec3 centre, Vec3 radii, std::uint32_t seed);
    // A gable roof over the rectangle lo..hi at height `eaves`, its ridge along x at `ridge`.
    void gable(std::size_t m, Vec3 lo, Vec3 hi, float ridge);
    // A six-sided crystal: a prism with a pointed top, leaning by `lean` toward `yaw`.
    void crystal(std::size_t m, Vec3 base, float radius, float height, float lean, float yaw);
    // A thin upright blade (grass), two-sided.
    void blade(std::size_t m, Vec3 base, float width, float height, float yaw, float bend);
    // A triangle with its own face normal; corners counter-clockwise seen from outside.
    void triangle(std::size_t m, Vec3 a, Vec3 b, Vec3 c);
    void quad(std::size_t m, Vec3 a, Vec3 b, Vec3 c, Vec3 d);

    // A clip of the skin: rotations (x, y, z, w) of each listed joint at the given times.
    struct Track {
        std::size_t joint = 0;
        std::vector<Vec4> rotations;
    };
    void clip(std::string name, std::vector<float> times, std::vector<Track> tracks);

    // The model, every position divided by `scale`.
    engine_assets::ModelData finish(float scale) const;

private:
    struct Part {
        std::vector<Vec3> positions;
        std::vector<Vec3> normals;
        std::vector<std::uint32_t> indices;
        std::vector<std::uint16_t> joints;
    };
    std::uint32_t vertex(std::size_t m, Vec3 p, Vec3 n);

    std::vector<engine_assets::MaterialData> materials_;
    std::vector<Part> parts_;
    std::vector<Vec3> joint_heads_;
    std::vector<std::optional<std::size_t>> joint_parents_;
    std::vector<engine_assets::AnimationData> clips_;
    std::size_t bound_ = 0;
};

}  // namespace kalmor3d::models
