/*
 * Drives the whole game object the way the engine's shell does: build a match, advance
 * `world.tick` by hand, then ask the roles for sights, sprites, lights, effects, sounds and window
 * requests. The overrides are private in `Kalmor`, so calls go through the interfaces
 * (`game_role`, `presentation_role`, `cells_role`), and `KalmorTestParts` reaches into parts that
 * no game operation sets. Several tests use one `shared_game`, so whatever they change in its
 * preferences or screens has to be put back before they end. Tests that build a match make a game
 * of their own, because sight and effects remember the last step they saw.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/assets/sound_bake.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/game/audio/announcements.hpp"
#include "spiele/kalmor3d/game/audio/music.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/look/terrain_sheet.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {
namespace {

using engine_settings::Settings;

TEST(Kalmor, MakesEverySampleWhenAskedAndLoadsTextsAndBindings) {
    const Kalmor& game = shared_game();
    EXPECT_EQ(game.sounds().shot.size(), 3u);
    EXPECT_EQ(game.sounds().explosion.size(), 3u);
    EXPECT_EQ(game.sounds().hit.size(), 3u);
    // These samples are mono at 44100 a second, so the counts are lengths: 10584 is 0.24 s, 8379
    // is 0.19 s, 5292 is 0.12 s, and 662 is 0.015 s (661.5) rounded up.
    EXPECT_EQ(game.sounds().built_chime.samples.size(), 10584u);
    EXPECT_EQ(game.sounds().credit_blip.samples.size(), 8379u);
    EXPECT_EQ(game.sounds().queued.samples.size(), 662u);
    EXPECT_EQ(game.sounds().died.samples.size(), 5292u);
    // Spoken clips of about a second or two each.
    for (const auto* clip : {&game.sounds().build_complete, &game.sounds().unit_ready,
                             &game.sounds().under_attack, &game.sounds().not_enough_funds}) {
        // The bounds are half a second and four seconds at 44100 samples a second, wide enough for
        // clips of differing length.
        EXPECT_GT(clip->samples.size(), 22050u);
        EXPECT_LT(clip->samples.size(), 44100u * 4);
    }
    EXPECT_EQ(game.calm_music().samples.size(), TRACK_FRAMES);
    EXPECT_EQ(game.combat_music().samples.size(), TRACK_FRAMES);
    // Both tracks are `TRACK_FRAMES` long, so length cannot tell them apart and the comparison has
    // to find a difference in the audio itself.
    EXPECT_NE(game.calm_music(), game.combat_music());
    EXPECT_EQ(game.controls_snapshot().bindings.size(), 30u);
    EXPECT_EQ(game.language_pref(), "en");
    // This text is the English one, so it holds only while the shared game's language is "en".
    EXPECT_EQ(game.localization().t("kalmor3d.menu.pause_title"), "PAUSED");
    EXPECT_EQ(game.first_own_cell(), 48u);
    // Asking for the music samples makes them but starts no track.
    EXPECT_EQ(game.audio_state().track(), std::nullopt);
    EXPECT_EQ(game_role(game).name(), "Operation Kalmor 3D");
    EXPECT_EQ(presentation_role(game).default_map_name(), "kalmor-96x96-2p-seed481516");
}

TEST(Kalmor, AnnouncementsLoadAsMonoAtTheMixRate) {
    engine_assets::BakedSound stereo;
    stereo.channels = 2;
    stereo.sample_rate = 22050;
    // Two interleaved channels of 1000 frames at 22050 Hz. Folding to mono leaves 1000 frames, and
    // bringing them to 44100 Hz doubles those to the 2000 expected below.
    stereo.samples.assign(2 * 1000, 1000);
    const auto sealed = engine_assets::write_baked_sound(stereo);
    EXPECT_EQ(load_announcement(sealed, "unit-ready").samples.size(), 2000u);
    for (const auto name : ANNOUNCEMENTS) EXPECT_FALSE(announcement_clip(name).empty()) << name;
    // An unknown name yields an empty clip instead of ending the program, so a caller can tell it
    // by its emptiness.
    EXPECT_TRUE(announcement_clip("hello").empty());
}

// GoogleTest runs suites whose name ends in `DeathTest` before the others, so the process is
// forked before other tests have started threads. Keep the suffix when renaming.
TEST(KalmorDeathTest, ABrokenClipStopsTheProgramNamingIt) {
    const std::vector<std::uint8_t> garbage(64, 7);
    // The call ends the child process, and the pattern is matched against what that process wrote
    // to stderr. Changing the wording of the message therefore breaks this test, as does dropping
    // the clip's name from it.
    EXPECT_DEATH(load_announcement(garbage, "under-attack"),
                 "die eingebettete Ansage under-attack ist gueltig gebacken: ");
}

TEST(Kalmor, StoredSettingsAreClampedAndGatheredBack) {
    Kalmor game = Kalmor(engine_input::ActionMap{});
    EXPECT_TRUE(game.controls_snapshot().bindings.empty());  // the defaults are not merged in

    Settings s;
    // Each value lies outside what the game accepts: the scale of 7 comes back as 3, the volume of
    // 150 and the density of 255 as 100, and the unknown language "fr" leaves "en" in place.
    s.graphics.ui_scale = 7;
    s.audio.music = 150;
    s.graphics.particle_density = 255;
    s.language = "fr";
    // A width without the chosen flag is only a stored number: the game takes no resolution from
    // it, and gathering leaves the 1600 alone.
    s.graphics.resolution_chosen = false;
    s.graphics.width = 1600;
    apply_settings(game, s);
    EXPECT_EQ(game.preferences().ui_scale, 3u);
    EXPECT_EQ(game.preferences().music_volume, 100u);
    EXPECT_EQ(game.preferences().particle_density, 100u);
    EXPECT_EQ(game.language_pref(), "en");
    EXPECT_FALSE(game.preferences().chosen_resolution.has_value());
    // Gathering writes into existing settings, so it starts from a copy of the loaded ones. Fields
    // the game has no value for, such as the width here, keep what the copy held.
    Settings gathered = s;
    gather_settings(game, gathered);
    EXPECT_EQ(gathered.graphics.ui_scale, 3);
    EXPECT_EQ(gathered.audio.music, 100);
    EXPECT_EQ(gathered.graphics.particle_density, 100);
    EXPECT_EQ(gathered.language, "en");
    EXPECT_EQ(gathered.graphics.width, 1600u);
    EXPECT_FALSE(gathered.graphics.resolution_chosen);
    EXPECT_TRUE(gathered.controls.bindings.empty());
    // Clamping changed several values, so the gathered settings differ from the loaded ones. The
    // block below shows the opposite case.
    EXPECT_NE(gathered, s);

    // Values in range come back exactly, bindings in their order: nothing would be saved.
    Settings in_range;
    in_range.language = "de";
    in_range.camera.edge_scroll_speed = 70;
    in_range.audio = {80, 20, 60, 40};
    in_range.graphics.fullscreen = true;
    in_range.graphics.resolution_chosen = true;
    in_range.graphics.width = 1920;
    in_range.graphics.height = 1080;
    in_range.graphics.bloom = false;
    in_range.graphics.particle_density = 30;
    in_range.graphics.ui_scale = 2;
    in_range.graphics.render_quality.apply_preset(engine_settings::QualityPreset::Low);
    in_range.controls = game.controls_snapshot();
    apply_settings(game, in_range);
    Settings back = in_range;
    // Bindings, language and audio are wiped in the copy, so equality at the end proves that
    // gathering fills them from the game. The remaining fields already match and must merely
    // survive the call.
    back.controls = {};
    back.language = "xx";
    back.audio = {};
    gather_settings(game, back);
    EXPECT_EQ(back, in_range);
}

TEST(Kalmor, ContractConstants) {
    Kalmor& game = shared_game();
    const World world(*engine_core::TickRate::new_(60), 1);
    EXPECT_EQ(game_role(game).views(world), (std::vector<engine_app::View>{{0, 0, 1}}));
    EXPECT_FALSE(game_role(game).scene_switch(world).has_value());
    // One object plays every role. The casts pick the matching base, since with several base
    // classes a pointer to one base need not have the same address as a pointer to another.
    EXPECT_EQ(game_role(game).as_presentation(), static_cast<engine_app::GamePresentation*>(&game));
    EXPECT_EQ(game_role(game).as_audio(), static_cast<engine_app::GameAudio*>(&game));
    EXPECT_EQ(game_role(game).as_menu(), static_cast<engine_app::GameMenu*>(&game));
    EXPECT_EQ(game_role(game).terrain_cells(), static_cast<const engine_render::TerrainCells*>(&game));
    EXPECT_EQ(game_role(game).view_mode(), engine_app::ViewMode::Scene3D);
    EXPECT_TRUE(game_role(game).tall_cells(engine_core::GridKind::Ortho, 3, 5));
    EXPECT_EQ(game_role(game).player_count(), 2u);

    // Bloom is read before this test sets any preference, so it depends on the earlier users of
    // the shared game having left bloom switched on.
    const auto bloom = game_role(game).bloom(world);
    ASSERT_TRUE(bloom.has_value());
    EXPECT_EQ(bloom->threshold, 0.62f);
    EXPECT_EQ(bloom->knee, 0.12f);
    EXPECT_EQ(bloom->intensity, 0.82f);
    EXPECT_EQ(bloom->blur_passes, 3u);
    change_preferences(game, [&](Preferences& prefs) {
        prefs.bloom = false;
        prefs.lighting = true;
        prefs.particle_density = 100;
    });
    EXPECT_FALSE(game_role(game).bloom(world).has_value());
    // Puts bloom back on for the tests that use the shared game after this one.
    change_preferences(game, [&](Preferences& prefs) {
        prefs.bloom = true;
        prefs.lighting = true;
        prefs.particle_density = 100;
    });

    const auto view = presentation_role(game).default_view();
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->terrain, "maps/kalmor-96x96-2p-seed481516.map");
    EXPECT_EQ(view->tile_size, (std::array<std::uint32_t, 2>{16, 8}));
    // The default map is 96 cells a side, so the view opens on its middle cell, 96 / 2 = 48.
    EXPECT_EQ(view->center_tile, (std::array<std::uint32_t, 2>{48, 48}));
    EXPECT_EQ(view->background, (std::array<std::uint8_t, 3>{18, 20, 26}));
    EXPECT_EQ(view->layers.size(), 4u);
}

TEST(Kalmor, TheModelsBuiltBesideTheProgramAreTheModelSources) {
    // The test program sits beside `kalmor`, whose "models-3d" folder the build fills.
    const auto sources = game_role(shared_game()).model_sources();
    // Asserted rather than expected because `front()` and `back()` on an empty list would be
    // undefined. The list is not sorted by its numbers: it starts with 100 and ends with 9.
    ASSERT_EQ(sources.size(), 36u);
    EXPECT_EQ(sources.front().first, 100u);
    EXPECT_EQ(sources.back().first, 9u);
    EXPECT_FALSE(sources.front().second.model.primitives.empty());
    EXPECT_EQ(sources.back().second.model.images.size(), 2u);
}

TEST(Kalmor, WindowPreferencesHandOneShotsOutOnce) {
    Kalmor& game = shared_game();
    const Preferences kept = game.preferences();
    // Two focus requests are pending at once. The one for the start wins and brings a zoom of 3
    // with it, and the other is dropped instead of being held for the next call.
    KalmorTestParts::local_player(game).focus_on_start(std::pair(50u, 8u));
    KalmorTestParts::local_player(game).request_focus(std::pair(3u, 4u));
    change_preferences(game, [&](Preferences& prefs) {
        prefs.choose_resolution(std::pair(800u, 600u));
        prefs.toggle_fullscreen();
    });
    KalmorTestParts::screen_state(game).request_quit();
    change_preferences(game, [&](Preferences& prefs) { prefs.game_speed = 10; });
    auto first = game_role(game).window_prefs();
    EXPECT_EQ(first.focus_cell, std::pair(50u, 8u));
    EXPECT_EQ(first.zoom, 3u);
    EXPECT_EQ(first.window_size, std::pair(800u, 600u));
    EXPECT_TRUE(first.toggle_fullscreen);
    EXPECT_TRUE(first.quit);
    // The speed has a floor of 25 and a ceiling of 400: the 10 set above arrives as 25, and the
    // 1000 set below as 400.
    EXPECT_EQ(first.game_speed, 25u);
    EXPECT_EQ(first.computer_level, 1);
    // The preference is a percentage, while the window wants a fraction from 0 to 1.
    EXPECT_FLOAT_EQ(first.music_volume, game.preferences().music_volume / 100.0f);
    change_preferences(game, [&](Preferences& prefs) { prefs.game_speed = 1000; });
    const auto second = game_role(game).window_prefs();
    EXPECT_FALSE(second.focus_cell.has_value());  // the minimap's request went with the start
    EXPECT_FALSE(second.zoom.has_value());
    EXPECT_FALSE(second.window_size.has_value());
    // A toggle that stayed set would flip the window mode again on every read, so reading the
    // preferences has to consume it, like the quit request.
    EXPECT_FALSE(second.toggle_fullscreen || second.quit);
    EXPECT_EQ(second.game_speed, 400u);
    // Only the preferences need restoring, since the focus, window size, fullscreen and quit
    // requests were used up by the first read.
    game.set_preferences(kept);
}

// The shell keeps the view still while the pause menu or its options take the frames.
TEST(Kalmor, ThePauseMenuAndItsOptionsHoldTheView) {
    Kalmor& game = shared_game();
    ScreenState& screens = KalmorTestParts::screen_state(game);
    EXPECT_FALSE(game_role(game).window_prefs().modal);
    screens.pause();
    EXPECT_TRUE(game_role(game).window_prefs().modal);
    screens.open_pause_controls();
    EXPECT_TRUE(game_role(game).window_prefs().modal);
    // Closing the options leads back to the pause menu, not to the match, so `resume` is still
    // needed. It also leaves the shared game unpaused for later tests.
    screens.close_pause_controls();
    screens.resume();
    EXPECT_FALSE(game_role(game).window_prefs().modal);
}

TEST(Kalmor, TheSheetSetPutsTheTerrainSheetAfterTheBakedOnes) {
    Kalmor& game = shared_game();
    const auto grid = engine_render::IsoGrid::new_(16, 8);
    const auto main_sheet = presentation_role(game).sheet(grid);
    ASSERT_TRUE(main_sheet.has_value()) << main_sheet.error().to_text();
    const auto extra = game_role(game).extra_sheets(grid);
    ASSERT_TRUE(extra.has_value()) << extra.error().to_text();
    const bool baked = look::baked_available();
    // With baked images there are eight sheets of them, then the terrain sheet, then the props
    // sheet if its images exist.
    EXPECT_EQ(extra->size(), (baked ? 8u : 0u) + 1u + (look::props_available() ? 1u : 0u));
    // The main sheet is index 0 and the extra ones count from 1: eight baked sheets take 1 to 8
    // and put the terrain at 9, while without them it is 1. The props sheet does not shift this
    // index, so it must stay behind the terrain sheet.
    EXPECT_EQ(look::terrain_sheet_index(baked), baked ? 9 : 1);
}

TEST(Kalmor, TerrainCellsFollowTheTerrainSheetLayout) {
    const Kalmor& game = shared_game();
    const auto rubble = small_map(std::vector<std::string>(16, std::string(16, '2')), {0});
    const std::uint8_t sheet = look::terrain_sheet_index(look::baked_available());
    EXPECT_EQ(cells_role(game).ground_cell(rubble, 13, 5, 2), std::pair(173u, sheet));
    // The range 625 to 627 and sheet 1 apply only when no baked images exist. Which of the three
    // cells a tile gets may vary with its position, so the loop accepts any of them.
    if (!look::baked_available()) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const auto [cell, index] = cells_role(game).kalmor_cell(rubble, x, 3, 3);
            EXPECT_GE(cell, 625u);
            EXPECT_LE(cell, 627u);
            EXPECT_EQ(index, 1);
        }
    }
}

// A small open map with player 0 in the top-left corner and player 1 far away.
struct SightMatch {
    // Start positions are cell indices, row * width + column, on a map 40 cells wide: 3 * 40 + 3 =
    // 123 and 36 * 40 + 36 = 1476. `map` must stay declared before `world`, because members are
    // initialised in that order and the build reads the map.
    engine_assets::Terrain map =
        small_map(std::vector<std::string>(40, std::string(40, '0')), {3 * 40 + 3, 36 * 40 + 36});
    World world;
    explicit SightMatch(Kalmor& game) : world(*game_role(game).build(SetupFor{}.of(map))) {}
};

TEST(Kalmor, SightIsKeptOncePerStepAndDrivesTheFog) {
    Kalmor game;
    const World empty(*engine_core::TickRate::new_(60), 1);
    const auto grid = engine_render::IsoGrid::new_(64, 32);
    const auto view = engine_render::IsoView::with_zoom(grid, 640, 480, 4, 4, 1);
    EXPECT_TRUE(game_role(game).fog_overlay(empty, view, 0).empty());  // before the first match
    EXPECT_EQ(game.sight().tick(), NEVER);

    SightMatch m(game);
    game.maintain_sight(m.world);
    EXPECT_EQ(game.sight().tick(), 0u);
    const auto visible = game.sight().visible();
    EXPECT_EQ(visible[3 * 40 + 3], 1);
    EXPECT_EQ(visible[36 * 40 + 36], 0);  // the enemy's base lies beyond sight
    // After the first step a side has explored exactly what it sees. The two lists part only once
    // a seen cell goes dark.
    EXPECT_EQ(game.sight().explored(), visible);

    // The fog covers every unseen tile of the view; seen tiles stay explored after they go dark.
    const auto fog = game_role(game).fog_overlay(m.world, view, 0);
    EXPECT_FALSE(fog.empty());
    // The game's own cells start at 48, behind the terrain atlas, so the fog tile is cell 136 of
    // the main sheet.
    for (const auto& q : fog) EXPECT_EQ(q.cell, 48u + 88u);
    // Removing everything player 0 owns takes away all of its sight. The cache notices only when
    // the tick changes, which the next checks show in turn: first the stale result at tick 0, then
    // the recomputed one at tick 1.
    for (const auto& [id, owner] : m.world.ecs.collect<parts::Owner>())
        if (owner.player == 0) {
            ASSERT_TRUE(m.world.ecs.despawn(id));
        }
    game.maintain_sight(m.world);  // the same step: nothing is recomputed
    EXPECT_EQ(game.sight().visible().at(3 * 40 + 3), 1);
    m.world.tick = 1;
    game.maintain_sight(m.world);
    EXPECT_EQ(game.sight().visible().at(3 * 40 + 3), 0);
    EXPECT_EQ(game.sight().explored().at(3 * 40 + 3), 1);
    const auto darker = game_role(game).fog_overlay(m.world, view, 0);
    // Tiles that were visible had no fog quad. Now they are explored but unseen and get one with
    // alpha 120, so the list grows and some of its entries are dim.
    EXPECT_GT(darker.size(), fog.size());
    std::size_t dim = 0;
    for (const auto& q : darker) dim += q.tint[3] == 120 ? 1 : 0;
    EXPECT_GT(dim, 0u);
}

TEST(Kalmor, VisibleSpritesHideUnseenEnemiesAndDrawAllWithoutFog) {
    Kalmor game;
    SightMatch m(game);
    const auto grid = engine_render::IsoGrid::new_(16, 8);
    // At 16 by 8 pixels a tile the whole 40 by 40 map is about 640 by 320 pixels, well inside this
    // view. Sprites can therefore be missing only because they are unseen, not because they fall
    // off the image.
    const auto view = engine_render::IsoView::with_zoom(grid, 1920, 1080, 20, 20, 1);
    std::vector<engine_render::SpriteQuad> all, seen;
    presentation_role(game).sprites(m.world, view, 0, all);
    presentation_role(game).visible_sprites(m.world, view, 0, seen);
    EXPECT_LT(seen.size(), all.size());
    // A list of the wrong length switches the filter off.
    KalmorTestParts::sight(game).assume({1, 2, 3}, KalmorTestParts::sight(game).explored(), m.world.tick);
    seen.clear();
    presentation_role(game).visible_sprites(m.world, view, 0, seen);
    // The assumed list has 3 entries where the map has 1600 cells. It carries the world's own
    // tick, so the cache counts as current and the list is not replaced before drawing.
    EXPECT_EQ(seen.size(), all.size());
}

TEST(Kalmor, LightsOfAMatchFollowTheSwitch) {
    Kalmor& game = shared_game();
    const World world(*engine_core::TickRate::new_(60), 1);
    const auto view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 640, 480, 0, 0, 1);
    change_preferences(game, [&](Preferences& prefs) {
        prefs.bloom = true;
        prefs.lighting = false;
        prefs.particle_density = 100;
    });
    const auto off = game_role(game).lighting(world, view);
    EXPECT_TRUE(off.lights.empty());
    EXPECT_EQ(off.ambient, (std::array<float, 3>{0, 0, 0}));
    change_preferences(game, [&](Preferences& prefs) {
        prefs.bloom = true;
        prefs.lighting = true;
        prefs.particle_density = 100;
    });
    const auto on = game_role(game).lighting(world, view);
    EXPECT_TRUE(on.lights.empty());  // nothing lit
    EXPECT_EQ(on.ambient, (std::array<float, 3>{0.97f, 0.97f, 1.0f}));

    // A fresh match seen around player 0's base: its resource tile glows and its buildings light.
    Kalmor own;
    SightMatch m(own);
    m.world.tick = 5;
    const auto near_base =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 640, 480, 3, 3, 1);
    const auto lit = game_role(own).lighting(m.world, near_base);
    ASSERT_FALSE(lit.lights.empty());
    EXPECT_EQ(lit.lights.front().color, (std::array<float, 4>{0.35f, 1.0f, 0.5f, 0.16f}));  // tile 1's field
    // Tile 1 on a map 40 wide is column 1, row 0. Being the first light also fixes the order: the
    // resource fields come before the buildings.
    EXPECT_EQ(lit.lights.front().origin,
              (std::array<float, 2>{static_cast<float>(near_base.tile_center_on_image(1, 0).first),
                                    static_cast<float>(near_base.tile_center_on_image(1, 0).second)}));
    const auto windows =
        std::count_if(lit.lights.begin(), lit.lights.end(), [](const engine_render::Light& l) {
            // The fourth component is compared with itself, so window lights match by colour at
            // whatever strength they have.
            return l.color == std::array<float, 4>{1.0f, 0.82f, 0.5f, l.color[3]};
        });
    EXPECT_GE(windows, 1);
    change_preferences(own, [&](Preferences& prefs) {
        prefs.bloom = true;
        prefs.lighting = false;
        prefs.particle_density = 100;
    });
    EXPECT_TRUE(game_role(own).lighting(m.world, near_base).lights.empty());
}

TEST(Kalmor, ExplosionsOfTheStepShakeTheCameraOnce) {
    Kalmor game;
    SightMatch m(game);
    const auto boom = [&](std::uint64_t started) {
        const auto id = m.world.ecs.spawn();
        (void)m.world.ecs.insert(id, common::explosion::Explosion{started});
    };
    m.world.tick = 5;
    boom(5);
    boom(5);
    // This explosion began a step earlier and adds nothing: the shake below comes from the two
    // that started at tick 5.
    boom(4);
    EXPECT_EQ(game_role(game).camera_effect(m.world).shake,
              (engine_app::CameraShake{24, 5.0f}));  // 3D view: no last view
    // The same step asked again gives no second shake, so a frame drawn twice between steps does
    // not restart it.
    EXPECT_FALSE(game_role(game).camera_effect(m.world).shake.has_value());
    m.world.tick = 6;
    for (int i = 0; i < 6; ++i) boom(6);
    EXPECT_EQ(game_role(game).camera_effect(m.world).shake, (engine_app::CameraShake{24, 8.0f}));
    m.world.tick = 7;
    // The explosion entities are all still in the world. The camera is calm because none of them
    // started at tick 7.
    const auto calm = game_role(game).camera_effect(m.world);
    EXPECT_FALSE(calm.shake.has_value());
    EXPECT_FALSE(calm.follow.has_value());
}

TEST(Kalmor, EffectsAdvanceWithTheCameraEffectAndDrawParticlesBeforeTheGlows) {
    Kalmor game;
    SightMatch m(game);
    const auto view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 640, 480, 4, 4, 1);
    KalmorTestParts::local_player(game).remember_view(view);
    m.world.tick = 1;
    const auto boom = m.world.ecs.spawn();
    (void)m.world.ecs.insert(boom, parts::Position{4.0f, 4.0f});
    (void)m.world.ecs.insert(boom, common::explosion::Explosion{1});
    (void)game_role(game).camera_effect(m.world);
    (void)game_role(game).camera_effect(m.world);  // the same step: nothing more
    // Two calls within tick 1 advanced the effects once. Otherwise the particle and decal counts
    // below would depend on how often a frame is drawn.
    EXPECT_EQ(game.effects().clock(), 1u);
    // The units and buildings of the build count as seen: only the explosion bursts.
    ASSERT_EQ(game.effects().particles().particles.size(), 16u + 6u + 10u);
    ASSERT_EQ(game.effects().decals().decals.size(), 1u);

    const auto decals = game_role(game).ground_decals(m.world, view, 3);
    ASSERT_EQ(decals.size(), 1u);
    // The scorch mark is the own cell right after the fog tile: 48 + 89 = 137.
    EXPECT_EQ(decals[0].cell, 48u + 89u);
    EXPECT_EQ(decals[0].key.layer, 3);

    const auto is_window = [](const engine_render::SpriteQuad& q) {
        return q.tint[0] == 255 && q.tint[1] == 206 && q.tint[2] == 120;
    };
    const auto full = game_role(game).effect_sprites(m.world, view, 3);
    // The 32 particles are 16 sparks and 16 soft ones (6 + 10). Having more quads than that guards
    // the access to `full[32]`, the first glow.
    ASSERT_GT(full.size(), 32u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(full[i].width, 2u) << "sparks come first";
    for (std::size_t i = 16; i < 32; ++i) EXPECT_GE(full[i].width, 4u) << "then smoke and dust";
    EXPECT_TRUE(is_window(full[32])) << "then the building glows";
    // The tie value repeats the position in the list, so quads with otherwise equal keys keep this
    // order when sorted.
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(full[i].key.tie, i);

    // A lower density cuts the soft particles, never the glows.
    change_preferences(game, [&](Preferences& prefs) {
        prefs.bloom = true;
        prefs.lighting = true;
        prefs.particle_density = 50;
    });
    const auto half = game_role(game).effect_sprites(m.world, view, 3);
    // At density 50, 16 of the 32 particles remain, and they are the sparks. The first glow
    // therefore moves from index 32 to 16, and the number of glows stays the same.
    EXPECT_EQ(half.size(), full.size() - 16);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(half[i].width, 2u);
    EXPECT_TRUE(is_window(half[16]));
}

TEST(Kalmor, SoundPositionsFallOffAwayFromTheImageCentre) {
    Kalmor game;
    SightMatch m(game);
    const auto view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 128, 64, 20, 20, 1);
    // The view is centred on tile (20, 20), which lands in the middle of the 128 by 64 image. The
    // pan and gain values below are measured from this point.
    ASSERT_EQ(view.point_on_image(20.0f, 20.0f), std::pair(64, 32));
    const auto at = [&](float x, float y) {
        const auto id = m.world.ecs.spawn();
        (void)m.world.ecs.insert(id, parts::Position{x, y});
        return id.index;
    };
    const auto centre = at(20, 20);
    // One step right and one up in tile space moves 2 * 32 = 64 pixels sideways and none
    // vertically, which is exactly the image's edge. Two such steps reach 128 pixels, twice that
    // distance, where the pan stays at 1 and only the gain drops further, from 0.6 to 0.15.
    const auto edge = at(21, 19);
    const auto twice = at(22, 18);
    // The view has to be remembered before `camera_effect` runs, because that call works out the
    // sound positions against the last view.
    KalmorTestParts::local_player(game).remember_view(view);
    (void)game_role(game).camera_effect(m.world);
    const auto positions = game.effects().sound_positions();
    // The match's own units and buildings have positions too, so the three entities are looked up
    // by index instead of by their place in the list.
    const auto find = [&](std::uint32_t index) {
        for (const auto& p : positions)
            if (p.entity == index) return p;
        return SoundPosition{};
    };
    EXPECT_FLOAT_EQ(find(centre).pan, 0.0f);
    EXPECT_FLOAT_EQ(find(centre).gain, 1.0f);
    EXPECT_FLOAT_EQ(find(edge).pan, 1.0f);
    EXPECT_FLOAT_EQ(find(edge).gain, 0.6f);
    EXPECT_FLOAT_EQ(find(twice).pan, 1.0f);
    EXPECT_FLOAT_EQ(find(twice).gain, 0.15f);
}

}  // namespace
}  // namespace kalmor3d::game
