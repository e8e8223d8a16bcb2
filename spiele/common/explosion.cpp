#include "spiele/common/explosion.hpp"

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"

namespace common::explosion {

namespace {
const platform_ron::Record<Explosion> EXPLOSION{"Explosion",
                                                {platform_ron::required("started", &Explosion::started)}};
}  // namespace

engine_core::Result<Explosion, engine_ecs::DecodeError> Explosion::read_binary(engine_ecs::BinaryReader& in) {
    return Explosion{ENGINE_TRY(in.u64())};
}

std::expected<Explosion, std::string> Explosion::read_ron(std::string_view text) {
    return engine_ecs::read_ron_text<Explosion>(text,
                                                [](platform_ron::Reader& r) { return EXPLOSION.read(r); });
}

}  // namespace common::explosion
