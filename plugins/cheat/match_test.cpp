// The cheat services in a headless match of the shipped game: what the plug-in queues through
// the host is drained and run the way the game window runs it, after the local player's own
// commands in the next step.
#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/command_json.hpp"
#include "engine/sim/schedule.hpp"
#include "plugins/cheat/package_test.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace cheatbox {
namespace {

using kalmor3d::game::Kalmor;
namespace parts = kalmor3d::parts;

constexpr std::uint64_t CHEAT_AT = 20, STEPS = 60;

struct Played {
    std::uint32_t credits = 0;  // of player 0
    std::size_t units = 0;      // of player 0
    bool unlimited_power = false;
    bool instant_build = false;
    std::uint64_t cheat_events = 0;
    std::uint64_t checksum = 0;
    std::vector<std::string> replies;
};

struct ServiceCall {
    std::string service;
    std::string args;
};

// Player 0 gives no orders; player 1 is a computer player. The calls go to the host at CHEAT_AT
// with the world lent, as a click on the cheat screen makes them.
Played play(engine_plugin_host::PluginHost* host, const std::vector<ServiceCall>& calls) {
    static Kalmor kalmor;
    // The engine's view of the game, as the match command holds it.
    engine_app::Game& game = kalmor;
    const auto terrain =
        engine_assets::Terrain::parse_text(game.as_presentation()->default_map_text(), "<built in>");
    const std::vector<engine_core::PlayerId> computer{1};
    auto world = game.build(
        engine_app::MatchSetup{*terrain, computer, {}, 481516, *engine_core::TickRate::new_(60), 0, false});
    auto schedule = game.schedule();
    if (!world || !schedule) throw std::runtime_error("the match builds");
    engine_sim::EventLog events;
    Played out;
    std::vector<engine_sim::PlayerCommand> commands;
    for (std::uint64_t n = 0; n < STEPS; ++n) {
        commands.clear();
        if (host != nullptr) {
            if (world->tick == CHEAT_AT)
                for (const ServiceCall& c : calls) {
                    const auto reply = host->dispatch_with_world_access(c.service, bytes(c.args), nullptr);
                    out.replies.push_back(reply ? text(*reply) : "no reply");
                }
            for (const auto& queued : host->drain_pending_commands()) {
                auto command = engine_sim::command_from_json_bytes(text(queued));
                if (!command) throw std::runtime_error("a queued command reads");
                commands.push_back({0, std::move(*command)});
            }
        }
        game.computer_commands(*world, commands);
        engine_sim::step(*world, *schedule, commands, events);
    }
    out.credits = kalmor3d::rules::treasury_of(*world, 0)->second.credits;
    if (const auto* flags =
            world->ecs.get<parts::CheatFlags>(kalmor3d::rules::treasury_of(*world, 0)->first)) {
        out.unlimited_power = flags->unlimited_power;
        out.instant_build = flags->instant_build;
    }
    for (const auto& [id, unit, owner] : world->ecs.collect2<parts::Unit, parts::Owner>())
        if (owner.player == 0) ++out.units;
    for (const auto& e : events.events)
        if (std::string_view(e.kind).starts_with("cheat-")) ++out.cheat_events;
    out.checksum = engine_sim::checksum(*world).checksum;
    return out;
}

// The last two act for player 0, the issuer of every plug-in command.
const std::vector<ServiceCall> CHEATS = {{"cheat.credits", "5000 0"},
                                         {"cheat.power", "1 0"},
                                         {"cheat.instant_build", "1,0"},
                                         {"cheat.spawn_unit", "0 4656"},
                                         {"cheat.zorvite", "1"}};

TEST(CheatMatch, SwitchedOnTheCheatsChangeTheMatchAsTheyReply) {
    const Played plain = play(nullptr, {});
    const CheatPackage package;
    auto host = package.host();
    const Played cheated = play(&host, CHEATS);
    EXPECT_EQ(cheated.replies,
              (std::vector<std::string>{"(ok:true,meldung:\"Enqueued: give 5000 credits.\",daten:[])",
                                        "(ok:true,meldung:\"Enqueued: unlimited power set to 1.\",daten:[])",
                                        "(ok:true,meldung:\"Enqueued: instant build set to 1.\",daten:[])",
                                        "(ok:true,meldung:\"Enqueued: spawn unit 0 on tile 4656.\",daten:[])",
                                        "(ok:true,meldung:\"Enqueued: set zorvite to mode 1.\",daten:[])"}));
    EXPECT_EQ(cheated.credits, plain.credits + 5000);
    EXPECT_TRUE(cheated.unlimited_power);
    EXPECT_TRUE(cheated.instant_build);
    EXPECT_EQ(cheated.units, plain.units + 1);
    EXPECT_EQ(cheated.cheat_events, 5u);
    EXPECT_EQ(plain.cheat_events, 0u);
    EXPECT_NE(cheated.checksum, plain.checksum);
}

TEST(CheatMatch, SwitchedOffTheMatchPlaysAsIfNoCheatWasAsked) {
    const Played plain = play(nullptr, {});
    const CheatPackage package("(enabled: false)");
    auto host = package.host();
    const Played asked = play(&host, CHEATS);
    for (const std::string& reply : asked.replies)
        EXPECT_EQ(reply, "(ok:false,meldung:\"Cheats are switched off, nothing was enqueued.\",daten:[])");
    EXPECT_EQ(asked.replies.size(), CHEATS.size());
    EXPECT_EQ(asked.credits, plain.credits);
    EXPECT_EQ(asked.units, plain.units);
    EXPECT_FALSE(asked.unlimited_power);
    EXPECT_EQ(asked.cheat_events, 0u);
    EXPECT_EQ(asked.checksum, plain.checksum);

    // A package that ships no cheat plug-in has no such service at all.
    const engine_test_support::TempDir bare("no-cheats", ENGINE_BINARY_DIR);
    auto empty =
        engine_plugin_host::PluginHost::discover_in_with_game(bare.path(), true, {"Operation Kalmor 3D", ""});
    ASSERT_TRUE(empty);
    const Played unasked = play(&*empty, CHEATS);
    EXPECT_EQ(unasked.replies, std::vector<std::string>(CHEATS.size(), "no reply"));
    EXPECT_EQ(unasked.checksum, plain.checksum);
}

}  // namespace
}  // namespace cheatbox
