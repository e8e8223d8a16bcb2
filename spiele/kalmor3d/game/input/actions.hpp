#pragma once
// The game's input actions: the names the key bindings use, and the game verb each build, train
// and map action sends with the tile under the pointer.
//
//     Action::from_slug("control_group_recall_3")   // Action{ControlGroupRecall, 3}
//     Action{Action::Kind::BuildRadar}.cell_verb()   // 13
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalmor3d::game {

struct Action {
    enum class Kind : std::uint8_t {
        BuildRefinery,
        BuildBarracks,
        BuildPowerPlant,
        BuildWarFactory,
        BuildRadar,
        BuildTechCenter,
        BuildGunTurret,
        BuildRocketTurret,
        TrainHarvester,
        TrainRifleman,
        TrainTank,
        TrainRocketSoldier,
        TrainScout,
        TrainHeavyTank,
        Rally,
        Place,
        Deploy,
        Stance,
        Sell,
        Repair,
        ControlGroupRecall,
        ControlGroupAssign,
    };
    static constexpr std::size_t KIND_COUNT = 22;

    Kind kind = Kind::BuildRefinery;
    std::uint8_t group = 0;  // 0 to 9, the two group kinds only

    std::string slug() const;
    // The verb sent with a cell target; none for stance, sell, repair and the group actions.
    std::optional<std::uint16_t> cell_verb() const;
    // Exact, case-sensitive; a group name takes a decimal number below 10 (one leading "+" allowed).
    static std::optional<Action> from_slug(std::string_view name);

    bool operator==(const Action&) const = default;
};

}  // namespace kalmor3d::game
