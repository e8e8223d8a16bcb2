// The local player's input driven frame by frame: scripted events in, commands and the
// selection out.
#include <gtest/gtest.h>

#include "engine/input/state.hpp"

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::game {
namespace {

using engine_input::Key;
using engine_input::MouseButton;
using engine_sim::CommandTarget;
using engine_sim::PlayerCommand;
using parts::BuildingKind;
using parts::UnitKind;
namespace event = engine_input::event;

using Commands = std::vector<PlayerCommand>;

PlayerCommand verb(std::uint16_t v, CommandTarget target) {
    return PlayerCommand{0, engine_sim::Command{engine_sim::Command::GameVerb{v, target}}};
}
CommandTarget cell(std::uint32_t c) {
    return CommandTarget{CommandTarget::Cell{c}};
}
CommandTarget at(std::uint32_t c, EntityId e) {
    return CommandTarget{CommandTarget::EntityAt{e, c}};
}
CommandTarget none() {
    return CommandTarget{CommandTarget::None{}};
}

// One frame of input as the shell hands it over.
struct Frame {
    engine_input::InputState input;
    engine_render::UiFrame ui;

    explicit Frame(std::pair<std::int32_t, std::int32_t> pointer) { input.pointer = pointer; }
    Frame& key(Key k) {
        input.events.push_back(event::KeyDown{k});
        return *this;
    }
    Frame& letter(char c) { return key(Key::letter(static_cast<char32_t>(c))); }
    Frame& hold(Key k) {
        input.keys_down.push_back(k);
        return *this;
    }
    Frame& press(MouseButton b) {
        input.events.push_back(event::MouseDown{b});
        return *this;
    }
    Frame& release(MouseButton b) {
        input.events.push_back(event::MouseUp{b});
        return *this;
    }
    Frame& click(MouseButton b = MouseButton::Left) { return press(b).release(b); }
    Frame& button(std::uint32_t id) {
        ui.clicked_button = id;
        return *this;
    }
};

// A 20 x 20 open map seen through 64 x 32 iso tiles, tile (10, 10) in the middle of a 1280 x 720
// image: the side panel starts at x = 1000 and the minimap covers (1012..1236, 12..236).
struct Play {
    Play() = default;
    explicit Play(engine_input::ActionMap bindings) : game(std::move(bindings)) {}

    Kalmor game;
    HandMatch m{20, 20};
    engine_render::IsoView view =
        engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), 1280, 720, 10, 10, 1);

    std::pair<std::int32_t, std::int32_t> pix(float x, float y) const { return view.point_on_image(x, y); }
    std::pair<std::int32_t, std::int32_t> pix(EntityId id) const {
        const auto* p = m.world.ecs.get<parts::Position>(id);
        return pix(p->x, p->y);
    }
    Commands run(const Frame& f) {
        Commands out;
        game_role(game).commands(m.world, view, f.input, f.ui, 0, out);
        return out;
    }
    std::vector<EntityId> selection() const { return game.local_player().selection(); }
    std::optional<EntityId> building() const { return game.local_player().selected_building(); }
};

TEST(PlayerInput, ClicksSelectOneUnitOfAnySideAndBoxesTheOwnUnits) {
    Play p;
    const auto a = p.m.unit(0, UnitKind::Tank, 8, 8);
    const auto b = p.m.unit(0, UnitKind::Tank, 9, 8);
    const auto enemy = p.m.unit(1, UnitKind::Tank, 12, 12);
    const auto far = p.m.unit(0, UnitKind::Tank, 2, 18);
    p.m.unit(0, UnitKind::Tank, 18, 4);  // drawn behind the side panel

    EXPECT_TRUE(p.run(Frame(p.pix(a)).click()).empty());
    EXPECT_EQ(p.selection(), std::vector{a});
    // Shift adds nothing: a click always replaces the selection.
    p.run(Frame(p.pix(b)).hold(Key(Key::Kind::Shift)).click());
    EXPECT_EQ(p.selection(), std::vector{b});
    p.run(Frame(p.pix(enemy)).click());
    EXPECT_EQ(p.selection(), std::vector{enemy});
    p.run(Frame(p.pix(15, 3)).click());  // empty ground
    EXPECT_TRUE(p.selection().empty());

    // A box over a, b and the enemy, pressed in one frame and released in the next.
    p.run(Frame({600, 270}).press(MouseButton::Left));
    EXPECT_TRUE(p.game.local_player().drag().active);
    p.run(Frame({700, 440}).release(MouseButton::Left));
    EXPECT_EQ(p.selection(), (std::vector{a, b}));
    EXPECT_FALSE(p.game.local_player().drag().active);

    // Five pixels either way is still a click; six make a box (here holding no own unit).
    const auto e = p.pix(enemy);
    p.run(Frame(e).press(MouseButton::Left));
    p.run(Frame({e.first + 5, e.second - 5}).release(MouseButton::Left));
    EXPECT_EQ(p.selection(), std::vector{enemy});
    p.run(Frame(e).press(MouseButton::Left));
    p.run(Frame({e.first, e.second + 6}).release(MouseButton::Left));
    EXPECT_TRUE(p.selection().empty());

    // A box that starts on the side panel selects nothing; one that runs into it stops at its edge.
    KalmorTestParts::local_player(p.game).select_units({a});
    p.run(Frame({1100, 100}).press(MouseButton::Left));
    p.run(Frame({1200, 600}).release(MouseButton::Left));
    EXPECT_TRUE(p.selection().empty());
    p.run(Frame({0, 0}).press(MouseButton::Left));
    p.run(Frame({1279, 719}).release(MouseButton::Left));
    EXPECT_EQ(p.selection(), (std::vector{a, b, far}));

    // Hundreds of units in one box stay one cheap selection in query order.
    Play crowd;
    std::vector<EntityId> all;
    for (int i = 0; i < 400; ++i)
        all.push_back(crowd.m.unit(0, UnitKind::Rifleman, 5.0f + static_cast<float>(i % 20) * 0.5f,
                                   5.0f + static_cast<float>(i / 20) * 0.5f));
    crowd.run(Frame({0, 0}).press(MouseButton::Left));
    crowd.run(Frame({999, 719}).release(MouseButton::Left));
    EXPECT_EQ(crowd.selection(), all);
}

TEST(PlayerInput, ControlGroupsAreSetWithControlAndRecalledAlive) {
    // Bindings by name for the end: an assign action, a "+4", and names that are no action.
    engine_input::ActionMap bindings = kalmor_default_controls();
    bindings.bind(Key::letter('q'), "control_group_assign_5");
    bindings.bind(Key::letter('j'), "control_group_recall_+4");
    bindings.bind(Key::letter('l'), "control_group_recall_12");
    bindings.bind(Key::letter('m'), "control_group_recall_-1");
    Play p(std::move(bindings));
    const auto a = p.m.unit(0, UnitKind::Tank, 8, 8);
    const auto b = p.m.unit(0, UnitKind::Tank, 9, 8);
    KalmorTestParts::local_player(p.game).select_units({a, b});
    const auto ctrl = Key(Key::Kind::Control);
    EXPECT_TRUE(p.run(Frame({0, 0}).hold(ctrl).key(Key::digit(3))).empty());
    EXPECT_EQ(p.game.local_player().group(3), (std::vector{a, b}));
    EXPECT_EQ(p.selection(), (std::vector{a, b}));
    // Control with any other bound key does nothing.
    EXPECT_TRUE(p.run(Frame(p.pix(5, 5)).hold(ctrl).letter('e')).empty());

    ASSERT_TRUE(p.m.world.ecs.despawn(a));
    KalmorTestParts::local_player(p.game).select_units({});
    p.run(Frame({0, 0}).key(Key::digit(3)));
    EXPECT_EQ(p.selection(), std::vector{b});
    EXPECT_EQ(p.game.local_player().group(3), (std::vector{a, b}));

    // A group assigned while a building panel is open is empty; recalling it keeps the panel.
    const auto base = p.m.building(0, BuildingKind::Base, 4, 4);
    KalmorTestParts::local_player(p.game).select_units({});
    KalmorTestParts::local_player(p.game).select_building(base);
    p.run(Frame({0, 0}).hold(ctrl).key(Key::digit(6)));
    EXPECT_TRUE(p.game.local_player().group(6).empty());
    KalmorTestParts::local_player(p.game).select_units({b});
    p.run(Frame({0, 0}).key(Key::digit(6)));
    EXPECT_TRUE(p.selection().empty());
    EXPECT_EQ(p.building(), base);

    // The bindings by name.
    KalmorTestParts::local_player(p.game).select_units({b});
    p.run(Frame({0, 0}).letter('q'));
    EXPECT_EQ(p.game.local_player().group(5), std::vector{b});
    KalmorTestParts::local_player(p.game).assign_group(4);
    KalmorTestParts::local_player(p.game).select_units({});
    p.run(Frame({0, 0}).letter('j'));
    EXPECT_EQ(p.selection(), std::vector{b});
    const auto groups = p.game.local_player().groups();
    p.run(Frame({0, 0}).letter('l').letter('m'));
    EXPECT_EQ(p.game.local_player().groups(), groups);
    EXPECT_EQ(p.selection(), std::vector{b});
}

// Recorded input replays each frame's events in order into one live state, as the shell does.
// Control counts for a key as it stood at that key's event, so a quick Ctrl+1 inside one slow
// frame (software rendering draws one or two a second) still assigns the group.
TEST(PlayerInput, ControlCountsAsItStoodAtTheKeyEventWhateverTheFrameRate) {
    using engine_input::InputEvent;
    const auto ctrl = Key(Key::Kind::Control), one = Key::digit(1);
    struct Case {
        std::string name;
        std::vector<std::vector<InputEvent>> frames;
        bool assigned;
    };
    const std::vector<Case> cases = {
        {"press, 1 and release in one frame",
         {{event::KeyDown{ctrl}, event::KeyDown{one}, event::KeyUp{ctrl}}},
         true},
        {"held from the frame before, released after the 1",
         {{event::KeyDown{ctrl}}, {event::KeyDown{one}, event::KeyUp{ctrl}}},
         true},
        {"released before the 1", {{event::KeyDown{ctrl}, event::KeyUp{ctrl}, event::KeyDown{one}}}, false},
        {"pressed after the 1", {{event::KeyDown{one}, event::KeyDown{ctrl}}}, false},
    };
    for (const Case& c : cases) {
        Play p;
        const auto a = p.m.unit(0, UnitKind::Tank, 8, 8);
        KalmorTestParts::local_player(p.game).select_units({a});
        engine_input::InputState live;
        for (const auto& frame : c.frames) {
            live.events.clear();
            for (const InputEvent& e : frame) live.apply(e);
            Commands out;
            game_role(p.game).commands(p.m.world, p.view, live, {}, 0, out);
        }
        EXPECT_EQ(p.game.local_player().group(1), c.assigned ? std::vector{a} : std::vector<EntityId>{})
            << c.name;
        EXPECT_EQ(p.selection(), c.assigned ? std::vector{a} : std::vector<EntityId>{}) << c.name;
    }
}

TEST(PlayerInput, RightClicksOrderTheOwnSelection) {
    Play p;
    std::vector<std::uint8_t> amount(400, 0);
    amount[5 + 5 * 20] = 7;
    p.m.field(20, amount);
    const auto harvester = p.m.unit(0, UnitKind::Harvester, 8, 8);
    const auto tank = p.m.unit(0, UnitKind::Tank, 9, 8);
    const auto enemy = p.m.unit(1, UnitKind::Tank, 12, 12);
    const auto right = [](Frame f) { return f.click(MouseButton::Right); };

    KalmorTestParts::local_player(p.game).select_units({harvester, tank});
    EXPECT_EQ(p.run(right(Frame(p.pix(5, 5)))),
              (Commands{verb(6, at(105, harvester)), verb(7, at(105, tank))}));
    EXPECT_EQ(p.run(right(Frame(p.pix(6, 5)))),
              (Commands{verb(7, at(106, harvester)), verb(7, at(106, tank))}));
    // An enemy under the pointer is attacked at its tile, even on a field tile.
    p.m.move(enemy, 5, 5);
    EXPECT_EQ(p.run(right(Frame(p.pix(enemy)))),
              (Commands{verb(21, at(105, harvester)), verb(21, at(105, tank))}));
    p.m.move(enemy, 12, 12);
    // One of the own units under the pointer is just the tile.
    EXPECT_EQ(p.run(right(Frame(p.pix(tank)))),
              (Commands{verb(7, at(169, harvester)), verb(7, at(169, tank))}));

    // Without own units one command with a cell target moves every unit of the side.
    KalmorTestParts::local_player(p.game).select_units({enemy});
    EXPECT_EQ(p.run(right(Frame(p.pix(7, 7)))), Commands{verb(7, cell(147))});
    KalmorTestParts::local_player(p.game).select_units({});
    EXPECT_EQ(p.run(right(Frame(p.pix(5, 5)))), Commands{verb(6, cell(105))});
    EXPECT_EQ(p.run(right(Frame(p.pix(enemy)))), Commands{verb(7, cell(252))});

    // A target standing off the map is no target.
    KalmorTestParts::local_player(p.game).select_units({tank});
    const auto lost = p.m.unit(1, UnitKind::Tank, 19.6f, 10);
    const auto t = *tile_under(20, 20, GroundPick{p.view}, p.pix(lost));
    EXPECT_EQ(p.run(right(Frame(p.pix(lost)))), Commands{verb(7, at(t, tank))});
}

TEST(PlayerInput, BuildKeysAndTheHudQueueAndAFinishedBuildingWaitsForItsPlace) {
    Play p;
    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('a')), Commands{verb(13, cell(126))});
    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('v').letter('u')),
              Commands{verb(3, cell(126))});                               // 'u' unbound
    EXPECT_EQ(p.run(Frame({0, 0}).button(4)), Commands{verb(1, none())});  // no treasury yet
    EXPECT_EQ(p.run(Frame({0, 0}).button(2)), Commands{verb(4, none())});
    EXPECT_EQ(p.run(Frame({0, 0}).button(20)), Commands{verb(31, none())});
    for (const std::uint32_t id : {0u, 21u, 110u, 112u, 300u})
        EXPECT_TRUE(p.run(Frame(p.pix(6, 6)).button(id).letter('a')).empty()) << id;

    const auto owner = p.m.world.ecs.spawn();
    ASSERT_TRUE(p.m.world.ecs.insert(owner, parts::Treasury{0, 1000, 0, 0}));
    const std::uint32_t time = catalog::shipped()->building(BuildingKind::Refinery).build_time;
    const auto head = [&](parts::QueueKind kind, std::uint32_t progress) {
        parts::ProductionQueue q;
        q.entries = {parts::QueueEntry{1, parts::UnitKind::Tank, 0, 0, 0},
                     parts::QueueEntry{0, kind, progress, 0, 0}};
        ASSERT_TRUE(p.m.world.ecs.insert(owner, q));
    };
    head(BuildingKind::Refinery, time - 1);
    EXPECT_EQ(p.run(Frame({0, 0}).button(4)), Commands{verb(1, none())});
    head(BuildingKind::Barracks, 10'000);
    EXPECT_EQ(p.run(Frame({0, 0}).button(4)), Commands{verb(1, none())});
    head(BuildingKind::Refinery, time);
    EXPECT_TRUE(p.run(Frame({0, 0}).button(4)).empty());
    EXPECT_EQ(p.game.local_player().pending_place(), static_cast<std::uint8_t>(BuildingKind::Refinery));
    EXPECT_TRUE(p.run(Frame({0, 0}).button(4)).empty());

    // The placement click never selects, and a press the UI took does not place.
    const auto tank = p.m.unit(0, UnitKind::Tank, 6, 6);
    Frame taken(p.pix(6, 6));
    taken.click().ui.captured = true;
    EXPECT_TRUE(p.run(taken).empty());
    EXPECT_EQ(p.run(Frame(p.pix(tank)).click()), Commands{verb(9, cell(126))});
    EXPECT_EQ(p.game.local_player().pending_place(), 255);
    EXPECT_TRUE(p.selection().empty());
}

TEST(PlayerInput, EscapeAndTheMenusTakeTheWholeFrame) {
    Play p;
    const auto tank = p.m.unit(0, UnitKind::Tank, 8, 8);
    EXPECT_TRUE(p.run(Frame(p.pix(tank)).click().letter('a').key(Key(Key::Kind::Escape))).empty());
    EXPECT_TRUE(p.game.screen_state().paused());
    EXPECT_TRUE(p.selection().empty());

    Frame hover(p.pix(6, 6));
    hover.letter('a').click(MouseButton::Right).ui.hovered = 111;
    EXPECT_TRUE(p.run(hover).empty());
    EXPECT_EQ(p.game.screen_state().hovered(), 111u);
    KalmorTestParts::options(p.game).set_rebind_action(4);
    p.run(Frame({0, 0}).button(111));
    EXPECT_TRUE(p.game.screen_state().pause_controls_open());
    EXPECT_EQ(p.game.options().rebind_action(), 255);
    p.run(Frame({0, 0}).key(Key(Key::Kind::Escape)));
    EXPECT_TRUE(p.game.screen_state().paused());
    EXPECT_FALSE(p.game.screen_state().pause_controls_open());
    p.run(Frame({0, 0}).button(112));
    EXPECT_TRUE(p.game.screen_state().quit_requested());
    p.run(Frame({0, 0}).button(110));
    EXPECT_FALSE(p.game.screen_state().paused());

    // F9 opens the cheat screen and ends the frame; its own clicks stay its own.
    EXPECT_TRUE(p.run(Frame(p.pix(6, 6)).letter('a').key(Key::f(9))).empty());
    EXPECT_TRUE(p.game.cheat().open());
    EXPECT_TRUE(p.run(Frame({0, 0}).button(305)).empty());
    KalmorTestParts::cheat(p.game).set_panel(std::array<std::int32_t, 4>{100, 100, 200, 200});
    EXPECT_TRUE(p.run(Frame({150, 150}).letter('a')).empty());
    EXPECT_EQ(p.run(Frame({0, 0}).button(2)), Commands{verb(4, none())});
    KalmorTestParts::cheat(p.game).set_placing(true);
    EXPECT_TRUE(p.run(Frame({0, 0}).button(2)).empty());
    p.run(Frame({0, 0}).key(Key(Key::Kind::Escape)));
    EXPECT_FALSE(p.game.cheat().open());
    EXPECT_FALSE(p.game.cheat().placing());
    EXPECT_FALSE(p.game.screen_state().paused());
}

TEST(PlayerInput, TheOptionsOverThePauseMenuTakeItsFramesUntilBackOrEscape) {
    Play p;
    p.run(Frame({0, 0}).key(Key(Key::Kind::Escape)));
    p.run(Frame({0, 0}).button(111));
    ASSERT_TRUE(p.game.screen_state().pause_controls_open());

    // The options screen sees the frames: a slider, a binding row and its key.
    Frame slide({0, 0});
    slide.ui.slider = std::pair{161u, 40u};
    EXPECT_TRUE(p.run(slide).empty());
    EXPECT_EQ(p.game.preferences().master_volume, 40u);
    EXPECT_TRUE(p.run(Frame({0, 0}).button(219).letter('j')).empty());
    EXPECT_EQ(p.game.controls_snapshot().action_for(Key::letter(U'j')), "repair");

    // Escape closes the screen before a waiting row could take it, and the wait outlives it.
    p.run(Frame({0, 0}).button(200));
    p.run(Frame({0, 0}).key(Key(Key::Kind::Escape)));
    EXPECT_FALSE(p.game.screen_state().pause_controls_open());
    EXPECT_TRUE(p.game.screen_state().paused());
    EXPECT_FALSE(p.game.controls_snapshot().action_for(Key(Key::Kind::Escape)));
    EXPECT_EQ(p.game.options().rebind_action(), 0);
    // Opening it again starts without a waiting row; back returns to the pause menu.
    p.run(Frame({0, 0}).button(111));
    EXPECT_EQ(p.game.options().rebind_action(), 255);
    p.run(Frame({0, 0}).button(102));
    EXPECT_FALSE(p.game.screen_state().pause_controls_open());
    EXPECT_TRUE(p.game.screen_state().paused());
    // 110 is the pause menu's again, not the open screen's.
    p.run(Frame({0, 0}).button(110));
    EXPECT_FALSE(p.game.screen_state().paused());
}

TEST(PlayerInput, StanceSellRepairDeployAndRallyDrags) {
    Play p;
    const auto holding = p.m.unit(0, UnitKind::Tank, 8, 8);
    (void)p.m.world.ecs.insert(holding, parts::Stance{parts::Stance::Hold});
    const auto plain = p.m.unit(0, UnitKind::Rifleman, 9, 8);
    const auto enemy = p.m.unit(1, UnitKind::Tank, 12, 12);
    KalmorTestParts::local_player(p.game).select_units({enemy, holding, plain});
    EXPECT_EQ(p.run(Frame({0, 0}).letter('s')), (Commands{verb(22, at(3, holding)), verb(22, at(3, plain))}));
    KalmorTestParts::local_player(p.game).select_units({plain});
    EXPECT_EQ(p.run(Frame({0, 0}).letter('s')), Commands{verb(22, at(1, plain))});
    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('d')), Commands{verb(18, cell(126))});
    EXPECT_TRUE(p.selection().empty());

    const auto factory = p.m.building(0, BuildingKind::WarFactory, 3, 3);
    p.m.world.ecs.get_mut<parts::Building>(factory)->tile = 63;
    KalmorTestParts::local_player(p.game).select_building(factory);
    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('o')), Commands{verb(24, at(63, factory))});
    EXPECT_EQ(p.building(), factory);

    // A rally drag: far enough is a direction, else the tile under the pointer at release.
    const auto start = p.pix(6, 6);
    const std::vector<std::tuple<std::int32_t, std::int32_t, std::uint32_t>> drags = {
        {0, -6, 0}, {6, -6, 1}, {6, 0, 2}, {7, 7, 3}, {0, 6, 4}, {-6, 6, 5}, {-40, 0, 6}, {-6, -6, 7}};
    for (const auto& [dx, dy, d] : drags) {
        EXPECT_TRUE(p.run(Frame(start).press(MouseButton::Right)).empty());
        EXPECT_EQ(p.run(Frame({start.first + dx, start.second + dy}).release(MouseButton::Right)),
                  Commands{verb(25, at(d, factory))})
            << dx << "," << dy;
    }
    p.run(Frame(start).press(MouseButton::Right));
    EXPECT_EQ(
        p.run(Frame({start.first + 5, start.second - 5}).release(MouseButton::Right)),
        Commands{verb(
            10, at(*tile_under(20, 20, GroundPick{p.view}, {start.first + 5, start.second - 5}), factory))});

    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('x')), Commands{verb(23, at(63, factory))});
    EXPECT_EQ(p.building(), std::nullopt);
    // A building that is gone by now is sold at the tile under the pointer, and unselected all the same.
    KalmorTestParts::local_player(p.game).select_building(factory);
    ASSERT_TRUE(p.m.world.ecs.despawn(factory));
    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('x')), Commands{verb(23, at(126, factory))});
    EXPECT_EQ(p.building(), std::nullopt);
    EXPECT_TRUE(p.run(Frame(p.pix(6, 6)).letter('x').letter('o')).empty());
}

TEST(PlayerInput, TheMinimapFocusesTheCameraAndOrdersTheSelection) {
    Play p;
    KalmorTestParts::map(p.game).set_ground(GroundMap{std::vector<std::uint8_t>(400, 0), 20, 20});
    const auto tank = p.m.unit(0, UnitKind::Tank, 8, 8);
    const auto enemy = p.m.unit(1, UnitKind::Tank, 5, 2);
    KalmorTestParts::local_player(p.game).select_units({tank});
    // Tile (5, 2) of the 224-pixel square at (1012, 12): 11.2 pixels a tile.
    const std::pair<std::int32_t, std::int32_t> mini{1012 + 62, 12 + 28};
    EXPECT_TRUE(p.run(Frame(mini).click().letter('a')).empty());
    EXPECT_EQ(p.game.local_player().focus_request(), (std::pair<std::uint32_t, std::uint32_t>{5, 2}));
    EXPECT_EQ(p.run(Frame(mini).click(MouseButton::Right)), Commands{verb(21, at(45, tank))});
    p.m.move(enemy, 9, 9);
    EXPECT_EQ(p.run(Frame(mini).click(MouseButton::Right)), Commands{verb(7, at(45, tank))});
    // Without a press the minimap is the map behind it; a key still works there.
    EXPECT_EQ(p.run(Frame(mini).letter('a')).size(), 1u);
    EXPECT_EQ(p.selection(), std::vector{tank});
}

TEST(PlayerInput, TheThreeDViewLeavesTheCameraKeysAloneAndNeedsGroundUnderThePointer) {
    Play p;
    engine_render::ScenePick pick;
    pick.viewport_width = 1280, pick.viewport_height = 720, pick.map_width = 20, pick.map_height = 20;
    pick.camera.target = {0.0f, 0.0f, 0.0f};
    pick.camera.pitch = 0.2f;
    pick.camera.distance = 12.0f;
    const auto run3d = [&](const Frame& f) {
        Commands out;
        game_role(p.game).commands_3d(p.m.world, pick, f.input, f.ui, 0, out);
        return out;
    };
    const auto ground = pick.tile_at(640, 600);
    ASSERT_TRUE(ground.has_value());
    ASSERT_FALSE(pick.ground_point(640, 0).has_value());  // the sky
    const std::uint32_t t = ground->column + ground->row * 20;
    EXPECT_TRUE(run3d(Frame({640, 600}).letter('a').letter('d').letter('r').letter('s').letter('w')).empty());
    EXPECT_EQ(run3d(Frame({640, 600}).letter('e')), Commands{verb(1, cell(t))});
    EXPECT_TRUE(run3d(Frame({640, 0}).letter('e')).empty());
    EXPECT_EQ(p.game.local_player().last_camera_3d(), pick);
    // A pending placement survives a click into the sky.
    KalmorTestParts::local_player(p.game).wait_to_place(3);
    EXPECT_TRUE(run3d(Frame({640, 0}).click()).empty());
    EXPECT_EQ(p.game.local_player().pending_place(), 3);
    EXPECT_EQ(run3d(Frame({640, 600}).click()), Commands{verb(9, cell(t))});
    // The same keys work in the 2D view.
    EXPECT_EQ(p.run(Frame(p.pix(6, 6)).letter('a')), Commands{verb(13, cell(126))});
}

TEST(OverlayActions, OnlyTheOpenCheatScreenCallsThePlugInAndItsTogglesOfferTheOpposite) {
    Play p;
    using engine_app::HudAction;
    std::vector<HudAction> out;
    presentation_role(p.game).overlay_actions(p.m.world, out);
    EXPECT_TRUE(out.empty());
    KalmorTestParts::cheat(p.game).set_open(true);
    KalmorTestParts::cheat(p.game).set_placing(true);
    presentation_role(p.game).overlay_actions(p.m.world, out);
    EXPECT_TRUE(out.empty());

    KalmorTestParts::cheat(p.game).set_placing(false);
    presentation_role(p.game).overlay_actions(p.m.world,
                                              out);  // no treasury, no flags: every switch counts as off
    EXPECT_EQ(out, (std::vector<HudAction>{{302, "cheat.credits", "1000 0"},
                                           {303, "cheat.credits", "10000 0"},
                                           {308, "cheat.zorvite", "1"},
                                           {309, "cheat.zorvite", "0"},
                                           {310, "cheat.power", "1 0"},
                                           {311, "cheat.instant_build", "1 0"}}));

    const auto enemy = p.m.world.ecs.spawn();
    ASSERT_TRUE(p.m.world.ecs.insert(enemy, parts::Treasury{1, 0, 0, 0}));
    ASSERT_TRUE(p.m.world.ecs.insert(enemy, parts::CheatFlags{true, false}));
    KalmorTestParts::cheat(p.game).set_for_enemy(true);
    out.clear();
    presentation_role(p.game).overlay_actions(p.m.world, out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].argument, "1000 1");
    EXPECT_EQ(out[4], (HudAction{310, "cheat.power", "0 1"}));
    EXPECT_EQ(out[5], (HudAction{311, "cheat.instant_build", "1 1"}));
}

}  // namespace
}  // namespace kalmor3d::game
