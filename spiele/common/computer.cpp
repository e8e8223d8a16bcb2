#include "spiele/common/computer.hpp"

#include "engine/ecs/entity_ron.hpp"
#include "platform/ron/fields.hpp"

namespace common::computer {

namespace {

const platform_ron::Record<Computer> COMPUTER{"Computer",
                                              {
                                                  platform_ron::required("players", &Computer::players),
                                                  platform_ron::required("levels", &Computer::levels),
                                              }};

void write_list(engine_core::ChecksumHasher& h, const std::vector<std::uint8_t>& list) {
    h.write_u32(static_cast<std::uint32_t>(list.size()));
    for (std::uint8_t v : list) h.write_u8(v);
}

}  // namespace

void Computer::write_checksum(engine_core::ChecksumHasher& h) const {
    write_list(h, players);
    write_list(h, levels);
}

void Computer::write_binary(engine_ecs::BinaryWriter& out) const {
    out.bytes(players);
    out.bytes(levels);
}

engine_core::Result<Computer, engine_ecs::DecodeError> Computer::read_binary(engine_ecs::BinaryReader& in) {
    const auto players = ENGINE_TRY(in.bytes());
    const auto levels = ENGINE_TRY(in.bytes());
    return Computer{{players.begin(), players.end()}, {levels.begin(), levels.end()}};
}

std::expected<Computer, std::string> Computer::read_ron(std::string_view text) {
    return engine_ecs::read_ron_text<Computer>(text,
                                               [](platform_ron::Reader& r) { return COMPUTER.read(r); });
}

}  // namespace common::computer
