// Whole screens laid out, emitted and drawn with the bitmap overlay pass, in both built-in themes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/test_support/gpu.hpp"
#include "engine/ui/emit.hpp"
#include "engine/ui/overlay_golden_test.hpp"

namespace engine_ui {
namespace {

namespace w = widget;

// The setter runs last, when widget, id and children are already in place, so it can adjust any of
// them. An empty std::function is skipped, which lets plain nodes leave the argument out.
Node screen_node(Widget wd, std::optional<std::string> id = {}, std::function<void(Node&)> set = {},
                 std::vector<Node> kids = {}) {
    Node n;
    n.widget = std::move(wd);
    n.id = std::move(id);
    n.children = std::move(kids);
    if (set) set(n);
    return n;
}

// An options screen: tabs, toggles, a slider, pickers, a text field and two buttons in a panel.
Node settings_screen() {
    // The row itself gets no id, so no state can be stored for it; only its children are
    // addressed.
    const auto row_of = [](std::vector<Node> kids) {
        return screen_node(
            w::Container{}, {},
            [](Node& n) {
                n.layout.dir = Dir::Row;
                n.layout.gap = 8;
            },
            std::move(kids));
    };
    // Touches the width alone, so a setter that also needs a style or a height can call it and add
    // its own lines.
    const auto grow = [](Node& n) { n.layout.sizing.width = Size::grow(1); };
    Node panel = screen_node(
        w::Panel{}, {},
        [](Node& n) {
            n.layout.gap = 4;
            n.layout.sizing.height = Size::grow(1);
        },
        {
            screen_node(w::Label{"Settings", Align::Start, false}, {}, [](Node& n) { n.style = "accent"; }),
            screen_node(w::Tabs{{"Video", "Audio", "Game"}}, "tabs"),
            row_of({screen_node(w::Checkbox{"Music"}, "music", grow),
                    screen_node(w::Switch{"VSync"}, "vsync",
                                [](Node& n) { n.layout.sizing.width = Size::fixed(60); })}),
            screen_node(w::Slider{100, 5}, "volume"),
            row_of({screen_node(w::Dropdown{{"Low", "High", "Ultra"}}, "quality", grow),
                    screen_node(w::OptionPicker{{"English", "Deutsch"}, 0}, "lang", grow)}),
            screen_node(w::TextInput{"Player name", false}, "name"),
            screen_node(w::Divider{}),
            row_of({screen_node(w::Button{"Apply"}, "apply", grow), screen_node(w::Button{"Back"}, "back",
                                                                                [&](Node& n) {
                                                                                    // A node takes one setter, so this one calls grow
                                                                                    // itself and then adds the style. Capturing grow by
                                                                                    // reference is fine because screen_node runs the
                                                                                    // setter before it returns.
                                                                                    grow(n);
                                                                                    n.style = "danger";
                                                                                })}),
        });
    return screen_node(w::Container{}, {}, [](Node& n) { n.layout.padding = 6; }, {panel});
}

// The ids must match those in settings_screen. A misspelt one would raise no error: the setters
// intern any text, and the widget would be drawn from its default. "lang" and "name" get no value
// here, so their getters return NO_SELECTION and an empty text.
void settings_state(UiState& s) {
    s.set_active_tab("tabs", 1);
    s.set_checked("music", true);
    s.set_checked("vsync", true);
    s.set_slider("volume", 70);
    s.set_selected("quality", 1);
    // Hover is held as a key, not as text, hence the intern. On a fresh state the five setters
    // above take keys 0 to 4, so "apply" becomes 5.
    s.hovered = s.intern("apply");
}

// A heads-up display: a status panel with bars, an order list and a scrolled message log.
Node hud_screen() {
    // Zero means "not fixed" and differs by axis: a zero width grows, a zero height is automatic.
    // So fixed(0, 8) makes a bar 8 high over the free width, and fixed(130, 0) a column 130 wide
    // with automatic height.
    const auto fixed = [](std::uint32_t w, std::uint32_t h) {
        // The returned setter runs after this call has ended, so it must hold w and h by copy.
        return [=](Node& n) {
            n.layout.sizing.width = w ? Size::fixed(w) : Size::grow(1);
            n.layout.sizing.height = h ? Size::fixed(h) : Size::auto_();
        };
    };
    // Built ahead of the tree because a brace list cannot loop. It is moved into the scroll area
    // below and must not be used after that.
    std::vector<Node> log;
    for (int i = 0; i < 8; ++i)
        log.push_back(screen_node(w::Label{"Event " + std::to_string(i), Align::Start, false}));
    return screen_node(
        w::Container{}, {},
        [](Node& n) {
            n.layout.dir = Dir::Row;
            n.layout.padding = 8;
            // On the 320 wide screen the padding leaves 304. The two columns take 130 + 140 = 270,
            // so 34 remain to be placed between them.
            n.layout.justify = Justify::SpaceBetween;
            n.layout.align = Align::Start;
        },
        {
            screen_node(w::Panel{}, {},
                        [&](Node& n) {
                            fixed(130, 0)(n);
                            n.layout.gap = 4;
                        },
                        {
                            screen_node(w::Label{"Squad", Align::Start, false}),
                            screen_node(w::Progress{7, 10}, {}, fixed(0, 8)),
                            screen_node(w::Progress{3, 10}, {},
                                        [&](Node& n) {
                                            fixed(0, 8)(n);
                                            n.style = "danger";
                                        }),
                            screen_node(w::Label{"$ 1200", Align::Start, false}, {},
                                        [](Node& n) { n.style = "accent"; }),
                        }),
            screen_node(w::Container{}, {},
                        [&](Node& n) {
                            fixed(140, 0)(n);
                            n.layout.gap = 6;
                        },
                        {
                            screen_node(w::List{{"Move", "Attack", "Hold"}}, "orders", fixed(0, 60)),
                            screen_node(w::Button{"Build"}, "build"),
                            screen_node(
                                w::ScrollArea{}, "log",
                                [&](Node& n) {
                                    fixed(0, 50)(n);
                                    n.layout.dir = Dir::Column;
                                },
                                std::move(log)),
                        }),
        });
}

// Interns in the order "orders", "build", "log", giving keys 0, 1 and 2 on a fresh state.
void hud_state(UiState& s) {
    s.set_selected("orders", 1);
    s.focus = s.intern("build");
    // The offset is stored as given; set_scroll does not limit it to the height of the log.
    s.set_scroll("log", 40);
}

class ScreenGoldenTest : public engine_test_support::HeadlessTest {
protected:
    // Runs the whole path once per theme: prepare the state, lay out, emit, compare. The prepare
    // argument is a plain function pointer, so a lambda with captures cannot be passed.
    void draw(const Node& tree, void (*prepare)(UiState&), std::uint32_t width, std::uint32_t height,
              const std::string& golden) {
        // Only the first element spells out std::pair; the list's element type is deduced from it
        // and the second pair of braces converts to that type.
        for (auto [name, theme] : {std::pair{"dark", Theme::dark()}, {"light", Theme::light()}}) {
            // A new state per theme keeps the passes independent: keys start at 0 again and
            // nothing carries over from dark to light.
            UiState state;
            prepare(state);
            // Layout takes the theme too, so its result belongs to this pass and cannot be shared
            // between the themes.
            const Laid laid = layout_tree(tree, {0, 0, width, height}, theme);
            std::vector<engine_render::Overlay> items;
            // The screen's background, as a shell draws it before the UI.
            items.push_back(engine_render::overlay::Rect{0, 0, width, height, theme.bg});
            // The default Skin holds no pictures, so the golden images show the theme's own boxes.
            emit_tree(tree, laid, state, theme, Skin{}, items);

            // The theme name keeps the two images apart: "settings" is compared as "settings_dark"
            // and "settings_light".
            expect_overlay_golden(ctx(), items, width, height, golden + "_" + name);
        }
    }
};

// Tree and state function belong together through their ids; pairing this tree with hud_state
// would compile, but set values no node here uses.
TEST_F(ScreenGoldenTest, SettingsScreenInBothThemes) {
    draw(settings_screen(), settings_state, 360, 400, "settings");
}

TEST_F(ScreenGoldenTest, HudInBothThemes) {
    draw(hud_screen(), hud_state, 320, 180, "hud");
}

}  // namespace
}  // namespace engine_ui
