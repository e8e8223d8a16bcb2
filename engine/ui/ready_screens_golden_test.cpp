// The ready-made screens run through the facade, and a docking layout drawn by its caller,
// rendered with the bitmap overlay pass.
#include <gtest/gtest.h>

#include <string>

#include "engine/test_support/gpu.hpp"
#include "engine/ui/dock.hpp"
#include "engine/ui/menus.hpp"
#include "engine/ui/overlay_golden_test.hpp"
#include "engine/ui/preferences.hpp"
#include "engine/ui/ui.hpp"

namespace engine_ui {
namespace {

namespace ov = engine_render::overlay;

// Each screen test emits its screen twice. The list of the first pass is dropped, focus is then
// moved by input or by hand, and the list of the second pass is compared with the stored picture.
class ReadyScreenGoldenTest : public engine_test_support::HeadlessTest {
protected:
    void draw(const std::vector<Overlay>& items, std::uint32_t width, std::uint32_t height,
              const std::string& golden) {
        expect_overlay_golden(ctx(), items, width, height, golden);
    }

    // The screen emitted once over the theme's background, as a shell draws it.
    std::vector<Overlay> screen(Ui& ui, std::uint32_t width, std::uint32_t height) {
        // The viewport has to be set before emit, and the background has to be the first item
        // because the screen is drawn over it.
        ui.viewport = {0, 0, width, height};
        std::vector<Overlay> items{ov::Rect{0, 0, width, height, ui.theme.bg}};
        ui.emit(items);
        return items;
    }
};

TEST_F(ReadyScreenGoldenTest, TitleMenuWithTheSecondEntryFocused) {
    Ui ui(title_screen("Operation Kalmor", {{"new", "Neues Spiel"}, {"load", "Laden"}, {"quit", "Beenden"}},
                       "Version 1.0"),
          Theme::dark());
    screen(ui, 480, 320);
    engine_input::InputState in;
    // Both Down events are collected in one input state before the single update, so the Ui gets
    // them together.
    in.apply(engine_input::event::KeyDown{engine_input::Key::Kind::Down});
    in.apply(engine_input::event::KeyDown{engine_input::Key::Kind::Down});
    ui.update({}, in);
    draw(screen(ui, 480, 320), 480, 320, "ready_menu");
}

TEST_F(ReadyScreenGoldenTest, PreferencesAudioPage) {
    engine_settings::GraphicsSettings graphics;
    // The four audio values differ from each other, so two mixed-up controls would show in the
    // picture.
    engine_settings::AudioSettings audio{80, 35, 60, 100};
    engine_settings::CameraSettings camera;
    Ui ui(settings_screen(preferences_menu(), 1, {"Übernehmen", "Zurücksetzen", "Zurück"}), Theme::dark());
    show_preferences(ui.state, graphics, audio, camera);
    // This is the page index that settings_screen got above; it is given in two places and both
    // must name the same page.
    ui.set_active_tab("settings_tabs", 1);
    screen(ui, 640, 360);
    // Focus is written straight into the state, so the picture does not depend on how many key
    // steps lead to this control.
    ui.state.focus = ui.state.u32_for(pref::MUSIC);
    draw(screen(ui, 640, 360), 640, 360, "ready_settings");
}

TEST_F(ReadyScreenGoldenTest, SaveListWithOverwriteDialog) {
    Node list = save_load_screen("Speichern",
                                 {{"slot_1", "Spielstand 1", {"Hafen, Tag 3"}, true},
                                  {"slot_2", "Spielstand 2", {"Pass, Tag 9"}, true},
                                  {"slot_3", "Leer", {}, false}},
                                 false);
    // The dialog joins the tree before the Ui is built from it, so both passes contain it.
    list.children.push_back(overwrite_dialog("Überschreiben", {"Spielstand 2 ersetzen?", "Ja", "Nein"}));
    Ui ui(list, Theme::dark());
    screen(ui, 480, 360);
    ui.focus_next();
    draw(screen(ui, 480, 360), 480, 360, "ready_list_dialog");
}

// What an editor would draw for a docked layout: tab bars with the active tab lit, content
// areas and the splitter handles.
std::vector<Overlay> dock_items(const DockLayout& layout, DockRect area, const Theme& t) {
    std::vector<Overlay> items{ov::Rect{area.x, area.y, area.w, area.h, t.bg}};
    for (const DockRegion& r : dock_regions(layout.root, area, 18)) {
        items.push_back(ov::Rect{r.tab_bar.x, r.tab_bar.y, r.tab_bar.w, r.tab_bar.h, t.muted});
        items.push_back(ov::Rect{r.content.x, r.content.y, r.content.w, r.content.h, t.surface});
        std::int32_t x = r.tab_bar.x + 4;
        for (std::size_t i = 0; i < r.panels.size(); ++i) {
            // A tab is 8 wide per byte of its name plus 8 of margin. The tab "scene" is 48 wide;
            // starting 4 into the bar, it puts the next tab at 56.
            const auto w = static_cast<std::uint32_t>(r.panels[i].size() * 8 + 8);
            // The lit area comes before the text, which it would cover otherwise. It starts 2
            // lower and is 2 shorter, so it ends level with the bar.
            if (i == r.active) items.push_back(ov::Rect{x, r.tab_bar.y + 2, w, r.tab_bar.h - 2, t.accent});
            items.push_back(
                ov::Text{engine_render::OverlayFont::Bitmap, x + 4, r.tab_bar.y + 6, 1, t.text, r.panels[i]});
            x += static_cast<std::int32_t>(w) + 4;
        }
    }
    // The handles go in last so that no content area is drawn over them.
    for (const SplitterHandle& h : splitter_handles(layout.root, area, 4))
        items.push_back(ov::Rect{h.rect.x, h.rect.y, h.rect.w, h.rect.h, t.danger});
    return items;
}

TEST_F(ReadyScreenGoldenTest, DockedEditorLayout) {
    // The tree starts as one tab group and is split twice. The order of the calls decides the
    // nesting, and with it which handle is first in the list below.
    DockLayout layout{DockNode{DockTabs{{"scene", "game"}, 0}}, {}};
    ASSERT_TRUE(insert_beside(layout.root, "scene", "inspector", DockSide::Right));
    ASSERT_TRUE(insert_beside(layout.root, "scene", "log", DockSide::Bottom));
    ASSERT_TRUE(open_panel(layout.root, "assets", "log"));
    const DockRect area{0, 0, 480, 320};
    const auto handles = splitter_handles(layout.root, area, 4);
    // Only the two insert_beside calls make a split; "assets" joins the tab group of "log" and
    // adds no handle.
    ASSERT_EQ(handles.size(), 2u);
    // The first handle moves along x to 340 and the second along y to 220. Both paths were taken
    // before the first drag, so a drag must leave the shape of the tree as it is.
    ASSERT_TRUE(drag_splitter(layout.root, handles[0].path, area, 340, 0, 40));
    ASSERT_TRUE(drag_splitter(layout.root, handles[1].path, area, 0, 220, 40));
    draw(dock_items(layout, area, Theme::dark()), 480, 320, "ready_dock");
}

}  // namespace
}  // namespace engine_ui
