#pragma once
// Sorted, culled sprite quads expanded into vertices and grouped into runs per sheet, and the
// blending of two sprite lists between simulation steps.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace engine_render {

struct SpriteSheet;

// Draw order: foot row, foot column, layer rank, tie-break; smaller keys are drawn further back.
struct SortKey {
    std::int32_t foot_y = 0;
    std::int32_t foot_x = 0;
    std::uint8_t layer = 0;
    std::uint32_t tie = 0;
    auto operator<=>(const SortKey&) const = default;
};

struct SpriteTransform {
    float angle = 0.0f;  // radians about the centre, clockwise on screen
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    bool flip_x = false;
    bool flip_y = false;

    bool is_identity() const {
        return angle == 0.0f && scale_x == 1.0f && scale_y == 1.0f && !flip_x && !flip_y;
    }
    // Top-left, top-right, bottom-right, bottom-left of the unturned rectangle, turned.
    std::array<std::pair<float, float>, 4> corners(float x0, float y0, float x1, float y1) const;
    bool operator==(const SpriteTransform&) const = default;
};

struct SpriteQuad {
    std::optional<std::uint64_t> id;  // only for matching quads between two sprite lists
    SpriteTransform transform;
    SortKey key;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t cell = 0;
    std::array<std::uint8_t, 4> tint{255, 255, 255, 255};
    std::uint8_t sheet = 0;
    bool operator==(const SpriteQuad&) const = default;
};

// The vertex layout the sprite shader reads: 36 bytes, fields back to back.
struct SpriteVertex {
    float position[3];
    float tint[4];
    float uv[2];
};
static_assert(sizeof(SpriteVertex) == 36);

struct SpriteRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t sheet = 0;
    bool operator==(const SpriteRun&) const = default;
};

enum class BlendMode : std::uint8_t { Opaque, Alpha, Additive };

struct SpriteBatch {
    std::vector<SpriteQuad> quads;
    std::vector<SpriteVertex> vertices;
    std::vector<SpriteRun> runs;
    std::uint64_t drawn = 0;
    std::uint64_t culled = 0;
    BlendMode blend = BlendMode::Opaque;

    static SpriteBatch build(std::vector<SpriteQuad> quads, const SpriteSheet& sheet, std::uint32_t width,
                             std::uint32_t height, bool keep_offscreen);
    // Sheets are read for their cell layout only; a quad's sheet or cell out of range is a fault.
    static SpriteBatch build_multi(std::vector<SpriteQuad> quads, std::span<const SpriteSheet> sheets,
                                   std::uint32_t width, std::uint32_t height, bool keep_offscreen);

    std::vector<SortKey> keys() const;
    bool keys_are_strictly_total() const;
    bool coordinates_are_sane(std::uint32_t width, std::uint32_t height) const;
    // Hands the quad list back with its storage, for the next frame.
    static std::vector<SpriteQuad> recycle(SpriteBatch batch);
};

// Blends matching quads (by id) of two lists: t = 0 gives the before positions, 1 the after ones.
std::vector<SpriteQuad> interpolate_quads(std::span<const SpriteQuad> before,
                                          std::span<const SpriteQuad> after, float t);

}  // namespace engine_render
