/*
 * Decodes explosions from binary and RON text, and maps an explosion's age in ticks to an atlas
 * cell. The expiry pass uses the same mapping, so an entity is despawned exactly when it has no
 * cell left to draw.
 */
#include "spiele/common/explosion.hpp"

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"

namespace common::explosion {

namespace {
const platform_ron::Record<Explosion>& explosion_record() {
    static const platform_ron::Record<Explosion> record{
        "Explosion", {platform_ron::required("started", &Explosion::started)}};
    return record;
}
}  // namespace

engine_core::Result<Explosion, engine_ecs::DecodeError> Explosion::read_binary(engine_ecs::BinaryReader& in) {
    return Explosion{ENGINE_TRY(in.u64())};
}

engine_core::Result<Explosion, platform_ron::Error> Explosion::read_ron(std::string_view text) {
    return engine_ecs::read_ron_text<Explosion>(
        text, [](platform_ron::Reader& r) { return explosion_record().read(r); });
}

std::optional<std::uint32_t> explosion_cell(std::uint64_t started, std::uint64_t now) {
    // The comparison keeps the unsigned subtraction from wrapping to a huge age.
    const std::uint64_t age = now > started ? now - started : 0;
    // Started at 120, ticks 120 to 124 give cell 44, 125 to 129 cell 45 and 130 to 134 cell 46; at
    // 135 the age is 15 and nothing is drawn.
    if (age >= CLIP_CELLS * TICKS_PER_CELL) return std::nullopt;
    return CLIP_FIRST_CELL + static_cast<std::uint32_t>((age / TICKS_PER_CELL) % CLIP_CELLS);
}

void expire_explosions(engine_sim::World& world, std::span<const engine_sim::PlayerCommand>,
                       engine_sim::EventLog&) {
    if (!world.ecs.mask_of<Explosion>()) return;
    for (const auto& [id, e] : world.ecs.collect<Explosion>())
        if (!explosion_cell(e.started, world.tick)) (void)world.ecs.despawn(id);
}

}  // namespace common::explosion
