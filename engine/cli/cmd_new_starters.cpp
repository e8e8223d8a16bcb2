/*
 * Turns the plain game templates into the RTS, menu and 3D variants by editing their text in
 * memory; nothing here touches the disk. A `with_` function takes its text by value, passes it
 * through anchored edits and returns the result, and a missing anchor ends in a fault. Several
 * anchors and inserted pieces contain `__NAME__` or `__TYPE__`, so the RTS and menu edits have to
 * run while those placeholders are still in the text. Changing the wording or spacing of a
 * template therefore means checking the anchors here too.
 */
#include <fmt/format.h>

#include "engine/cli/cmd_new_templates.hpp"
#include "engine/core/fault.hpp"

namespace engine_cli::cmd_new {
namespace {

// Replaces the one occurrence of `anchor`; a missing anchor means the templates and their edits
// drifted apart.
std::string starter_edited(std::string text, std::string_view anchor, std::string_view replacement) {
    // Only the first match is used and further ones are not noticed, so an anchor must be specific
    // enough that its first match is the intended place.
    const std::size_t at = text.find(anchor);
    if (at == std::string::npos)
        engine_core::fault("a starter edit of `engine new` no longer finds its text");
    text.replace(at, anchor.size(), replacement);
    return text;
}

// Inserts `addition` in front of `anchor`.
std::string before(std::string text, std::string_view anchor, std::string_view addition) {
    // The anchor is written back behind the addition: "b" in "abc" with addition "X" gives "aXbc".
    // It can thus serve again for a later edit. The joined string is a temporary that lives until
    // the call returns, which is long enough for the view taken of it.
    return starter_edited(std::move(text), anchor, std::string(addition) + std::string(anchor));
}

// Inserts `addition` after `anchor`.
std::string after(std::string text, std::string_view anchor, std::string_view addition) {
    // The mirror case: "b" in "abc" with addition "X" gives "abXc". Most anchors end in a newline,
    // so that the addition starts on a line of its own.
    return starter_edited(std::move(text), anchor, std::string(anchor) + std::string(addition));
}

// Both genre additions to the CMake file go behind this line, where the target `__NAME___game`
// they extend already exists.
constexpr std::string_view CMAKE_LINK = "target_link_libraries(__NAME___game PUBLIC talvex::engine_cli)\n";

// `embed_text` must be defined above the insertion point, since CMake runs commands in order. Its
// second argument has to agree with the file name `default_controls.inc` that RTS_EMBED includes.
constexpr std::string_view RTS_CMAKE = R"~(
# Read the key bindings from input/standard.ron (RTS starter).
embed_text(input/standard.ron default_controls)
target_link_libraries(__NAME___game PUBLIC talvex::engine_input)
)~";

// The quotes around the path become part of the definition, so GAME_CONTENT_DIR is a string
// literal in C++, which `content_dir` in MENU_ITEMS returns as its fallback.
constexpr std::string_view MENU_CMAKE = R"~(
# The title menu is drawn as an engine_ui node tree. Its files are read at run time from the ui/
# and themes/ folders beside the program, else from this folder; a pack mounted in front of them
# can carry them instead (engine_pack).
target_link_libraries(__NAME___game PUBLIC talvex::engine_ui talvex::engine_pack)
target_compile_definitions(__NAME___game PRIVATE GAME_CONTENT_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
)~";

constexpr std::string_view HEADER_INCLUDE = "#include \"engine/app/game.hpp\"\n";
// Matching the closing brace puts an addition inside the game's namespace, which is why `main` can
// call `__NAME__::rts_default_controls()`.
constexpr std::string_view HEADER_END = "}  // namespace __NAME__\n";
constexpr std::string_view SOURCE_ATLAS_INCLUDE = "#include \"engine/render/2d/tile_atlas.hpp\"\n";
// The start of a member definition at namespace scope. Text inserted before it must consist of
// whole definitions and end in a newline, as RTS_DEFINITION and MENU_ITEMS do.
constexpr std::string_view SOURCE_PRESENTATION = "std::string_view __TYPE__::default_map_text() const";

constexpr std::string_view RTS_DECLARATION =
    R"~(// The default key bindings, read from input/standard.ron, which travels inside the program. The
// bindings are data: run_game passes them on as default_controls and saves rebindings into the
// settings file, the editor's input panel edits exactly this file, and commands reads them.
engine_input::ActionMap rts_default_controls();

)~";

// The include sits inside an initializer, so the generated file must hold only a string literal
// expression; the semicolon needs its own line because the directive takes up the whole line.
constexpr std::string_view RTS_EMBED = R"~(
// The default key bindings, embedded when the project is configured.
constexpr std::string_view DEFAULT_CONTROLS =
#include "default_controls.inc"
    ;
)~";

// Parsing happens when the game calls this function, so a broken bindings file still compiles and
// only faults at run time.
constexpr std::string_view RTS_DEFINITION = R"~(engine_input::ActionMap rts_default_controls() {
    auto controls = engine_input::parse_action_map(DEFAULT_CONTROLS);
    if (!controls) engine_core::fault("input/standard.ron is valid ActionMap RON");
    return std::move(*controls);
}

)~";

constexpr std::string_view MENU_HEADER_ROLE = R"~(
    // The title menu.
    void menu(const engine_render::Screen& screen, std::vector<engine_render::Overlay>& out) override;
    bool menu_start(const engine_input::InputState& input, const engine_render::UiFrame& ui) override;
)~";

constexpr std::string_view MENU_ITEMS = R"~(namespace {

// The fixed id of the start button's hit region, the one menu_start looks for.
constexpr std::uint32_t BTN_START = 1;

// The folder of the program when a ui folder lies beside it, else this project's folder.
std::filesystem::path content_dir() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && std::filesystem::is_directory(program.parent_path() / "ui", ec)) return program.parent_path();
    return GAME_CONTENT_DIR;
}

// The loose files of the content folder; a game that later ships its UI in a pack mounts it
// here, in front of them.
engine_pack::fs::PackFs menu_fs() { return engine_pack::fs::PackFs(content_dir()); }

// A file of the content folder as text; empty when it is not UTF-8 or cannot be read.
std::string load_menu_file(std::string_view path) {
    auto bytes = menu_fs().read(path);
    if (!bytes) {
        std::cerr << "__NAME__: cannot load " << path << " (" << bytes.error().message << "), menu stays empty\n";
        return {};
    }
    std::string text(bytes->begin(), bytes->end());
    if (!engine_core::is_valid_utf8(text)) return {};
    return text;
}

// Read once and kept for the process.
const std::string& title_ron() {
    static const std::string text = load_menu_file("ui/title.ron");
    return text;
}

// The dark theme's six colours, everything else derived from them.
engine_ui::Theme basis_theme() {
    const engine_ui::Theme dark = engine_ui::Theme::dark();
    return engine_ui::Theme::from_palette({dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger});
}

// themes/standard.ron, read once; a missing or unreadable theme gives the basis theme.
const engine_ui::Theme& menu_theme() {
    static const engine_ui::Theme theme = [] {
        auto bytes = menu_fs().read("themes/standard.ron");
        if (!bytes) return basis_theme();
        auto parsed = engine_ui::Theme::from_ron(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        return parsed ? *parsed : basis_theme();
    }();
    return theme;
}

}  // namespace

void __TYPE__::menu(const engine_render::Screen& screen, std::vector<engine_render::Overlay>& out) {
    auto root = engine_ui::Node::from_ron(title_ron());
    if (!root) return;
    const engine_ui::Theme theme = menu_theme();
    const engine_ui::Skin skin;
    // A fresh state each frame, with "start" interned first; its key becomes BTN_START below.
    engine_ui::UiState state;
    state.intern("start");
    const engine_ui::Laid laid = engine_ui::layout_tree(*root, {0, 0, screen.width, screen.height}, theme);
    std::vector<engine_render::Overlay> items;
    engine_ui::emit_tree(*root, laid, state, theme, skin, items);
    const std::uint32_t start = *state.u32_for("start");
    for (engine_render::Overlay& item : items) {
        if (auto* hit = std::get_if<engine_render::overlay::HitRect>(&item); hit && hit->id == start)
            hit->id = BTN_START;
        if (auto* button = std::get_if<engine_render::overlay::Button>(&item); button && button->id == start)
            button->id = BTN_START;
        out.push_back(std::move(item));
    }
}

bool __TYPE__::menu_start(const engine_input::InputState&, const engine_render::UiFrame& ui) {
    return ui.clicked_button == BTN_START;
}

)~";

}  // namespace

std::string with_rts_cmake(std::string cmake) {
    return after(std::move(cmake), CMAKE_LINK, RTS_CMAKE);
}

std::string with_menu_cmake(std::string cmake) {
    return after(std::move(cmake), CMAKE_LINK, MENU_CMAKE);
}

std::string with_rts_main(std::string main) {
    // The trailing comma belongs to both texts, so the remaining initializers of `setup` stay as
    // they are. For a game named feld the result begins `setup{feld::rts_default_controls(),`.
    return starter_edited(std::move(main), "setup{engine_input::ActionMap{},",
                          "setup{__NAME__::rts_default_controls(),");
}

GameSources with_rts_game(GameSources game) {
    // Each edit moves the text out of its field and assigns the result back; dropping the
    // assignment would leave the field moved-from.
    game.header = after(std::move(game.header), HEADER_INCLUDE, "#include \"engine/input/action_map.hpp\"\n");
    game.header = before(std::move(game.header), HEADER_END, RTS_DECLARATION);
    game.source = before(std::move(game.source), SOURCE_ATLAS_INCLUDE,
                         "#include \"engine/core/fault.hpp\"\n#include \"engine/input/bindings_ron.hpp\"\n");
    // DEFAULT_CONTROLS has to end up above RTS_DEFINITION, which reads it.
    game.source = after(std::move(game.source), "#include \"default_map.inc\"\n    ;\n", RTS_EMBED);
    game.source = before(std::move(game.source), SOURCE_PRESENTATION, RTS_DEFINITION);
    return game;
}

GameSources with_menu_game(GameSources game) {
    // The extra base comes with the overrides added below: without it, `override` on `menu` and
    // `menu_start` would not compile.
    game.header = starter_edited(std::move(game.header), "public engine_app::GamePresentation {",
                                 "public engine_app::GamePresentation, public engine_app::GameMenu {");
    // The world is built only once the start button is clicked.
    game.header =
        after(std::move(game.header), "    engine_app::GamePresentation* as_presentation() override;\n",
              "    engine_app::GameMenu* as_menu() override;\n");
    // MENU_HEADER_ROLE contains this anchor's text itself, but lands behind the first match, so
    // the original declaration remains the one found.
    game.header = after(std::move(game.header), "std::vector<engine_render::Overlay>& out) override;\n",
                        MENU_HEADER_ROLE);
    game.source = before(std::move(game.source), SOURCE_ATLAS_INCLUDE,
                         "#include <filesystem>\n#include <iostream>\n\n");
    // Same anchor as the edit above, and the order matters: this text lands directly before the
    // anchor and so below the standard headers. Swapping the two calls would put the engine
    // headers first.
    game.source = before(std::move(game.source), SOURCE_ATLAS_INCLUDE,
                         "#include \"engine/core/text.hpp\"\n#include \"engine/pack/fs.hpp\"\n");
    game.source = after(std::move(game.source), "#include \"engine/sim/schedule.hpp\"\n",
                        "#include \"engine/ui/emit.hpp\"\n");
    game.source =
        after(std::move(game.source), "GamePresentation* __TYPE__::as_presentation() { return this; }\n",
              "\n// The menu shows before any world: the world is built once the start button is clicked.\n"
              "engine_app::GameMenu* __TYPE__::as_menu() { return this; }\n");
    game.source = before(std::move(game.source), SOURCE_PRESENTATION, MENU_ITEMS);
    return game;
}

// Unlike the other edits, this one takes the type name as an argument, and `type` must be spelled
// as it stands in the source at that moment, or the last anchor is not found.
GameSources with_3d(GameSources game, std::string_view type) {
    game.header =
        before(std::move(game.header), "    engine_app::GamePresentation* as_presentation() override;\n",
               "    // Drawn as a 3D scene instead of iso sprites.\n"
               "    engine_app::ViewMode view_mode() const override;\n"
               "    // The empty lit stage with the default camera, sun and background; models go into\n"
               "    // the frame's instances and are registered in model_sources.\n"
               "    engine_render::Scene3dFrame scene_3d(const engine_sim::World& world, float seconds) "
               "override;\n");
    game.source =
        before(std::move(game.source), SOURCE_ATLAS_INCLUDE, "#include \"engine/render/3d/scene3d.hpp\"\n");
    // Doubled braces are fmt's escape for single ones. With type "Spiel" the first line becomes
    // `engine_app::ViewMode Spiel::view_mode() const { return engine_app::ViewMode::Scene3D; }`,
    // and `{{}}` becomes an empty `{}` frame.
    game.source = before(
        std::move(game.source), fmt::format("engine_app::GamePresentation* {}::as_presentation()", type),
        fmt::format(
            "engine_app::ViewMode {0}::view_mode() const {{ return engine_app::ViewMode::Scene3D; }}\n\n"
            "engine_render::Scene3dFrame {0}::scene_3d(const engine_sim::World&, float) {{ return {{}}; "
            "}}\n\n",
            type));
    return game;
}

std::string with_menu_playthrough(std::string playthrough) {
    // The closing message is replaced, not added to, so the script still ends in a single success
    // line, now printed after the menu step. For titel the image goes to /tmp/titel-menu.png.
    return starter_edited(std::move(playthrough),
                          "\necho \"Playthrough ok: scene valid, one image rendered.\"\n",
                          "\n# Step 4: render the title menu, without a world.\n"
                          "./build/__NAME__ shot --menu --out /tmp/__NAME__-menu.png\n"
                          "\necho \"Playthrough ok: scene valid, one image and the menu rendered.\"\n");
}

}  // namespace engine_cli::cmd_new
