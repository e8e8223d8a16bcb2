#pragma once
// The software painter of the 2D sprite cells: shaded solids under a 2:1 isometric projection,
// drawn back to front without a depth buffer, a one-pixel dither and a finishing pass that adds
// the dark outline and the soft darkening towards each silhouette's lower edge. All arithmetic is
// 32-bit float and integer, so the same calls give the same bytes on every machine.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kalmor3d::look {

using Rgb = std::array<std::int32_t, 3>;

// Truncates toward zero; NaN gives 0; saturates at the 32-bit limits.
std::int32_t to_i32(float value);
// Lower bound wins when lo > hi, so a bound pair that crosses over still gives a defined value.
float clamp_f(float value, float lo, float hi);
std::int32_t clamp_i(std::int32_t value, std::int32_t lo, std::int32_t hi);
// The shared hash chain of the presentation's pseudo-random choices.
inline constexpr std::uint32_t HASH_START = 2166136261u;
constexpr std::uint32_t mix(std::uint32_t h, std::uint32_t v) {
    std::uint32_t t = (h ^ v) * 16777619u;
    t ^= t >> 15;
    return t * 625341585u;
}
constexpr std::uint32_t fold(std::uint32_t h) {
    return h ^ (h >> 16);
}

// Below 1 darkens towards black, above 1 lightens towards white.
Rgb shade(const Rgb& colour, float factor);

struct Rotation {
    float sin = 0;
    float cos = 1;
    float centre_x = 0;
    float centre_y = 0;
};

struct Projection {
    std::optional<Rotation> rotation;
    float kx = 1;
    float ky = 0.5f;
    float kz = 2;
    float origin_x = 0;
    float origin_y = 0;

    std::array<float, 2> ground(float x, float y) const;  // rotated model point
    // Screen point of (x, y, z).
    std::array<float, 2> point(float x, float y, float z) const;
};

using ScreenPoint = std::array<float, 2>;

class Canvas {
public:
    Canvas(std::int32_t width, std::int32_t height, std::uint32_t seed);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const std::optional<Rgb>& at(std::int32_t col, std::int32_t row) const;

    void face(const std::array<ScreenPoint, 4>& p, const Rgb& colour, float factor);
    void cuboid(const Projection& pr, float x0, float x1, float y0, float y1, float z0, float z1,
                const Rgb& side, const Rgb& top);
    void gable(const Projection& pr, float x0, float x1, float y0, float y1, float eave, float ridge);
    void top_patch(const Projection& pr, float x0, float x1, float y0, float y1, float z, const Rgb& colour);
    void left_patch(const Projection& pr, float x0, float x1, float y, float z0, float z1, const Rgb& colour,
                    float factor);
    void right_patch(const Projection& pr, float x, float y0, float y1, float z0, float z1, const Rgb& colour,
                     float factor);
    void dome(const Projection& pr, float x, float y, float radius, float z, float height, const Rgb& colour);
    void sphere(const Projection& pr, float x, float y, float z, float radius, const Rgb& colour);
    void cylinder(const Projection& pr, float x, float y, float radius, float z0, float z1,
                  const Rgb& colour);

    // Writes width x height RGBA8 pixels; `out` must hold exactly that many bytes.
    void to_rgba(std::span<std::uint8_t> out) const;

private:
    void put(std::int32_t col, std::int32_t row, const Rgb& shaded);
    bool empty_at(std::int32_t col, std::int32_t row) const;

    std::vector<std::optional<Rgb>> pixels_;
    std::int32_t width_;
    std::int32_t height_;
    std::uint32_t dither_start_;
};

}  // namespace kalmor3d::look
