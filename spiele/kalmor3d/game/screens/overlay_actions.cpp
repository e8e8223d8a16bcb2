// The cheat screen's buttons that call the cheat plug-in's services instead of game commands.
#include <string>

#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {

namespace {

// A toggle button offers the opposite of the side's switch; no flags at all count as off.
std::string toggled(const World& world, std::uint8_t side, bool parts::CheatFlags::*flag) {
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>()) {
        if (treasury.player != side) continue;
        const auto* flags = world.ecs.get<parts::CheatFlags>(id);
        return flags && flags->*flag ? "0" : "1";
    }
    return "1";
}

}  // namespace

void Kalmor::overlay_actions(const World& world, std::vector<engine_app::HudAction>& out) {
    if (!cheat_.open() || cheat_.placing()) return;
    const std::uint8_t side = cheat_.for_enemy() ? 1 : 0;
    const std::string s = std::to_string(side);
    out.push_back({302, "cheat.credits", "1000 " + s});
    out.push_back({303, "cheat.credits", "10000 " + s});
    out.push_back({308, "cheat.zorvite", "1"});
    out.push_back({309, "cheat.zorvite", "0"});
    out.push_back({310, "cheat.power", toggled(world, side, &parts::CheatFlags::unlimited_power) + " " + s});
    out.push_back(
        {311, "cheat.instant_build", toggled(world, side, &parts::CheatFlags::instant_build) + " " + s});
}

}  // namespace kalmor3d::game
