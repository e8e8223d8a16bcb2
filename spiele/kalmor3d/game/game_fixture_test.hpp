#pragma once
// One game object for a whole test program (its construction synthesises the music), the parts of a
// game for setting one up where no operation of the game does, small maps made from strings of
// ground digits, and the match setup of the tests.

#include <string>
#include <variant>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/fault.hpp"
#include "engine/render/2d/overlay.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/test_support/match_world.hpp"

namespace kalmor3d::game {

// The drawn items of one kind, in drawing order.
template <class T>
std::vector<T> all(const std::vector<engine_render::Overlay>& items) {
    std::vector<T> out;
    for (const auto& i : items)
        if (const auto* t = std::get_if<T>(&i)) out.push_back(*t);
    return out;
}

// The game's roles as the engine reaches them.
inline engine_app::Game& game_role(Kalmor& game) {
    return game;
}
inline const engine_app::Game& game_role(const Kalmor& game) {
    return game;
}
inline engine_app::GamePresentation& presentation_role(Kalmor& game) {
    return game;
}
inline const engine_app::GamePresentation& presentation_role(const Kalmor& game) {
    return game;
}
inline engine_app::GameMenu& menu_role(Kalmor& game) {
    return game;
}
inline engine_app::GameAudio& audio_role(Kalmor& game) {
    return game;
}
inline const engine_render::TerrainCells& cells_role(const Kalmor& game) {
    return game;
}

// The game's parts as a test sets them up, and as the game lends them to its screens.
struct KalmorTestParts {
    static EffectsCache& effects(Kalmor& game) { return game.effects_; }
    static CheatScreen& cheat(Kalmor& game) { return game.cheat_; }
    static OptionsScreen& options(Kalmor& game) { return game.options_; }
    static LocalPlayer& local_player(Kalmor& game) { return game.local_player_; }
    static SightCache& sight(Kalmor& game) { return game.sight_; }
    static MapPresentation& map(Kalmor& game) { return game.map_; }
    static ScreenState& screen_state(Kalmor& game) { return game.screens_; }
    static CheatScreenParts cheat_screen(Kalmor& game) {
        return {game.cheat_, game.screens_, game.preferences_, game.localization_};
    }
    static OptionsScreenParts options_screen(Kalmor& game) {
        return {game.options_, game.preferences_, game.controls_, game.localization_};
    }
};

// Changes the preferences the way the settings file hands them over: all of them at once.
template <class Change>
void change_preferences(Kalmor& game, Change change) {
    Preferences prefs = game.preferences();
    change(prefs);
    game.set_preferences(prefs);
}

inline Kalmor& shared_game() {
    static Kalmor game;
    return game;
}

// Rows of ground digits; every tile without resource, blossom at tile 0.
inline engine_assets::Terrain small_map(const std::vector<std::string>& rows,
                                        std::vector<std::uint32_t> starts) {
    engine_assets::TerrainParts parts;
    parts.width = static_cast<std::uint32_t>(rows.front().size());
    parts.height = static_cast<std::uint32_t>(rows.size());
    parts.players = static_cast<std::uint32_t>(starts.size());
    for (const std::string& row : rows)
        for (const char c : row) parts.ground.push_back(static_cast<engine_assets::Ground>(c - '0'));
    parts.kalmor.assign(parts.ground.size(), 0);
    parts.kalmor[1] = 5;
    parts.starts = std::move(starts);
    parts.blossoms = {1};
    auto terrain = engine_assets::Terrain::from_parts(std::move(parts));
    if (!terrain) engine_core::fault("the test map is well formed");
    return std::move(*terrain);
}

inline engine_assets::Terrain builtin_map() {
    auto terrain =
        engine_assets::Terrain::parse_text(presentation_role(shared_game()).default_map_text(), "<built in>");
    if (!terrain) engine_core::fault("the built-in map reads");
    return std::move(*terrain);
}

struct SetupFor {
    std::vector<engine_core::PlayerId> computer{1};
    std::vector<std::uint8_t> levels{};
    std::uint64_t seed = 481516;
    bool swap = false;

    engine_app::MatchSetup of(const engine_assets::Terrain& terrain) const {
        return engine_app::MatchSetup{terrain, computer, levels, seed, *engine_core::TickRate::new_(60),
                                      0,       swap};
    }
};

// A hand-made match world for the game object's tests, 20 by 20 tiles unless a test asks for
// another size.
struct HandMatch : fixtures::TestWorld {
    explicit HandMatch(std::uint32_t width = 20, std::uint32_t height = 20) : TestWorld(width, height) {}
};

}  // namespace kalmor3d::game
