#pragma once
// `MatchInput`, the local player's hands on a match: one frame's keys, clicks and drags, in either
// view, become game verbs and changes of the selection, the control groups, the pause menu, the
// cheat screen and the pending placement. Made for one frame over the parts it changes and reads,
// which it lends on to the cheat and options screens while they are open.
//
//     MatchInput(player, cheat, screens, options, preferences, map, controls, texts)
//         .frame(world, GroundPick{view}, input, ui, 0, out);

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/locale.hpp"
#include "engine/input/action_map.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/ui_frame.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/game/input/local_player.hpp"
#include "spiele/kalmor3d/game/input/picking.hpp"
#include "spiele/kalmor3d/game/preferences.hpp"
#include "spiele/kalmor3d/game/presentation/map_presentation.hpp"
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"
#include "spiele/kalmor3d/game/screens/screen_state.hpp"

namespace kalmor3d::game {

class MatchInput {
public:
    MatchInput(LocalPlayer& player, CheatScreen& cheat, ScreenState& screens, OptionsScreen& options,
               Preferences& preferences, const MapPresentation& map, engine_input::ActionMap& controls,
               engine_core::Localization& texts)
        : player_(player),
          cheat_(cheat),
          screens_(screens),
          options_(options),
          preferences_(preferences),
          map_(map),
          controls_(controls),
          texts_(texts) {}

    // The whole input of one match frame for `side`, its commands appended to `out`.
    void frame(const engine_sim::World& world, const GroundPick& pick, const engine_input::InputState& input,
               const engine_render::UiFrame& ui, engine_core::PlayerId side,
               std::vector<engine_sim::PlayerCommand>& out);

private:
    struct Frame;
    using VerbSink = std::function<void(std::uint16_t verb, engine_sim::CommandTarget target)>;

    // Orders the selected own units to the tile, or at the target's tile.
    void issue_group_command(const engine_sim::World& world, engine_core::PlayerId side, std::uint32_t tile,
                             std::optional<engine_ecs::EntityId> target, const VerbSink& sink) const;

    // The steps of `frame`; each that returns true has taken the frame.
    void remember_view(const Frame& f);
    bool escape_input(const Frame& f);
    bool pause_input(const Frame& f);
    bool cheat_toggle_input(const Frame& f);
    bool hud_button_input(const Frame& f);
    bool minimap_input(const Frame& f);
    void map_input(const Frame& f);
    // The events of `map_input`.
    void key_input(const Frame& f, engine_input::Key key, std::optional<std::uint32_t> tile, bool control);
    void left_press(const Frame& f, std::optional<std::uint32_t> tile,
                    std::pair<std::int32_t, std::int32_t> running);
    void left_release(const Frame& f);
    void right_press(const Frame& f, std::optional<std::uint32_t> tile);
    void right_release(const Frame& f, std::optional<std::uint32_t> tile);

    LocalPlayer& player_;
    CheatScreen& cheat_;
    ScreenState& screens_;
    OptionsScreen& options_;
    Preferences& preferences_;
    const MapPresentation& map_;
    engine_input::ActionMap& controls_;
    engine_core::Localization& texts_;
};

}  // namespace kalmor3d::game
