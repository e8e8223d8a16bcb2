// The options screen played with the pointer: drawn, clicked, dragged and wheeled where its
// controls are drawn, the frame resolved as the shell resolves it, and handed to the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/app/ui_resolve.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/options.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"

namespace kalmor3d::game {
namespace {

namespace ov = engine_render::overlay;
namespace event = engine_input::event;
using engine_input::InputEvent;
using engine_input::MouseButton;
using engine_render::Overlay;

template <class T>
std::optional<T> item_with(const std::vector<Overlay>& items, std::uint32_t id) {
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<T>(&item); t && t->id == id) return *t;
    return std::nullopt;
}

std::vector<std::string> texts_of(const std::vector<Overlay>& items) {
    std::vector<std::string> out;
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<ov::Text>(&item)) out.push_back(t->text);
    return out;
}

bool shows(const std::vector<Overlay>& items, std::string_view text) {
    const auto all = texts_of(items);
    return std::ranges::find(all, text) != all.end();
}

// The screen as one player sees and works it: what was drawn last is what the next frame's
// pointer is resolved against.
struct Screen {
    Kalmor game;
    engine_app::WidgetState widgets;
    std::vector<Overlay> items;
    bool closed = false;

    Screen() { draw(); }
    const std::vector<Overlay>& draw() {
        items.clear();
        draw_options(game, 1280, 720, items);
        return items;
    }
    void frame(std::pair<std::int32_t, std::int32_t> at, std::vector<InputEvent> events) {
        const auto ui = engine_app::resolve_ui_frame(events, at.first, at.second, items, widgets);
        closed = controls_screen_input(KalmorTestParts::options_screen(game), events, ui);
        draw();
    }
    std::pair<std::int32_t, std::int32_t> centre_of(std::uint32_t id) const {
        const auto hit = item_with<ov::HitRect>(items, id);
        EXPECT_TRUE(hit) << "nothing drawn reports " << id;
        if (!hit) return {-1, -1};
        return {hit->x + static_cast<std::int32_t>(hit->width / 2),
                hit->y + static_cast<std::int32_t>(hit->height / 2)};
    }
    void click(std::uint32_t id, std::vector<InputEvent> more = {}) {
        std::vector<InputEvent> events{event::MouseDown{MouseButton::Left},
                                       event::MouseUp{MouseButton::Left}};
        events.insert(events.end(), more.begin(), more.end());
        frame(centre_of(id), std::move(events));
    }
    // Presses the slider's knob at its left end and drags it to `fraction` of its track.
    void drag(std::uint32_t id, double fraction) {
        const auto s = item_with<ov::Slider>(items, id);
        ASSERT_TRUE(s) << "no slider reports " << id;
        const std::int32_t y = s->y + static_cast<std::int32_t>(s->height / 2);
        const auto x = s->x + static_cast<std::int32_t>(fraction * s->width);
        frame({s->x, y}, {event::MouseDown{MouseButton::Left}, event::PointerMoved{x, y},
                          event::MouseUp{MouseButton::Left}});
    }
};

TEST(OptionsDrawing, EveryPageDrawsItsControlsWithTheirNumbers) {
    Screen s;
    const struct {
        std::uint8_t tab;
        std::vector<std::uint32_t> hits;
        std::vector<std::uint32_t> sliders;
    } pages[] = {
        {0, {160, 200, 201, 205, 210}, {160}},
        {1, {161, 162, 163, 164}, {161, 162, 163, 164}},
        {2, {130, 131, 165, 180, 174, 175, 176, 177, 178}, {165}},
        {3, {103, 181, 182, 183, 166, 147, 148, 149}, {166}},
    };
    for (const auto& p : pages) {
        KalmorTestParts::options(s.game).set_tab(p.tab);
        const auto& items = s.draw();
        for (const std::uint32_t id : {120u, 121u, 122u, 123u, 102u, 184u, 185u})
            EXPECT_TRUE(item_with<ov::HitRect>(items, id)) << int(p.tab) << ": " << id;
        for (const std::uint32_t id : p.hits)
            EXPECT_TRUE(item_with<ov::HitRect>(items, id)) << int(p.tab) << ": " << id;
        for (const std::uint32_t id : p.sliders)
            EXPECT_TRUE(item_with<ov::Slider>(items, id)) << int(p.tab) << ": " << id;
        EXPECT_TRUE(item_with<ov::ScrollArea>(items, 150u + p.tab)) << int(p.tab);
    }
}

TEST(OptionsDrawing, APlayerTunesTheSoundAndTheDisplayWithThePointer) {
    Screen s;
    s.click(121);
    ASSERT_EQ(s.game.options().tab(), 1);
    EXPECT_EQ(item_with<ov::Slider>(s.items, 162)->value, 50u);

    s.drag(162, 1.0);
    EXPECT_EQ(s.game.preferences().music_volume, 100u);
    s.drag(162, 0.0);
    EXPECT_EQ(s.game.preferences().music_volume, 0u);
    s.drag(163, 0.5);
    EXPECT_GT(s.game.preferences().effects_volume, 40u);
    EXPECT_LT(s.game.preferences().effects_volume, 60u);
    EXPECT_EQ(item_with<ov::Slider>(s.items, 163)->value, s.game.preferences().effects_volume);

    s.click(123);
    s.click(181);
    EXPECT_EQ(s.game.preferences().resolution_request(), (std::pair{1600u, 900u}));
    EXPECT_TRUE(shows(s.items, "1600x900"));
    s.click(183);
    EXPECT_EQ(s.game.language_pref(), "de");
    for (const char* german : {"Steuerung", "Anzeige", "Deutsch", "Sprache", "Vollbild", "Spieltempo"})
        EXPECT_TRUE(shows(s.items, german)) << german;
    s.click(103);
    EXPECT_TRUE(s.game.preferences().fullscreen);

    EXPECT_FALSE(s.closed);
    s.click(184);
    EXPECT_TRUE(s.closed);
}

TEST(OptionsDrawing, ARowClickedWaitsForItsKeyAndShowsIt) {
    Screen s;
    s.click(201);
    EXPECT_TRUE(shows(s.items, "< PRESS A KEY >"));  // the theme writes button texts in capitals
    s.frame({0, 0}, {event::KeyDown{engine_input::Key::letter(U'q')}});
    EXPECT_FALSE(shows(s.items, "< PRESS A KEY >"));
    EXPECT_EQ(s.game.controls_snapshot().action_for(engine_input::Key::letter(U'q')), "build_barracks");
    EXPECT_TRUE(shows(s.items, "Q"));
    EXPECT_FALSE(shows(s.items, "B"));
}

TEST(OptionsDrawing, TheWheelScrollsTheRowsAndThePlaceIsKept) {
    Screen s;
    EXPECT_FALSE(shows(s.items, "Recall group 1"));
    const auto area = *item_with<ov::ScrollArea>(s.items, 150);
    const std::pair at{area.x + 40, area.y + 40};
    for (int i = 0; i < 40; ++i) s.frame(at, {event::Wheel{-3}});
    EXPECT_EQ(s.game.options().scroll(), area.content_height - area.height);  // as far as the rows go
    EXPECT_EQ(item_with<ov::ScrollArea>(s.items, 150)->offset, s.game.options().scroll());
    EXPECT_TRUE(shows(s.items, "Recall group 0"));
    EXPECT_FALSE(shows(s.items, "Scroll speed"));

    // Closing keeps the place; another page starts at its top.
    s.click(102);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(shows(s.draw(), "Recall group 0"));
    KalmorTestParts::options(s.game).set_scroll(
        80);  // whole rows: a row cut by the top edge is drawn whole, over the tabs
    s.draw();
    s.click(122);
    EXPECT_EQ(s.game.options().scroll(), 0u);
}

// Each frame shows its own game's texts and fits its own area, though the filled tree and its
// layout are kept from the frame before: two games in two languages drawn in turn, a page whose
// rows change under the same captions, and a smaller window.
TEST(OptionsDrawing, GamesDrawnInTurnShowTheirOwnLanguageAndRows) {
    Screen english;
    Screen german;
    ASSERT_TRUE(german.game.set_language("de"));
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_TRUE(shows(english.draw(), "Display")) << turn;
        EXPECT_FALSE(shows(english.items, "Anzeige")) << turn;
        EXPECT_TRUE(shows(german.draw(), "Anzeige")) << turn;
        EXPECT_FALSE(shows(german.items, "Display")) << turn;
    }
    KalmorTestParts::options(german.game).set_tab(3);
    EXPECT_TRUE(shows(german.draw(), "Sprache"));
    EXPECT_FALSE(shows(english.draw(), "Sprache"));
    EXPECT_FALSE(shows(english.items, "Language"));
    KalmorTestParts::options(english.game).set_tab(3);
    EXPECT_TRUE(shows(english.draw(), "Language"));

    // A smaller window lays the same tree out again, inside it.
    std::vector<Overlay> small;
    draw_options(english.game, 640, 360, small);
    const auto back = item_with<ov::HitRect>(small, 184);
    ASSERT_TRUE(back);
    EXPECT_LE(back->x + static_cast<std::int32_t>(back->width), 640);
    EXPECT_LE(back->y + static_cast<std::int32_t>(back->height), 360);
    EXPECT_NE(back->x, item_with<ov::HitRect>(english.draw(), 184)->x);
}

TEST(OptionsDrawing, TheHudDrawsTheOptionsOverThePauseMenu) {
    Kalmor game;
    HandMatch m;
    KalmorTestParts::screen_state(game).pause();
    KalmorTestParts::screen_state(game).open_pause_controls();
    std::vector<Overlay> items;
    presentation_role(game).overlay(m.world, {1280, 720}, items);
    EXPECT_TRUE(item_with<ov::HitRect>(items, 184));
    EXPECT_FALSE(item_with<ov::HitRect>(items, PAUSE_RESUME));
}

}  // namespace
}  // namespace kalmor3d::game
