#pragma once
// The cheat screen over a running match: its eight rows from the game's cheat state, the panel
// drawn from "cheat.ron" (or the banner while a kind waits for tiles), and the frames it takes
// from the match input.
//
//     const CheatScreenParts screen{cheat, screens, preferences, texts};
//     if (cheat_screen_input(screen, world, pick, input, ui, player, out)) return;  // its frame

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/ids.hpp"
#include "engine/core/locale.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/ui_frame.hpp"
#include "engine/sim/command.hpp"
#include "engine/ui/node.hpp"
#include "spiele/kalmor3d/game/input/picking.hpp"
#include "spiele/kalmor3d/game/preferences.hpp"
#include "spiele/kalmor3d/game/screens/screen_state.hpp"

namespace kalmor3d::game {

// What the cheat screen keeps between frames: whether it is open, the side it acts for, the
// spawn kind it shows, whether that kind waits for tiles, and where its panel was drawn.
class CheatScreen {
public:
    // Left, top, width, height.
    using Panel = std::array<std::int32_t, 4>;

    bool open() const { return open_; }
    void set_open(bool open) { open_ = open; }
    // For the other side than the player's own.
    bool for_enemy() const { return for_enemy_; }
    void set_for_enemy(bool enemy) { for_enemy_ = enemy; }
    // While a kind waits for tiles, the banner stands in for the panel.
    bool placing() const { return placing_; }
    void set_placing(bool placing) { placing_ = placing; }
    // The spawn kind's index, taken modulo the number of kinds.
    std::uint64_t kind() const { return kind_; }
    void set_kind(std::uint64_t kind) { kind_ = kind; }
    // The open panel as last drawn; clicks inside it are the panel's.
    const std::optional<Panel>& panel() const { return panel_; }
    void set_panel(std::optional<Panel> panel) { panel_ = panel; }

private:
    bool open_ = false;
    bool for_enemy_ = false;
    bool placing_ = false;
    std::uint64_t kind_ = 0;
    std::optional<Panel> panel_;
};

// What the cheat screen works on, lent by the game for one frame: its own state, the button under
// the pointer, the preferences whose game speed it changes, and the texts.
struct CheatScreenParts {
    CheatScreen& cheat;
    ScreenState& screens;
    Preferences& preferences;
    const engine_core::Localization& texts;
};

struct CheatRow {
    std::string label;  // may be empty
    std::string la;
    std::string lb;
    std::optional<std::uint32_t> action_b;
    std::string art;  // the row's template
    std::uint32_t action_a = 0;
    // Rows with a switch show it and no buttons.
    std::optional<bool> switch_state;
};

// The panel's rows in their fixed order, in the current language.
std::vector<CheatRow> cheat_rows(const CheatScreenParts& screen, const engine_sim::World& world);
// One data row per row: "art" always, "label" when not empty, "la" and "lb" without a switch.
std::vector<engine_ui::DataRow> draw_cheat_data(std::span<const CheatRow> rows);

// The cheat screen's scale: the stored UI scale (at most 3), else by the screen's size.
std::uint32_t cheat_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height);

// Appends the screen and records where its panel lies (none while placing).
void draw_cheat_screen(const CheatScreenParts& screen, const engine_sim::World& world, std::uint32_t width,
                       std::uint32_t height, std::vector<engine_render::Overlay>& out);

// The frame of an open cheat screen: its buttons, tile placement, and the clicks over its panel.
// True when the frame was its own, so that no ordinary command follows.
bool cheat_screen_input(const CheatScreenParts& screen, const engine_sim::World& world,
                        const GroundPick& pick, const engine_input::InputState& input,
                        const engine_render::UiFrame& ui, engine_core::PlayerId player,
                        std::vector<engine_sim::PlayerCommand>& out);

}  // namespace kalmor3d::game
