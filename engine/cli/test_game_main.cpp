// A small game for the process tests of the game start: it takes every stored preference in
// `apply` and gives it back in `gather`, so an untouched run changes nothing. Environment
// switches make it act like a player: TESTSPIEL_REBIND binds F5 to "schnell", TESTSPIEL_LANGUAGE
// picks a language; TESTSPIEL_SHOW prints the bindings it was built with on standard error.
// TESTSPIEL_PLAIN makes it a game that keeps no preferences: no controls, hooks that do nothing.
#include <cstdio>
#include <cstdlib>

#include "engine/cli/game_start.hpp"
#include "engine/input/names.hpp"
#include "engine/sim/demo/skirmish.hpp"

namespace {

using engine_cli::Settings;

class Testspiel final : public engine_app::Game {
public:
    explicit Testspiel(engine_input::ActionMap bindings) : bindings_(std::move(bindings)) {}

    std::string_view name() const override { return "Testspiel"; }
    std::uint32_t player_count() const override { return 2; }
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup& setup) override {
        return engine_sim::demo::skirmish(setup.rate, setup.seed);
    }
    engine_core::Result<engine_sim::Schedule> schedule() override { return engine_sim::demo::schedule(); }
    void computer_commands(const engine_sim::World&, std::vector<engine_sim::PlayerCommand>&) override {}
    void commands(const engine_sim::World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, engine_core::PlayerId,
                  std::vector<engine_sim::PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_sim::World&) override { return {}; }
    engine_app::Outcome outcome(const engine_sim::World&) override { return engine_app::outcome::Running{}; }

    engine_input::ActionMap bindings_;
    Settings prefs_;
};

Testspiel build_game(engine_input::ActionMap bindings) {
    if (std::getenv("TESTSPIEL_SHOW") != nullptr)
        for (const auto& b : bindings.bindings) std::fprintf(stderr, "binding %s\n", b.action.c_str());
    return Testspiel(std::move(bindings));
}

void apply_settings(Testspiel& game, const Settings& settings) {
    game.prefs_ = settings;
    if (std::getenv("TESTSPIEL_REBIND") != nullptr) game.bindings_.bind(engine_input::Key::f(5), "schnell");
    if (const char* lang = std::getenv("TESTSPIEL_LANGUAGE")) game.prefs_.language = lang;
}

void gather_settings(const Testspiel& game, Settings& settings) {
    const auto frame_limit = settings.graphics.frame_limit;
    const auto vsync = settings.graphics.vsync;
    const auto version = settings.schema_version;
    settings = game.prefs_;
    settings.graphics.frame_limit = frame_limit;
    settings.graphics.vsync = vsync;
    settings.schema_version = version;
    settings.controls = game.bindings_;
}

engine_input::ActionMap testspiel_controls() {
    engine_input::ActionMap map;
    map.bind(engine_input::Key::letter(U'w'), "hoch");
    map.bind(engine_input::Key(engine_input::Key::Kind::Enter), "start");
    return map;
}

}  // namespace

void ignore_settings(Testspiel&, const Settings&) {}
void leave_settings(const Testspiel&, Settings&) {}

int main(int argc, char** argv) {
    if (std::getenv("TESTSPIEL_PLAIN") != nullptr) {
        engine_cli::GameSetup<Testspiel> plain{{}, &build_game, &ignore_settings, &leave_settings};
        return engine_cli::run_game(std::move(plain), std::vector<std::string>(argv, argv + argc));
    }
    engine_cli::GameSetup<Testspiel> setup{testspiel_controls(), &build_game, &apply_settings,
                                           &gather_settings};
    return engine_cli::run_game(std::move(setup), std::vector<std::string>(argv, argv + argc));
}
