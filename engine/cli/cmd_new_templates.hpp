#pragma once
// The texts `engine new` writes, with the placeholders __NAME__ (the game name), __TYPE__ (its
// type name) and __SCENE__ (the scene name: the game name with "-" for "_"), and the starters'
// edits: exact search-and-replace pairs over them. An edit whose text is not found is a fault of
// the templates, never of the user's input.

#include <string>
#include <string_view>

namespace engine_cli::cmd_new {

namespace templates {

extern const std::string_view CMAKE_LISTS;
extern const std::string_view MAIN_CPP;
extern const std::string_view GAME_HPP;
extern const std::string_view GAME_CPP;
extern const std::string_view MAP;
extern const std::string_view SCENE;
// scenario/NAME.ron: the playthrough over the scene.
extern const std::string_view SZENARIO;
extern const std::string_view PLAYTHROUGH;
extern const std::string_view GUIDE;
// input/standard.ron of the RTS starter; ui/title.ron and themes/standard.ron of the menu starter.
extern const std::string_view RTS_CONTROLS;
extern const std::string_view MENU_TITLE;
// The basis theme the menu falls back to, in the theme writer's own form.
std::string menu_theme();

}  // namespace templates

// The game's two sources: its header and its implementation.
struct GameSources {
    std::string header;
    std::string source;
};

// The CMake project's dependency edits: the RTS starter reads its bindings with the engine's
// binding reader, the menu starter draws with engine_ui and reads through engine_pack.
std::string with_rts_cmake(std::string cmake);
std::string with_menu_cmake(std::string cmake);
// The program starts with the bindings of input/standard.ron.
std::string with_rts_main(std::string main);
// rts_default_controls, read from the embedded input/standard.ron.
GameSources with_rts_game(GameSources game);
// The GameMenu role over ui/title.ron and themes/standard.ron.
GameSources with_menu_game(GameSources game);
// Applied to the filled sources: the Scene3D view mode and the empty 3D frame.
GameSources with_3d(GameSources game, std::string_view type);
// A third step renders the title menu.
std::string with_menu_playthrough(std::string playthrough);

}  // namespace engine_cli::cmd_new
