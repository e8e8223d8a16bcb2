// The data files of the genre starters are read by the engine's own readers exactly as the
// scaffolded game reads them.
#include <gtest/gtest.h>

#include "engine/cli/cmd_new_templates.hpp"
#include "engine/input/bindings_ron.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/theme.hpp"

namespace engine_cli::cmd_new {
namespace {

using engine_input::Key;
using namespace engine_ui;

TEST(NewStarterContent, TheBindingsAreTheFiveCameraAndStopKeysInOrder) {
    auto map = engine_input::parse_action_map(templates::RTS_CONTROLS);
    ASSERT_TRUE(map) << map.error().to_string();
    const std::vector<engine_input::Binding> expected = {
        {Key(Key::Kind::Up), "kamera_hoch"},     {Key(Key::Kind::Down), "kamera_runter"},
        {Key(Key::Kind::Left), "kamera_links"},  {Key(Key::Kind::Right), "kamera_rechts"},
        {Key(Key::Kind::Space), "auswahl_stop"},
    };
    EXPECT_EQ(map->bindings, expected);
    // The editor's input panel recognises it behind its comment lines.
    EXPECT_TRUE(engine_input::is_binding_file(templates::RTS_CONTROLS));
}

TEST(NewStarterContent, TheTitleScreenIsTheCanonicalTreeOfTitleAndStartButton) {
    auto root = Node::from_ron(templates::MENU_TITLE);
    ASSERT_TRUE(root) << root.error().message;

    Node title;
    title.id = "titel";
    title.widget = widget::Label{"__TYPE__", Align::Center, false};
    title.style = "accent";
    title.layout.align = Align::Center;
    Node start;
    start.id = "start";
    start.widget = widget::Button{"Start"};
    start.layout.align = Align::Center;
    start.layout.sizing.width = Size::fixed(220);
    Node expected;
    expected.widget = widget::Container{};
    expected.layout.gap = 16;
    expected.layout.padding = 24;
    expected.layout.justify = Justify::Center;
    expected.layout.align = Align::Center;
    expected.layout.sizing.width = Size::grow(1);
    expected.layout.sizing.height = Size::grow(1);
    expected.children = {title, start};
    EXPECT_EQ(*root, expected);
    // Every layout field written out: the text is the writer's own form.
    EXPECT_EQ(root->to_ron().value(), templates::MENU_TITLE);
}

TEST(NewStarterContent, TheThemeFileIsTheBasisThemeTheGameFallsBackTo) {
    const Theme dark = Theme::dark();
    const Theme basis =
        Theme::from_palette({dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger});
    auto read = Theme::from_ron(templates::menu_theme());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, basis);
    EXPECT_EQ(read->button.normal.bg, (Colour{46, 49, 55, 255}));
    EXPECT_EQ(read->field.focused.border, (Colour{88, 201, 119, 255}));
}

}  // namespace
}  // namespace engine_cli::cmd_new
