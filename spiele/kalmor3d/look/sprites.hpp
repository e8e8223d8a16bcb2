#pragma once
// The sprite list of a match: per building and unit its picture, soft shadow and health bar, per
// burning explosion its clip cell and, with baked pictures, per resource tile its crystal cluster.
// It only reads the world; the one piece of state is the heading store that remembers which way
// each unit last drove.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/look/pictures.hpp"
#include "spiele/kalmor3d/rules/reach.hpp"

namespace kalmor3d::look {

struct HeadingEntry {
    enum class State : std::uint8_t { Empty, Seen, Moving };
    float x = 0;
    float y = 0;
    State state = State::Empty;
    std::uint8_t heading = 0;
};
// Indexed by entity index; grows on demand and never shrinks.
using HeadingStore = std::vector<HeadingEntry>;

// One byte per tile, 1 where player 0 sees it now.
struct Visibility {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline constexpr std::uint32_t SHADOW_TIE = 0x8000'0000u;
inline constexpr std::int32_t BAR_DEPTH = 1048576;

using Quads = std::vector<engine_render::SpriteQuad>;

void sprites(const engine_sim::World& world, const engine_render::IsoView& view, std::uint8_t layer,
             std::uint32_t first, Quads& out);
void visible_sprites(const engine_sim::World& world, const engine_render::IsoView& view, std::uint8_t layer,
                     std::uint32_t first, std::span<const std::uint8_t> visibility, std::uint32_t width,
                     std::uint32_t height, Quads& out);
void sprites_with_headings(const engine_sim::World& world, const engine_render::IsoView& view,
                           std::uint8_t layer, std::uint32_t first, HeadingStore& headings, bool shadows,
                           Quads& out);
void visible_sprites_with_headings(const engine_sim::World& world, const engine_render::IsoView& view,
                                   std::uint8_t layer, std::uint32_t first,
                                   std::span<const std::uint8_t> visibility, std::uint32_t width,
                                   std::uint32_t height, HeadingStore& headings, bool shadows, Quads& out);
void sprites_impl(const engine_sim::World& world, const engine_render::IsoView& view, std::uint8_t layer,
                  std::uint32_t first, std::optional<Visibility> visibility, HeadingStore* headings,
                  bool shadows, Quads& out);
// As sprites_impl, with the answer whether baked pictures exist given rather than looked up.
void sprites_with_baked(const engine_sim::World& world, const engine_render::IsoView& view,
                        std::uint8_t layer, std::uint32_t first, std::optional<Visibility> visibility,
                        HeadingStore* headings, bool shadows, bool baked, Quads& out);

// The crystal clusters; nothing without baked pictures.
void emit_kalmor(const engine_sim::World& world, const engine_render::IsoView& view, std::uint8_t layer,
                 Quads& out);
void emit_kalmor_if(bool baked, const engine_sim::World& world, const engine_render::IsoView& view,
                    std::uint8_t layer, Quads& out);

// Where a standing unit looks: its target, the nearest enemy in reach, or its goal.
std::optional<std::pair<float, float>> unit_aim_delta(const engine_sim::World& world,
                                                      engine_ecs::EntityId entity, std::uint8_t owner,
                                                      UnitKind kind, float x, float y,
                                                      std::span<const rules::Candidate> candidates);

struct SpriteBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t foot = 0;
    bool operator==(const SpriteBox&) const = default;
};
SpriteBox building_sprite_box(const catalog::Catalog& rows, const engine_render::IsoView& view,
                              BuildingKind kind, std::uint8_t owner, float x, float y);

// The two quads of a health bar of `width` centred on x above y; none when max <= 0.
void health_bar(std::int32_t x, std::int32_t y, std::uint32_t width, std::int32_t current, std::int32_t max,
                std::uint32_t cell_height, std::uint32_t first, std::uint8_t layer, std::uint32_t tie,
                Quads& out);

}  // namespace kalmor3d::look
