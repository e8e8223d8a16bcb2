/*
 * Checks which sample, bus and pan an event yields, when the music changes, and that samples made
 * ahead match those made on demand. Events are built by hand and passed straight to the game's
 * audio role, with no simulation running. Cues are mostly compared by the address of their sample,
 * which shows that they refer to the set the game keeps. The order of calls matters within a test,
 * as the game remembers its last warning and track.
 */
#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {
namespace {

// The sound choice reads only the entity's index, so the other part of the id is fixed at 0.
engine_sim::Event sim_event(engine_sim::StaticText kind, std::uint64_t tick,
                            std::optional<engine_core::PlayerId> player,
                            std::optional<std::uint32_t> entity = std::nullopt) {
    std::optional<EntityId> id;
    if (entity) id = EntityId{*entity, 0};
    return engine_sim::Event{kind, tick, player, id, std::nullopt, 0};
}

// The address tells apart samples that might sound alike; null stands for no cue.
const engine_audio::Sample* played(const std::optional<engine_app::SoundCue>& cue) {
    return cue ? &cue->sample.get() : nullptr;
}

TEST(EventSounds, AnnouncementsSpeakForTheHumanOnTheirOwnBus) {
    Kalmor game;
    const auto& s = game.sounds();
    // The first warning is always due, and it sets tick 1000 as the start of the pause.
    auto first = audio_role(game).sound_for(sim_event("hit", 1000, 1, 4));
    ASSERT_TRUE(first);
    EXPECT_EQ(played(first), &s.under_attack);
    EXPECT_EQ(first->bus, "sprache");
    EXPECT_EQ(first->pan, (engine_audio::Pan{1.0f, 1.0f}));
    // 239 ticks after the warning is one too few, so the ordinary hit effect plays. Without an
    // entity the index counts as 0, leaving 1239 % 3 = 0.
    const auto soon = audio_role(game).sound_for(sim_event("hit", 1239, 1));
    ASSERT_TRUE(soon);
    EXPECT_EQ(soon->bus, "sfx");
    EXPECT_EQ(played(soon), &s.hit[1239 % 3]);
    // Exactly 240 ticks have passed. The effect at 1239 did not restart the pause.
    EXPECT_EQ(played(audio_role(game).sound_for(sim_event("hit", 1240, 1))), &s.under_attack);
    EXPECT_EQ(played(audio_role(game).sound_for(sim_event("hit", 1250, 0))), &s.hit[1250 % 3]);
    // The pause is long over by tick 5000; only the missing player keeps the warning silent.
    EXPECT_EQ(played(audio_role(game).sound_for(sim_event("hit", 5000, std::nullopt))), &s.hit[5000 % 3]);

    struct Case {
        engine_sim::StaticText kind;
        std::optional<engine_core::PlayerId> player;
        const engine_audio::Sample* sample;
        std::string_view bus;
    };
    // Pairs of rows with players 0 and 1 show the voice replacing the effect for the human alone.
    // "Fired" and "fired " show that kinds must match exactly, including case and spaces.
    const Case cases[] = {
        {"built", 0, &s.build_complete, "sprache"},
        {"built", 1, &s.built_chime, "sfx"},
        {"trained", 0, &s.unit_ready, "sprache"},
        {"trained", 1, &s.trained, "sfx"},
        {"refused-funds", 0, &s.not_enough_funds, "sprache"},
        {"refused-funds", 1, &s.error, "sfx"},
        {"died", 0, &s.died, "sfx"},
        {"unloaded", 0, &s.credit_blip, "sfx"},
        {"queued", 1, &s.queued, "sfx"},
        {"refused", 0, &s.error, "sfx"},
        {"queue-full", 0, &s.error, "sfx"},
        {"nothing-ready", 0, &s.error, "sfx"},
        {"Fired", 0, nullptr, ""},
        {"fired ", 0, nullptr, ""},
        {"ordered", 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.view());
        const auto cue = audio_role(game).sound_for(sim_event(c.kind, 12, c.player));
        EXPECT_EQ(played(cue), c.sample);
        // The silent kinds have no cue whose bus could be compared.
        if (cue) {
            EXPECT_EQ(cue->bus, c.bus);
        }
    }
}

TEST(EventSounds, VariantsAndPansFollowTheEntity) {
    Kalmor game;
    // 2 ^ 7 = 5 and 5 % 3 = 2; without an entity, 0 ^ 7 = 7 and 7 % 3 = 1.
    EXPECT_EQ(played(audio_role(game).sound_for(sim_event("fired", 7, 0, 2))), &game.sounds().shot[2]);
    EXPECT_EQ(played(audio_role(game).sound_for(sim_event("fired", 7, 0))), &game.sounds().shot[1]);
    EXPECT_EQ(played(audio_role(game).sound_for(sim_event("destroyed", 9, 1, 3))),
              &game.sounds().explosion[(3 ^ 9) % 3]);

    // Entity 5 is listed twice with opposite pans, so the result shows which entry was used. Full
    // right at gain 0.5 gives {0, 0.5}.
    KalmorTestParts::effects(game).set_sound_positions({{5, 1.0f, 0.5f}, {5, -1.0f, 1.0f}, {6, -0.5f, 3.0f}});
    EXPECT_EQ(audio_role(game).sound_for(sim_event("died", 1, 0, 5))->pan,
              (engine_audio::Pan{0.0f, 0.5f}));  // the first entry
    EXPECT_EQ(audio_role(game).sound_for(sim_event("died", 1, 0, 6))->pan,
              (engine_audio::Pan{1.0f, 0.5f}));  // gain capped at 1
    // Entity 9 has no position and keeps full level on both sides.
    EXPECT_EQ(audio_role(game).sound_for(sim_event("died", 1, 0, 9))->pan, (engine_audio::Pan{1.0f, 1.0f}));
}

TEST(MusicChoice, CalmFirstThenCombatWhileFightingLasts) {
    Kalmor game;
    World world(*engine_core::TickRate::new_(60), 1);
    ASSERT_TRUE(parts::register_(world.ecs));
    // No track has been chosen yet, so calm is reported as a change; asking again yields nothing.
    const auto first = audio_role(game).music_for(world);
    ASSERT_TRUE(first);
    EXPECT_EQ(&first->sample.get(), &game.calm_music());
    EXPECT_EQ(first->crossfade_seconds, 2.5f);
    EXPECT_FALSE(audio_role(game).music_for(world));

    world.tick = 100;
    const auto shooter = world.ecs.spawn();
    parts::Shot shot;
    // A shot with time remaining is what counts as fresh combat here, at tick 100.
    shot.remaining = 6;
    ASSERT_TRUE(world.ecs.insert(shooter, shot));
    const auto fight = audio_role(game).music_for(world);
    ASSERT_TRUE(fight);
    EXPECT_EQ(&fight->sample.get(), &game.combat_music());
    EXPECT_EQ(fight->crossfade_seconds, 1.0f);
    // With the shooter gone, only the remembered tick keeps the combat music running.
    ASSERT_TRUE(world.ecs.despawn(shooter));
    // 579 - 100 = 479 is still inside the window of 480; one tick later it has closed.
    world.tick = 579;
    EXPECT_FALSE(audio_role(game).music_for(world));
    world.tick = 580;
    const auto back = audio_role(game).music_for(world);
    ASSERT_TRUE(back);
    EXPECT_EQ(&back->sample.get(), &game.calm_music());
}

// Told that its sound will play, the game makes its samples on a worker: the very samples a game
// makes on its first ask, so nothing that plays changes. Samples already made stay where the
// cues point.
TEST(GameSound, PreparedSamplesAreTheOnesMadeOnFirstAsk) {
    Kalmor told, asked;
    EXPECT_FALSE(told.audio_state().prepared());  // construction makes none
    audio_role(told).prepare_sound();
    EXPECT_TRUE(told.audio_state().prepared());
    audio_role(told).prepare_sound();
    // Two games hold separate samples, so these are compared by value, not by address.
    EXPECT_EQ(told.calm_music(), asked.calm_music());
    EXPECT_EQ(told.combat_music(), asked.combat_music());
    EXPECT_EQ(told.sounds(), asked.sounds());

    Kalmor half;
    const KalmorSounds* made = &half.sounds();
    // The sounds alone are not enough: both music tracks are still missing.
    EXPECT_FALSE(half.audio_state().prepared());
    audio_role(half).prepare_sound();
    // The same address as before: the worker skipped the sounds, and collecting its result left
    // them in place.
    EXPECT_EQ(&half.sounds(), made);
    EXPECT_EQ(half.combat_music(), asked.combat_music());
}

}  // namespace
}  // namespace kalmor3d::game
