// The data files of the genre starters are read by the engine's own readers exactly as the
// scaffolded game reads them.
#include <gtest/gtest.h>

#include <span>

#include "engine/cli/cmd_new.hpp"
#include "engine/cli/cmd_new_templates.hpp"
#include "engine/input/bindings_ron.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/theme.hpp"

namespace engine_cli::cmd_new {
namespace {

using engine_input::Key;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using namespace engine_ui;

struct NameCase {
    std::string name;
    std::string message;  // empty: accepted
};

void expect_checked(std::span<const NameCase> cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_name(c.name);
        if (c.message.empty()) {
            EXPECT_TRUE(checked) << checked.error().to_text();
        } else {
            EXPECT_THAT(checked,
                        FailsWith(engine_core::ErrorCode::INVALID_ARGUMENT, "`" + c.name + "` " + c.message));
        }
    }
}

// A game name becomes a namespace, so what the C++ implementation takes for itself is refused
// like a keyword; names that only begin like one stay free.
TEST(NewName, NamesTheImplementationReservesOrDefinesAreRefused) {
    const std::string reserved = "is reserved by the C++ implementation";
    const NameCase cases[] = {
        {"errno", reserved},
        {"std", reserved},
        {"std2", reserved},
        {"std17", reserved},
        {"posix", reserved},
        {"main", reserved},
        {"assert", reserved},
        {"stdout", reserved},
        {"va_arg", reserved},
        {"offsetof", reserved},
        {"setjmp", reserved},
        {"math_errhandling", reserved},
        {"a__b", reserved},
        {"spiel__", reserved},
        {"class", "is a C++ keyword"},
        {"NULL", "is not a valid game name"},
        {"EOF", "is not a valid game name"},
        {"_Exit", "is not a valid game name"},
        {"stdx", ""},
        {"std_2", ""},
        {"errno2", ""},
        {"mainz", ""},
        {"a_b_c", ""},
    };
    expect_checked(cases);
    EXPECT_THAT(check_name("errno"), HasHint("the game name becomes a namespace; choose a word the C++ "
                                             "implementation neither reserves nor defines"));
}

// The standard headers declare C library functions, types and variables in the global namespace,
// where a namespace of the same name does not compile: such names are refused too, whichever
// compiler declares them. Their neighbours stay free.
TEST(NewName, NamesTheStandardHeadersDeclareGloballyAreRefused) {
    const std::string reserved = "is reserved by the C++ implementation";
    const NameCase cases[] = {
        {"time", reserved},
        {"exit", reserved},
        {"printf", reserved},
        {"signal", reserved},
        {"random", reserved},
        {"index", reserved},
        {"tm", reserved},          // a struct
        {"environ", reserved},     // a variable
        {"sin", reserved},         // only g++ refuses it
        {"rsize_t", reserved},     // only clang refuses it
        {"htobe16", reserved},     // a function-like macro
        {"sa_handler", reserved},  // an object-like macro
        {"timer", ""},
        {"signals", ""},
        {"meinspiel", ""},
        {"exit_game", ""},
        {"kalmor", "is the name of an engine target"},
        {"all", "is reserved by CMake"},
        {"install", "is reserved by CMake"},
        {"test", "is reserved by CMake"},  // once the game turns testing on
        {"tests", ""},
    };
    expect_checked(cases);
    EXPECT_THAT(check_name("time"), HasHint("the game name becomes a namespace; choose a word the C++ "
                                            "implementation neither reserves nor defines"));
}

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
